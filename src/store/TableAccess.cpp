#include "store/TableAccess.h"

#include "core/Clock.h"
#include "core/Messages.h"
#include "core/Session.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

namespace store {

namespace {

// A free slot has a null table, and CIERRA clears its alias together with it.
struct Area
{
    std::string alias;
    std::unique_ptr<Table> table;
};

struct Areas
{
    // Indexed by area number, so area n is slots[n] with no offset; area(0) returns nullptr, which
    // is how a current area of 0 yields no table.
    std::array<Area, kWorkAreas + 1> slots; // slot 0 unused
    // openInArea sets this to the newly opened slot, or to 0 when the table went to overflow;
    // closing the current area also sets it to 0.
    int current = 0;
    // Tables opened when all 37 areas were taken, under their own names.
    std::vector<Area> overflow;
};

// Made on first use and shared by every function in this file; nothing here guards it, so all
// calls must come from one thread.
Areas &areas()
{
    static Areas a;
    return a;
}

// Null means the native file system; see fileSystem().
FileSystem *g_fs = nullptr;

// Works byte by byte; the cast to unsigned char keeps toupper defined for bytes above 127.
std::string upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Trims spaces only, not tabs: "  AB " becomes "AB", and an empty or all-space string becomes "".
std::string trim(const std::string &s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// The part after the last path separator, trimmed.
std::string baseOfName(const std::string &name)
{
    // Both separators count, so "C:\data/Jugador.dbf " gives "Jugador.dbf".
    const auto cut = name.find_last_of("/\\");
    return trim(cut == std::string::npos ? name : name.substr(cut + 1));
}

// Case-insensitive, and only when something comes before the extension: "Jugador.dbf" gives
// "Jugador", while ".DBF" stays as it is because its size is not above 4.
std::string withoutExtension(const std::string &name)
{
    const std::string u = upper(name);
    if (u.size() > 4 && u.substr(u.size() - 4) == ".DBF")
        return name.substr(0, name.size() - 4);
    return name;
}

// The table file for a name as the modules give it.
std::string tablePath(const std::string &name)
{
    // A bare name is looked up in the session's DIRESTESIST folder; a name with a separator keeps
    // its folder, trailing separator included. Example: "data/Jugador" gives folder "data/" and
    // file "Jugador.DBF", and findFile then returns the spelling found on disk, such as
    // "data/JUGADOR.DBF".
    std::string n = trim(name);
    std::string folder, file;
    const auto cut = n.find_last_of("/\\");
    if (cut == std::string::npos) {
        folder = core::Session::instance().DIRESTESIST;
        file = n;
    } else {
        folder = n.substr(0, cut + 1);
        file = n.substr(cut + 1);
    }
    // The extension is added only when the name lacks it in every case, so "x.dbf" does not become
    // "x.dbf.DBF".
    if (upper(file).size() < 4 || upper(file).substr(upper(file).size() - 4) != ".DBF")
        file += ".DBF";
    return findFile(folder.empty() ? "./" : folder, file);
}

// Bare routine name of a source location ("meeting::CAPJUEVGR(...)" -> "CAPJUEVGR").
std::string routineName(const std::source_location &where)
{
    // The order of cuts matters: the argument list goes first so that a "::" inside it is not
    // taken for the qualifier, and the last space then drops a leading return type, as in "void
    // f(int)" giving "f".
    std::string f = where.function_name();
    const auto paren = f.find('(');
    if (paren != std::string::npos)
        f = f.substr(0, paren);
    const auto colon = f.rfind("::");
    if (colon != std::string::npos)
        f = f.substr(colon + 2);
    const auto space = f.rfind(' ');
    if (space != std::string::npos)
        f = f.substr(space + 1);
    return f;
}

double elapsed(double start)
{
    // The absolute value makes a backward step count as elapsed time too: start 86399 and now 1
    // give 86398.
    return std::fabs(core::Session::instance().timeSource().secondsSinceMidnight() - start);
}

double now()
{
    return core::Session::instance().timeSource().secondsSinceMidnight();
}

void pause()
{
    core::Session::instance().timeSource().pause();
}

// Releases every lock of every open table and writes what is pending.
void releaseEverything()
{
    // Each table is unlocked before its pending writes are committed. Overflow tables are
    // included, so every open table is asked to drop its locks.
    for (auto &slot : areas().slots)
        if (slot.table) {
            slot.table->unlockAll();
            slot.table->commit();
        }
    for (auto &a : areas().overflow)
        if (a.table) {
            a.table->unlockAll();
            a.table->commit();
        }
}

} // namespace

void setFileSystem(FileSystem *fs)
{
    // The object is not owned and must stay alive while it is set; passing nullptr goes back to
    // the native file system.
    g_fs = fs;
}

FileSystem &fileSystem()
{
    return g_fs ? *g_fs : FileSystem::native();
}

std::string findFile(const std::string &folder, const std::string &name)
{
    // An empty folder means "./", and a '/' is added when the folder does not end in one, so
    // "data" and "data/" give the same directory.
    std::string dir = folder.empty() ? "./" : folder;
    if (dir.back() != '/')
        dir += '/';
    const std::string wanted = upper(name);
    // The first listed name that matches after upper-casing wins. When the listing fails or
    // nothing matches, the name comes back as given, so a file about to be created keeps the
    // spelling the caller asked for.
    auto names = fileSystem().list(dir);
    if (names)
        for (const auto &n : *names)
            if (upper(n) == wanted)
                return dir + n;
    return dir + name;
}

std::string defaultTagFor(const std::string &tableName)
{
    static const std::pair<const char *, const char *> kDefaults[] = {
        {"JUGADOR", "INIC"},
        {"JUEGOS", "FECH"},
        {"RATINGS", "FECH"},
        {"INGEGRSE", "FECH"},
        {"CTASCLUB", "FECH"},
        {"CONCEPTO", "CLVE"},
    };
    // Substring match on the upper-cased name, and the first pair wins: the path
    // "C:/x/Jugador.dbf" contains "JUGADOR" and gets "INIC". A name that matches none gets "",
    // meaning record order.
    const std::string u = upper(tableName);
    for (const auto &[contains, tag] : kDefaults)
        if (u.find(contains) != std::string::npos)
            return tag;
    return {};
}

namespace {

// Opens `name` in the first free area (or an overflow one) with `options`; while another copy
// has the table and `wait` is set, keeps trying, with the busy message every five seconds.
Result<std::string>
openInArea(const std::string &name, const TableOpenOptions &options, bool defaultTag, bool wait)
{
    Areas &a = areas();
    int slot = 0;
    // Areas are taken lowest first. slot stays 0 when all 37 are in use, and the table then goes
    // to overflow under its bare base name.
    for (int i = 1; i <= kWorkAreas; ++i)
        if (!a.slots[i].table) {
            slot = i;
            break;
        }
    const std::string base = withoutExtension(baseOfName(name));
    // Example: "Jugador" opened into area 3 takes kAreaCharacters[2], giving the alias "JUGADOR2";
    // in overflow it is just "JUGADOR".
    const std::string alias = upper(slot ? base + kAreaCharacters[slot - 1] : base);
    const std::string path = tablePath(name);

    double start = now();
    for (;;) {
        // The file is opened anew on each attempt, so a table another copy has released is picked
        // up on the next try.
        auto opened = Table::open(fileSystem(), path, options);
        if (opened) {
            std::unique_ptr<Table> table = std::move(*opened);
            if (defaultTag) {
                const std::string tag = defaultTagFor(name);
                // When there is no tag or setOrder fails, the table stays in record order and is
                // not repositioned.
                if (!tag.empty() && table->setOrder(tag))
                    table->goTop();
            }
            if (slot) {
                a.slots[slot].alias = alias;
                a.slots[slot].table = std::move(table);
                a.current = slot;
            } else {
                a.overflow.push_back({alias, std::move(table)});
                a.current = 0;
            }
            return alias;
        }
        // A failure other than Busy, or Busy when not waiting, returns at once; the chosen slot
        // was never filled, so it stays free.
        if (!opened.status().isBusy() || !wait)
            return opened.status();
        // Within the first five seconds, each refusal is followed by a pause and a new attempt,
        // with no message.
        if (elapsed(start) < 5.0) {
            pause();
            continue;
        }
        core::ERROR("El archivo: \"" + name
                    + "\" esta siendo utilizado por otro usuario.\r\nAvisale que lo desocupe");
        // The round starts again after the message, so the next message comes only after another
        // five seconds of refusals.
        start = now();
    }
}

// A write refused because the run only reads (Session::readOnly), told to the user.
Status refusedWhileReadOnly(const std::string &what)
{
    // Session::readOnly holds the text shown to the user, and a non-empty value is what marks the
    // run as read-only.
    core::ERROR(core::Session::instance().readOnly);
    return Status::ioError(what, core::kWritesRefused);
}

} // namespace

Result<std::string>
ABREARCHIVO(const std::string &name, bool shared, bool defaultTag, bool indexMayBeMissing)
{
    // Holding a table alone is for whole-table work (pack, empty, refill, reindex).
    if (!shared && !core::Session::instance().readOnly.empty())
        return refusedWhileReadOnly(name);
    // Shared opens are allowed in a read-only run; only holding the table alone is refused.
    TableOpenOptions options;
    options.exclusive = !shared;
    options.ignoreMissingIndex = indexMayBeMissing;
    // Always waits, so this returns only on success or on a failure that is not Busy.
    return openInArea(name, options, defaultTag, true);
}

Result<std::string> openToRead(const std::string &name)
{
    TableOpenOptions options;
    options.readOnly = true;
    // Opens read-only, with the default tag and no waiting, so a Busy status comes straight back
    // to the caller.
    return openInArea(name, options, true, false);
}

void CIERRA(const std::string &alias, int selectArea)
{
    Areas &a = areas();
    // An empty alias closes every table, overflow ones included, and leaves no area current.
    if (alias.empty()) {
        for (auto &slot : a.slots) {
            if (slot.table)
                slot.table->close();
            slot.table.reset();
            slot.alias.clear();
        }
        for (auto &o : a.overflow)
            if (o.table)
                o.table->close();
        a.overflow.clear();
        a.current = 0;
    } else {
        // Aliases are stored upper-cased, so the argument is upper-cased once before comparing.
        const std::string u = upper(alias);
        for (int i = 1; i <= kWorkAreas; ++i)
            if (a.slots[i].table && a.slots[i].alias == u) {
                a.slots[i].table->close();
                a.slots[i].table.reset();
                a.slots[i].alias.clear();
                // Closing an area other than the current one leaves the current area as it was.
                if (a.current == i)
                    a.current = 0;
            }
        // Every overflow entry with that alias is removed, since overflow aliases are bare base
        // names and two of them can be equal.
        std::erase_if(a.overflow, [&](Area &o) {
            if (o.alias != u)
                return false;
            o.table->close();
            return true;
        });
    }
    // This runs after the closing, so CIERRA(alias, n) both closes a table and gives back area n;
    // values outside 1..37, including the default 0, change nothing.
    if (selectArea >= 1 && selectArea <= kWorkAreas)
        a.current = selectArea;
}

// Aliases are kept upper-cased; the one asked for may come in any case. Every row lock
// looks its table up here, so no copy of the name is made.
bool sameAlias(const std::string &kept, const std::string &asked)
{
    // kept is already upper-case, so only asked is converted: "JUGADOR2" matches "jugador2" and
    // "Jugador2".
    if (kept.size() != asked.size())
        return false;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i] != asked[i]
            && kept[i] != char(std::toupper(static_cast<unsigned char>(asked[i]))))
            return false;
    return true;
}

