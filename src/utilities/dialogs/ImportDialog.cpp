#include "core/Session.h"
#include "utilities/dialogs/UtilityDialogs.h"

#include <QFileDialog>

namespace utilities {

ImportOutcome importPreviousInstallation()
{
    ImportPlatform platform;
    platform.searchFolders = usualSearchFolders();
    platform.pickFolder
        = [](const std::string &title, const std::string &start) -> std::optional<std::string> {
        const QString picked = QFileDialog::getExistingDirectory(
            core::Session::instance().OWNDPRIN,
            QString::fromStdString(title),
            QString::fromStdString(start),
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (picked.isEmpty())
            return std::nullopt;
        return picked.toStdString();
    };
    platform.quit = [] {
        if (core::Session::instance().closeMainWindow)
            core::Session::instance().closeMainWindow();
    };
    return DEF_VERSION(platform);
}

} // namespace utilities
