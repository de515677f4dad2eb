// The tournament display, offscreen: a result entered by another copy (a real process) shows
// within the refresh time and nothing is read again while nothing changes; the standings with
// the first three marked and the signs in their colours, rendered at 1920 x 1080 for a look;
// the shared countdown in the timer's digits and colours; a long list turning page by page;
// Escape or a click closing it; and, from the control window, the button that starts it in a
// copy of its own, the countdown's button sharing the countdown, and the screen chooser when
// there are two screens.

#include "TournamentData.h"

#include "core/Session.h"
#include "store/TableAccess.h"
#include "support/DialogDriving.h"
#include "support/FakeClock.h"
#include "support/Keyboard.h"
#include "support/ModalDialogs.h"
#include "support/Process.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "tournament/Control.h"
#include "tournament/Definition.h"
#include "tournament/GameTimer.h"
#include "tournament/TournamentFile.h"
#include "tournament/dialogs/ScoreboardWindow.h"
#include "tournament/dialogs/TournamentDialogs.h"
#include "ui/Colors.h"

#include <QComboBox>
#include <QDate>
#include <QImage>
#include <QScreen>
#include <QSet>

using namespace testsupport;
using core::Date;
using tournament::ScoreboardWindow;

namespace {

const char kScreens[] = R"({"screens": [
    {"name": "Portatil", "x": 0, "y": 0, "width": 1366, "height": 768,
     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "Proyector", "x": 1366, "y": 0, "width": 1920, "height": 1080,
     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

Date today()
{
    const QDate d = QDate::currentDate();
    return Date::fromYmd(d.year(), d.month(), d.day());
}

// The texts the window drew last in `area`, in drawing order.
QStringList shown(const ScoreboardWindow &w, const QString &area)
{
    QStringList out;
    for (const auto &d : w.drawn())
        if (d.area == area)
            out << d.text;
    return out;
}

// Paints the window as the screen would and gives what it drew.
QImage painted(ScoreboardWindow &w)
{
    return w.grab().toImage();
}

// The game numbers of a games list as drawn: the second of every four cells after the
// headings.
QStringList gameNumbers(const ScoreboardWindow &w, const QString &area)
{
    const QStringList texts = shown(w, area);
    QStringList out;
    for (int i = int(texts.indexOf("Contra")) + 2; i > 1 && i < texts.size(); i += 4)
        out << texts[i];
    return out;
}

} // namespace

class TestScoreboardWindow : public QObject
{
    Q_OBJECT

    TempDir *m_dir = nullptr;

    // A tournament of the first `players` of the club on today's date.
    void generate(int players)
    {
        QVERIFY(generateTournament(core::Session::instance().FHOY, players));
    }

    // Another copy of the program enters a result: `zarvendo-admin tournament-result`.
    void otherCopysResult(const char *game, const char *winners, const char *losers)
    {
        const auto other = runProcess(
            {ZARVENDO_ADMIN, "tournament-result", m_dir->path().string(), game, winners, losers});
        QVERIFY2(other.exitCode == 0, other.err.c_str());
    }

private slots:
    void init()
    {
        m_dir = new TempDir;
        QVERIFY(startClub(m_dir->path(), today()));
        for (const auto &p : kPlayers)
            QVERIFY(addPlayer(p.initials, p.name, p.rating));
        core::Session::instance().EMPRESA[0] = "Club de Domino La Ficha";
    }
    void cleanup()
    {
        store::CIERRA();
        delete m_dir;
    }

    // A result that another copy stores shows within two seconds; until then, and after it,
    // the tables are not read again while nothing changes.
    void anotherCopysResultShowsWithinTheRefreshTime()
    {
        generate(4);
        ScoreboardWindow w;
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        painted(w);
        QCOMPARE(w.board().tableReads(), 1);
        QVERIFY(shown(w, "encabezado")
                    .contains("Torneo No. 1   " + QString::fromStdString(today().display())
                              + "   Juegos jugados: 0 de 3"));
        QCOMPARE(gameNumbers(w, "en juego"), QStringList({"1"}));
        QTest::qWait(2500);
        QCOMPARE(w.board().tableReads(), 1); // nothing changed: nothing read

        otherCopysResult("1", "101", "0");
        QTRY_VERIFY_WITH_TIMEOUT(
            shown(w, "encabezado").join('|').contains("Juegos jugados: 1 de 3"), 2000);
        const int reads = w.board().tableReads();
        QCOMPARE(gameNumbers(w, "en juego"), QStringList({"2"}));
        // The winners lead by three points, the losers trail by three.
        const QStringList standings = shown(w, "posiciones");
        QCOMPARE(standings.mid(8, 7).at(3), QString("3"));
        QCOMPARE(standings.mid(8 + 3 * 7, 7).at(3), QString("-3"));
        QTest::qWait(2500);
        QCOMPARE(w.board().tableReads(), reads);
    }

