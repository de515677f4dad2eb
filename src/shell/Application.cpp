#include "shell/Application.h"

#include "core/Fault.h"

#include <exception>
#include <string>

namespace shell {

namespace {

std::string describe(QObject *receiver)
{
    std::string where = receiver ? receiver->metaObject()->className() : "QObject";
    if (receiver && !receiver->objectName().isEmpty())
        where += " \"" + receiver->objectName().toStdString() + "\"";
    return where;
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &fault) {
        core::reportFault(describe(receiver), fault.what());
    } catch (...) {
        core::reportFault(describe(receiver), "Falla desconocida");
    }
    return false;
}

} // namespace shell
