// A new club's first evening, from the admin tool's blank installation to the files, by
// keys alone: the first start's guidance (club name, four players, stakes), a restart, the
// first game of a meeting, a second meeting started by typing its date, the arrows between
// the two, a game deleted and one edited; then the tables read by an independent reader.

#include "GuidanceTexts.h"
#include "core/Session.h"
#include "shell/InputLine.h"
#include "shell/MainWindow.h"
#include "shell/Modules.h"
#include "shell/Startup.h"
#include "store/TableAccess.h"
#include "support/IndependentReader.h"
#include "support/Keyboard.h"
#include "support/ModalDialogs.h"
#include "support/Process.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "ui/Browse.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"

#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>

using namespace testsupport;

namespace {

const QString kStakesNotice = "Abandonare el modulo de captura para que a partir de ahora "
                              "entren en vigor las nuevas capturas o modificaciones";

QWidget *ctl(QWidget *window, int id)
{
    QWidget *control = qobject_cast<ui::Dialog *>(window)->control(id);
    if (!control)
        qFatal("no control %d in %s", id, qPrintable(window->windowTitle()));
    return control;
}

// What a field or a display shows on the screen, blanks trimmed.
QString shown(QWidget *window, int id)
{
    QWidget *c = ctl(window, id);
    if (auto *label = qobject_cast<QLabel *>(c))
        return label->text().trimmed();
    return qobject_cast<QLineEdit *>(c)->displayText().trimmed();
}

// The rows of list `id` as its cells joined by "|", blanks trimmed.
QStringList rows(QWidget *window, int id)
{
    auto *model = qobject_cast<ui::Browse *>(ctl(window, id))->model();
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString().trimmed();
        out << cells.join('|');
    }
    return out;
}

// A session started in `dir` on `today`, as the program's main starts one.
void startSession(const std::filesystem::path &dir, const core::Date &today)
{
    core::Session::instance().start(dir.string(), today, std::nullopt);
    shell::CLTEDAT();
}

} // namespace

