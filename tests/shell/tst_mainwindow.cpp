/*
 * Tests the program's main window and its start-up, mostly on a blank installation that
 * Installation builds in a temporary folder and makes the session's own. The menu bar and toolbar
 * the window builds are compared, position by position, with the tables kMenus and kButtons.
 * Expected message boxes are checked in order by ScriptedMessages. Dialogs that open modally are
 * answered by callbacks registered with onNextModal before the call that opens them. Tests that
 * put recording lambdas into shell::modules() reset it to empty afterwards, and Installation
 * resets it too, so each window is built with no module unless the test installs one.
 */
#include "GuidanceTexts.h"
#include "core/Fault.h"
#include "core/Routines.h"
#include "core/Session.h"
#include "resources/Pictures.h"
#include "shell/Application.h"
#include "shell/InputLine.h"
#include "shell/MainWindow.h"
#include "shell/Modules.h"
#include "shell/Startup.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/ModalDialogs.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>

#include <fstream>
#include <memory>
#include <sstream>

using testsupport::ScriptedMessages;

namespace {

// The guidance texts are bound once here so the expected message sequences below spell them by
// name.
const std::string &kWelcome = guidance::kWelcome;
const std::string &kPlayers = guidance::kPlayers;
const std::string &kStakes = guidance::kStakes;
const std::string &kEnd = guidance::kEnd;

// One entry of a menu as the user sees it: "-" is a separator.
struct Entry
{
    // text is the label with its "&" accelerator marker, compared verbatim; prompt must equal the
    // entry's status tip.
    QString text, prompt;
    // Defaults to false, so only the four entries marked true are expected enabled in a window
    // built while shell::modules() is empty.
    bool enabledWithoutModules = false;
};
// One menu-bar title and its entries, in the order the menu shows them.
struct Menu
{
    QString title;
    QList<Entry> entries;
};

// The order, the separators and the counts all matter: menuMatchesTheTable fails if the window
// adds, drops or moves any entry.
const QList<Menu> kMenus = {
    {"&Actualizar",
     {{"&Jugadores", "Actualizar/Consultar jugadores"},
      {"C&uotas de juegos", "Actualizar cuotas a cobrar/pagar por los jugadores en los juegos"},
      {"C&onceptos de consumos",
       "Actualizar los tipos de conceptos (gastos) que se generan durante los juegos"},
      {"-", ""},
      {"&Capturar/Editar juegos", "Capturar/Editar juegos de una reunion"},
      {"-", ""},
      {"&Salir      Alt+F4", "Abandonar este sistema", true}}},
    {"&Torneos",
     {{"&Torneo largo", "Todos contra todos"},
      {"&Pantalla del torneo", "Mostrar el torneo abierto en otra pantalla o un proyector"}}},
    {"&Reportes",
     {{"&Resumen X jugador", "Resumen de estadisticas por jugador y pareja"},
      {"&Grafica de Desempeño", "Estadisticas graficadas por jugador"},
      {"De &Juegos", "Lista de juegos analizados por jugador y parejas"},
      {"&Frente a frente", "Juegos de dos jugadores como pareja y uno contra otro"},
      {"-", ""},
      {"&Cuentas del club", "Ingresos y Egresos del club"},
      {"-", ""},
      {"&Imprimir hojas llevar las cuentas",
       "Imprime hojas para apuntar el desarrollo de los juegos y las cuentas"}}},
    {"&Utilerias",
     {{"Calculadora   [F11]", "Trabajar con la calculadora"},
      {"Calendario    [F12]", "Trabajar con el calendario"},
      {"-", ""},
      {"&Reordenar", "Reordenar y reconstruir la informacion de este sistema"},
      {"Res&paldos", "Respaldar la informacion o regresarla a como estaba en un respaldo"},
      {"-", ""},
      {"&Abrir otro club...",
       "Abrir la carpeta de otro club, o crear un club nuevo en otra carpeta",
       true}}},
    {"&Definir",
     {{"Nombre del club", "Definir tu nombre o el de tu club que aparecera en los reportes", true},
      {"&Impresora", "Definir impresora a utilizar en este sistema"}}},
    {"A&cerca de",
     {{"AYUDA", "Obtener ayuda sobre este sistema", true},
      {"-", ""},
      {"&Novedades e Historial",
       "Novedades e historia de los cambios que se han efecuado a este sistema segun las "
       "diferentes versiones"}}},
};

// One toolbar button as toolbarMatchesTheTable rebuilds it from the window's actions.
struct Button
{
    // picture is the action's object name without its three-character prefix, so "tb_AYUDA" gives
    // "AYUDA".
    QString picture, tooltip, prompt;
    // True when a separator comes directly before this button, which marks the start of a group.
    bool group;
    bool enabledWithoutModules;
};
// In toolbar order; only SALIR_SIS and AYUDA are expected enabled while no module is installed.
const QList<Button> kButtons = {
    {"SALIR_SIS", "Salir", "Salir del Sistema", false, true},
    {"RESTAURA",
     "Reordenar",
     "Reordenar y reconstruir la informacion de este sistema",
     true,
     false},
    {"DIZUDA", "Captura de juegos", "Captura/Edita juegos", true, false},
    {"BTORNEO",
     "Torneo Largo",
     "Defines un nuevo torneo o entra al torneo actualmente en proceso",
     true,
     false},
    {"RESXJUG", "Resumen X jugador", "Resumen de estadisticas por jugador y pareja", true, false},
    {"GRF_DES", "Grafica de Desempeño", "Estadisticas graficadas por jugador", false, false},
    {"CTAS_CLUB", "Cuentas del club", "Ingresos y Egresos del club", false, false},
    {"DEF_IMP", "Definir impresora", "Definir impresora a utilizar en este sistema", true, false},
    {"CALCULADORA",
     "Calculadora [F11]",
     "Trabajar con la calculadora (Tambien la puedes llamar oprimiendo la tecla [F11])",
     true,
     false},
    {"CALENDARIO",
     "Calendario [F12]",
     "Trabajar con el calendario (Tambien la puedes llamar oprimiendo la tecla [F12]",
     false,
     false},
    {"AYUDA", "Ayuda", "Obtener ayuda sobre este sistema", true, true},
};

// A blank installation in a temporary folder, made the session's installation.
struct Installation
{
    // Passing false leaves the first-start marker unwritten, so
    // theFirstStartMarkerFollowsTheImport can see a first start of the version.
    explicit Installation(bool versionStarted = true)
    {
        // Any failure ends the whole run through qFatal, since no test can go on without its
        // tables.
        const auto st = store::createBlankInstallation(dir.path().string(),
                                                       resources::installationPictures());
        if (!st)
            qFatal("%s", st.toString().c_str());
        // Started on 31/12/2010, the date titleNamesVersionClubAndFolder expects to see as today.
        core::Session::instance().start(
            dir.path().string(), core::Date::fromYmd(2010, 12, 31), std::nullopt);
        // Clears any module a previous test left, so the window built next shows those entries
        // disabled.
        shell::modules() = {};
        if (versionStarted)
            utilities::markVersionStarted();
    }
    // Tables are closed here before dir, the only member, is destroyed, so the folder is removed
    // only after its files are closed.
    ~Installation() { store::CIERRA(); }

