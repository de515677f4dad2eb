#include "club/Backup.h"

#include "core/Session.h"
#include "store/TableAccess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace club {

using core::Result;
using core::Status;
using store::FileSystem;
using store::fileSystem;

namespace {

const char kList[] = "Respaldo.txt";
// The renames of a restore still to do, in the installation folder.
const char kPending[] = "Restauracion.pendiente";
// Copies on their way in, beside the files they replace.
const char kIncoming[] = ".restaurando";
// A backup folder still being filled.
const char kFilling[] = ".parcial";
const char kTournamentFile[] = "Torneo.INI";
const char kMarkerTable[] = "TODFUERA.DBF";
// Far more than any list or journal of renames this program writes (a few kilobytes): a
// larger file is not one of them, and is never read whole.
constexpr std::uint64_t kTextLimit = 1 << 20;

std::string upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool endsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string installation()
{
    return core::Session::instance().DIRESTESIST;
}

std::string backupsFolder()
{
    return installation() + kBackupsFolder + "/";
}

// An index the engine was building beside a table's own when it was cut short (a crash):
// never read, and gone once a whole restore puts the folder back.
bool isUnfinishedIndex(const std::string &name)
{
    return endsWith(upper(name), ".CDX.NEW");
}

bool isDataFile(const std::string &name)
{
    const std::string u = upper(name);
    if (u == kMarkerTable)
        return false;
    return endsWith(u, ".DBF") || endsWith(u, ".CDX") || endsWith(u, ".FPT")
           || u == upper(kTournamentFile);
}

// A name that stays in the folder it is joined to: no folder part, nothing that the
// operating system reads as another place, no control characters.
bool isPlainName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || static_cast<unsigned char>(c) < 0x20;
    });
}

// What a backup's list may name: one of the installation's tables, indexes, memos or its
// tournament file, by a plain name.
bool isBackupFileName(const std::string &name)
{
    return isPlainName(name) && isDataFile(name);
}

// FNV-1a over the bytes: enough to tell a damaged or altered copy.
struct Checksum
{
    std::uint64_t value = 0xcbf29ce484222325ULL;
    void add(const std::uint8_t *bytes, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i) {
            value ^= bytes[i];
            value *= 0x100000001b3ULL;
        }
    }
    std::string text() const
    {
        char buffer[17];
        std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
        return buffer;
    }
};

// Copies `from` to `to` (created or emptied) and makes the copy durable. The size and
// checksum of what was copied come back in `file`.
Status copyFile(const std::string &from, const std::string &to, BackupFile *file = nullptr)
{
    FileSystem &fs = fileSystem();
    auto source = fs.open(from, FileSystem::OpenMode::ReadOnly);
    if (!source)
        return source.status();
    auto target = fs.open(to, FileSystem::OpenMode::CreateTruncate);
    if (!target)
        return target.status();
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t offset = 0;
    Checksum sum;
    for (;;) {
        std::size_t got = 0;
        STORE_RETURN_IF_ERROR((*source)->read(offset, buffer.data(), buffer.size(), &got));
        if (got == 0)
            break;
        STORE_RETURN_IF_ERROR((*target)->write(offset, buffer.data(), got));
        sum.add(buffer.data(), got);
        offset += got;
    }
    STORE_RETURN_IF_ERROR((*target)->sync());
    if (file) {
        file->size = offset;
        file->checksum = sum.text();
    }
    return Status::ok();
}

// A list or journal this program wrote: refused unread when it is larger than any of them.
Result<std::string> readText(const std::string &path)
{
    auto file = fileSystem().open(path, FileSystem::OpenMode::ReadOnly);
    if (!file)
        return file.status();
    auto size = (*file)->size();
    if (!size)
        return size.status();
    if (*size > kTextLimit)
        return Status::corruption(path,
                                  0,
                                  "mide " + std::to_string(*size)
                                      + " bytes, mucho mas de lo que mide una lista de respaldo");
    std::string text(*size, '\0');
    STORE_RETURN_IF_ERROR((*file)->readExact(0, text.data(), text.size()));
    return text;
}

