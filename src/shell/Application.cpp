/*
 * The application object catches any exception thrown while an event is delivered. It reports the
 * exception with the receiver's class and objectName and returns false, so the event loop goes on.
 * Qt's Spanish base translations are loaded separately.
 */
#include "shell/Application.h"

#include "core/Fault.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>
#include <string>

namespace shell {

namespace {

std::string describe(QObject *receiver)
{
    // Names the receiver for the fault report, e.g. QPushButton "aceptar", or just "QObject" when
    // there is no receiver.
    std::string where = receiver ? receiver->metaObject()->className() : "QObject";
    if (receiver && !receiver->objectName().isEmpty())
        where += " \"" + receiver->objectName().toStdString() + "\"";
    return where;
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool installQtTranslations()
{
    // Static, so the installed translator outlives this call.
    static QTranslator translator;
    if (!translator.load(QLocale(QLocale::Spanish),
                         QStringLiteral("qtbase"),
                         QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Removed first, so a second call does not install the same translator twice.
    QCoreApplication::removeTranslator(&translator);
    return QCoreApplication::installTranslator(&translator);
}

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
