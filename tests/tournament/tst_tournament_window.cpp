// The tournament's definition through its windows, offscreen, as a person uses them: the
// participants' list and the edit of each participant, the auction list and each
// participant's auction data, every step by keys to the focused control (Enter on a row,
// letters in a drop-down list, Tab to move on, Enter on a button), the questions answered
// by script; then the tables the tournament was written to.

#include "TournamentData.h"
#include "TournamentTexts.h"

#include "core/Session.h"
#include "meeting/Stakes.h"
#include "shell/MainWindow.h"
#include "shell/Modules.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/DialogDriving.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "tournament/Definition.h"
#include "tournament/TournamentFile.h"
#include "tournament/dialogs/TournamentDialogs.h"
#include "ui/Browse.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>

#include <deque>

using namespace testsupport;
using core::Date;

namespace {

const Date kToday = Date::fromYmd(2024, 3, 15);
const QString kList = "LISTA DE LOS 4 PARTICIPANTES AL TORNEO";
const QString kEdit = "Captura de un participante en el torneo";
const QString kAuction = "LISTA DE LOS 4 PARTICIPANTES A SUBASTAR EN EL TORNEO";
const QString kAuctionEdit = "Datos del participante subastado";

// Acts on the program's modal windows as they come up, one step per window in the order
// they are expected: each step waits for the active modal window with its title (another
// window than the one of the step before), gives that window back its activation as a
// window manager would, and runs.
class WindowSteps : public QObject
{
public:
    struct Step
    {
        QString title;
        std::function<void(QWidget *)> action;
    };

    void then(const QString &title, std::function<void(QWidget *)> action)
    {
        m_steps.push_back({title, std::move(action)});
    }
    void start() { startTimer(10); }
    bool done() const { return m_steps.empty(); }
    QStringList seen;

protected:
    void timerEvent(QTimerEvent *) override
    {
        QWidget *active = QApplication::activeModalWidget();
        if (m_steps.empty() || !active || !active->isVisible() || active == m_last)
            return;
        if (active->windowTitle() != m_steps.front().title)
            return;
        const Step step = std::move(m_steps.front());
        m_steps.pop_front();
        m_last = active;
        seen << step.title;
        // The step runs from its own timer: the windows it opens need this one to go on.
        QPointer<QWidget> guard(active);
        QTimer::singleShot(0, this, [this, step, guard] {
            if (!guard)
                return;
            guard->activateWindow();
            if (!QTest::qWaitForWindowActive(guard))
                qWarning("the window did not become active");
            step.action(guard);
            if (QTest::currentTestFailed())
                abandon();
        });
    }

    // After a failed check no window may be left waiting for keys that never come.
    void abandon()
    {
        m_steps.clear();
        QTimer::singleShot(0, this, [this] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                static_cast<QDialog *>(w)->done(QDialog::Rejected);
                abandon();
            }
        });
    }

private:
    std::deque<Step> m_steps;
    QPointer<QWidget> m_last;
};

void key(int k, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), modifiers);
}

QString cell(QWidget *w, int row, int column)
{
    return ctl<ui::Browse>(w, 10)->model()->index(row, column).data().toString().trimmed();
}

QString shown(QWidget *w, int id)
{
    if (auto *label = qobject_cast<QLabel *>(ctl(w, id)))
        return label->text().trimmed();
    if (auto *box = qobject_cast<QComboBox *>(ctl(w, id)))
        return box->currentText();
    return ctl<QLineEdit>(w, id)->text().trimmed();
}

bool fitsTheScreen(QWidget *w)
{
    return w->minimumSizeHint().width() <= 1366 && w->minimumSizeHint().height() <= 768
           && w->width() <= 1366 && w->height() <= 768;
}

} // namespace

class TestTournamentWindow : public QObject
{
    Q_OBJECT

    TempDir *m_dir = nullptr;

private slots:
    void init()
    {
        m_dir = new TempDir;
        QVERIFY(startClub(m_dir->path(), kToday));
        QVERIFY(addPlayer("ANA", "Ana Lopez", 520));
        QVERIFY(addPlayer("BETO", "Beto Diaz", 480));
        QVERIFY(addPlayer("CARL", "Carlos Ruiz", 500));
        QVERIFY(addPlayer("DORA", "Dora Gil", 610));
        QVERIFY(addPlayer("GABY", "Gabriela Rey", 530));
        QVERIFY(addPlayer("PEPE", "Pepe Mora", 490, "5"));
    }
    void cleanup()
    {
        store::CIERRA();
        delete m_dir;
    }

