#include "shell/Application.h"
#include "shell/MessageBoxes.h"
#include "shell/Modules.h"
#include "shell/Startup.h"
#include "shell/core/Fault.h"
#include "ui/Sound.h"

#include <exception>
#include <optional>
#include <string>

int main(int argc, char *argv[])
{
    ui::selectMediaBackend();
    shell::Application app(argc, argv);
    QApplication::setApplicationName("Zarvendo");
    shell::MessageBoxes boxes;
    shell::setMessages(&boxes);
    shell::installModules();
    std::optional<std::string> argument;
    if (argc > 1)
        argument = argv[1];
    try {
        shell::MAIN(argument);
    } catch (const std::exception &fault) {
        shell::reportFault("MAIN", fault.what());
    }
    shell::setMessages(nullptr);
    return 0;
}
