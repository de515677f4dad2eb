// Every window of the program on a laptop screen of 1366 x 768 beside a larger monitor: its
// minimum size fits the laptop, and it opens whole and centred on the screen that shows the
// main window, whichever of the two that is.

#include "SmallClub.h"
#include "core/Session.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "shell/MainWindow.h"
#include "shell/MessageBoxes.h"
#include "shell/RestauraDialog.h"
#include "shell/Startup.h"
#include "store/TableAccess.h"
#include "support/Keyboard.h"
#include "support/ModalDialogs.h"
#include "support/QtTestMain.h"
#include "support/TempDir.h"
#include "tournament/Definition.h"
#include "tournament/dialogs/TournamentDialogs.h"
#include "ui/Dialog.h"

#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

#include <memory>

using namespace testsupport;

namespace {

const char kScreens[] = R"({"screens": [
    {"name": "Portatil", "x": 0, "y": 0, "width": 1366, "height": 768,
     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "Monitor", "x": 1366, "y": 0, "width": 1920, "height": 1080,
     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

// Every recorded minimum size is checked against this size, in both data rows, so a window opened
// on the larger monitor must still be able to shrink to the laptop.
const QSize kLaptop(1366, 768);
// The club folder is built for this day, the meeting windows open on it, and the tournament is
// opened seven days after it.
const core::Date kDay = core::Date::fromYmd(2026, 12, 5);

// A window as it opened.
struct Seen
{
    QString title;
    // Per dimension, the larger of the explicit minimum and the layout's hint. For example, a
    // minimum of 0x0 with a hint of 640x480 counts as 640x480.
    QSize minimum;
    // The frame geometry includes the window decoration, so the containment and centring checks
    // cover the title bar as well.
    QRect frame;
    QScreen *screen = nullptr;
};

// A linear search over the application's screens. qFatal ends the run when the name is absent, so
// callers never receive null.
QScreen *screenNamed(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    qFatal("no screen %s", qPrintable(name));
}

// Called as each window is handed over, so the snapshot shows the window as it first opened,
// before any click changes it.
Seen look(QWidget *w)
{
    return {w->windowTitle(),
            w->minimumSize().expandedTo(w->minimumSizeHint()),
            w->frameGeometry(),
            w->screen()};
}

// Only for windows that are ui::Dialog. It clicks the centre of the control with the given id.
void click(QWidget *w, int id)
{
    clickCentre(qobject_cast<ui::Dialog *>(w)->control(id));
}

} // namespace

// init makes a fresh club folder for each data row and cleanup drops it, so the second row never
// sees changes made by the first.
class TestWindowSizes : public QObject
{
    Q_OBJECT

    std::unique_ptr<SmallClubFolder> m_club;

private slots:
    void initTestCase()
    {
        // Qt's test mode points the standard locations at test-specific directories.
        QStandardPaths::setTestModeEnabled(true);
        // Both checks confirm that the layout in kScreens took effect. Without it, the screen
        // names and sizes compared later would mean nothing.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(screenNamed("Portatil")->size(), kLaptop);
    }

    void init() { m_club = std::make_unique<SmallClubFolder>(kDay); }
    void cleanup() { m_club.reset(); }