    // Four players registered and auctioned by keys, one duplicate and one share above the
    // whole refused on the way, one edit cancelled; the tournament generated and written.
    void wholeDefinitionByKeys()
    {
        ScriptedMessages messages;
        messages.expectQuestion(kDateQuestion, kToday)
            .expectQuestion(kParticipantsQuestion, 4.0)
            .expectQuestion("A cuantas rondas deseas el torneo de 4 jugadores?\r\n1 (3 juegos)\r\n"
                            "2 (6 juegos)\r\n3 (9 juegos)\r\nTodos ellos a jugar en una mesa",
                            1.0)
            .expect("ERROR", "Estas duplicando a este participante")
            .expectQuestion("Si el torneo tendra premios en efectivo, indica el costo de "
                            "inscripcion por participante. (Da cero de lo contrario)",
                            0.0)
            .expect("YN",
                    "Para hacer aun mas interesante la premiacion, el sistema te permite hacer "
                    "una subasta de participantes entre los propios jugadores.\r\n\r\nDeseas "
                    "hacerlo?",
                    true)
            .expect("ERROR", "El porcentaje de la compra debe estar entre 0 y 100")
            .expect("YN", "Todo esta listo para generar el torneo, procedo a hacerlo?", true);

        WindowSteps steps;
        // A participant chosen in the edit dialog by the first letter of his initials.
        const auto choose
            = [&](const QString &letter, const QString &initials, const QString &name) {
                  steps.then(kList, [](QWidget *w) {
                      QCOMPARE(focused(), ctl(w, 10));
                      key(Qt::Key_Return);
                  });
                  steps.then(kEdit, [=](QWidget *w) {
                      QCOMPARE(focused(), ctl(w, 1));
                      QCOMPARE(shown(w, 1), QString("PEPE")); // the first not yet registered
                      typeKeys(letter);
                      QCOMPARE(shown(w, 1), initials);
                      QCOMPARE(shown(w, 2), name);
                      key(Qt::Key_Tab);
                      QCOMPARE(focused(), ctl(w, 151));
                      key(Qt::Key_Return);
                  });
              };
        steps.then(kList, [](QWidget *w) {
            QCOMPARE(dialogOf(w)->helpTopic(), QString("Torn_Lar_De"));
            QVERIFY(fitsTheScreen(w));
            auto *list = ctl<ui::Browse>(w, 10);
            QCOMPARE(list->model()->rowCount(), 4);
            QCOMPARE(list->model()->headerData(3, Qt::Horizontal).toString(),
                     QString("Desempeño para este torneo"));
            QCOMPARE(cell(w, 2, 0), QString("3"));
            QCOMPARE(cell(w, 2, 3), QString()); // nobody yet
            QCOMPARE(focused(), ctl(w, 10));
            QCOMPARE(list->currentRow(), 0);
            key(Qt::Key_Return);
        });
        steps.then(kEdit, [](QWidget *w) {
            QVERIFY(fitsTheScreen(w));
            QCOMPARE(focused(), ctl(w, 1));
            QCOMPARE(shown(w, 1), QString("PEPE"));
            typeKeys("a");
            QCOMPARE(shown(w, 2), QString("Ana Lopez"));
            key(Qt::Key_Tab);
            QCOMPARE(shown(w, 3), QString("520.00"));
            QCOMPARE(focused(), ctl(w, 151));
            key(Qt::Key_Return);
        });
        steps.then(kList, [](QWidget *w) {
            QCOMPARE(cell(w, 0, 1), QString("ANA"));
            QCOMPARE(cell(w, 0, 2), QString("Ana Lopez"));
            QCOMPARE(cell(w, 0, 3), QString("520.000"));
            QCOMPARE(ctl<ui::Browse>(w, 10)
                         ->model()
                         ->index(0, 3)
                         .data(Qt::ForegroundRole)
                         .value<QColor>(),
                     ui::kDarkGreen);
            QCOMPARE(ctl<ui::Browse>(w, 10)->currentRow(), 1);
            key(Qt::Key_Return);
        });
        steps.then(kEdit, [](QWidget *) {
            typeKeys("b");
            key(Qt::Key_Tab);
            key(Qt::Key_Return);
        });
        choose("c", "CARL", "Carlos Ruiz");
        // A player already registered is refused when the list is left, and the focus stays.
        steps.then(kList, [](QWidget *w) {
            QCOMPARE(ctl<ui::Browse>(w, 10)
                         ->model()
                         ->index(1, 3)
                         .data(Qt::ForegroundRole)
                         .value<QColor>(),
                     ui::kDarkRed); // BETO below 500
            key(Qt::Key_Return);
        });
        steps.then(kEdit, [](QWidget *w) {
            typeKeys("a");
            QCOMPARE(shown(w, 1), QString("ANA"));
            key(Qt::Key_Tab);
            QCOMPARE(focused(), ctl(w, 1));
            QCOMPARE(shown(w, 3), QString());
            QTest::qWait(1100); // the drop-down's search starts afresh
            typeKeys("d");
            key(Qt::Key_Tab);
            QCOMPARE(shown(w, 3), QString("610.00"));
            key(Qt::Key_Return);
        });
        // Back to the first row: another player chosen, then the cancel button.
        steps.then(kList, [](QWidget *w) {
            QCOMPARE(ctl<ui::Browse>(w, 10)->currentRow(), 3);
            for (int i = 0; i < 3; ++i)
                key(Qt::Key_Up);
            key(Qt::Key_Return);
        });
        steps.then(kEdit, [](QWidget *w) {
            QCOMPARE(shown(w, 1), QString("ANA"));
            typeKeys("g");
            QCOMPARE(shown(w, 2), QString("Gabriela Rey"));
            click(w, 161);
        });
        steps.then(kList, [](QWidget *w) {
            QCOMPARE(cell(w, 0, 1), QString("ANA"));
            QCOMPARE(cell(w, 0, 3), QString("520.000"));
            key(Qt::Key_Tab);
            QCOMPARE(focused(), ctl(w, 180));
            key(Qt::Key_Tab);
            QCOMPARE(focused(), ctl(w, 240));
            key(Qt::Key_Return);
        });

        // The auction, lowest performance first: BETO, CARL, ANA, DORA.
        const auto auction = [&](const QString &buyer, const QString &price, const QString &share) {
            steps.then(kAuction, [](QWidget *w) {
                QCOMPARE(focused(), ctl(w, 10));
                key(Qt::Key_Return);
            });
            steps.then(kAuctionEdit, [=](QWidget *w) {
                QCOMPARE(focused(), ctl(w, 11));
                typeKeys(buyer.left(1).toLower());
                QCOMPARE(shown(w, 11), buyer);
                key(Qt::Key_Tab);
                QCOMPARE(focused(), ctl(w, 12));
                typeKeys(price);
                key(Qt::Key_Tab);
                QCOMPARE(focused(), ctl(w, 13));
                if (!share.isEmpty())
                    typeKeys(share);
                key(Qt::Key_Tab);
                QCOMPARE(focused(), ctl(w, 151));
                key(Qt::Key_Return);
            });
        };
        steps.then(kAuction, [](QWidget *w) {
            QVERIFY(fitsTheScreen(w));
            QStringList order;
            for (int r = 0; r < 4; ++r)
                order << cell(w, r, 0);
            QCOMPARE(order, QStringList({"BETO", "CARL", "ANA", "DORA"}));
            QCOMPARE(cell(w, 0, 5), QString("50%"));
            QCOMPARE(focused(), ctl(w, 10));
            key(Qt::Key_Return);
        });
        steps.then(kAuctionEdit, [](QWidget *w) {
            QVERIFY(fitsTheScreen(w));
            QCOMPARE(shown(w, 1), QString("BETO"));
            QCOMPARE(shown(w, 2), QString("Beto Diaz"));
            QCOMPARE(shown(w, 3), QString("480.000"));
            QCOMPARE(shown(w, 11), QString("BETO")); // no buyer yet: the first participant
            typeKeys("d");
            key(Qt::Key_Tab);
            typeKeys("200");
            key(Qt::Key_Tab);
            typeKeys("101"); // fills the field, which refuses more than the whole of him
            QCOMPARE(focused(), ctl(w, 13));
            for (int i = 0; i < 3; ++i)
                key(Qt::Key_Backspace);
            typeKeys("40");
            key(Qt::Key_Tab);
            QCOMPARE(focused(), ctl(w, 151));
            key(Qt::Key_Return);
        });
        auction("ANA", "150", "60");
        auction("ANA", "300", "");
        auction("BETO", "75", "");
        steps.then(kAuction, [](QWidget *w) {
            QCOMPARE(cell(w, 0, 3), QString("200"));
            QCOMPARE(cell(w, 0, 4), QString("DORA"));
            QCOMPARE(cell(w, 0, 5), QString("40%"));
            key(Qt::Key_Tab);
            key(Qt::Key_Tab);
            QCOMPARE(focused(), ctl(w, 240));
            key(Qt::Key_Return);
        });
        // The tournament generated, its control opens on its games.
        steps.then("Captura de juegos del torneo", [](QWidget *w) {
            QCOMPARE(focused(), ctl(w, 60));
            QCOMPARE(ctl<ui::Browse>(w, 60)->model()->rowCount(), 3);
            QCOMPARE(ctl<ui::Browse>(w, 90)->model()->rowCount(), 4);
            click(w, 240);
        });
        steps.start();
        tournament::TORNEOL();
        QVERIFY(steps.done());
        QVERIFY(messages.done());

        QCOMPARE(
            tableRows("TorneosR",
                      {"TORN", "FECH", "TIPO", "INSC", "PRE1", "PRE2", "PRE3", "IMPU", "NPAR"}),
            (std::vector<std::string>{"1|20240315|LAR|0|45|25|15|15|4"}));
        QCOMPARE(tableRows("TorParti", {"TORN", "NJUG", "RATI", "ISUB", "COMP", "PADC", "LUGT"}),
                 (std::vector<std::string>{"1|ANA|520|300|ANA|50|0",
                                           "1|BETO|480|200|DORA|40|0",
                                           "1|CARL|500|150|ANA|60|0",
                                           "1|DORA|610|75|BETO|50|0"}));
        const auto games = tableRows("Juegos", {"FECH", "JUG1", "JUG2", "JUG3", "JUG4", "JSDT"});
        QCOMPARE(games.size(), std::size_t(3));
        for (const std::string &g : games) {
            QVERIFY(g.rfind("20240315|", 0) == 0);
            for (const char *p : {"ANA", "BETO", "CARL", "DORA"})
                QVERIFY2(g.find(p) != std::string::npos, g.c_str());
        }
        QVERIFY(tournament::tournamentIsOpen());
    }

