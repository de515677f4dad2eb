#pragma once

#include <QApplication>

namespace shell {

// The program's application object: a fault that escapes an event handler reaches the one
// top-level handler (shown, appended to "Error.log") and the event loop goes on.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Qt's own dialogs (print preview, file picker, standard buttons) speak Spanish as the rest of
// the program does: installs Qt's Spanish translations where the machine has them. False
// when it has none (the dialogs then stay in English).
bool installQtTranslations();

} // namespace shell
