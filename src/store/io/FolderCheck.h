#pragma once

#include "store/CoreTypes.h"

#include <string>
#include <vector>

namespace store {

// Whether several computers can share a folder: two processes write, lock and read one
// scratch file in it as two computers would, and this computer is asked whether it keeps
// copies of the folder's files in memory. Texts are the organiser's (Spanish).

// What an organiser must change for a network folder to be shared.
std::string sharingRemedy(const std::string &folder);
// The refusal of a folder that cannot be shared: names it and gives the remedy.
std::string notSharableMessage(const std::string &folder);

// Whether `folder` lies on a local disk of this computer (see localDisk()).
Result<bool> folderOnLocalDisk(const std::string &folder);

struct FolderCheckItem
{
    std::string what;   // "Bloqueos entre dos procesos"
    bool passed = true; //
    std::string detail; // what went wrong, when it did
};

struct FolderCheckReport
{
    std::string folder;
    std::string otherView; // the same folder as the partner reached it
    bool localDisk = false;
    std::vector<FolderCheckItem> items;

    bool fit() const;
    // The report as the organiser reads it: one line per item, then the verdict (with the
    // remedy when the folder cannot be shared).
    std::string text() const;
};

// The argument that makes a program run the partner's side (runFolderCheckPartner).
inline constexpr char kFolderCheckPartner[] = "--check-folder-partner";

// Runs the check on `folder`. The partner process is `/proc/self/exe kFolderCheckPartner`
// and works on the folder as `otherView` names it (the same folder seen through another
// mount, as another computer sees it; empty: `folder`). A scratch file in the folder is
// made and removed. An error only when the check could not run (no folder, no partner).
// REQUIRES: the running program answers kFolderCheckPartner with runFolderCheckPartner().
Result<FolderCheckReport> checkFolder(const std::string &folder, const std::string &otherView = {});

// The partner's side: commands on standard input, answers on standard output. Returns
// the process's exit status.
int runFolderCheckPartner();

} // namespace store
