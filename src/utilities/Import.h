#pragma once

#include "core/Status.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace utilities {

// The import of the data of a previous installation (version 3) into this one, offered at
// the first start of this version in an installation folder.
//
// The previous installation's folder is only read: its tables are opened read-only and
// nothing is ever written or deleted outside this installation's folder. Every check (the
// version, the files, each old table readable and each of its rows fitting this version's
// fields) passes before any table is emptied, and the tables being replaced are first
// copied to a backup inside the installation (club::backup), so that an import can be
// undone from "Utilerias->Respaldos"; an import that fails half way puts them back itself.
// Each old table must be one regular file under its name in any case: two names that differ
// only in case, or a folder, FIFO or device under the name, stop the import naming them.
// The rows are tried in a scratch folder the import makes under a name of its own inside the
// installation, and only what it made there is removed.

enum class ImportOutcome {
    StartedBlank, // the installation starts without imported data (DEF_VERSION's false)
    Imported,     // the data was carried over; the program ends, its next start rebuilds
    Stopped,      // the import could not go on; the program ends
};

// What the import needs of the platform.
struct ImportPlatform
{
    // Where the folder "QOR_Dizuda3" (in any case) of the previous installation is looked
    // for, in order; the folder picker starts at the first. The desktop program gives the
    // user's home folder and the root of the file system.
    std::vector<std::string> searchFolders;
    // The folder picker: its title and the folder it starts at; nullopt when cancelled.
    std::function<std::optional<std::string>(const std::string &title, const std::string &start)>
        pickFolder;
    // Ends the program (closes the main window).
    std::function<void()> quit;
};

// The first start of this version in the installation folder is told by a setting outside
// the tables (record 1 of Parametr is reserved): the file "inicios.ini" in the user's
// configuration folder keeps, per installation folder, the last version started there.
// The start-up guidance writes it once the import has been dealt with: when the
// installation starts without imported data, and when the import carried the data over and
// ended the program; an import that could not go on leaves it unwritten, so that the next
// start offers the import again. The admin tool's import writes it too.
// REQUIRES: the session's installation folder is set; the application's name is set.
bool isFirstStartOfVersion();
void markVersionStarted();

// The user's home folder and the root of the file system.
std::vector<std::string> usualSearchFolders();

// `DEF_VERSION`: looks for the previous installation, asks, and imports. Every outcome but
// StartedBlank has ended the program through `platform.quit`.
// REQUIRES: the session's installation folder is set; no table open.
ImportOutcome DEF_VERSION(const ImportPlatform &platform);

// The version of the data in `folder` (which holds PARAMETR.DBF): 3.00 when record 1 of its
// parameters table holds exactly 6 characters once trailing blanks are dropped (version 3
// kept its print margins there); otherwise the number record 1 holds when it reads as one
// ("05.10"), else 4.00 (this program's own tables, whose record 1 is reserved).
core::Result<double> oldVersion(const std::string &folder);

// The version of the data in `folder`, once it is known to be another folder than the
// installation's: nullopt after the stop message when it holds no parameters table (or
// more than one, or something else under its name), the folder or the table cannot be read.
std::optional<double> previousVersion(const std::string &folder);

// Whether `folder` is this installation's own folder (the same folder by another path too).
bool isOwnFolder(const std::string &folder);

// The import proper, once the user has confirmed it: the version of the data, the files,
// the checks, the backup, the parameters and the five tables, the games index deleted so
// that the next start rebuilds, and the closing message. Imported or Stopped; the program
// is not ended here.
ImportOutcome importInstallation(const std::string &folder, double version);

// The import from `folder` without questions, for the admin tool: refused before anything
// is read or made when the installation folder lacks the tables the import replaces, or
// when `folder` is the installation's own; then previousVersion() and importInstallation().
ImportOutcome importFrom(const std::string &folder);

} // namespace utilities
