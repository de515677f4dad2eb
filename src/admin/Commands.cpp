/*
 * Command-line administration over an installation folder, each command writing results to `out`,
 * complaints to `err`, and returning an exit status. rebuild, startupCheck and demo point the
 * session at the folder and run RESTAURAR with a LineProgress and a LineMessages, which must exist
 * together for the whole run so that messages end the progress line first. dumpOrder, verify and
 * exportCsv walk the .DBF files that tableFiles lists and open each one read-only.
 */
#include "admin/Commands.h"

#include "admin/Console.h"
#include "club/Rebuild.h"
#include "core/Helpers.h"
#include "core/Session.h"
#include "resources/Pictures.h"
#include "resources/Sounds.h"
#include "store/Schema.h"
#include "store/engine/Table.h"

#include <algorithm>
#include <filesystem>
#include <optional>

using namespace store;
using namespace club;

namespace admin {

namespace {

std::string lower(std::string s)
{
    // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
    // which would be undefined.
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

Result<std::unique_ptr<Table>> openForReading(const std::string &path)
{
    TableOpenOptions options;
    // Read-only, so no listing, check or export can change a table.
    options.readOnly = true;
    return Table::open(FileSystem::native(), path, options);
}

} // namespace

namespace {

// RESTAURAR in `mode` over `folder`, with a one-line progress on `out`; nullopt (reported)
// when there is no such folder.
std::optional<RebuildOutcome>
restaurar(int mode, const std::string &folder, std::ostream &out, std::ostream &err)
{
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    if (!std::filesystem::is_directory(folder, ec)) {
        err << "no folder " << folder << "\n";
        return std::nullopt;
    }
    // RESTAURAR takes no folder, so the session has to name the installation before it runs.
    core::Session::instance().setInstallationFolder(folder);
    LineProgress progress(out);
    LineMessages messages(out, err, progress);
    const RebuildOutcome outcome = RESTAURAR(mode, progress);
    // Closes the progress line so the caller's next output starts on its own line.
    progress.end();
    return outcome;
}

} // namespace

int rebuild(const std::string &folder, std::ostream &out, std::ostream &err)
{
    // Mode 1 is the full rebuild. A missing folder gives nullopt, which never equals Rebuilt, so
    // it also exits with 1.
    return restaurar(1, folder, out, err) == RebuildOutcome::Rebuilt ? 0 : 1;
}

int startupCheck(const std::string &folder, std::ostream &out, std::ostream &err)
{
    const std::optional<RebuildOutcome> outcome = restaurar(0, folder, out, err);
    if (!outcome)
        return 2;
    // Any other outcome (for example a cut-short restore that could not be finished) means the
    // program would not start normally.
    if (*outcome != RebuildOutcome::Checked && *outcome != RebuildOutcome::Rebuilt)
        return 1;
    out << "El sistema puede iniciar en " << folder << "\n";
    return 0;
}

int demo(const std::string &folder,
         const DemoOptions &options,
         std::ostream &out,
         std::ostream &err)
{
    // The blank installation gets the pictures and the sounds in its "RECURSOS" folder.
    Status st = createBlankInstallation(folder, resources::installationFiles());
    if (!st) {
        err << "zarvendo-admin: " << st.toString() << "\n";
        return 1;
    }
    LineProgress progress(out);
    LineMessages messages(out, err, progress);
    st = fillDemoClub(folder, options, [&](std::uint64_t done, std::uint64_t total) {
        // Passing false lets LineProgress drop redraws closer than 100 ms, so frequent callbacks
        // cost little.
        progress.show("Guardando juegos y cuentas del club", done, total, false);
    });
    if (!st) {
        progress.end();
        err << "zarvendo-admin: " << st.toString() << "\n";
        return 1;
    }
    // The rebuild runs after the games are stored, so the indexes, ratings and balances cover the
    // demo club.
    const RebuildOutcome outcome = RESTAURAR(1, progress);
    progress.end();
    if (outcome != RebuildOutcome::Rebuilt)
        return 1;
    out << "Club de demostracion con " << options.games << " juegos en " << folder << "\n";
    return 0;
}

std::vector<std::string> tableFiles(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code constructor an unreadable folder gives an end iterator, so the result is
    // an empty list.
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        // The extension is compared in lower case, so "JUEGOS.DBF" and "juegos.dbf" both count.
        if (lower(entry.path().extension().string()) == ".dbf")
            names.push_back(name);
    }
    // Names equal apart from case are ordered case-sensitively, so the order is total: "A.dbf"
    // comes before "a.dbf".
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        const std::string la = lower(a), lb = lower(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

// Writes one line per index tag of each table: the file's stem, the tag, then every record number
// in that tag's order. A table or tag that fails is reported and the walk goes on, ending with
// status 1.
int dumpOrder(const std::string &folder, std::ostream &out, std::ostream &err)
{
    int status = 0;
    for (const auto &name : tableFiles(folder)) {
        const std::string path = (std::filesystem::path(folder) / name).string();
        auto table = openForReading(path);
        if (!table) {
            err << name << ": " << table.status().toString() << "\n";
            status = 1;
            continue;
        }
        const std::string base = std::filesystem::path(name).stem().string();
        for (const auto &tag : (*table)->tagNames()) {
            Table &t = **table;
            out << base << " " << tag;
            // The line is still ended when setOrder or the walk fails, so each tag keeps exactly
            // one output line, possibly cut short.
            Status st = t.setOrder(tag);
            if (st) {
                Table::ReadBatch batch(t);
                st = batch.status();
                if (st)
                    st = t.goTop();
                // The walk stops at the first failing goTop or skip; the numbers already printed
                // stay on the line.
                while (st && !t.eof()) {
                    out << " " << t.recno();
                    st = t.skip(1);
                }
            }
            out << "\n";
            if (!st) {
                err << name << " " << tag << ": " << st.toString() << "\n";
                status = 1;
            }
        }
    }
    return status;
}

int verify(const std::string &folder, std::ostream &out, std::ostream &err)
{
    int problems = 0;
    for (const auto &name : tableFiles(folder)) {
        const std::string path = (std::filesystem::path(folder) / name).string();
        auto table = openForReading(path);
        if (!table) {
            // Problems go to `out` because they are this command's result; only the total goes to
            // `err`.
            out << name << ": " << table.status().toString() << "\n";
            ++problems;
            continue;
        }
        std::vector<std::string> found;
        Status st = (*table)->verify(found);
        if (!st) {
            out << name << ": " << st.toString() << "\n";
            ++problems;
        }
        for (const auto &p : found)
            out << p << "\n";
        // Each string filled in by verify counts as one problem, on top of a failed verify call.
        problems += int(found.size());
    }
    if (problems)
        err << problems << (problems == 1 ? " problem" : " problems") << " found\n";
    return problems ? 1 : 0;
}

int exportCsv(const std::string &folder,
              const std::string &tableName,
              std::ostream &out,
              std::ostream &err)
{
    std::string wanted = lower(tableName);
    // A name without ".dbf" gets it, so "juegos" and "Juegos.DBF" both look for "juegos.dbf".
    if (wanted.size() < 4 || wanted.substr(wanted.size() - 4) != ".dbf")
        wanted += ".dbf";
    std::string path;
    // When two files differ only in case, the later one in tableFiles order wins.
    for (const auto &name : tableFiles(folder))
        if (lower(name) == wanted)
            path = (std::filesystem::path(folder) / name).string();
    if (path.empty()) {
        err << "no table " << tableName << " in " << folder << "\n";
        return 1;
    }
    auto opened = openForReading(path);
    if (!opened) {
        err << opened.status().toString() << "\n";
        return 1;
    }
    Table &t = **opened;
    out << "DELETED";
    for (const auto &f : t.fields())
        out << "," << core::csvField(f.name);
    out << "\n";
    auto count = t.recordCount();
    if (!count) {
        err << count.status().toString() << "\n";
        return 1;
    }
    // Every record from 1 to the count is exported, deleted ones included, marked "*" in the
    // DELETED column.
    for (std::uint32_t r = 1; r <= *count; ++r) {
        Status st = t.goTo(r);
        if (!st) {
            err << st.toString() << "\n";
            return 1;
        }
        out << (t.deleted() ? "*" : "");
        for (std::size_t i = 0; i < t.fields().size(); ++i) {
            const FieldDef &f = t.fields()[i];
            std::string value;
            switch (f.type) {
            // A memo read can fail; the export then stops with status 1, leaving the rows already
            // written on `out`.
            case 'M': {
                auto memo = t.getMemo(int(i));
                if (!memo) {
                    err << memo.status().toString() << "\n";
                    return 1;
                }
                value = *memo;
                break;
            }
            case 'C':
                value = t.getTrimmed(int(i));
                break;
            // Other field types are copied from the raw record bytes at the field's offset and
            // length, then trimmed of blanks on both sides.
            default: {
                const auto raw = t.rawRecord().subspan(f.offset, f.length);
                value.assign(raw.begin(), raw.end());
                // find_first_not_of gives npos for an all-blank value; the min with size() then
                // erases the whole value, leaving it empty.
                value.erase(0, std::min(value.size(), value.find_first_not_of(' ')));
                while (!value.empty() && value.back() == ' ')
                    value.pop_back();
            }
            }
            out << "," << core::csvField(value);
        }
        out << "\n";
    }
    return 0;
}

} // namespace admin