    // Writes the name into field PARA of record 4 of PARAMETR, the same record clubRecord reads
    // back.
    void setClubName(const std::string &name)
    {
        auto alias = store::ABREARCHIVO("PARAMETR");
        QVERIFY(alias);
        store::Table *t = store::area(*alias);
        QVERIFY(t->goTo(4));
        // The record lock is held while the field is set and flushed, then released before the
        // table is closed.
        QVERIFY(store::LOCKR(1));
        QVERIFY(t->setString(t->fieldIndex("PARA"), name));
        QVERIFY(t->flush());
        store::LOCKR(0);
        store::CIERRA(*alias);
    }
    // Each pass takes the lock in two LOCKR calls, sets INIC, flushes and releases it again before
    // the next initials.
    void addPlayers(const QStringList &initials)
    {
        auto alias = store::ABREARCHIVO("JUGADOR");
        QVERIFY(alias);
        store::Table *t = store::area(*alias);
        for (const QString &inic : initials) {
            QVERIFY(store::LOCKR(1, 0));
            QVERIFY(store::LOCKR(1));
            QVERIFY(t->setString(t->fieldIndex("INIC"), inic.toStdString()));
            QVERIFY(t->flush());
            store::LOCKR(0);
        }
        store::CIERRA(*alias);
    }
    // getTrimmed keeps leading blanks: a name typed as "  Los Primos " reads back as "  Los
    // Primos", as firstStartAsksForEverythingAndEnds expects.
    std::string clubRecord()
    {
        auto alias = store::ABREARCHIVO("PARAMETR");
        store::Table *t = store::area(*alias);
        // Neither the alias nor the move is checked here; callers rely on PARAMETR opening in a
        // built installation.
        t->goTo(4);
        std::string text = t->getTrimmed(t->fieldIndex("PARA"));
        store::CIERRA(*alias);
        return text;
    }