// Written whole and synced under a temporary name, then renamed: the file is either absent
// or complete.
Status writeText(const std::string &path, const std::string &text)
{
    const std::string temporary = path + ".tmp";
    {
        auto file = fileSystem().open(temporary, FileSystem::OpenMode::CreateTruncate);
        if (!file)
            return file.status();
        STORE_RETURN_IF_ERROR((*file)->write(0, text.data(), text.size()));
        STORE_RETURN_IF_ERROR((*file)->sync());
    }
    return fileSystem().rename(temporary, path);
}

std::string listText(const BackupInfo &info)
{
    std::ostringstream out;
    out << "motivo=" << info.reason << "\n"
        << "fecha=" << info.taken << "\n"
        << "version=" << core::Session::instance().VERSION << "\n"
        << "completo=" << (info.whole ? "si" : "no") << "\n";
    for (const BackupFile &f : info.files) {
        if (f.present)
            out << "archivo=" << f.size << " " << f.checksum << " " << f.name << "\n";
        else
            out << "ausente=" << f.name << "\n";
    }
    return out.str();
}

// A line of a damaged file as a message shows it: a long one cut.
std::string shown(const std::string &line)
{
    return line.size() > 80 ? line.substr(0, 80) + "..." : line;
}

// The list of backup `name` in `folder`, every file it names checked to be one of the
// installation's own by a plain name, each once: a list naming anything else is damaged,
// and nothing of its backup is ever touched.
Result<BackupInfo> readList(const std::string &folder, const std::string &name)
{
    const std::string path = folder + kList;
    auto text = readText(path);
    if (!text)
        return text.status();
    BackupInfo info;
    info.name = name;
    info.folder = folder;
    std::istringstream in(*text);
    std::string line;
    std::set<std::string> named;
    const auto bad = [&](const std::string &why, const std::string &what) {
        return Status::corruption(path, 0, why + ": " + shown(what));
    };
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "motivo") {
            info.reason = value;
        } else if (key == "fecha") {
            info.taken = value;
        } else if (key == "completo") {
            info.whole = value == "si";
        } else if (key == "ausente") {
            info.files.push_back({value, false, 0, {}});
        } else if (key == "archivo") {
            std::istringstream fields(value);
            BackupFile f;
            if (!(fields >> f.size >> f.checksum) || fields.get() != ' '
                || !std::getline(fields, f.name))
                return bad("renglon erroneo", line);
            info.files.push_back(f);
        }
    }
    for (const BackupFile &f : info.files) {
        if (!isBackupFileName(f.name))
            return bad("nombra un archivo que no es de la instalacion", f.name);
        if (!named.insert(upper(f.name)).second)
            return bad("nombra dos veces el archivo", f.name);
    }
    return info;
}

// The moment as a backup names it, and as its list shows it.
void now(std::string &name, std::string &shown)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    name = buffer;
    std::strftime(buffer, sizeof buffer, "%d/%m/%Y %H:%M:%S", &local);
    shown = buffer;
}

// The installation's spelling of each name (found without regard to case), without repeats.
std::vector<std::string> resolve(const std::vector<std::string> &names)
{
    std::vector<std::string> resolved;
    std::set<std::string> seen;
    for (const std::string &n : names) {
        const std::string path = store::findFile(installation(), n);
        const std::string name = path.substr(path.find_last_of('/') + 1);
        if (seen.insert(upper(name)).second)
            resolved.push_back(name);
    }
    return resolved;
}

// The tables among `names` held exclusively by this copy for as long as it lives.
class HeldTables
{
public:
    ~HeldTables()
    {
        for (const std::string &alias : m_aliases)
            store::CIERRA(alias);
    }
    // Waits through ABREARCHIVO while another copy has a table. A table that cannot be
    // opened for another reason (damaged) is copied as it is, without being held.
    void holdWaiting(const std::vector<std::string> &names)
    {
        for (const std::string &n : names)
            if (endsWith(upper(n), ".DBF") && fileSystem().exists(installation() + n))
                if (auto alias = store::ABREARCHIVO(n.substr(0, n.size() - 4), false, false, true))
                    m_aliases.push_back(*alias);
    }
    // Busy, naming the table, when another copy has one open; nothing is waited for.
    Status holdNow(const std::vector<std::string> &names)
    {
        for (const std::string &n : names) {
            if (!endsWith(upper(n), ".DBF") || !fileSystem().exists(installation() + n))
                continue;
            store::TableOpenOptions options;
            options.exclusive = true;
            options.ignoreMissingIndex = true;
            auto table = store::Table::open(fileSystem(), installation() + n, options);
            if (table)
                m_tables.push_back(std::move(*table));
            else if (table.status().isBusy())
                return Status::busy(n);
        }
        return Status::ok();
    }

private:
    std::vector<std::string> m_aliases;
    std::vector<std::unique_ptr<store::Table>> m_tables;
};

