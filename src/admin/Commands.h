#pragma once

#include "admin/Demo.h"

#include <ostream>
#include <string>
#include <vector>

namespace admin {

// Each command writes its result to `out` and its complaints to `err`, and returns the
// process exit status.
int dumpOrder(const std::string &folder, std::ostream &out, std::ostream &err);
int verify(const std::string &folder, std::ostream &out, std::ostream &err);
int exportCsv(const std::string &folder,
              const std::string &table,
              std::ostream &out,
              std::ostream &err);

// The full rebuild (packs, indexes, ratings, balances) with a one-line progress on `out`.
int rebuild(const std::string &folder, std::ostream &out, std::ostream &err);

// The desktop program's start-up check (RESTAURAR in mode 0) without its window: a restore
// cut short finished, the support and data files looked for, a missing index rebuilt.
// Returns 0 when the program would start as usual, 1 when it would start to read only (a
// restore cut short that cannot be finished) or not at all, 2 when there is no folder.
int startupCheck(const std::string &folder, std::ostream &out, std::ostream &err);

// A blank installation in `folder` (which must hold no tables) filled with a demo club of
// `options.games` games, then rebuilt; the progress on one line of `out`.
int demo(const std::string &folder,
         const DemoOptions &options,
         std::ostream &out,
         std::ostream &err);

// The .DBF files of a folder, sorted by name without regard to case.
std::vector<std::string> tableFiles(const std::string &folder);

} // namespace admin
