#pragma once

#include "club/Backup.h"

#include <string>

namespace utilities {

// The backups of the installation as the window "Respaldos" and the admin tool work them,
// with their messages. The files themselves are club::backup() and club::restore().

// A backup of the whole installation taken at the user's request; reports what it made
// (kind "IN") or why it could not (ERRSIS). False when none was made.
bool backupNow();

// Restores `chosen` after the question (kind "NY", so No is the default): first the
// installation as it is now goes to a backup of its own, so the restore can be undone, then
// the restore; each outcome is reported. True when the folder was restored. A damaged
// backup (BackupInfo::damage) is refused, saying why, without the question.
bool askAndRestore(const club::BackupInfo &chosen);

// The same without the question (the admin tool): true when the folder was restored.
bool restoreWithUndo(const club::BackupInfo &chosen);

// How the list shows a backup's size: "1,234 KB".
std::string sizeText(std::uint64_t bytes);

} // namespace utilities