    // Eight players at two tables, the results coming in out of order from another copy: the
    // games in play are what is left of the earliest turn, no player in two of them, and the
    // next turn shows once its players are free.
    void theGamesInPlayAreWhatIsLeftOfTheEarliestTurn()
    {
        generate(8);
        otherCopysResult("1", "120", "50");
        otherCopysResult("4", "101", "0");
        ScoreboardWindow w;
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        painted(w);
        QCOMPARE(gameNumbers(w, "en juego"), QStringList({"2"}));
        QCOMPARE(gameNumbers(w, "siguientes").mid(0, 3), QStringList({"3", "5", "6"}));

        otherCopysResult("2", "130", "20");
        QTRY_COMPARE_WITH_TIMEOUT(gameNumbers(w, "en juego"), QStringList({"3"}), 2000);
        otherCopysResult("3", "140", "30");
        QTRY_COMPARE_WITH_TIMEOUT(gameNumbers(w, "en juego"), QStringList({"5", "6"}), 2000);
        QCOMPARE(gameNumbers(w, "siguientes").value(0), QString("7"));
        // The two pairs of each game in play, as drawn: eight different players.
        const QStringList texts = shown(w, "en juego");
        QStringList seated;
        for (int i = int(texts.indexOf("Contra")) + 3; i + 1 < texts.size(); i += 4)
            for (const QString &pair : {texts[i], texts[i + 1]})
                seated << pair.split(" / ");
        QCOMPARE(seated.size(), 8);
        QCOMPARE(QSet<QString>(seated.begin(), seated.end()).size(), 8);
    }

    // At 1920 x 1080: the standings of eight after four results, the first three places on
    // yellow as the control window marks them, every difference and balance green when zero
    // or above and red below, the timer's digits large. The picture is saved for a look.
    void theStandingsAtFullHdWithTheirMarksAndColours()
    {
        generate(8);
        otherCopysResult("1", "120", "50");
        otherCopysResult("2", "101", "0");
        otherCopysResult("3", "150", "80");
        otherCopysResult("4", "130", "10");
        ScoreboardWindow w;
        w.resize(1920, 1080);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage image = painted(w);
        QVERIFY(image.save("scoreboard-1920x1080.png"));

        const auto &rows = w.board().view().standings;
        QCOMPARE(int(rows.size()), 8);
        std::vector<ScoreboardWindow::Drawn> cells;
        for (const auto &d : w.drawn())
            if (d.area == "posiciones")
                cells.push_back(d);
        QCOMPARE(int(cells.size()), 8 + 8 * 7); // title, headings, eight rows of seven
        int yellow = 0, negative = 0;
        for (std::size_t i = 8; i < cells.size(); ++i) {
            const auto &d = cells[i];
            const std::size_t column = (i - 8) % 7;
            if (d.background == ui::kYellow) {
                ++yellow;
                QVERIFY(column < 3 && i < 8 + 3 * 7);
                // The cell is yellow on the screen, too.
                QCOMPARE(image.pixelColor(d.box.topLeft() + QPoint(2, 2)), ui::kYellow);
            }
            if (column >= 3) {
                const int value = QString(d.text).remove(',').toInt();
                negative += value < 0;
                QCOMPARE(d.colour, value < 0 ? ui::kDarkRed : ui::kDarkGreen);
            }
        }
        QCOMPARE(yellow, 9); // place, initials and name of the first three
        QVERIFY(negative > 0);
        const QStringList texts = shown(w, "posiciones");
        for (int place = 1; place <= 8; ++place) {
            const auto &row = rows[std::size_t(place - 1)];
            QCOMPARE(texts.mid(8 + (place - 1) * 7, 3),
                     QStringList({QString::number(place),
                                  QString::fromStdString(row.initials).trimmed(),
                                  QString::fromStdString(row.name)}));
        }
        const auto &digits = w.drawn();
        const auto first = std::find_if(
            digits.begin(), digits.end(), [](const auto &d) { return d.area == "cronometro"; });
        QVERIFY(first != digits.end());
        QVERIFY(first->box.width() > 68 * 3 / 2); // far larger than in the control window
        QCOMPARE(first->text, QString("R0B"));
    }

    // The countdown a copy shares shows in the timer's digits and colours, at this copy's
    // clock; stopped, the timer goes back to 00:00 in blue.
    void theSharedCountdownShowsInTheTimersColours()
    {
        generate(4);
        FakeClock clock(72030);
        // The copy that runs the countdown; its entry has written what entering writes.
        auto control = tournament::Control::open("0001");
        QVERIFY(control);
        ScoreboardWindow w;
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        painted(w);
        QCOMPARE(shown(w, "cronometro"), QStringList({"R0B", "R0B", "R_B", "R0B", "R0B"}));
        QVERIFY((*control)->shareTimer({today(), 72000, 72060}));
        QTRY_COMPARE_WITH_TIMEOUT(
            shown(w, "cronometro"), QStringList({"R0A", "R0A", "R_A", "R3A", "R0A"}), 2000);
        clock.advance(45);
        QTRY_COMPARE_WITH_TIMEOUT(
            shown(w, "cronometro"), QStringList({"R0B", "R0B", "R_B", "R1B", "R5B"}), 2000);
        QVERIFY((*control)->shareTimer({}));
        QTRY_COMPARE_WITH_TIMEOUT(
            shown(w, "cronometro"), QStringList({"R0B", "R0B", "R_B", "R0B", "R0B"}), 2000);
        QCOMPARE(w.board().tableReads(), 1);
    }

