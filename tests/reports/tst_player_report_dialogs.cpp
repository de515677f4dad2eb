// The windows of the player reports as a person uses them: the games list through its focus
// chain (choices, dates, the blank row, the CSV export), the summary's preview and the rating
// explanation it offers, the explanation from the participants' accounts of the capture window,
// and face to face on screen and printed.

#include "ReportTesting.h"
#include "club/Ratings.h"
#include "core/Session.h"
#include "meeting/Catalogs.h"
#include "meeting/Stakes.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "reports/dialogs/ReportDialogs.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/DialogDriving.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "ui/EditField.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QToolBar>

#include <filesystem>
#include <fstream>

using namespace testsupport;
using core::Date;

namespace {

// Builds a date in March 2024; the fixture's meetings fall on days 2, 9 and 16, which the lists
// show as 02/03/2024, 09/03/2024 and 16/03/2024.
Date day(int d)
{
    return Date::fromYmd(2024, 3, d);
}

// The cell colours the games list is expected to use: a green background for the won count, and a
// red background with white text for the lost count.
const QColor kGreen(0, 128, 0), kRed(128, 0, 0), kWhite(255, 255, 255);

// Stores a meeting's games and computes its ratings, as the capture does.
void playMeeting(const Date &date,
                 const std::vector<std::array<const char *, 4>> &games,
                 int points)
{
    // The three tables are opened under the session's aliases for each meeting. They are closed
    // and the aliases cleared at the end, so each call opens them anew and leaves nothing open for
    // the next.
    auto &aliases = core::Session::instance().aliases;
    aliases["JUEGOS"] = *store::ABREARCHIVO("Juegos");
    aliases["RATINGS"] = *store::ABREARCHIVO("Ratings");
    aliases["JUGADOR"] = *store::ABREARCHIVO("Jugador");
    store::Table &t = *store::area(aliases["JUEGOS"]);
    // Each entry is one game. Seats 1 and 2 are the winners and seats 3 and 4 the losers, as the
    // CSV columns Gana1, Gana2, Perd1 and Perd2 in the first test show.
    for (const auto &seats : games) {
        // A failing QVERIFY returns only from this helper. The failure is still recorded against
        // the running test.
        QVERIFY(store::LOCKR(1, 0, aliases["JUEGOS"]));
        QVERIFY(store::LOCKR(1, -1, aliases["JUEGOS"]));
        QVERIFY(t.setDate(t.fieldIndex("FECH"), date));
        for (int i = 0; i < 4; ++i)
            QVERIFY(t.setString(t.fieldIndex("JUG" + std::to_string(i + 1)), seats[i]));
        // The amounts scale with the meeting's points: with points 2, a game stores JSDT 2, IMGA
        // 20 and IMPE 30.
        QVERIFY(t.setNumber(t.fieldIndex("JSDT"), points));
        QVERIFY(t.setNumber(t.fieldIndex("IMGA"), 10 * points));
        QVERIFY(t.setNumber(t.fieldIndex("IMPE"), 15 * points));
        QVERIFY(store::LOCKR(0, -1, aliases["JUEGOS"]));
    }
    // Ratings are computed once per meeting, after all its games are stored, and every table is
    // closed before the aliases are dropped.
    QVERIFY(club::CALRATUS(date));
    store::CIERRA();
    aliases.clear();
}

QModelIndex index(QWidget *w, int list, int row, int column)
{
    // A list is found by its control number in the window. The model index itself is returned so
    // tests can read roles other than the display text, such as the background and foreground
    // colours.
    return ctl<ui::Browse>(w, list)->model()->index(row, column);
}

QString cell(QWidget *w, int list, int row, int column)
{
    // The text is trimmed, so a value padded with spaces compares equal to a plain string.
    return index(w, list, row, column).data().toString().trimmed();
}

int rows(QWidget *w, int list)
{
    return ctl<ui::Browse>(w, list)->model()->rowCount();
}

// The first column of each row of a list.
QStringList column(QWidget *w, int list, int c)
{
    QStringList out;
    // Reads column c of every row, top to bottom. rows() is asked on each pass, so the count is
    // the model's at that moment.
    for (int r = 0; r < rows(w, list); ++r)
        out << cell(w, list, r, c);
    return out;
}

void keys(int key, int times = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Each click goes to whatever has focus at that moment. A key that moves the focus therefore
    // sends the following presses to the new widget.
    for (int i = 0; i < times; ++i)
        QTest::keyClick(focused(), Qt::Key(key), modifiers);
}

void backTab(int times)
{
    // Shift+Tab walks the window's focus chain backwards, and disabled controls take no focus on
    // the way.
    keys(Qt::Key_Tab, times, Qt::ShiftModifier);
}

// Offscreen, nothing gives a window back its activation when a dialog over it closes.
void backTo(QWidget *w)
{
    w->activateWindow();
    // Until the window is active again, focused() does not point into it, and the next keys would
    // not reach its controls.
    QVERIFY(QTest::qWaitForWindowActive(w));
}

std::string fileText(const std::string &path)
{
    // Binary mode keeps the line endings byte for byte for the comparison with the expected CSV. A
    // file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// Each test runs against a fresh installation in its own temporary folder, made by init and
// removed by cleanup.
class TestPlayerReportDialogs : public QObject
{
    Q_OBJECT

    testsupport::TempDir *m_dir = nullptr;

private slots:
    void init()
    {
        m_dir = new testsupport::TempDir;
        QVERIFY(store::createBlankInstallation(m_dir->path().string(), {}));
        core::Session &session = core::Session::instance();
        session.setInstallationFolder(m_dir->path().string());
        session.EMPRESA[0] = "Club de prueba";
        // Today is 1 June 2024, after all three meetings of the fixture.
        session.FHOY = Date::fromYmd(2024, 6, 1);
        auto alias = store::ABREARCHIVO("Jugador");
        QVERIFY(alias);
        for (const char *p : {"ANA", "BETO", "CARL", "DORA", "EVA"})
            QVERIFY(meeting::appendPlayer(*alias, p, std::string(p) + " Perez", ""));
        store::CIERRA(*alias);
        // Six games in all: two on 2 March at 1 point, three on 9 March at 2 points, and one on 16
        // March at 1 point. ANA sits in all six and wins four of them.
        playMeeting(day(2), {{"ANA", "BETO", "CARL", "DORA"}, {"CARL", "EVA", "ANA", "BETO"}}, 1);
        playMeeting(day(9),
                    {{"ANA", "CARL", "BETO", "EVA"},
                     {"BETO", "DORA", "ANA", "EVA"},
                     {"ANA", "BETO", "DORA", "EVA"}},
                    2);
        playMeeting(day(16), {{"DORA", "ANA", "CARL", "BETO"}}, 1);
    }
    void cleanup()
    {
        // Closes whatever a test left open before its folder is deleted.
        store::CIERRA();
        delete m_dir;
    }

    void theGamesListThroughItsFocusChain()
    {
        ScriptedMessages messages;
        // The CSV goes inside the test's folder, so cleanup removes it with the rest.
        const std::string csv = (*m_dir / "juegos.csv").string();
        QSize minimum;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->windowTitle(), QString("Reporte de juegos"));
            QCOMPARE(dialogOf(w)->helpTopic(), QString("Repo_JXJ"));
            // The hint is kept so it can be checked against a 1366×768 screen after the window
            // closes.
            minimum = w->minimumSizeHint();
            // Everybody: all six games, the totals on top; the other choices disabled.
            QCOMPARE(focused(), ctl(w, 1));
            QCOMPARE(dialogOf(w)->messageLine()->text(),
                     QString("Seleccionar el jugador a analizar"));
            // With everybody chosen, the list holds the fixture's six games, and column 7 of the
            // top row shows 6.
            QCOMPARE(rows(w, 10), 6);
            QCOMPARE(cell(w, 10, 0, 7), QString("6"));
            QVERIFY(!ctl(w, 2)->isEnabled() && !ctl(w, 3)->isEnabled());
            QVERIFY(!ctl(w, 4)->isEnabled());
            QVERIFY(!ctl(w, 210)->isEnabled());

            // P: ANA, typed on the list; the focus goes to the games.
            keys(Qt::Key_A);
            QCOMPARE(focused(), ctl(w, 10));
            QCOMPARE(rows(w, 10), 6);
            // ANA won the first game of 2 March, the first and third of 9 March, and the one of 16
            // March. She lost the second of 2 March and the second of 9 March.
            QCOMPARE(cell(w, 10, 0, 8), QString("4")); // won
            QCOMPARE(cell(w, 10, 0, 9), QString("2")); // lost
            QCOMPARE(index(w, 10, 0, 8).data(Qt::BackgroundRole).value<QColor>(), kGreen);
            QCOMPARE(index(w, 10, 0, 9).data(Qt::BackgroundRole).value<QColor>(), kRed);
            QCOMPARE(index(w, 10, 0, 9).data(Qt::ForegroundRole).value<QColor>(), kWhite);
            QVERIFY(ctl(w, 2)->isEnabled() && ctl(w, 3)->isEnabled());
            QVERIFY(!ctl(w, 4)->isEnabled());

            // Q: BETO, back over the dates and the disabled S; then Q back to "Todos".
            backTab(4);
            QCOMPARE(focused(), ctl(w, 2));
            QCOMPARE(dialogOf(w)->messageLine()->text(),
                     QString("Seleccionar el jugador que fue pareja del que vas a analizar"));
            keys(Qt::Key_B);
            // ANA with BETO as partner: the third game of 9 March and both games of 2 March,
            // newest first.
            QCOMPARE(column(w, 10, 0), QStringList({"09/03/2024", "02/03/2024", "02/03/2024"}));
            // Choosing BETO sends the focus back to the games list, so four Shift+Tabs return to
            // the partner choice, where Home picks its first entry.
            backTab(4);
            keys(Qt::Key_Home);
            QCOMPARE(rows(w, 10), 6);

            // R: CARL against ANA; then S: DORA with CARL.
            backTab(3);
            QCOMPARE(focused(), ctl(w, 3));
            keys(Qt::Key_C);
            // CARL against ANA: the one game of 16 March and both of 2 March. Once R has a player,
            // S (control 4) becomes available.
            QCOMPARE(column(w, 10, 0), QStringList({"16/03/2024", "02/03/2024", "02/03/2024"}));
            QVERIFY(ctl(w, 4)->isEnabled());
            backTab(3);
            QCOMPARE(focused(), ctl(w, 4));
            keys(Qt::Key_D);
            // DORA as CARL's partner against ANA leaves only the first game of 2 March. ANA and
            // BETO won that game, so ANA stands in column 1.
            QCOMPARE(column(w, 10, 0), QStringList({"02/03/2024"}));
            QCOMPARE(cell(w, 10, 0, 1), QString("ANA"));

            // R back to "Todos": S alone, against ANA; S keeps its choice, disabled.
            backTab(4);
            QCOMPARE(focused(), ctl(w, 3));
            keys(Qt::Key_Home);
            // DORA against ANA with no other condition: the second and third games of 9 March and
            // the first of 2 March. On 16 March she was ANA's partner, so that game is left out.
            QCOMPARE(column(w, 10, 0), QStringList({"09/03/2024", "09/03/2024", "02/03/2024"}));
            QVERIFY(!ctl(w, 4)->isEnabled());
            QCOMPARE(ctl<QComboBox>(w, 4)->currentText(), QString("DORA"));

            // The listed games to a CSV file, from the export button.
            keys(Qt::Key_Tab);
            QCOMPARE(focused(), ctl(w, 220));
            // The file name is queued before Return, so the save dialog that the button opens is
            // answered with the CSV path.
            nameTheFile(csv);
            keys(Qt::Key_Return);
            backTo(w);

            // A start date after the last of them: one blank row.
            QCOMPARE(focused(), ctl(w, 220));
            // From the export button, three Shift+Tabs reach the start date, control 23.
            backTab(3);
            QCOMPARE(focused(), ctl(w, 23));
            // The eight digits are typed without separators, and the field shows them as
            // 10/03/2024 once the focus leaves it.
            QTest::keyClicks(focused(), "10032024");
            keys(Qt::Key_Tab);
            QCOMPARE(focused(), ctl(w, 24));
            QCOMPARE(ctl<ui::EditField>(w, 23)->text(), QString("10/03/2024"));
            // None of the listed games falls after 9 March, so the list keeps a single empty row
            // whose total reads 0.
            QCOMPARE(rows(w, 10), 1);
            QCOMPARE(cell(w, 10, 0, 0), QString());
            QCOMPARE(cell(w, 10, 0, 7), QString("0"));

            // Out through "Salir".
            keys(Qt::Key_Tab, 3);
            QCOMPARE(focused(), ctl(w, 240));
            keys(Qt::Key_Return);
        });
        reports::REPXJUG("AXP");
        QVERIFY(messages.done());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // Both sizes were captured inside the handler while the window was open.
        QVERIFY(minimum.width() <= 1366 && minimum.height() <= 768);

