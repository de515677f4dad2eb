#pragma once

#include "store/CoreTypes.h"
#include "store/engine/Table.h"

#include <source_location>
#include <string>

namespace store {

// Work areas: numbered slots 1..37, each holding one open table under an alias made of the
// table's base name and the area's character from kAreaCharacters. One area is current.
// Every module of the program reaches the tables through the four operations below.
// Threading: the user-interface thread only.
inline constexpr int kWorkAreas = 37;
inline constexpr char kAreaCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";

// Opens a table shared (or exclusively), waiting while another copy has it: after five
// seconds the busy message is shown, and the wait starts again when the user acknowledges
// it; the wait ends only when the open succeeds. `name` is a table name ("Jugador",
// "PARAMETR"), found case-insensitively in the installation folder, or a path. Unless
// `defaultTag` is false, the default tag of the table name is made current. Returns the
// alias, upper-cased; the new area is current. Any other failure (a missing or damaged
// file) comes back as its Status. `indexMayBeMissing` lets the rebuild open a table whose
// index file it has deleted (the table then has no tags until they are created again).
// While the session only reads (Session::readOnly), an exclusive open is refused at once,
// with that message shown.
Result<std::string> ABREARCHIVO(const std::string &name,
                                bool shared = true,
                                bool defaultTag = true,
                                bool indexMayBeMissing = false);

// Opens a table as ABREARCHIVO does, shared, for a copy that only looks at the data (the
// tournament display): read-only, so that any change through it is refused, and without
// waiting: Busy at once while another copy has the table alone, so that the caller tries
// again later instead of holding anything up.
Result<std::string> openToRead(const std::string &name);

// Closes the table of `alias`, or every table when it is empty; then makes `selectArea`
// current when given (1..37).
void CIERRA(const std::string &alias = {}, int selectArea = 0);

// mode 1 locks the table's current row (recno -1) or appends a blank row (recno 0, left
// current and unlocked); any other mode releases the table's locks. Waits and retries while
// another copy holds the row. Asking to lock where there is no current row is fatal: the
// fault is reported, the session ends through Session::fatal(), and the returned Status is
// not Ok so that the caller writes nothing. While the session only reads
// (Session::readOnly), mode 1 is refused the same way after showing that message, and
// nothing is written. `table` is an alias; empty means the current area.
Status LOCKR(int mode = 1,
             long recno = -1,
             const std::string &table = {},
             std::source_location where = std::source_location::current());

// The marker of one copy working alone on the whole data: "M" marks, "D" clears, "V"
// checks (false only when another copy holds the marker). The current area is kept.
bool TODOSFUERA(const std::string &mode);

// ---- work areas ----------------------------------------------------------------------
// The table open under `alias` (case-insensitive), or nullptr.
Table *area(const std::string &alias);
// The table in area n (1..37), or nullptr.
Table *area(int n);
// The current area's number (0 when none) and table.
int currentArea();
Table *current();
// Makes the area of `alias` current; false when no table has that alias.
bool select(const std::string &alias);
void select(int n);
// The alias in area n, or "".
std::string aliasOf(int n);

// Where tables are looked up and opened (the native file system unless a test sets another).
void setFileSystem(FileSystem *fs);
FileSystem &fileSystem();

// The path of a file in `folder`, matching `name` without regard to case; when there is no
// such file, `folder` + `name` as given.
std::string findFile(const std::string &folder, const std::string &name);

// The tag made current on opening a table of this name ("" = record order).
std::string defaultTagFor(const std::string &tableName);

} // namespace store