    // Twelve players on a laptop's screen: the next games do not fit, and turn page by page,
    // every game shown once in a round of pages.
    void aLongListTurnsPageByPage()
    {
        generate(12);
        ScoreboardWindow w;
        w.setPageSeconds(1);
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        painted(w);
        const auto &next = w.board().view().next;
        QVERIFY(next.size() > 10);
        QCOMPARE(shown(w, "posiciones").size(), 1 + 7 + 12 * 7); // all twelve on one page
        const QStringList titles = shown(w, "siguientes");
        QCOMPARE(titles.at(0), QString("Siguientes juegos"));
        QVERIFY(titles.at(1).startsWith("1/"));
        const int pages = titles.at(1).mid(2).toInt();
        QVERIFY(pages >= 2);

        QStringList seen = gameNumbers(w, "siguientes");
        for (int page = 2; page <= pages; ++page) {
            QTRY_VERIFY_WITH_TIMEOUT(
                shown(w, "siguientes").at(1) == QString("%1/%2").arg(page).arg(pages), 3000);
            seen << gameNumbers(w, "siguientes");
        }
        QStringList all;
        for (const auto &g : next)
            all << QString::number(g.number);
        QCOMPARE(seen, all);
        QTRY_VERIFY_WITH_TIMEOUT(shown(w, "siguientes").at(1) == QString("1/%1").arg(pages), 3000);
    }

    // Escape, or a click anywhere, closes the display.
    void escapeOrAClickClosesIt()
    {
        generate(4);
        for (const bool byKey : {true, false}) {
            ScoreboardWindow w;
            w.resize(1366, 768);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(reactivate(&w));
            if (byKey)
                press(Qt::Key_Escape);
            else
                QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(w.width() / 3, w.height() / 2));
            QTRY_VERIFY(!w.isVisible());
        }
    }

    // No tournament open: the display says so, and shows the tournament once one is open.
    void withoutATournamentItWaitsForOne()
    {
        ScoreboardWindow w;
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        painted(w);
        QCOMPARE(shown(w, "aviso").value(0), QString("No hay un torneo abierto"));
        generate(4);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(w, "posiciones").isEmpty(), 2000);
        QVERIFY(shown(w, "aviso").isEmpty());
    }

    // In the control window: the countdown's button shares the countdown it starts, and the
    // display's button, on a desktop of two screens, asks on which one and starts the display
    // there in a copy of its own; the control window goes on at once.
    void theControlWindowsButtonsShareTheCountdownAndStartTheDisplay()
    {
        generate(4);
        FakeClock clock(72000);
        QStringList started;
        auto &launcher = tournament::scoreboardLauncher();
        const auto real = launcher;
        launcher = [&](const QStringList &arguments) {
            started = arguments;
            return true;
        };
        // The countdown without its tick and its warnings: only what it shares matters here.
        tournament::controlCalls().TLS_CRO = [] { tournament::GameTimer::instance().TLS_CRO(); };
        ScriptedMessages messages;
        messages.expectQuestion(
            "El cronometro hara una cuenta regresiva desde que porporciones los minutos.\r\n\r\n"
            "A los cuantos minutos deseas que te avise que el tiempo termino?",
            10.0);
        ModalScript script;
        script
            .then([&](QWidget *w) {
                clickCentre(ctl(w, 249));
                auto file = tournament::readTournamentFile(3);
                QVERIFY(file);
                QCOMPARE(file->timer, (tournament::SharedTimer{today(), 72000, 72600}));

                clickCentre(ctl(w, 250)); // the chooser comes up: the next step
                QCOMPARE(started, QStringList({"--display=2"}));
                QCOMPARE(QApplication::activeModalWidget(), w);
                QVERIFY(reactivate(w));
                QCOMPARE(focused(), ctl(w, 60));
                clickCentre(ctl(w, 240));
            })
            .then([&](QWidget *chooser) {
                QCOMPARE(chooser->windowTitle(), QString("Pantalla del torneo"));
                auto *choice = ctl<QComboBox>(chooser, 1);
                QCOMPARE(focused(), choice);
                // The screen the program does not work on is offered.
                QCOMPARE(choice->currentText(), QString("2: Proyector (1920 x 1080)"));
                press(Qt::Key_Tab);
                QCOMPARE(focused(), ctl(chooser, 151));
                press(Qt::Key_Return);
            });
        tournament::TORNEOLS("0001");
        QVERIFY(script.done());
        QVERIFY(messages.done());
        // The countdown goes on after the window; stopped here.
        core::Session::instance().TIS = core::Session::instance().TFS = 0;
        tournament::controlCalls().TLS_CRO = nullptr;
        launcher = real;
    }
};

ZARVENDO_QTEST_MAIN_ON_SCREENS(TestScoreboardWindow, kScreens)
#include "tst_scoreboard_window.moc"
