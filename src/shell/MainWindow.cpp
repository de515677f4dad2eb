/*
 * Builds and runs the program's main window. The constructor assembles the backdrop, status bar,
 * toolbar and menu, binds F6, F11 and F12 to module entries, installs an application-wide event
 * filter and registers the window in core::Session. The destructor removes the filter and clears
 * the session's pointers while they still point at this window. Menu and toolbar actions come from
 * the Modules table through call(), so an entry whose module is null shows disabled. The start-up
 * runs once, queued after the first show, and every close runs FINSISTEMA.
 */
#include "shell/MainWindow.h"

#include "core/Routines.h"
#include "core/Session.h"
#include "shell/ClubFolder.h"
#include "shell/Modules.h"
#include "shell/Startup.h"
#include "store/TableAccess.h"
#include "ui/Bitmaps.h"
#include "ui/Help.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <sys/resource.h>

namespace shell {

namespace {

// Every table may keep its data, index and memo files open at once.
constexpr rlim_t kOpenFilesWanted = 45 * 3 + 32;

// Raises the soft open-file limit toward kOpenFilesWanted, never above the hard limit. When
// getrlimit fails or the soft limit is already high enough, nothing changes; a failing setrlimit
// is ignored.
void makeRoomForOpenFiles()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kOpenFilesWanted)
        return;
    limit.rlim_cur = std::min<rlim_t>(kOpenFilesWanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Names the routine a hot key was pressed in. It uses the active modal window's object name, else
// the name at the front of the core call stack, else the modal window's class name. With no modal
// window the name is "MAIN".
QString routineName()
{
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (!modal->objectName().isEmpty())
            return modal->objectName();
        // A window without a name of its own: the module that runs it.
        if (const auto running = core::callStack(); !running.empty())
            return QString::fromStdString(running.front()->name());
        return QString::fromLatin1(modal->metaObject()->className());
    }
    return QStringLiteral("MAIN");
}

// Wraps a module entry and its arguments into an action without arguments; the arguments are
// copied into the closure when the menu is built. A null entry gives an empty function, which
// addEntry and the toolbar turn into a disabled item. For example, call(m.REPXJUG,
// std::string("RXJ")) runs REPXJUG("RXJ") on each trigger.
template<class F, class... Args>
std::function<void()> call(const F &entry, Args... args)
{
    if (!entry)
        return {};
    return [entry, args...] { entry(args...); };
}

} // namespace

Backdrop::Backdrop(QWidget *parent)
    : QMdiArea(parent)
{
    setObjectName("backdrop");
}

void Backdrop::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    // The viewport is updated because the picture is painted on it, not on the area itself.
    viewport()->update();
}

void Backdrop::paintEvent(QPaintEvent *event)
{
    // The base paint runs first, then the picture is scaled with smooth filtering over the whole
    // viewport; a null picture leaves the plain area.
    QMdiArea::paintEvent(event);
    if (m_picture.isNull())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(viewport()->rect(), m_picture);
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    core::Session &session = core::Session::instance();
    setObjectName("mainWindow");
    // Closing does not delete the window, so its destructor, which clears the session's pointers,
    // runs only when its creator destroys it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(QIcon(ui::bitmap("DIZUDA", QSize(32, 32))));
    refreshTitle();

    m_backdrop = new Backdrop(this);
    m_backdrop->setPicture(
        QPixmap(QString::fromStdString(store::findFile(session.DIRIMAGENES, "LogoSis.BMP"))));
    setCentralWidget(m_backdrop);

    buildStatusBar();
    buildToolBar();
    setMenuBar(MENUPRIN(this));

    Modules &m = modules();
    // The hot keys call these entries directly with the routine's name (see eventFilter);
    // m_hotKeys only records the matching actions. A null module leaves its key to pass through.
    m_hotKeyEntries[Qt::Key_F6] = m.UTILERIAS;
    m_hotKeyEntries[Qt::Key_F11] = m.CALCULADORA;
    m_hotKeyEntries[Qt::Key_F12] = m.CALENDARIO;
    // Filtering the whole application lets F6, F11, F12 and Insert act in every window and dialog,
    // not only while the main window has focus.
    qApp->installEventFilter(this);

    // Registers as the session's main window and gives the session a way to close it; the
    // destructor clears both only if no other window has taken its place.
    session.OWNDPRIN = this;
    session.closeMainWindow = [this] { close(); };
    resize(1024, 700);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    core::Session &session = core::Session::instance();
    if (session.OWNDPRIN == this) {
        session.OWNDPRIN = nullptr;
        session.closeMainWindow = nullptr;
    }
}

