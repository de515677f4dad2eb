/*
 * Builds the import platform (usual search folders, the folder picker, and a quit action that
 * closes the main window when a closer is set) and runs DEF_VERSION with it.
 */
#include "core/Session.h"
#include "ui/DialogParts.h"
#include "utilities/dialogs/UtilityDialogs.h"

namespace utilities {

ImportOutcome importPreviousInstallation()
{
    ImportPlatform platform;
    platform.searchFolders = usualSearchFolders();
    platform.pickFolder = ui::pickFolder;
    platform.quit = [] {
        if (core::Session::instance().closeMainWindow)
            core::Session::instance().closeMainWindow();
    };
    return DEF_VERSION(platform);
}

} // namespace utilities