    // As a member it is built before the constructor's body runs, which needs its path.
    testsupport::TempDir dir;
};

// Types `text` over the name in the club-name dialog that opens next and accepts it with
// Enter, or leaves it with its "&Cancelar" key (Alt+C).
void answerClubName(const QString &text, bool ok)
{
    // The callback fires on the next modal widget to open, so answerClubName must be called before
    // the code that opens the dialog.
    testsupport::onNextModal([text, ok](QWidget *w) {
        auto *dialog = qobject_cast<shell::InputLine *>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Definir tu nombre o el de tu club"));
        QCOMPARE(dialog->findChild<QLabel *>("prompt")->text(),
                 QString("Da tu nombre o el de tu club de domino"));
        // Spanish, as every other dialog of the program.
        QCOMPARE(dialog->okButton()->text(), QString("&Aceptar"));
        QCOMPARE(dialog->cancelButton()->text(), QString("&Cancelar"));
        QCOMPARE(QApplication::focusWidget(), dialog->field());
        if (ok) {
            // Ctrl+A selects the name already shown, so the typed text replaces it instead of
            // being added to it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            // Alt+C presses "&Cancelar" through its accelerator, leaving the stored name
            // untouched.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        }
    });
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt's test mode points the standard locations at test folders, away from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The rows show how the argument is read: case does not matter, slashes and outer blanks are
    // dropped, and "VER" anywhere in what remains asks for the version, so " /reVERso/ " still
    // does; "/a/b c " is reported as "AB C".
    void commandLineQueryIsAnsweredWithoutAWindow_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("answer");
        QTest::newRow("/ver") << "/ver"
                              << "04.00 (Dic'10)";
        QTest::newRow("VER") << "VER"
                             << "04.00 (Dic'10)";
        QTest::newRow("/Version") << "/Version"
                                  << "04.00 (Dic'10)";
        QTest::newRow("inside") << " /reVERso/ "
                                << "04.00 (Dic'10)";
        QTest::newRow("/X") << "/X"
                            << "Parametro: \"X\" no reconocido.";
        QTest::newRow("/a/b c") << "/a/b c "
                                << "Parametro: \"AB C\" no reconocido.";
    }
    void commandLineQueryIsAnsweredWithoutAWindow()
    {
        QFETCH(QString, argument);
        QFETCH(QString, answer);
        ScriptedMessages messages;
        messages.expect("IN", answer.toStdString());
        // MAIN returns the text it showed, if any; the loop below then checks that no main window
        // was created.
        const auto shown = shell::MAIN(argument.toStdString());
        QVERIFY(messages.done());
        QCOMPARE(QString::fromStdString(shown.value_or("")), answer);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<shell::MainWindow *>(w));
        // OWNDPRIN points at the main window once one is built (as titleNamesVersionClubAndFolder
        // checks), so null confirms none was made.
        QVERIFY(!core::Session::instance().OWNDPRIN);
    }

