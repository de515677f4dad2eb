#pragma once

#include "shell/ClubFolder.h"
#include "ui/Dialog.h"

#include <string>

namespace shell {

// "Carpeta del club", the first start's window: a new club in `newClubFolder` (button 1; the
// club already there when `holdsClub`), an existing club's folder (button 2, then the folder
// picker), or leaving (button 3, or Escape). The focus starts on button 1.
class ClubFolderWindow : public ui::Dialog
{
    Q_OBJECT
public:
    ClubFolderWindow(const std::string &newClubFolder, bool holdsClub, QWidget *parent = nullptr);

    // Runs the window; Quit when it closed without a choice.
    FolderChoice choose();

private:
    FolderChoice m_choice = FolderChoice::Quit;
};

} // namespace shell