// One step of a restore: the copy `incoming` takes the name `target`, or (incoming empty)
// `target` goes.
struct Step
{
    std::string incoming;
    std::string target;
};

// The journal of a restore: the backup it puts back, then its steps.
std::string pendingText(const std::string &backup, const std::vector<Step> &steps)
{
    std::string text = "respaldo=" + backup + "\n";
    for (const Step &s : steps)
        text += s.incoming.empty() ? "quitar=" + s.target + "\n"
                                   : "poner=" + s.incoming + "/" + s.target + "\n";
    return text;
}

// Every step can run again: a copy already renamed is no longer there.
Status applySteps(const std::vector<Step> &steps, const RestoreOptions &options)
{
    FileSystem &fs = fileSystem();
    const std::string folder = installation();
    for (const Step &s : steps) {
        if (s.incoming.empty()) {
            if (fs.exists(folder + s.target))
                STORE_RETURN_IF_ERROR(fs.remove(folder + s.target));
        } else if (fs.exists(folder + s.incoming)) {
            STORE_RETURN_IF_ERROR(fs.rename(folder + s.incoming, folder + s.target));
        }
        if (options.placed)
            options.placed(s.target);
    }
    return Status::ok();
}

Status clearIncoming()
{
    auto names = fileSystem().list(installation());
    if (!names)
        return names.status();
    for (const std::string &n : *names)
        if (endsWith(n, kIncoming))
            STORE_RETURN_IF_ERROR(fileSystem().remove(installation() + n));
    return Status::ok();
}

// Whether `info`'s copies are all there as its list says.
Status checkCopies(const BackupInfo &info)
{
    for (const BackupFile &f : info.files) {
        if (!f.present)
            continue;
        const std::string path = info.folder + f.name;
        auto file = fileSystem().open(path, FileSystem::OpenMode::ReadOnly);
        if (!file)
            return Status::corruption(path,
                                      0,
                                      fileSystem().exists(path)
                                          ? "no se puede leer el archivo del respaldo ("
                                                + file.status().message() + ")"
                                          : "falta el archivo en el respaldo");
        Checksum sum;
        std::vector<std::uint8_t> buffer(1 << 20);
        std::uint64_t offset = 0;
        for (;;) {
            std::size_t got = 0;
            STORE_RETURN_IF_ERROR((*file)->read(offset, buffer.data(), buffer.size(), &got));
            if (got == 0)
                break;
            sum.add(buffer.data(), got);
            offset += got;
        }
        if (offset != f.size || sum.text() != f.checksum)
            return Status::corruption(path, 0, "el archivo del respaldo fue alterado");
    }
    return Status::ok();
}

} // namespace

std::uint64_t BackupInfo::bytes() const
{
    std::uint64_t total = 0;
    for (const BackupFile &f : files)
        total += f.size;
    return total;
}

std::vector<std::string> wholeInstallationFiles()
{
    std::vector<std::string> names;
    if (auto listed = fileSystem().list(installation()))
        for (const std::string &n : *listed)
            if (isDataFile(n))
                names.push_back(n);
    std::sort(names.begin(), names.end());
    // Listed when it exists; otherwise named, so that a restore removes one made since.
    if (!fileSystem().exists(store::findFile(installation(), kTournamentFile)))
        names.push_back(kTournamentFile);
    return names;
}