QString MainWindow::titleText()
{
    const core::Session &session = core::Session::instance();
    // Removes one trailing slash, so "/srv/club/" shows as "/srv/club".
    QString folder = QString::fromStdString(session.DIRESTESIST);
    if (folder.endsWith('/'))
        folder.chop(1);
    // The suffix marks a session whose readOnly is not empty.
    return "Zarvendo " + QString::fromStdString(session.VERSION) + " para: \""
           + QString::fromStdString(session.EMPRESA[0]) + "\" corriendo en: " + folder
           + (session.readOnly.empty() ? "" : " (solo consulta)");
}

void MainWindow::refreshTitle()
{
    setWindowTitle(titleText());
}

QString MainWindow::creditLine()
{
    return QStringLiteral("Zarvendo: las estadisticas y las cuentas de tu club de domino");
}

QAction *MainWindow::addEntry(QMenu *menu,
                              const QString &text,
                              const QString &prompt,
                              std::function<void()> action)
{
    QAction *entry = menu->addAction(text);
    entry->setStatusTip(prompt);
    // A module that is not part of the program yet is shown, but cannot be chosen.
    entry->setEnabled(static_cast<bool>(action));
    // The action is copied into the lambda, so the connection owns its own copy for as long as the
    // entry lives.
    if (action)
        connect(entry, &QAction::triggered, this, [action] { action(); });
    return entry;
}

// Builds the five menus in order and ignores the title. Entries for null modules show disabled
// through addEntry. It also fills window->m_hotKeys for F6, F11 and F12, so hotKeyAction finds
// them only after this has run.
QMenuBar *MENUPRIN(MainWindow *window, const QString &)
{
    Modules &m = modules();
    auto *bar = new QMenuBar(window);
    bar->setObjectName("MENUPRIN");
    // "Alt+F4" in the caption is only text; the entry just closes the window, which runs
    // closeEvent.
    auto close = [window] { window->close(); };

    QMenu *update = bar->addMenu("&Actualizar");
    window->addEntry(update, "&Jugadores", "Actualizar/Consultar jugadores", call(m.JUGADORLIST));
    window->addEntry(update,
                     "C&uotas de juegos",
                     "Actualizar cuotas a cobrar/pagar por los jugadores en los juegos",
                     call(m.CAPJUEMICU));
    window->addEntry(update,
                     "C&onceptos de consumos",
                     "Actualizar los tipos de conceptos (gastos) que se generan durante los juegos",
                     call(m.CONCEPTOLIST));
    update->addSeparator();
    window->addEntry(update,
                     "&Capturar/Editar juegos",
                     "Capturar/Editar juegos de una reunion",
                     call(m.CAPJUEGOS));
    update->addSeparator();
    window->addEntry(update, "&Salir      Alt+F4", "Abandonar este sistema", close);

    QMenu *tournaments = bar->addMenu("&Torneos");
    window->addEntry(tournaments, "&Torneo largo", "Todos contra todos", call(m.TORNEOL));
    window->addEntry(tournaments,
                     "&Pantalla del torneo",
                     "Mostrar el torneo abierto en otra pantalla o un proyector",
                     call(m.tournamentDisplay));

    QMenu *reports = bar->addMenu("&Reportes");
    window->addEntry(reports,
                     "&Resumen X jugador",
                     "Resumen de estadisticas por jugador y pareja",
                     call(m.REPXJUG, std::string("RXJ")));
    window->addEntry(
        reports, "&Grafica de Desempeño", "Estadisticas graficadas por jugador", call(m.ESTADGRJ));
    window->addEntry(reports,
                     "De &Juegos",
                     "Lista de juegos analizados por jugador y parejas",
                     call(m.REPXJUG, std::string("AXP")));
    window->addEntry(reports,
                     "&Frente a frente",
                     "Juegos de dos jugadores como pareja y uno contra otro",
                     call(m.headToHead));
    reports->addSeparator();
    window->addEntry(reports, "&Cuentas del club", "Ingresos y Egresos del club", call(m.CTASCLUB));
    reports->addSeparator();
    window->addEntry(reports,
                     "&Imprimir hojas llevar las cuentas",
                     "Imprime hojas para apuntar el desarrollo de los juegos y las cuentas",
                     call(m.ESTADIMPHJS));

    QMenu *utilities = bar->addMenu("&Utilerias");
    // The F11 and F12 entries are also kept as hot-key actions; the keys themselves are handled by
    // the event filter, not by shortcuts on these actions.
    window->m_hotKeys[Qt::Key_F11] = window->addEntry(utilities,
                                                      "Calculadora   [F11]",
                                                      "Trabajar con la calculadora",
                                                      call(m.CALCULADORA, std::string("MAIN")));
    window->m_hotKeys[Qt::Key_F12] = window->addEntry(utilities,
                                                      "Calendario    [F12]",
                                                      "Trabajar con el calendario",
                                                      call(m.CALENDARIO, std::string("MAIN")));
    utilities->addSeparator();
    window->addEntry(utilities,
                     "&Reordenar",
                     "Reordenar y reconstruir la informacion de este sistema",
                     call(m.RESTAURAR, 1));
    window->addEntry(utilities,
                     "Res&paldos",
                     "Respaldar la informacion o regresarla a como estaba en un respaldo",
                     call(m.RESPALDOS));
    utilities->addSeparator();
    // Built here rather than taken from Modules, so this entry is always enabled. It closes the
    // main window only when otherClubFolder returns a folder.
    window->addEntry(utilities,
                     "&Abrir otro club...",
                     "Abrir la carpeta de otro club, o crear un club nuevo en otra carpeta",
                     [] {
                         if (auto folder = otherClubFolder(FolderPlatform::windows()))
                             switchToFolder(*folder);
                     });

    QMenu *define = bar->addMenu("&Definir");
    // Always enabled, because DEF_PVAR is called directly with "NCLUB".
    window->addEntry(define,
                     "Nombre del club",
                     "Definir tu nombre o el de tu club que aparecera en los reportes",
                     [] { DEF_PVAR("NCLUB"); });
    window->addEntry(define,
                     "&Impresora",
                     "Definir impresora a utilizar en este sistema",
                     call(m.DEF_IMPRESORA));

    QMenu *about = bar->addMenu("A&cerca de");
    window->addEntry(about, "AYUDA", "Obtener ayuda sobre este sistema", [] {
        ui::showHelp(ui::kDefaultHelpTopic);
    });
    about->addSeparator();
    window->addEntry(about,
                     "&Novedades e Historial",
                     "Novedades e historia de los cambios que se han efecuado a este sistema "
                     "segun las diferentes versiones",
                     call(m.HISTVER));

    // The diagnostics console has no menu entry: F6 alone opens it.
    auto *console = new QAction("Consola de diagnostico", window);
    // The action belongs to the window but sits in no menu or toolbar, so it is only reached
    // through hotKeyAction(Qt::Key_F6). It passes "MAIN" as the routine's name, where the F6 key
    // passes routineName().
    console->setObjectName("hotKeyF6");
    console->setEnabled(static_cast<bool>(m.UTILERIAS));
    if (m.UTILERIAS) {
        auto entry = m.UTILERIAS;
        QObject::connect(console, &QAction::triggered, window, [entry] { entry("MAIN"); });
    }
    window->m_hotKeys[Qt::Key_F6] = console;
    return bar;
}