class TestFirstEvening : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        shell::installModules();
    }

    void aNewClubsFirstEveningByKeys()
    {
        TempDir dir;
        const auto made = runProcess({ZARVENDO_ADMIN, "init", dir.path().string()});
        QCOMPARE(made.exitCode, 0);

        // ---- the first start: the guidance, the club's name, four players, the stakes ----
        {
            ScriptedMessages messages;
            // No previous installation in the home folder: the club starts without one.
            const QByteArray home = qgetenv("HOME");
            qputenv("HOME", QByteArray::fromStdString(dir.path().string()));
            messages
                .expect("YN",
                        "MUY IMPORTANTE ANTES DE INICIAR:\r\n\r\nNo detectamos ninguna version "
                        "anterior de este sistema.\r\nCuentas con alguna?\r\n(Para mayor "
                        "informacion oprime [F1])",
                        false,
                        [home] { qputenv("HOME", home); })
                .expect("IN", guidance::kWelcome)
                .expect("IN", guidance::kPlayers)
                .expect("IN", guidance::kStakes)
                .expect("IN", kStakesNotice.toStdString())
                .expect("IN", guidance::kEnd);
            struct Player
            {
                QString initials, name, key;
            };
            const QList<Player> players = {{"ana", "Ana Lopez", "1"},
                                           {"beto", "Beto Diaz", "2"},
                                           {"carl", "Carlos Ruiz", "3"},
                                           {"dora", "Dora Gil", ""}};
            ModalScript script;
            script.then([](QWidget *w) {
                QCOMPARE(w->windowTitle(), QString("Definir tu nombre o el de tu club"));
                QCOMPARE(focused(), qobject_cast<shell::InputLine *>(w)->field());
                typeKeys("Los Primos");
                press(Qt::Key_Return);
            });
            // The players list: "Agregar" once per player, then "Salir".
            script.then([&players](QWidget *list) {
                QCOMPARE(list->windowTitle(), QString("LISTA DE JUGADORES"));
                for (int i = 0; i < players.size(); ++i) {
                    QVERIFY(tabTo(ctl(list, 170)));
                    press(Qt::Key_Return); // the edit dialog is the next step
                    QVERIFY(reactivate(list));
                }
                QVERIFY(tabTo(ctl(list, 240)));
                press(Qt::Key_Return);
            });
            for (const Player &p : players) {
                script.then([p](QWidget *edit) {
                    QCOMPARE(edit->windowTitle(), QString("Actualizar/Agregar datos del jugador"));
                    QCOMPARE(focused(), ctl(edit, 1));
                    fill(p.initials);
                    QCOMPARE(focused(), ctl(edit, 2));
                    fill(p.name);
                    QCOMPARE(focused(), ctl(edit, 3));
                    fill(p.key);
                    // From "Clave corta" Tab reaches the accept button.
                    QCOMPARE(focused(), ctl(edit, 151));
                    press(Qt::Key_Return);
                });
            }
            // The stakes: what each winner receives and each loser pays, Triple to Sencillo.
            script.then([](QWidget *w) {
                QCOMPARE(w->windowTitle(), QString("Modificar cuotas del domino"));
                for (const char *amount : {"30", "45", "20", "25", "10", "15"})
                    fill(amount);
                QCOMPARE(focused(), ctl(w, 151));
                press(Qt::Key_Return);
            });
            startSession(dir.path(), core::Date::fromYmd(2026, 12, 1));
            shell::MainWindow window;
            window.show();
            // The last message of the guidance ends the program.
            QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
            QVERIFY(script.done());
            QVERIFY(messages.done());
        }

        // ---- the restart: two meetings captured by keys ----
        {
            ScriptedMessages none;
            ModalScript script;
            script.then([](QWidget *w) {
                QCOMPARE(w->windowTitle(), QString("Captura de juegos"));
                // No game yet: the window starts on its empty date.
                QCOMPARE(focused(), ctl(w, 1));
                QCOMPARE(shown(w, 1), QString("/  /"));
                typeKeys("05122026");
                press(Qt::Key_Tab); // leaving the date loads its meeting
                QCOMPARE(shown(w, 1), QString("05/12/2026"));
                QCOMPARE(focused(), ctl(w, 10));

                // The first game: quick keys 1, 2 and 3, DORA by her initials; Sencillo.
                for (const char *player : {"1", "2", "3", "dora"})
                    fill(player);
                QCOMPARE(shown(w, 11), QString("Ana Lopez"));
                QCOMPARE(shown(w, 17), QString("Dora Gil"));
                QCOMPARE(focused(), ctl(w, 18));
                fill("1");
                QCOMPARE(focused(), ctl(w, 19));
                press(Qt::Key_Tab);
                QCOMPARE(focused(), ctl(w, 20)); // "Aceptar"
                press(Qt::Key_Return);
                QCOMPARE(rows(w, 26), QStringList({"1|ANA|BETO|CARL|DORA|1|"}));
                QCOMPARE(shown(w, 4), QString("1")); // the club's first meeting
                QCOMPARE(focused(), ctl(w, 10));

                // A second meeting, started by typing its date into the date field clicked.
                clickCentre(ctl(w, 1));
                typeKeys("12122026");
                press(Qt::Key_Return);
                QCOMPARE(focused(), ctl(w, 10));
                QCOMPARE(shown(w, 1), QString("12/12/2026"));
                QCOMPARE(rows(w, 26), QStringList({"||||||"}));
                QCOMPARE(shown(w, 5), QString("1"));
                for (const char *key : {"1", "3", "2", "dora", "2"})
                    fill(key);
                press(Qt::Key_Tab);
                press(Qt::Key_Return);
                // DORA played here: her temporary quick key is D.
                for (const char *key : {"2", "d", "1", "3", "1"})
                    fill(key);
                press(Qt::Key_Tab);
                press(Qt::Key_Return);
                QCOMPARE(rows(w, 26),
                         QStringList({"1|ANA|CARL|BETO|DORA|2|", "2|BETO|DORA|ANA|CARL|1|"}));
                QCOMPARE(shown(w, 4), QString("2"));

                // Back and forth with the arrows.
                QVERIFY(tabTo(ctl(w, 2), false));
                press(Qt::Key_Return);
                QCOMPARE(shown(w, 1), QString("05/12/2026"));
                QCOMPARE(rows(w, 26), QStringList({"1|ANA|BETO|CARL|DORA|1|"}));
                QCOMPARE(focused(), ctl(w, 10));
                QVERIFY(tabTo(ctl(w, 3), false));
                press(Qt::Key_Return);
                QCOMPARE(shown(w, 1), QString("12/12/2026"));
                QCOMPARE(rows(w, 26).size(), 2);

                // The second game loaded from the list and deleted.
                QVERIFY(tabTo(ctl(w, 26)));
                press(Qt::Key_Home, Qt::ControlModifier);
                press(Qt::Key_Down);
                press(Qt::Key_Return);
                QCOMPARE(shown(w, 5), QString("2"));
                QCOMPARE(shown(w, 10), QString("BETO"));
                QCOMPARE(shown(w, 13), QString("Dora Gil"));
                QVERIFY(tabTo(ctl(w, 22))); // "Eliminar"
                press(Qt::Key_Return);
                QCOMPARE(rows(w, 26), QStringList({"1|ANA|CARL|BETO|DORA|2|"}));

                // The first game loaded and turned into a Triple.
                QVERIFY(tabTo(ctl(w, 26)));
                press(Qt::Key_Home, Qt::ControlModifier);
                press(Qt::Key_Return);
                QCOMPARE(shown(w, 12), QString("CARL"));
                QVERIFY(tabTo(ctl(w, 18)));
                fill("3");
                press(Qt::Key_Tab);
                QCOMPARE(focused(), ctl(w, 20));
                press(Qt::Key_Return);
                QCOMPARE(rows(w, 26), QStringList({"1|ANA|CARL|BETO|DORA|3|"}));
                QCOMPARE(shown(w, 5), QString("2"));

                QVERIFY(tabTo(ctl(w, 240)));
                press(Qt::Key_Return);
            });
            startSession(dir.path(), core::Date::fromYmd(2026, 12, 5));
            shell::MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::qWait(100); // the start-up check of the data files
            QVERIFY(window.isVisible());
            // "Actualizar" -> "Capturar/Editar juegos", by its keys.
            QWidget *to = focused() ? focused() : &window;
            QTest::keyClick(to, Qt::Key_A, Qt::AltModifier);
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C);
            QTRY_VERIFY_WITH_TIMEOUT(script.done(), 30000);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            // Leaving the program: every table was closed by the window.
            QVERIFY(reactivate(&window));
            to = focused() ? focused() : &window;
            QTest::keyClick(to, Qt::Key_A, Qt::AltModifier);
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_S);
            QTRY_VERIFY(!window.isVisible());
        }

        // ---- the files, read by an independent reader ----
        const auto &d = dir.path();
        const auto verified = runProcess({ZARVENDO_ADMIN, "verify", d.string()});
        QVERIFY2(verified.exitCode == 0, verified.out.c_str()); // every index matches its table
        QCOMPARE(readTable(d, "JUEGOS.DBF"),
                 QStringList({"1 - 20261205|ANA|BETO|CARL|DORA|1|F|10|15",
                              "2 - 20261212|ANA|CARL|BETO|DORA|3|F|30|45",
                              "3 * 20261212|BETO|DORA|ANA|CARL|1|F|10|15"}));
        // The tax rows: 2 x (15 - 10) for the Sencillo, 2 x (45 - 30) for the Triple, and
        // the running balance (no quantity or expense was ever written: blank).
        QCOMPARE(readTable(d, "CTASCLUB.DBF"),
                 QStringList({"1 - 20261205|Impuestos|@@@|~|10|~|10",
                              "2 - 20261212|Impuestos|@@@|~|30|~|40"}));
        QCOMPARE(readTable(d, "INGEGRSE.DBF"), QStringList());
        // Ratings: four players at 500; the first meeting's 1-point game moves 2 points
        // (winners 501, losers 499); the second meeting's Triple moves
        // T = 4 x 3 x 1000 / 2000 = 6, shared by each pair in proportion to its ratings
        // (ANA 501 x 6 / 1000 = 3.006), and the first meeting counts 99 %.
        // Columns: NJUG FECH NJUE NSES PBES PGES PATO PPAR PRAT RATI.
        QCOMPARE(readTable(d, "RATINGS.DBF"),
                 QStringList({"1 - ANA|20261205|1|1|1|1.000|1.000|99|0.990|501.000",
                              "2 - BETO|20261205|1|1|1|1.000|1.000|99|0.990|501.000",
                              "3 - CARL|20261205|1|1|-1|-1.000|-1.000|99|-0.990|499.000",
                              "4 - DORA|20261205|1|1|-1|-1.000|-1.000|99|-0.990|499.000",
                              "5 - RatP|20261205|~|1|~|~|~|~|~|500.000",
                              "6 - ANA|20261212|1|2|3|3.006|4.006|-9|3.006|503.996",
                              "7 - CARL|20261212|1|2|3|2.994|1.994|-9|2.994|502.004",
                              "8 - BETO|20261212|1|2|-3|-3.006|-2.006|-9|-3.006|497.984",
                              "9 - DORA|20261212|1|2|-3|-2.994|-3.994|-9|-2.994|496.016",
                              "10 - RatP|20261212|~|2|~|~|~|~|~|500.000"}));
        // INIC NOMB STAT SEAS FULS PUGA RATI; a blank short key is stored as "|".
        QCOMPARE(readTable(d, "JUGADOR.DBF"),
                 QStringList({"1 - XXXX||||~|~|~|500.00",
                              "2 - ANA|Ana Lopez|1|2|20261212|4|504.00",
                              "3 - BETO|Beto Diaz|2|2|20261212|-2|497.98",
                              "4 - CARL|Carlos Ruiz|3|2|20261212|2|502.00",
                              "5 - DORA|Dora Gil|||2|20261212|-4|496.02"}));
    }
};

ZARVENDO_QTEST_MAIN(TestFirstEvening)
#include "tst_first_evening.moc"
