#pragma once

#include "core/Status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace club {

// Backups of the club's files, kept inside the installation folder: one folder per backup
// under "Respaldos", named by the moment it was taken ("Respaldos/20240131-184502"), holding
// a copy of each file and the list "Respaldo.txt" (the reason, the moment, and every file
// with its size and checksum, or marked as absent when it did not exist then). A backup is
// copied into a folder with a temporary name and takes its own name only once complete, so
// a backup cut short is never listed.
//
// A restore puts every file of the backup back and removes those the backup marks absent
// (a whole-installation backup also removes the other table, index and memo files, and the
// indexes the engine left half built when it was cut short). It
// copies the files in under temporary names first, writes the list of renames still to do
// and only then renames them into place: a restore interrupted before that list exists
// changed nothing, and one interrupted after it is finished by finishInterruptedRestore(),
// which the start-up check runs, so the folder never stays a mix of two moments.
//
// Nothing read back is trusted to name a place: a list may name only the installation's own
// tables, indexes, memos and tournament file, each by a plain name and once, and the list
// of renames only those and the copies coming in; anything else marks the list damaged
// (or the renames unfinishable) before a file is touched. Lists larger than any this
// program writes are damaged unread.
//
// Threading: the user-interface thread (it opens tables through the access layer).

inline constexpr char kBackupsFolder[] = "Respaldos";
// The message of the Busy status of a restore refused because another copy holds the marker
// of working alone (TODOSFUERA has named the holder to the user already).
inline constexpr char kWorkingAlone[] = "TodFuera";

struct BackupFile
{
    std::string name;       // as spelled in the installation folder
    bool present = true;    // false: absent when the backup was taken
    std::uint64_t size = 0; // bytes
    std::string checksum;   // of the copy, to find a damaged backup before restoring it
};

struct BackupInfo
{
    std::string name;   // "20240131-184502" (a second backup within that second gets "-2"...)
    std::string folder; // full path, ending in "/"
    std::string taken;  // "31/01/2024 18:45:02"
    std::string reason; // why it was taken ("Reordenar", ...)
    bool whole = false; // every table, index and memo file of the installation
    std::vector<BackupFile> files;
    // Why the backup cannot be used ("" when its list reads), as "Respaldo.txt: why": its
    // list missing, unreadable, too large, or naming what a backup cannot hold. Nothing else
    // is known of it then.
    std::string damage;

    std::uint64_t bytes() const;
};

// Every table, index and memo file in the installation folder (the marker of a copy working
// alone left out) and the open tournament's "Torneo.INI", as a whole backup takes them.
std::vector<std::string> wholeInstallationFiles();

// Copies `files` (names in the installation folder, any case: "Juegos.DBF", "Juegos.CDX",
// "Torneo.INI"; an empty list takes wholeInstallationFiles()) into a new backup of the
// installation, noting `reason`. While the files are copied every table among them is held
// exclusively, waiting through ABREARCHIVO while another copy has it, so the copies are of
// one moment. Returns the backup, or why none could be made (nothing is left behind then).
// REQUIRES: the session's installation folder is set; this copy has none of the tables open.
core::Result<BackupInfo> backup(const std::vector<std::string> &files, const std::string &reason);

// The complete backups of the installation, newest first, the damaged ones among them
// (BackupInfo::damage says why).
std::vector<BackupInfo> backups();

struct RestoreOptions
{
    // Each file put in place (or removed), as the restore goes: for a progress display.
    std::function<void(const std::string &file)> placed;
    // When not empty, the installation as it is goes first to a whole backup noting this
    // reason (once nothing else stands in the way), so that the restore can be undone.
    std::string undoReason;
};

// Restores backup `name` (one of backups()). Refused with Busy, changing nothing, while
// another copy of the program holds the marker of working alone (message kWorkingAlone) or
// has one of the tables open (message: its file); Corruption when its list is damaged or a
// file of the backup is missing or differs from what its list says. After a restore cut
// short that cannot be finished, only a whole backup or the one that restore was putting
// back can be restored (anything else gets the failure of finishInterruptedRestore()); a
// restore that ends well lets the session write again (Session::readOnly cleared). The
// backup asked for by `options.undoReason` comes back in `undo`.
// REQUIRES: this copy has none of the tables open.
core::Status
restore(const std::string &name, const RestoreOptions &options = {}, BackupInfo *undo = nullptr);

// Finishes a restore that was interrupted after its list of renames was written, or clears
// away the copies of one interrupted before it. Nothing to do is Ok, and lets the session
// write again. When it cannot be finished (the list damaged, a rename failing), the
// message of the failure ends with restoreAdvice().
core::Status finishInterruptedRestore();

// What puts the folder right after a restore cut short that cannot be finished, for the
// user: the restore of the backup it was putting back, or else of the newest whole backup,
// named by its moment and name.
std::string restoreAdvice();

} // namespace club