        // The CSV holds a header and the three games that were listed at export time (DORA against
        // ANA), in the list's order. Dates are written as dd/mm/yyyy, and lines end in a bare
        // newline.
        QCOMPARE(fileText(csv),
                 std::string("FechaJuego,Gana1,Gana2,Perd1,Perd2,Pts,JuegJuga,JueGana,JuePerd,"
                             "JueSenc,SencGan,SencPer,JueDobl,DoblGan,DoblPer,JueZapa,ZapaGan,"
                             "ZapaPer\n"
                             "09/03/2024,ANA,BETO,DORA,EVA,2,3,2,1,1,1,0,2,1,1,0,0,0\n"
                             "09/03/2024,BETO,DORA,ANA,EVA,2,2,1,1,1,1,0,1,0,1,0,0,0\n"
                             "02/03/2024,ANA,BETO,CARL,DORA,1,1,1,0,1,1,0,0,0,0,0,0,0\n"));
        // The games table is free again.
        auto alone = store::ABREARCHIVO("Juegos", false);
        QVERIFY(alone);
        store::CIERRA(*alone);
    }

    void theSummaryInThePreviewOffersTheRatingExplanation()
    {
        ScriptedMessages messages;
        // The answer, 1 February 2024, lies before all three meetings.
        messages.expectQuestion(
            "Fecha de la reunion a partir de donde se extraeran los jugadores a considerar",
            Date::fromYmd(2024, 2, 1));
        QString caption, explained, meetingShown, formula;
        int pages = 0, gamesShown = 0;
        onNextDialog([&](QWidget *selection) {
            QCOMPARE(selection->windowTitle(), QString("LISTA DE JUGADORES"));
            // Each handler is registered before the click that opens its window: the preview's
            // before button 240 of the selection, and the explanation's before the toolbar click.
            onNextModal([&](QWidget *w) {
                auto *preview = qobject_cast<QPrintPreviewDialog *>(w);
                QVERIFY(preview);
                caption = preview->windowTitle();
                auto *view = preview->findChild<QPrintPreviewWidget *>();
                // The preview lays out its pages after it is shown, so the count is polled until
                // it rises above zero.
                QTRY_VERIFY(view->pageCount() > 0);
                pages = view->pageCount();
                // The action is found by its object name and clicked through the toolbar button
                // that shows it, as a person would click it.
                QAction *explain = preview->findChild<QAction *>("explainRating");
                QVERIFY(explain);
                onNextDialog([&](QWidget *e) {
                    QCOMPARE(e->windowTitle(), QString("Explicacion del desempeño"));
                    QCOMPARE(focused(), ctl(e, 1));
                    explained = ctl<QComboBox>(e, 1)->currentText();
                    meetingShown = ctl<QComboBox>(e, 2)->currentText();
                    gamesShown = rows(e, 10);
                    formula = ctl<QLabel>(e, 21)->text();
                    QVERIFY(e->minimumSizeHint().height() <= 768);
                    keys(Qt::Key_Escape);
                });
                QTest::mouseClick(preview->findChild<QToolBar *>()->widgetForAction(explain),
                                  Qt::LeftButton);
                QTest::keyClick(w, Qt::Key_Escape);
            });
            click(selection, 240);
        });
        reports::REPXJUG("RXJ");
        QVERIFY(messages.done());
        QCOMPARE(caption, QString("Vista previa: RESUMEN DEL DESEMPEÑO POR JUGADOR Y PAREJA"));
        QVERIFY(pages >= 1);
        // The first of the page: the best rated, at his latest meeting.
        QVERIFY(!explained.isEmpty());
        QVERIFY(!meetingShown.isEmpty());
        QVERIFY(gamesShown >= 1);
        QVERIFY2(formula.contains("(guardado: "), qPrintable(formula));
        // Worked example: a label ending "... = 512.3 (guardado: 512.3)" has "512.3 (guardado:
        // 512.3)" after its last " = ", and the first word of that is "512.3". The next check
        // therefore passes only when the computed rating equals the stored one.
        const QString computed = formula.section(" = ", -1).section(' ', 0, 0);
        QVERIFY2(formula.endsWith("(guardado: " + computed + ")"), qPrintable(formula));
    }

    void theExplanationFromTheParticipantsAccountsOfTheCaptureWindow()
    {
        ScriptedMessages messages;
        // The stakes are saved before the capture window opens, and the result of the save is
        // checked.
        QVERIFY(meeting::saveStakes(meeting::Stakes{{10, 20, 30}, {15, 25, 45}}));
        QStringList games, earlier;
        QString who, when, change;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->windowTitle(), QString("Captura de juegos"));
            // BETO's row of the accounts, clicked; then "Explicar desempeño".
            auto *accounts = ctl<ui::Browse>(w, 51);
            // The loop keeps the last row whose column 1 reads BETO. The value stays -1 if no row
            // does.
            int row = -1;
            for (int r = 0; r < rows(w, 51); ++r)
                if (cell(w, 51, r, 1) == "BETO")
                    row = r;
            QVERIFY(row >= 0);
            const QModelIndex at = accounts->model()->index(row, 1);
            // The click lands on the centre of that cell in the list's viewport, which is where an
            // item view takes its mouse events.
            QTest::mouseClick(
                accounts->viewport(), Qt::LeftButton, {}, accounts->visualRect(at).center());
            onNextDialog([&](QWidget *e) {
                who = ctl<QComboBox>(e, 1)->currentText();
                when = ctl<QComboBox>(e, 2)->currentText();
                games = column(e, 10, 0);
                change = ctl<QLabel>(e, 11)->text();
                // His earlier meetings, by keys: the meeting before.
                keys(Qt::Key_Tab);
                QCOMPARE(focused(), ctl(e, 2));
                keys(Qt::Key_Down);
                QCOMPARE(ctl<QComboBox>(e, 2)->currentText(), QString("09/03/2024"));
                QCOMPARE(rows(e, 10), 3);
                // List 20 then holds his meetings before 9 March, and only 2 March is there.
                earlier = column(e, 20, 1);
                click(e, 240);
            });
            // Button 60 opens the explanation for the clicked row. Afterwards the capture window
            // gets its activation back and is closed with Escape.
            click(w, 60);
            backTo(w);
            keys(Qt::Key_Escape);
        });
        // The capture window is opened on 16 March, the last meeting.
        meeting::CAPJUEGOS(day(16));
        QVERIFY(messages.done());
        QCOMPARE(who, QString("BETO"));
        QCOMPARE(when, QString("16/03/2024"));
        // On 16 March BETO played the day's only game and lost it with CARL. The test expects the
        // sum of his changes to be negative.
        QCOMPARE(games, QStringList({"1"}));
        QVERIFY2(change.startsWith("Cambio en la reunion (suma de sus cambios): -"),
                 qPrintable(change));
        QCOMPARE(earlier, QStringList({"02/03/2024"}));
    }

    void faceToFaceOnScreenAndPrinted()
    {
        ScriptedMessages messages;
        QString printedTitle;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->windowTitle(), QString("Frente a frente"));
            QVERIFY(w->minimumSizeHint().height() <= 768);
            // ANA and BETO: together three times (won two), against each other three times.
            QCOMPARE(focused(), ctl(w, 1));
            QCOMPARE(ctl<QComboBox>(w, 2)->currentText(), QString("BETO"));
            QCOMPARE(cell(w, 10, 0, 0), QString("Juntos (ANA y BETO)"));
            QCOMPARE(cell(w, 10, 0, 1), QString("3"));
            QCOMPARE(cell(w, 10, 0, 2), QString("2"));
            QCOMPARE(cell(w, 10, 1, 1), QString("3"));
            QCOMPARE(rows(w, 20), 6);
            // The other player: CARL, typed on his list.
            keys(Qt::Key_Tab);
            QCOMPARE(focused(), ctl(w, 2));
            keys(Qt::Key_C);
            // With CARL, ANA played as a partner only in the first game of 9 March. She played
            // against him in both games of 2 March and the game of 16 March, and column 9 lists
            // these newest first.
            QCOMPARE(cell(w, 10, 0, 0), QString("Juntos (ANA y CARL)"));
            QCOMPARE(cell(w, 10, 0, 1), QString("1"));
            QCOMPARE(cell(w, 10, 1, 1), QString("3"));
            QCOMPARE(column(w, 20, 9), QStringList({"Contra", "Juntos", "Contra", "Contra"}));
            // The print preview opens from button 210, so its handler is registered first. Its
            // title names both players.
            onNextModal([&](QWidget *p) {
                printedTitle = p->windowTitle();
                QTest::keyClick(p, Qt::Key_Escape);
            });
            click(w, 210);
            backTo(w);
            click(w, 240);
        });
        reports::headToHeadWindow();
        QVERIFY(messages.done());
        QCOMPARE(printedTitle, QString("Vista previa: JUEGOS DE ANA Y CARL"));
    }
};

ZARVENDO_QTEST_MAIN(TestPlayerReportDialogs)
#include "tst_player_report_dialogs.moc"