namespace {

// Copies `names` (the installation's spellings) into a new backup; the caller keeps other
// copies from changing them meanwhile.
Result<BackupInfo>
takeBackup(const std::vector<std::string> &names, const std::string &reason, bool whole)
{
    namespace fs = std::filesystem;
    BackupInfo info;
    info.reason = reason;
    info.whole = whole;
    std::string stamp;
    now(stamp, info.taken);
    info.name = stamp;
    for (int n = 2; fs::exists(backupsFolder() + info.name); ++n)
        info.name = stamp + "-" + std::to_string(n);
    info.folder = backupsFolder() + info.name + "/";
    const std::string filling = backupsFolder() + info.name + kFilling + "/";
    std::error_code ec;
    fs::remove_all(filling, ec);
    fs::create_directories(filling, ec);
    if (ec)
        return Status::ioError(filling, "no se pudo crear la carpeta del respaldo", ec.value());

    auto giveUp = [&](Status st) {
        fs::remove_all(filling, ec);
        return st;
    };
    for (const std::string &n : names) {
        BackupFile f;
        f.name = n;
        f.present = fileSystem().exists(installation() + n);
        if (f.present)
            if (Status st = copyFile(installation() + n, filling + n, &f); !st)
                return giveUp(st);
        info.files.push_back(f);
    }
    if (Status st = writeText(filling + kList, listText(info)); !st)
        return giveUp(st);
    if (Status st
        = fileSystem().rename(backupsFolder() + info.name + kFilling, backupsFolder() + info.name);
        !st)
        return giveUp(st);
    return info;
}

} // namespace

Result<BackupInfo> backup(const std::vector<std::string> &files, const std::string &reason)
{
    STORE_RETURN_IF_ERROR(finishInterruptedRestore());
    const std::vector<std::string> names
        = resolve(files.empty() ? wholeInstallationFiles() : files);
    HeldTables held;
    held.holdWaiting(names);
    return takeBackup(names, reason, files.empty());
}

std::vector<BackupInfo> backups()
{
    namespace fs = std::filesystem;
    std::vector<BackupInfo> found;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(backupsFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        if (!entry.is_directory(kind) || endsWith(name, kFilling))
            continue;
        const std::string folder = entry.path().string() + "/";
        if (auto info = readList(folder, name)) {
            found.push_back(std::move(*info));
        } else {
            BackupInfo damaged;
            damaged.name = name;
            damaged.folder = folder;
            damaged.damage = std::string(kList) + ": " + info.status().message();
            found.push_back(std::move(damaged));
        }
    }
    std::sort(found.begin(), found.end(), [](const BackupInfo &a, const BackupInfo &b) {
        return a.name > b.name;
    });
    return found;
}

namespace {

// The backup the journal of a restore cut short names ("" when it names none, or cannot
// be read): the restore that puts the folder right, besides any whole backup.
std::string pendingBackup()
{
    auto text = readText(installation() + kPending);
    if (!text)
        return {};
    const std::string line = text->substr(0, text->find('\n'));
    const std::string key = "respaldo=";
    if (line.rfind(key, 0) != 0 || !isPlainName(line.substr(key.size())))
        return {};
    return line.substr(key.size());
}

// The steps of the journal of a restore cut short. Every name in it must be one the
// restore could have written there (a plain name of the installation's own files, a copy
// of one coming in): a journal naming anything else is damaged, and none of its steps runs.
Result<std::vector<Step>> readPending(const std::string &path)
{
    auto text = readText(path);
    if (!text)
        return text.status();
    const auto ownFile = [](const std::string &name) {
        return isPlainName(name) && (isDataFile(name) || isUnfinishedIndex(name));
    };
    const auto incoming = [](const std::string &name) {
        return endsWith(name, kIncoming)
               && isBackupFileName(name.substr(0, name.size() - std::strlen(kIncoming)));
    };
    std::vector<Step> steps;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        Step step;
        if (line.rfind("respaldo=", 0) == 0) {
            continue;
        } else if (line.rfind("quitar=", 0) == 0) {
            step.target = line.substr(7);
        } else if (line.rfind("poner=", 0) == 0) {
            const std::string both = line.substr(6);
            const auto slash = both.find('/');
            if (slash != std::string::npos) {
                step.incoming = both.substr(0, slash);
                step.target = both.substr(slash + 1);
            }
            if (!incoming(step.incoming))
                step.target.clear();
        }
        if (!ownFile(step.target))
            return Status::corruption(path, 0, "renglon erroneo: " + shown(line));
        steps.push_back(step);
    }
    return steps;
}

// The same status, its message followed by `more`.
Status followedBy(const Status &st, const std::string &more)
{
    const std::string text = st.message() + "\r\n" + more;
    if (st.isCorruption())
        return Status::corruption(st.file(), st.offset().value_or(0), text);
    return Status::ioError(st.file(), text);
}

} // namespace