Table *area(const std::string &alias)
{
    // Numbered areas are searched first, in area order, then overflow; the first match wins.
    for (int i = 1; i <= kWorkAreas; ++i)
        if (areas().slots[i].table && sameAlias(areas().slots[i].alias, alias))
            return areas().slots[i].table.get();
    for (auto &o : areas().overflow)
        if (sameAlias(o.alias, alias))
            return o.table.get();
    return nullptr;
}

Table *area(int n)
{
    if (n < 1 || n > kWorkAreas)
        return nullptr;
    return areas().slots[n].table.get();
}

int currentArea()
{
    return areas().current;
}

Table *current()
{
    return area(areas().current);
}

bool select(const std::string &alias)
{
    // Only numbered areas can be made current; a table in overflow cannot.
    const std::string u = upper(alias);
    for (int i = 1; i <= kWorkAreas; ++i)
        if (areas().slots[i].table && areas().slots[i].alias == u) {
            areas().current = i;
            return true;
        }
    return false;
}

void select(int n)
{
    // 0 is accepted and means no current area; other values out of range are ignored.
    if (n >= 0 && n <= kWorkAreas)
        areas().current = n;
}

std::string aliasOf(int n)
{
    if (n < 1 || n > kWorkAreas || !areas().slots[n].table)
        return {};
    return areas().slots[n].alias;
}