    // One row per screen, so "opens on the main window's screen" cannot pass just because a window
    // falls on a default screen.
    void everyWindowFitsTheLaptopAndOpensOnTheMainWindowsScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("main window on the laptop") << "Portatil";
        QTest::newRow("main window on the monitor") << "Monitor";
    }
    void everyWindowFitsTheLaptopAndOpensOnTheMainWindowsScreen()
    {
        QFETCH(QString, screen);
        QScreen *home = screenNamed(screen);
        // The boxes are installed as core's message sink and removed at the end of the test,
        // before they go out of scope.
        shell::MessageBoxes boxes("soporte@club.example");
        core::setMessages(&boxes);
        shell::MainWindow main;
        main.setStartupOnShow(false);
        // The screen is set and the window moved to that screen's corner before maximizing, so the
        // maximized window lands on the chosen screen.
        main.setScreen(home);
        main.move(home->geometry().topLeft());
        main.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Confirms that the main window really sits on the home screen before other windows are
        // measured against it.
        QCOMPARE(main.screen(), home);

        // The main window is the first entry, matching titleText() at the head of the expected
        // title list.
        std::vector<Seen> seen{look(&main)};
        const auto record = [&seen](QWidget *w) { seen.push_back(look(w)); };
        {
            // Handlers are queued with then, one per window and in the order the windows are
            // expected to open; done() later checks that all of them were used.
            ModalScript script;
            // A window of a date with its two account dialogs: "Agregar" (`add`) opens the
            // club row dialog, Return on its participants' list (`list`) a participant's account.
            const auto windowAndItsAccounts = [&](int add, int list) {
                // Three handlers. The first records the date window and opens both nested dialogs
                // from inside itself. The second and third record those nested dialogs, in opening
                // order, and close them with controls 161 and 151.
                script
                    .then([&, add, list](QWidget *w) {
                        record(w);
                        click(w, add);
                        // Focus goes back to the date window after the nested dialog closes, so
                        // the key press that follows reaches its list.
                        QVERIFY(reactivate(w));
                        QVERIFY(reach(qobject_cast<ui::Dialog *>(w)->control(list)));
                        press(Qt::Key_Return);
                        QVERIFY(reactivate(w));
                        click(w, 240);
                    })
                    .then([&](QWidget *w) {
                        record(w);
                        click(w, 161);
                    })
                    .then([&](QWidget *w) {
                        record(w);
                        click(w, 151);
                    });
            };
            // The handlers are queued before the call that opens the windows, since those windows
            // open inside the call.
            windowAndItsAccounts(53, 51); // the capture window
            meeting::CAPJUEGOS(kDay);
            // The catalogs: each list with its edit dialog.
            for (int list = 0; list < 2; ++list) {
                script
                    .then([&](QWidget *w) {
                        record(w);
                        click(w, 170);
                        QVERIFY(reactivate(w));
                        click(w, 240);
                    })
                    .then([&](QWidget *w) {
                        record(w);
                        click(w, 161);
                    });
                list == 0 ? meeting::JUGADORLIST() : meeting::CONCEPTOLIST();
            }
            script.then([&](QWidget *w) {
                record(w);
                click(w, 161);
            });
            meeting::CAPJUEMICU();
            // The player selection after its date question (PREGUNTA).
            script
                .then([&](QWidget *w) {
                    record(w);
                    click(w, 151);
                })
                .then([&](QWidget *w) {
                    record(w);
                    click(w, 240);
                });
            meeting::PD_SELJUG();
            // A message box of 200 lines, and the club-name question.
            script.then([&](QWidget *w) {
                record(w);
                clickCentre(qobject_cast<shell::MessageBox *>(w)->buttons().front());
            });
            // Two hundred lines joined with CRLF make a message far taller than the laptop's 768
            // pixels. The box must still fit and open centred.
            QStringList lines;
            for (int i = 1; i <= 200; ++i)
                lines << QString("Renglon %1 de un aviso muy largo").arg(i);
            core::QORMSG("IN", lines.join("\r\n").toStdString());
            script.then([&](QWidget *w) {
                record(w);
                press(Qt::Key_Escape);
            });
            shell::DEF_PVAR("NCLUB");
            // A tournament of the four a week later: its control window and its two account
            // dialogs.
            {
                // The definition is released at the end of this block, before TORNEOLS opens the
                // tournament's window.
                auto def = tournament::Definition::open(kDay.addDays(7));
                QVERIFY(def);
                const auto &catalog = (*def)->CATJUG();
                QVERIFY(catalog.size() >= 4);
                (*def)->startRegistration(4);
                for (int row = 0; row < 4; ++row) {
                    double performance = 0;
                    // Takes the last four catalog entries, one per row. With 10 entries, rows 0 to
                    // 3 get choices 6, 7, 8 and 9.
                    const int choice = int(catalog.size()) - 4 + row;
                    QVERIFY((*def)->TORL_CPV(choice, row, performance));
                    (*def)->choose(row, choice, performance);
                }
                QVERIFY((*def)->TORL_GJ(1, 3));
            }
            windowAndItsAccounts(71, 90);
            tournament::TORNEOLS("0001");
            // Fails if any queued handler was never reached.
            QVERIFY(script.done());
        } // no window is expected from here on
        // The rebuild's progress, which closes itself once its work is done.
        {
            // This dialog is shown directly rather than through the script, so it is recorded here
            // and hidden again afterwards.
            shell::RestauraDialog restaura;
            restaura.show();
            QVERIFY(QTest::qWaitForWindowExposed(&restaura));
            record(&restaura);
            restaura.hide();
        }
        // Cleared before boxes is destroyed at the end of the function, so core keeps no pointer
        // to it.
        core::setMessages(nullptr);

        QStringList titles;
        for (const Seen &s : seen)
            titles << s.title;
        // The whole title list is compared at once, so a missing, extra or reordered window fails
        // here, before any geometry check.
        QCOMPARE(titles,
                 QStringList({shell::MainWindow::titleText(),
                              "Captura de juegos",
                              "Cuentas de la reunion",
                              "Cuentas del participante",
                              "LISTA DE JUGADORES",
                              "Actualizar/Agregar datos del jugador",
                              "LISTA DE CONCEPTOS DE EGRESOS DURANTE LAS REUNIONES",
                              "Actualizar/Agregar datos del concepto",
                              "Modificar cuotas del domino",
                              "Estadisticas de participantes",
                              "LISTA DE JUGADORES",
                              "Aviso",
                              "Definir tu nombre o el de tu club",
                              "Captura de juegos del torneo",
                              "Cuentas de la reunion",
                              "Cuentas del participante",
                              "Restaurando..."}));
        // The available geometry leaves out areas the desktop reserves, so frames are held to the
        // usable part of the home screen.
        const QRect room = home->availableGeometry();
        for (const Seen &s : seen) {
            const QByteArray what = s.title.toUtf8();
            QVERIFY2(s.minimum.width() <= kLaptop.width() && s.minimum.height() <= kLaptop.height(),
                     what + " needs " + QByteArray::number(s.minimum.width()) + "x"
                         + QByteArray::number(s.minimum.height()));
            QVERIFY2(s.screen == home, what + " opened on " + s.screen->name().toUtf8());
            QVERIFY2(room.contains(s.frame),
                     what + " reaches past the screen: " + QByteArray::number(s.frame.left()) + ","
                         + QByteArray::number(s.frame.top()) + " "
                         + QByteArray::number(s.frame.width()) + "x"
                         + QByteArray::number(s.frame.height()));
            // Allows two pixels of rounding in the Manhattan length. A room 1366 wide at x 0 has
            // centre x 682; an 801-wide frame at x 283 has centre x 683, one pixel off.
            const QPoint off = s.frame.center() - room.center();
            QVERIFY2(off.manhattanLength() <= 2, what + " is not centred");
        }
    }
};

ZARVENDO_QTEST_MAIN_ON_SCREENS(TestWindowSizes, kScreens)
#include "tst_window_sizes.moc"
