#include "shell/MainWindow.h"
#include "shell/MessageBoxes.h"
#include "ui/EditField.h"
#include "ui/Sound.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ui::selectMediaBackend();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zarvendo");
    shell::MessageBoxes boxes;
    shell::setMessages(&boxes);
    ui::SETGETCOLORFOCUS();
    shell::MainWindow window;
    window.show();
    const int result = app.exec();
    shell::setMessages(nullptr);
    return result;
}