Status LOCKR(int mode, long recno, const std::string &tableAlias, std::source_location where)
{
    // An empty alias means the current area; a named one may also be an overflow table.
    Table *table = tableAlias.empty() ? current() : area(tableAlias);
    // The alias as messages show it; only made when one is shown.
    const auto alias
        = [&] { return tableAlias.empty() ? aliasOf(currentArea()) : upper(tableAlias); };
    if (!table)
        return Status::invalidArgument("no open table " + alias());
    // Unlocking comes before the read-only check, so it still works in a read-only run.
    if (mode != 1)
        return table->unlockAll();
    if (!core::Session::instance().readOnly.empty())
        return refusedWhileReadOnly(alias());

    // Five seconds from the first attempt, measured as an absolute difference so that a
    // clock that jumps (or passes midnight) ends the wait instead of stretching it. The
    // clock is read when an attempt fails: a lock that is free costs no reading.
    std::optional<double> start;
    // The long wait shows the busy message, restarts the five seconds, and drops every lock this
    // copy holds on any table, so this copy keeps none while it goes on waiting.
    auto longWait = [&]() {
        core::ERROR("El archivo: \"" + alias()
                    + "\" esta siendo utilizado por otro usuario.\r\nAvisale que lo desocupe");
        start = now();
        releaseEverything();
    };
    auto passed = [&]() {
        // The first failure starts the clock, so the first call always answers false; later calls
        // answer true once five seconds have passed.
        if (!start)
            start = now();
        return elapsed(*start) >= 5.0;
    };

    // With recno 0, appendBlank is retried until it succeeds or fails with something other than
    // Busy.
    if (recno == 0) {
        for (;;) {
            Status st = table->appendBlank();
            if (st) {
                // The new row is current; the caller locks it with LOCKR(1).
                return table->unlockAll();
            }
            if (!st.isBusy())
                return st;
            if (!passed()) {
                pause();
                continue;
            }
            longWait();
        }
    }

    for (;;) {
        const bool explicitRow = recno > 0;
        // A negative recno means the current row, which must not be past either end. An explicit
        // recno must lie within the row count, and a count that cannot be read counts as no row.
        bool noRow = table->eof() || table->bof();
        if (explicitRow) {
            auto count = table->recordCount();
            noRow = !count || std::uint32_t(recno) > *count;
        }
        if (noRow) {
            const std::string line = std::to_string(where.line() % 100000);
            core::ERRSIS("No es posible bloquear un registro inexistente.\r\nAbortare el "
                         "sistema.\r\n("
                         + routineName(where) + "/" + line + "/" + alias() + ")");
            core::Session::instance().fatal();
            return Status::invalidArgument("lock asked on a row that does not exist");
        }
        const std::uint32_t row = explicitRow ? std::uint32_t(recno) : table->recno();
        // Taking this lock releases any other lock held on the same table.
        STORE_RETURN_IF_ERROR(table->unlockAll());
        // Ok ends the call holding the lock; any error other than Busy ends it without one.
        Status st = table->lockRecord(row);
        if (st)
            return Status::ok();
        if (!st.isBusy())
            return st;
        // In this loop, every Busy refusal shows the row message before the five-second check, and
        // the table's locks are released again before the pause.
        core::ERROR("El registro: " + std::to_string(row) + " del archivo: \"" + alias()
                    + "\" no puede ser bloqueado");
        table->unlockAll();
        if (!passed()) {
            pause();
            continue;
        }
        longWait();
    }
}