    // The toolbar button "Torneo Largo" and the menu entry "&Torneo largo" enter the open
    // tournament; the notice that it must be closed first comes once per run.
    void toolbarAndMenuEnterTheTournament()
    {
        tournament::TournamentFile file;
        file.number = "0003";
        file.date = kToday;
        QVERIFY(tournament::writeTournamentFile(file));
        shell::installModules();
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *button = window.findChild<QAction *>("tb_BTORNEO");
        QVERIFY(button && button->isEnabled());
        QCOMPARE(button->toolTip(), QString("Torneo Largo"));
        QAction *entry = nullptr;
        for (QAction *menu : window.menuBar()->actions())
            if (menu->text() == "&Torneos")
                for (QAction *a : menu->menu()->actions())
                    if (a->text() == "&Torneo largo")
                        entry = a;
        QVERIFY(entry && entry->isEnabled());

        // The file names a tournament the tables do not have: its control says so.
        const std::string missing
            = "El archivo \"Torneo.INI\" nombra el torneo No. 3, que no esta registrado";
        ScriptedMessages messages;
        messages
            .expect("IN",
                    "Aun no se ha cerrado el ultimo torneo.\r\nDebes hacerlo antes de iniciar uno "
                    "nuevo.")
            .expect("ERROR", missing)
            .expect("ERROR", missing);
        button->trigger();
        entry->trigger();
        QVERIFY(messages.done());
        shell::modules() = {};
    }