void MainWindow::buildToolBar()
{
    Modules &m = modules();
    m_toolBar = new QToolBar("Herramientas", this);
    m_toolBar->setObjectName("toolBar");
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(40, 40));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    struct Button
    {
        const char *picture;
        QString tooltip;
        QString prompt;
        bool group;
        std::function<void()> action;
    };
    // A separator comes before each button whose group flag is set: SALIR_SIS stands alone, and
    // RESTAURA starts the next group.
    const Button buttons[] = {
        {"SALIR_SIS", "Salir", "Salir del Sistema", false, [this] { close(); }},
        {"RESTAURA",
         "Reordenar",
         "Reordenar y reconstruir la informacion de este sistema",
         true,
         call(m.RESTAURAR, 1)},
        {"DIZUDA", "Captura de juegos", "Captura/Edita juegos", true, call(m.CAPJUEGOS)},
        {"BTORNEO",
         "Torneo Largo",
         "Defines un nuevo torneo o entra al torneo actualmente en proceso",
         true,
         call(m.TORNEOL)},
        {"RESXJUG",
         "Resumen X jugador",
         "Resumen de estadisticas por jugador y pareja",
         true,
         call(m.REPXJUG, std::string("RXJ"))},
        {"GRF_DES",
         "Grafica de Desempeño",
         "Estadisticas graficadas por jugador",
         false,
         call(m.ESTADGRJ)},
        {"CTAS_CLUB", "Cuentas del club", "Ingresos y Egresos del club", false, call(m.CTASCLUB)},
        {"DEF_IMP",
         "Definir impresora",
         "Definir impresora a utilizar en este sistema",
         true,
         call(m.DEF_IMPRESORA)},
        {"CALCULADORA",
         "Calculadora [F11]",
         "Trabajar con la calculadora (Tambien la puedes llamar oprimiendo la tecla [F11])",
         true,
         call(m.CALCULADORA, std::string("MAIN"))},
        {"CALENDARIO",
         "Calendario [F12]",
         "Trabajar con el calendario (Tambien la puedes llamar oprimiendo la tecla [F12]",
         false,
         call(m.CALENDARIO, std::string("MAIN"))},
        {"AYUDA",
         "Ayuda",
         "Obtener ayuda sobre este sistema",
         true,
         [] { ui::showHelp(ui::kDefaultHelpTopic); }},
    };
    for (const Button &b : buttons) {
        if (b.group)
            m_toolBar->addSeparator();
        // The buttons show icons only, so the tooltip gives each one's name and the status tip the
        // longer prompt. The object name is "tb_" plus the picture name, for example
        // "tb_SALIR_SIS".
        QAction *action = m_toolBar->addAction(QIcon(ui::bitmap(b.picture, QSize(40, 40))), {});
        action->setObjectName(QString("tb_") + b.picture);
        action->setToolTip(b.tooltip);
        action->setStatusTip(b.prompt);
        action->setEnabled(static_cast<bool>(b.action));
        if (b.action) {
            auto run = b.action;
            connect(action, &QAction::triggered, this, [run] { run(); });
        }
    }
}