    // "--display" (any case), with or without a screen, starts straight into the
    // tournament's display: no main window, no query answered; anything else after
    // "--display" is an argument like any other.
    void displayArgumentStartsTheTournamentDisplay_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("screen");
        QTest::newRow("--display") << "--display"
                                   << "";
        QTest::newRow("any case") << " --DISPLAY "
                                  << "";
        QTest::newRow("a screen") << "--display=HDMI-1"
                                  << "HDMI-1";
    }
    void displayArgumentStartsTheTournamentDisplay()
    {
        QFETCH(QString, argument);
        QFETCH(QString, screen);
        std::vector<std::string> runs;
        // The display module is replaced by a recorder of the requested screen names and removed
        // right after MAIN, before any check can fail.
        shell::modules().runTournamentDisplay = [&](const std::string &s) { runs.push_back(s); };
        ScriptedMessages messages;
        const auto shown = shell::MAIN(argument.toStdString());
        shell::modules().runTournamentDisplay = nullptr;
        QVERIFY(!shown);
        // Exactly one run, with an empty screen name for a bare "--display".
        QCOMPARE(runs, std::vector<std::string>({screen.toStdString()}));
        QVERIFY(!core::Session::instance().OWNDPRIN);
        // A longer word that only begins with "--display" is not a display request.
        QVERIFY(!shell::displayRequest("--displays"));
    }

    void titleNamesVersionClubAndFolder()
    {
        Installation installation;
        // The blanks are stored with the name; CLTEDAT loads it into EMPRESA[0] without them.
        installation.setClubName("  Los Primos  ");
        shell::CLTEDAT();
        QCOMPARE(core::Session::instance().EMPRESA[0], std::string("Los Primos"));
        shell::MainWindow window;
        QCOMPARE(window.windowTitle(),
                 "Zarvendo 04.00 (Dic'10) para: \"Los Primos\" corriendo en: "
                     + QString::fromStdString(installation.dir.path().string()));
        QCOMPARE(core::Session::instance().OWNDPRIN, &window);
        // The start date stays "today" for the whole run.
        QCOMPARE(window.findChild<QLabel *>("date")->text(), QString("31/12/2010"));
        QCOMPARE(core::Session::instance().FHOY, core::Date::fromYmd(2010, 12, 31));
    }

    // With no tables in the folder CLTEDAT falls back to shell::kDefaultClubName; the session also
    // starts here with a default date.
    void clubNameDefaultsWithoutTables()
    {
        testsupport::TempDir empty;
        core::Session::instance().start(empty.path().string(), {}, std::nullopt);
        shell::CLTEDAT();
        QCOMPARE(core::Session::instance().EMPRESA[0], std::string(shell::kDefaultClubName));
    }

    void menuMatchesTheTable()
    {
        Installation installation;
        shell::MainWindow window;
        const QList<QAction *> menus = window.menuBar()->actions();
        QCOMPARE(menus.size(), kMenus.size());
        for (int i = 0; i < kMenus.size(); ++i) {
            QCOMPARE(menus[i]->text(), kMenus[i].title);
            const QList<QAction *> entries = menus[i]->menu()->actions();
            QCOMPARE(entries.size(), kMenus[i].entries.size());
            for (int j = 0; j < entries.size(); ++j) {
                const Entry &want = kMenus[i].entries[j];
                if (want.text == "-") {
                    QVERIFY2(entries[j]->isSeparator(), qPrintable(kMenus[i].title));
                    continue;
                }
                QCOMPARE(entries[j]->text(), want.text);
                QCOMPARE(entries[j]->statusTip(), want.prompt);
                // Modules not yet in the program are shown disabled.
                QCOMPARE(entries[j]->isEnabled(), want.enabledWithoutModules);
            }
        }
    }

    // Besides the buttons, the bar must use 40x40 icons and show no text under them.
    void toolbarMatchesTheTable()
    {
        Installation installation;
        shell::MainWindow window;
        QToolBar *bar = window.toolBar();
        QCOMPARE(bar->iconSize(), QSize(40, 40));
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QList<Button> seen;
        // gap records whether a separator preceded the current button; it is cleared after each
        // button so only the first of a group is marked.
        bool gap = false;
        for (QAction *action : bar->actions()) {
            if (action->isSeparator()) {
                gap = true;
                continue;
            }
            QVERIFY(!action->icon().isNull());
            // A button either has no text or shows the same text it carries.
            QVERIFY(action->text().isEmpty() || action->iconText() == action->text());
            seen.push_back({action->objectName().mid(3),
                            action->toolTip(),
                            action->statusTip(),
                            gap,
                            action->isEnabled()});
            gap = false;
        }
        QCOMPARE(seen.size(), kButtons.size());
        for (int i = 0; i < seen.size(); ++i) {
            QCOMPARE(seen[i].picture, kButtons[i].picture);
            QCOMPARE(seen[i].tooltip, kButtons[i].tooltip);
            QCOMPARE(seen[i].prompt, kButtons[i].prompt);
            QCOMPARE(seen[i].group, kButtons[i].group);
            QCOMPARE(seen[i].enabledWithoutModules, kButtons[i].enabledWithoutModules);
        }
    }

    // setStartupOnShow(false) skips the start-up guidance, so no message has to be scripted.
    void promptsShowInTheStatusBar()
    {
        Installation installation;
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAction *help = window.toolBar()->findChild<QAction *>("tb_AYUDA");
        QVERIFY(help);
        // Sends the action's status tip to the status bar the same way hovering over the button
        // does.
        help->showStatusText(window.toolBar());
        QCOMPARE(window.statusBar()->currentMessage(), QString("Obtener ayuda sobre este sistema"));
    }

    void hotKeysOpenTheirEntries_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("entry");
        QTest::newRow("F6") << int(Qt::Key_F6) << "Consola de diagnostico";
        QTest::newRow("F11") << int(Qt::Key_F11) << "Calculadora   [F11]";
        QTest::newRow("F12") << int(Qt::Key_F12) << "Calendario    [F12]";
    }
    void hotKeysOpenTheirEntries()
    {
        QFETCH(int, key);
        QFETCH(QString, entry);
        Installation installation;
        {
            // Bound, but disabled while the module is not part of the program.
            shell::MainWindow window;
            // The first window is built with no modules: the key's action exists with its menu
            // text but stays disabled.
            QAction *action = window.hotKeyAction(key);
            QVERIFY(action);
            QCOMPARE(action->text(), entry);
            QVERIFY(!action->isEnabled());
        }

        QStringList calls;
        // Each call is recorded as "key:caller", so the caller's name can be compared after each
        // press.
        auto record = [&calls, key](const std::string &caller) {
            calls << QString::number(key) + ":" + QString::fromStdString(caller);
        };
        // The same recorder takes the place of all three modules, so whichever one this key calls
        // is recorded.
        shell::modules().UTILERIAS = record;
        shell::modules().CALCULADORA = record;
        shell::modules().CALENDARIO = record;
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.hotKeyAction(key)->isEnabled());
        QTest::keyClick(&window, Qt::Key(key));
        // Pressed on the main window itself, the call names "MAIN".
        QCOMPARE(calls, QStringList{QString::number(key) + ":MAIN"});

        // The keys work for the whole session, inside a module's modal dialog too, and name it.
        const auto pressInside = [key](QDialog &dialog) {
            testsupport::onNextModal([key](QWidget *w) {
                QTest::keyClick(w, Qt::Key(key));
                static_cast<QDialog *>(w)->reject();
            });
            dialog.exec();
        };
        QDialog module(&window);
        module.setObjectName("CAPJUEGOS");
        pressInside(module);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[1], QString::number(key) + ":CAPJUEGOS");

        // A window without a name of its own is named by the module running it.
        {
            // While this Routine is in scope a dialog with no object name is reported as
            // "CTASCLUB"; its scope ends before the count is checked.
            const core::Routine running("CTASCLUB");
            QDialog unnamed(&window);
            pressInside(unnamed);
        }
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[2], QString::number(key) + ":CTASCLUB");
        // Drops the recorders, which capture locals of this test.
        shell::modules() = {};
    }

    void firstStartAsksForEverythingAndEnds()
    {
        Installation installation;
        ScriptedMessages messages;
        // Answering the welcome message schedules the club-name answer, since the name dialog
        // follows it; the last message, kEnd, ends the program, which the hidden window confirms.
        messages.expect("IN", kWelcome, false, [] { answerClubName("  Los Primos ", true); })
            .expect("IN", kPlayers)
            .expect("IN", kStakes)
            .expect("IN", kEnd);
        shell::MainWindow window;
        window.show();
        QTRY_VERIFY(messages.done());
        QTRY_VERIFY(!window.isVisible());
        // Stored as typed; the session keeps it without surrounding blanks.
        QCOMPARE(installation.clubRecord(), std::string("  Los Primos"));
        QCOMPARE(core::Session::instance().EMPRESA[0], std::string("Los Primos"));
        // When the guidance ends, every work area is free again.
        for (int n = 1; n <= store::kWorkAreas; ++n)
            QCOMPARE(store::aliasOf(n), std::string());
    }

    // With a club name and the two added players, only the players guidance is shown, and the
    // program keeps running.
    void threePlayersOnlyAskForPlayers()
    {
        Installation installation;
        installation.setClubName("Los Primos");
        installation.addPlayers({"ABCD", "EFGH"});
        ScriptedMessages messages;
        messages.expect("IN", kPlayers);
        shell::MainWindow window;
        window.show();
        QTRY_VERIFY(messages.done());
        // A short wait lets start-up finish before the window is checked as still shown.
        QTest::qWait(50);
        QVERIFY(window.isVisible());
        QCOMPARE(core::Session::instance().EMPRESA[0], std::string("Los Primos"));
    }

    // A named club with enough players starts with no message at all.
    void configuredInstallationStartsQuietly()
    {
        Installation installation;
        installation.setClubName("Los Primos");
        installation.addPlayers({"ABCD", "EFGH", "IJKL"});
        ScriptedMessages none;
        shell::MainWindow window;
        window.show();
        QTest::qWait(50);
        QVERIFY(window.isVisible());
    }

    // The first-start marker is written once the import of a previous installation has been
    // dealt with: when the installation starts without imported data (or the program has no
    // import) and when the data has been carried over, although that import ends the program;
    // an import that could not go on leaves it unwritten, so the next start offers it again.
    void theFirstStartMarkerFollowsTheImport_data()
    {
        QTest::addColumn<int>("import");  // -1: none, else the ImportOutcome
        QTest::addColumn<int>("offered"); // over two starts
        QTest::addColumn<bool>("marked");
        using utilities::ImportOutcome;
        QTest::newRow("no import") << -1 << 0 << true;
        QTest::newRow("started without imported data")
            << int(ImportOutcome::StartedBlank) << 1 << true;
        QTest::newRow("imported, the program ended") << int(ImportOutcome::Imported) << 1 << true;
        QTest::newRow("stopped, the program ended") << int(ImportOutcome::Stopped) << 2 << false;
    }
    void theFirstStartMarkerFollowsTheImport()
    {
        QFETCH(int, import);
        QFETCH(int, offered);
        QFETCH(bool, marked);
        using utilities::ImportOutcome;
        // Without the marker, each start of this version counts as a first start until the marker
        // is written.
        Installation installation(false);
        installation.setClubName("Los Primos");
        installation.addPlayers({"ABCD", "EFGH", "IJKL"});
        QVERIFY(utilities::isFirstStartOfVersion());
        int imports = 0;
        if (import >= 0) {
            // Counts offers; any outcome other than StartedBlank closes the main window, as an
            // import that ends the program does.
            shell::modules().DEF_VERSION = [&imports, import] {
                ++imports;
                const auto outcome = ImportOutcome(import);
                if (outcome != ImportOutcome::StartedBlank)
                    core::Session::instance().closeMainWindow();
                return outcome;
            };
        }
        ScriptedMessages none;
        for (int start = 0; start < 2; ++start) {
            shell::MainWindow window;
            window.show();
            QTest::qWait(50);
            // Once marked, the second start is an ordinary one.
            const bool ended = imports == start + 1 && import > int(ImportOutcome::StartedBlank);
            QCOMPARE(window.isVisible(), !ended);
        }
        QCOMPARE(imports, offered);
        QCOMPARE(utilities::isFirstStartOfVersion(), !marked);
        // Removes the counting import, which captures this test's locals.
        shell::modules() = {};
    }

    void cancellingTheClubNameKeepsIt()
    {
        Installation installation;
        installation.setClubName("Los Primos");
        // Cancel is scripted before DEF_PVAR opens the dialog; afterwards the stored name, the
        // session's copy and the free work areas must all be unchanged.
        answerClubName({}, false);
        shell::DEF_PVAR("NCLUB");
        QCOMPARE(installation.clubRecord(), std::string("Los Primos"));
        QCOMPARE(core::Session::instance().EMPRESA[0], std::string("Los Primos"));
        for (int n = 1; n <= store::kWorkAreas; ++n)
            QCOMPARE(store::aliasOf(n), std::string());
    }

    void unknownSettingIsAnInternalError()
    {
        ScriptedMessages messages;
        // A setting name DEF_PVAR does not handle is reported as an internal error quoting the
        // name.
        messages.expect("ERRSIS", "Opcion no contemplada en Def_PVar() donde \"ParADef\"=\"OTRO\"");
        shell::DEF_PVAR("OTRO");
    }

    void exitReportsTablesLeftOpen()
    {
        Installation installation;
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        auto players = store::ABREARCHIVO("JUGADOR");
        auto concepts = store::ABREARCHIVO("CONCEPTO");
        QVERIFY(players && concepts);
        ScriptedMessages messages;
        // Closing the window lists the aliases still open, joined by ", ", and closes those tables
        // as well.
        messages.expect("ERRSIS",
                        "Al terminar el sistema, habian quedado abiertos los archivos: \r\n"
                            + *players + ", " + *concepts);
        QVERIFY(window.close());
        QVERIFY(messages.done());
        QVERIFY(!store::area(*players) && !store::area(*concepts));
    }

    void fatalPathClosesWithoutChecks()
    {
        Installation installation;
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        QVERIFY(store::ABREARCHIVO("JUGADOR"));
        ScriptedMessages none;
        // The fatal path hides the window with no message even though a table is still open, and
        // leaves FINORM false.
        core::Session::instance().fatal();
        QVERIFY(!window.isVisible());
        QVERIFY(!core::Session::instance().FINORM);
    }

    void exitActionsRunInOrder()
    {
        Installation installation;
        std::string order;
        // PARAMFIN actions run in the order they were stored, "1" before "2".
        core::Session::instance().PARAMFIN = {[&] { order += "1"; }, [&] { order += "2"; }};
        QVERIFY(shell::runExitActions());
        QCOMPARE(order, std::string("12"));
        // A second call returns false.
        QVERIFY(!shell::runExitActions());
    }

    // Qt's own dialogs (the print preview's toolbar, the file picker's buttons) speak
    // Spanish once the program has installed Qt's translations.
    void qtDialogsSpeakSpanish()
    {
        // Must be installed first; the checks then go through QCoreApplication::translate with
        // Qt's own contexts.
        QVERIFY(shell::installQtTranslations());
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QString("&Abrir"));
        QCOMPARE(QCoreApplication::translate("QPrintPreviewDialog", "Print"), QString("Imprimir"));
    }

    void faultIsShownAndLogged()
    {
        Installation installation;
        ScriptedMessages messages;
        // The box names the routine and the error and points to Error.log in the installation
        // folder.
        messages.expect("ST",
                        "Ocurrio un error durante la ejecucion del sistema:\r\n\r\nindice "
                        "invalido\r\n\r\nEn: CAPJUEGOS\r\n\r\nSe anoto en el archivo "
                        "\"Error.log\".");
        core::reportFault("CAPJUEGOS", "indice invalido");
        std::ifstream log(installation.dir / "Error.log");
        std::stringstream text;
        text << log.rdbuf();
        const QString line = QString::fromStdString(text.str());
        // The pattern allows exactly one line, "dd/mm/yyyy hh:mm:ss", two blanks, then "routine:
        // text" and CRLF, so the log must start empty in each new installation.
        QVERIFY2(QRegularExpression(
                     R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d  CAPJUEGOS: indice invalido\r\n$)")
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
    }

    // ZARVENDO_SCREENSHOT=file.png saves a picture of the main window to look at.
    void screenshot()
    {
        const QByteArray path = qgetenv("ZARVENDO_SCREENSHOT");
        // Skipped unless a path is given, so ordinary runs write no file.
        if (path.isEmpty())
            QSKIP("ZARVENDO_SCREENSHOT not set");
        Installation installation;
        installation.setClubName("Los Primos");
        shell::CLTEDAT();
        shell::MainWindow window;
        window.setStartupOnShow(false);
        // A fixed size gives pictures that can be compared from one run to the next.
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.grab().save(QString::fromLocal8Bit(path)));
    }
};

ZARVENDO_QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