    // Leaving the participants' list with Escape asks about the missing participants: "No"
    // keeps the list, "Si" abandons the tournament and nothing is written.
    void escapeFromTheListAsksFirst()
    {
        const auto before = folderSnapshot(m_dir->path());
        ScriptedMessages messages;
        messages.expectQuestion(kDateQuestion, kToday)
            .expectQuestion(kParticipantsQuestion, 6.0)
            .expect("NY",
                    "Aun te faltan 5 participantes por capturar. Deseas abandonar el torneo?",
                    false)
            .expect("NY",
                    "Aun te faltan 5 participantes por capturar. Deseas abandonar el torneo?",
                    true)
            .expect("ST", "Siguiendo tus instrucciones, el torneo ha sido abandonado.");
        WindowSteps steps;
        const QString list = "LISTA DE LOS 6 PARTICIPANTES AL TORNEO";
        steps.then(list, [](QWidget *) { key(Qt::Key_Return); });
        steps.then(kEdit, [](QWidget *) {
            typeKeys("d");
            key(Qt::Key_Tab);
            key(Qt::Key_Return);
        });
        steps.then(list, [](QWidget *w) {
            QCOMPARE(cell(w, 0, 1), QString("DORA"));
            key(Qt::Key_Escape);
            QVERIFY(w->isVisible());
            key(Qt::Key_Escape);
            QVERIFY(!w->isVisible());
        });
        steps.start();
        tournament::TORNEOL();
        QVERIFY(steps.done());
        QVERIFY(messages.done());
        QVERIFY(!tournament::tournamentIsOpen());
        QVERIFY(folderSnapshot(m_dir->path()) == before);
    }
};

ZARVENDO_QTEST_MAIN(TestTournamentWindow)
#include "tst_tournament_window.moc"