Status restore(const std::string &name, const RestoreOptions &options, BackupInfo *undo)
{
    if (!isPlainName(name))
        return Status::notFound("no hay un respaldo llamado " + shown(name));
    auto info = readList(backupsFolder() + name + "/", name);
    if (!info)
        return info.status();
    // A restore cut short that cannot be finished has left the folder a mix of two moments:
    // only a restore that puts back every file it touched mends it.
    if (Status pending = finishInterruptedRestore(); !pending)
        if (!info->whole && name != pendingBackup())
            return pending;
    STORE_RETURN_IF_ERROR(checkCopies(*info));

    // The files the restore touches: those of the backup, and for a whole backup every
    // other table, index and memo file of the folder, which goes.
    std::vector<Step> steps;
    std::set<std::string> inBackup;
    std::vector<std::string> touched;
    for (const BackupFile &f : info->files) {
        inBackup.insert(upper(f.name));
        // Put back under the name the folder uses now, when it has the file in another case.
        const std::string path = store::findFile(installation(), f.name);
        const std::string target = path.substr(path.find_last_of('/') + 1);
        touched.push_back(target);
        steps.push_back({f.present ? f.name + kIncoming : std::string(), target});
    }
    if (info->whole) {
        for (const std::string &n : wholeInstallationFiles())
            if (!inBackup.count(upper(n)) && fileSystem().exists(installation() + n)) {
                touched.push_back(n);
                steps.push_back({{}, n});
            }
        if (auto names = fileSystem().list(installation()))
            for (const std::string &n : *names)
                if (isUnfinishedIndex(n))
                    steps.push_back({{}, n});
    }

    if (!store::TODOSFUERA("V"))
        return Status::busy(kWorkingAlone);
    HeldTables held;
    STORE_RETURN_IF_ERROR(held.holdNow(touched));
    store::TODOSFUERA("M");

    Status st = [&]() -> Status {
        if (!options.undoReason.empty()) {
            auto taken = takeBackup(resolve(wholeInstallationFiles()), options.undoReason, true);
            if (!taken)
                return taken.status();
            if (undo)
                *undo = *taken;
        }
        for (const BackupFile &f : info->files)
            if (f.present)
                STORE_RETURN_IF_ERROR(
                    copyFile(info->folder + f.name, installation() + f.name + kIncoming));
        // From here on the restore is carried through, now or at the next start.
        STORE_RETURN_IF_ERROR(writeText(installation() + kPending, pendingText(name, steps)));
        STORE_RETURN_IF_ERROR(applySteps(steps, options));
        return fileSystem().remove(installation() + kPending);
    }();
    // Copies left by a restore this one took over (or by this one, failed before its
    // journal) go.
    if (!fileSystem().exists(installation() + kPending))
        clearIncoming();
    if (st)
        core::Session::instance().readOnly.clear();
    store::TODOSFUERA("D");
    return st;
}

Status finishInterruptedRestore()
{
    const std::string pending = installation() + kPending;
    if (!fileSystem().exists(pending)) {
        // A restore cut short while copying changed nothing; its copies go.
        STORE_RETURN_IF_ERROR(clearIncoming());
    } else {
        const Status st = [&]() -> Status {
            auto steps = readPending(pending);
            if (!steps)
                return steps.status();
            STORE_RETURN_IF_ERROR(applySteps(*steps, {}));
            return fileSystem().remove(pending);
        }();
        if (!st)
            return followedBy(st, restoreAdvice());
    }
    core::Session::instance().readOnly.clear();
    return Status::ok();
}

std::string restoreAdvice()
{
    const std::string named = pendingBackup();
    const std::vector<BackupInfo> listed = backups();
    const BackupInfo *chosen = nullptr;
    for (const BackupInfo &b : listed)
        if (b.damage.empty() && b.name == named)
            chosen = &b;
    for (const BackupInfo &b : listed)
        if (!chosen && b.damage.empty() && b.whole)
            chosen = &b;
    if (!chosen)
        return "No hay un respaldo completo con que dejar la informacion como estaba: copia de "
               "nuevo en esta carpeta la que guardaste fuera de la computadora";
    return "Para dejar la informacion como estaba restaura el respaldo del " + chosen->taken + " ("
           + chosen->name + ") en Utilerias->Respaldos";
}

} // namespace club