bool TODOSFUERA(const std::string &mode)
{
    core::Session &session = core::Session::instance();
    const int before = currentArea();
    const std::string folder = session.DIRESTESIST;
    const std::string path = findFile(folder, "TodFuera.DBF");
    // operator[] makes an empty entry when the session has none yet; the reference lets each
    // branch update the kept alias in place.
    auto &markerAlias = session.aliases["TODFUERA"];
    bool result = true;
    // For "M", any previous marker is closed and its file deleted. A new file with the single
    // field USUA is created and opened shared without a default tag. It gets one blank row, whose
    // lock is held while the table stays open.
    if (mode == "M") {
        if (!markerAlias.empty()) {
            CIERRA(markerAlias);
            markerAlias.clear();
        }
        fileSystem().remove(path);
        Status st = Table::create(fileSystem(), folder + "TodFuera.DBF", {{"USUA", 'C', 4, 0}});
        if (!st) {
            core::ERRSIS("No fue posible crear el archivo TodFuera.DBF: " + st.message());
        } else if (auto alias = ABREARCHIVO(folder + "TodFuera.DBF", true, false)) {
            markerAlias = *alias;
            Table *t = area(*alias);
            // Each step returns a Status read as a bool, and the chain stops at the first failure;
            // the row is locked only after the append, the unlock and the move to row 1 have all
            // worked.
            if (t->appendBlank() && t->unlockAll() && t->goTo(1))
                t->lockRecord(1);
            t->commit();
        }
    } else if (mode == "D") {
        // For "D", nothing is done when the marker file does not exist.
        if (fileSystem().exists(path)) {
            if (!markerAlias.empty())
                CIERRA(markerAlias);
            markerAlias.clear();
            fileSystem().remove(path);
        }
    } else if (mode == "V") {
        // For "V", getting the lock on row 1 shows that no copy holds the marker, so the leftover
        // file is removed and the answer stays true. A refusal reads USUA to name the holder and
        // answers false. A failed open also leaves the answer true.
        if (fileSystem().exists(path)) {
            auto alias = ABREARCHIVO(path, true, false);
            if (alias) {
                Table *t = area(*alias);
                Status st = t->goTo(1);
                if (st && t->lockRecord(1)) {
                    CIERRA(*alias);
                    fileSystem().remove(path);
                } else {
                    const int field = t->fieldIndex("USUA");
                    const std::string who = field >= 0 ? trim(t->getString(field)) : std::string();
                    core::ERROR("El usuario: " + who
                                + " esta ocupando el sistema por completo.\r\nIntenta entrar "
                                  "mas tarde");
                    CIERRA(*alias);
                    result = false;
                }
            }
        }
    }
    // The opens above make the marker's area current, so the caller's area, possibly 0, is put
    // back.
    select(before);
    return result;
}

} // namespace store
