#include "core/Fault.h"
#include "core/Routines.h"
#include "shell/Application.h"
#include "shell/MessageBoxes.h"
#include "shell/Modules.h"
#include "shell/Startup.h"
#include "ui/Bitmaps.h"
#include "ui/Sound.h"

#include <QIcon>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char *argv[])
{
    // "--version", "--help" and a wrong command line are answered before Qt starts: they need
    // no display.
    if (const shell::CommandLine line = shell::parseCommandLine({argv + 1, argv + argc});
        line.output) {
        std::fprintf(line.status == 0 ? stdout : stderr, "%s\n", line.output->c_str());
        return line.status;
    }
    ui::selectMediaBackend();
    shell::Application app(argc, argv);
    QApplication::setApplicationName("Zarvendo");
    // The desktop's menu entry and its icon, installed with the package; the main window's
    // own picture where they are not installed.
    QGuiApplication::setDesktopFileName("zarvendo");
    QApplication::setWindowIcon(
        QIcon::fromTheme("zarvendo", QIcon(ui::bitmap("DIZUDA", QSize(32, 32)))));
    shell::installQtTranslations();
    shell::MessageBoxes boxes;
    core::setMessages(&boxes);
    shell::installModules();
    // What Qt left of the command line once it took its own options.
    const shell::CommandLine line = shell::parseCommandLine({argv + 1, argv + argc});
    const core::Routine routine("MAIN",
                                {line.argument ? core::Value(*line.argument) : core::Value()});
    try {
        shell::MAIN(line.argument, shell::FolderRequest::fromEnvironment(line.carpeta));
    } catch (const std::exception &fault) {
        core::reportFault("MAIN", fault.what());
    }
    core::setMessages(nullptr);
    return 0;
}
