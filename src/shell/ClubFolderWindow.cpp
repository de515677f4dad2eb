/*
 * Builds the first start's window as a ui::Dialog with three buttons. Each button stores its
 * FolderChoice in m_choice and ends the dialog. choose() runs the window modally and returns that
 * choice, which stays Quit when the window closes without a button. FolderPlatform::windows()
 * wraps this window and ui::pickFolder in the two callbacks the folder choice takes, so tests can
 * give their own instead.
 */
#include "shell/ClubFolderWindow.h"

#include "ui/DialogParts.h"
#include "ui/EditField.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

ClubFolderWindow::ClubFolderWindow(const std::string &newClubFolder,
                                   bool holdsClub,
                                   QWidget *parent)
    : ui::Dialog("Carpeta del club", "Util_Car", parent)
{
    setObjectName("clubFolderWindow");
    auto *layout = new QVBoxLayout(body());
    auto *text = addLabel(20,
                          "Zarvendo guarda la informacion del club (jugadores, juegos, cuentas y "
                          "torneos) en una carpeta.\nSi el club ya tiene la suya, por ejemplo en "
                          "una unidad de red que comparten varias computadoras, abrela; si no, "
                          "crea un club nuevo.");
    text->setWordWrap(true);
    layout->addWidget(text);

    // Makes one click handler per answer: the outer lambda binds the choice, so each button's
    // handler stores its own value before end() closes the window.
    auto choice = [this](FolderChoice chosen) {
        return [this, chosen] {
            m_choice = chosen;
            end();
        };
    };
    const QString fresh = ui::qs(newClubFolder);
    // Button 1's caption depends on holdsClub: the same NewClub answer means either opening the
    // club already in that folder or laying down a blank one there.
    QPushButton *create = addButton(
        1,
        (holdsClub ? "&Usar el club que ya esta en " : "Crear un club &nuevo en ") + fresh,
        choice(FolderChoice::NewClub));
    ui::setStatusText(create,
                      holdsClub ? "Abre el club que ya esta en esa carpeta"
                                : "Crea en esa carpeta un club en blanco, listo para empezar");
    QPushButton *open
        = addButton(2, "&Abrir la carpeta de un club...", choice(FolderChoice::OpenFolder));
    ui::setStatusText(open,
                      "Escoge la carpeta de un club que ya existe (tambien en una unidad de red)");
    // Cancel ties Escape to this button, so Escape also gives Quit; a close box leaves m_choice at
    // its initial Quit.
    QPushButton *leave = addButton(3, "&Salir", choice(FolderChoice::Quit), Cancel);
    ui::setStatusText(leave, "Salir del sistema sin abrir ningun club");
    for (QPushButton *button : {create, open, leave})
        layout->addWidget(button);
    addMessageLine();
    setMinimumWidth(560);
}

FolderChoice ClubFolderWindow::choose()
{
    // run() blocks until end() or a close; m_choice then holds the button pressed, or Quit.
    run();
    return m_choice;
}

FolderPlatform FolderPlatform::windows()
{
    FolderPlatform platform;
    // Each call builds a fresh window on the stack, so nothing of one choice carries over to the
    // next.
    platform.choose = [](const std::string &newClubFolder, bool holdsClub) {
        ClubFolderWindow window(newClubFolder, holdsClub);
        return window.choose();
    };
    platform.pickFolder = ui::pickFolder;
    return platform;
}

} // namespace shell
