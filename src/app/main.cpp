#include "core/Fault.h"
#include "core/Routines.h"
#include "shell/Application.h"
#include "shell/MessageBoxes.h"
#include "shell/Modules.h"
#include "shell/Startup.h"
#include "store/io/FolderCheck.h"
#include "ui/Sound.h"

#include <exception>
#include <optional>
#include <string>

int main(int argc, char *argv[])
{
    // The second process of the folder check started by this program: no window.
    if (argc == 2 && std::string(argv[1]) == store::kFolderCheckPartner)
        return store::runFolderCheckPartner();
    ui::selectMediaBackend();
    shell::Application app(argc, argv);
    QApplication::setApplicationName("Zarvendo");
    shell::installQtTranslations();
    shell::MessageBoxes boxes;
    core::setMessages(&boxes);
    shell::installModules();
    std::optional<std::string> argument;
    if (argc > 1)
        argument = argv[1];
    const core::Routine routine("MAIN", {argument ? core::Value(*argument) : core::Value()});
    try {
        shell::MAIN(argument);
    } catch (const std::exception &fault) {
        core::reportFault("MAIN", fault.what());
    }
    core::setMessages(nullptr);
    return 0;
}
