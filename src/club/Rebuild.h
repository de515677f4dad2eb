#pragma once

#include "club/RebuildProgress.h"
#include "core/Status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace club {

// A library the program needs for part of its work, looked for at every start.
struct SupportFile
{
    std::string file;        // as the dynamic loader knows it: "libfreeimage.so.3"
    std::string consequence; // what its absence costs, shown in the warning
};
// The print-preview support and the picture library.
const std::vector<SupportFile> &supportFiles();
// Whether the dynamic loader finds `file`.
bool libraryAvailable(const std::string &file);

// A data file, its index file ("" when it has none) and its tags.
struct DataFile
{
    std::string file;
    std::string indexFile;
};
const std::vector<DataFile> &dataFiles();

// A tag the rebuild creates, in the order it creates them.
struct RebuildTag
{
    std::string table; // as given to ABREARCHIVO
    std::string tag;
    std::string key;
    std::string description; // shown after the row count while the tag is built
};
const std::vector<RebuildTag> &rebuildTags();

struct RebuildOptions
{
    // Whether a support file can be found (the dynamic loader's search unless a test says
    // otherwise).
    std::function<bool(const std::string &file)> supportFilePresent = libraryAvailable;
    // When not empty, a rebuild first takes a backup of the whole installation (backup() of
    // Backup.h) noting this reason, and does not start without it.
    std::string backupReason;
};

enum class RebuildOutcome {
    Checked,   // mode 0 found everything in place
    Rebuilt,   // the rebuild ran to its end
    Abandoned, // a data file is missing: the session has been ended (Session::fatal)
    ReadOnly,  // mode 0 found a restore cut short that cannot be finished: the session only
               // reads from now on (Session::readOnly), and the user has been told which
               // backup to restore; nothing else was checked
    Refused,   // the marker of working alone could not be taken
    Failed,    // the tables could not be rebuilt, or (mode 1) a restore cut short cannot be
               // finished; reported
};

// The start-up check (mode 0) and the rebuild (mode 1): a restore cut short finished first;
// support files, data files, index files; then, when rebuilding, the marker, the backup when
// the options ask for one, every index file deleted, the tables packed and
// indexed again (INDEXAR), the ratings and balances recomputed (CALRATINGS) and the closing
// tones and message. A missing index file turns mode 0 into a rebuild.
// REQUIRES: the session's installation folder is set. Closes every table.
RebuildOutcome RESTAURAR(int mode, RebuildProgress &progress, const RebuildOptions &options = {});

// Packs the indexed tables, each opened exclusively, and creates their tags in the order of
// rebuildTags(). `total` is the expected number of rows × tags (meter 10's total).
core::Status INDEXAR(std::uint64_t total, RebuildProgress &progress);

// Creates one tag on the current table, moving meter 10 and the animation.
// REQUIRES: the current table is open exclusively.
core::Status INDEXA(const std::string &key, const std::string &tag, RebuildProgress &progress);

// Rewrites the running balance `SLDO` of every `CtasClub` row in tag "FECH" order, each
// row under its lock. The table is opened shared, or exclusively (waiting through
// ABREARCHIVO) by the rebuild, which holds every table alone. Leaves `CtasClub` open under
// the session name CTASCLUB for the caller to close (CALRATINGS closes it with its own).
core::Status CALCTASCLUB(bool exclusive = false);

// ---- the module state shared with the ratings ------------------------------------------
// The animation frame: -1 at the start of the program and never reset between rebuilds.
// Step 1 of INDEXA: 0 after 9, otherwise the next frame; shown.
void advanceAnimation(RebuildProgress &progress);
// When `row` / (`rows` / 10), rounded down, passes the frame, the next frame is shown
// (a frame outside 0..9 as frame 0).
void followAnimation(RebuildProgress &progress, std::uint64_t row, std::uint64_t rows);

} // namespace club