void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName("statusBar");
    auto *credit = new QLabel(creditLine(), bar);
    credit->setObjectName("credit");
    credit->setAlignment(Qt::AlignCenter);
    bar->addWidget(credit, 1);
    // The date is read once from the session's FHOY here and is never refreshed.
    auto *date = new QLabel(QString::fromStdString(core::Session::instance().FHOY.display()), bar);
    date->setObjectName("date");
    date->setFrameShape(QFrame::Panel);
    date->setFrameShadow(QFrame::Sunken);
    bar->addPermanentWidget(date);
    // Starts as "INS"; eventFilter switches it to "SOB" and back on each press of Insert.
    m_insertIndicator = new QLabel("INS", bar);
    m_insertIndicator->setObjectName("insertMode");
    m_insertIndicator->setFrameShape(QFrame::Panel);
    m_insertIndicator->setFrameShadow(QFrame::Sunken);
    bar->addPermanentWidget(m_insertIndicator);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show counts, so hiding and showing again does not rerun the start-up.
    if (m_shown)
        return;
    m_shown = true;
    // The zero timer defers the start-up until control is back in the event loop, after the show
    // event has returned.
    if (m_startupOnShow)
        QTimer::singleShot(0, this, &MainWindow::firstDisplay);
}

void MainWindow::firstDisplay()
{
    // The order matters: the file limit is raised before RESTAURAR(0) checks the tables. When
    // RESTAURAR is null, the check is skipped.
    makeRoomForOpenFiles();
    if (modules().RESTAURAR)
        modules().RESTAURAR(0);
    if (!isVisible())
        return; // the check ended the session
    // A session that only reads has been told what to restore; the guidance (which writes)
    // waits for a start on sound data.
    if (!core::Session::instance().readOnly.empty()) {
        refreshTitle();
        return;
    }
    // Only a session that may write reaches the first-run guidance.
    INISISTEMA();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Every close runs FINSISTEMA first, whether it comes from the menu, the toolbar, Alt+F4 or
    // session.closeMainWindow, and the close is never refused.
    FINSISTEMA();
    event->accept();
    // The fatal path closes the window under a running module: its dialogs go with it, each
    // reporting a cancel, so that the module writes nothing more.
    if (!core::Session::instance().FINORM) {
        // Rejecting each visible dialog makes its exec() return a cancel, so nested modal loops
        // unwind.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (dialog && dialog->isVisible())
                dialog->reject();
        }
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only plain or keypad keys count; with Shift, Ctrl or Alt held, F6, F11, F12 and Insert
        // pass through untouched.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            // A key press reaches the filter once per receiver it passes through: count the
            // Insert key where it is delivered first among widgets.
            QWidget *first = QApplication::focusWidget() ? QApplication::focusWidget()
                                                         : QApplication::activeWindow();
            // Auto-repeat is ignored, so holding Insert down flips the mode only once.
            if (key->key() == Qt::Key_Insert && !key->isAutoRepeat() && watched == first) {
                m_overwrite = !m_overwrite;
                m_insertIndicator->setText(m_overwrite ? "SOB" : "INS");
            }
            // value() gives an empty function for every key but the three hot keys, so other keys
            // go on to the base filter. A hot key returns true so that the focused widget never
            // sees it.
            const auto entry = m_hotKeyEntries.value(key->key());
            if (entry) {
                entry(routineName().toStdString());
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace shell
