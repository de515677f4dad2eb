// Face to face: the games two players played together and against each other, their figures
// from each side, and the printed pages.

#include "ReportTables.h"
#include "ReportTesting.h"
#include "reports/HeadToHead.h"

using namespace reports;
using core::Date;
using testsupport::textDrawn;

namespace {

// Registered at static initialisation, so the GUI environment is in place before any test here
// renders a page.
const auto *const kGui = testing::AddGlobalTestEnvironment(new testsupport::GuiEnvironment);

Date day(int d)
{
    return Date::fromYmd(2024, 3, d);
}

class HeadToHeadTest : public testsupport::ReportTables
{
protected:
    // Adds one row to Juegos. Seats 0 and 1 are the winning pair and seats 2 and 3 the losing
    // pair, as the expected figures below show. Points, collected and paid are stored as doubles.
    void played(const Date &date,
                const std::array<std::string, 4> &seats,
                int points,
                int collected,
                int paid,
                bool justina = false)
    {
        append("Juegos", 1, [&](int, store::Table &t) {
            set(t, "FECH", date);
            for (int i = 0; i < 4; ++i)
                set(t, ("JUG" + std::to_string(i + 1)).c_str(), seats[std::size_t(i)]);
            set(t, "JSDT", double(points));
            set(t, "IMGA", double(collected));
            set(t, "IMPE", double(paid));
            // Inside the lambda, a failed ASSERT returns from the lambda only; the append goes on.
            ASSERT_TRUE(t.setLogical(t.fieldIndex("JUST"), justina));
        });
    }
};

} // namespace

TEST_F(HeadToHeadTest, GamesTogetherAndAgainstSeenFromEachSide)
{
    played(day(2), {"ANA ", "BETO", "CARL", "DORA"}, 2, 20, 25);       // together, won
    played(day(2), {"CARL", "DORA", "BETO", "ANA "}, 1, 10, 12);       // together, lost
    played(day(9), {"ANA ", "CARL", "BETO", "DORA"}, 3, 60, 70, true); // ANA beats BETO
    played(day(9), {"DORA", "BETO", "CARL", "ANA "}, 1, 10, 12);       // BETO beats ANA
    played(day(9), {"BETO", "CARL", "ANA ", "DORA"}, 2, 20, 25);       // BETO beats ANA
    played(day(9), {"ANA ", "CARL", "DORA", "EVA "}, 1, 10, 12);       // without BETO
    played(day(16), {"ANA ", "BETO", "CARL", "DORA"}, 0, 0, 0);        // not played yet
    played(day(23), {"ANA ", "BETO", "CARL", "DORA"}, 1, 10, 12);      // after the range

    // Of the eight rows, five count. The EVA game lacks BETO, the day-16 game has zero points, and
    // the day-23 game lies after the range.
    auto h = headToHead("ANA ", "BETO", day(1), day(16));
    ASSERT_TRUE(h) << h.status().toString();
    EXPECT_EQ(h->club, "Club de prueba");
    ASSERT_EQ(h->games.size(), 5u);
    // Newest first; within a date the later stored first.
    EXPECT_EQ(h->games[0].seats[0], "BETO");
    // games[0] is the last day-9 row stored and games[4] the first day-2 row.
    EXPECT_EQ(h->games[4].seats[0], "ANA ");
    EXPECT_TRUE(h->games[4].together);
    EXPECT_FALSE(h->games[0].together);

    auto figures = [](const HeadToHeadFigures &f) {
        return std::vector<int>{f.games, f.won, f.lost, f.pointsWon, f.pointsLost, f.money};
    };
    // Together, each side's money is what it collected when it won, less what it paid when it
    // lost: 20 from the won game, 12 paid in the lost one.
    EXPECT_EQ(figures(h->together), (std::vector<int>{2, 1, 1, 2, 1, 20 - 12}));
    // From ANA's side against BETO: won the Justina game (3 points, 60 collected), lost the
    // 1-point and 2-point games (12 and 25 paid).
    EXPECT_EQ(figures(h->firstAgainst), (std::vector<int>{3, 1, 2, 3, 3, 60 - 12 - 25}));
    // The same three games from BETO's side: the two wins bring 10 + 20, and the loss costs 70.
    EXPECT_EQ(figures(h->secondAgainst), (std::vector<int>{3, 2, 1, 3, 3, 10 + 20 - 70}));
    EXPECT_EQ(headToHeadFiguresLines(*h)[1].toStdString(),
              "ANA contra BETO               3        1        2        3        3       23");
    // games[2] is the first day-9 game stored. Its Justina flag prints as Si.
    EXPECT_EQ(headToHeadGameLine(h->games[2]).toStdString(),
              "09/03/2024 ANA  CARL BETO DORA   3   Si     60     70  Contra");

    // The same player twice has no game.
    auto alone = headToHead("ANA ", "ANA ", day(1), day(31));
    ASSERT_TRUE(alone);
    EXPECT_TRUE(alone->games.empty());
    // The report hands the table area back as 0 when it finishes.
    EXPECT_EQ(store::currentArea(), 0);
}

TEST_F(HeadToHeadTest, ThePagesCarryTheHeadingTheFiguresAndEveryGame)
{
    // Odd rows put ANA with BETO as winners (Juntos), even rows put BETO against ANA (Contra), all
    // at 1 point.
    append("Juegos", 90, [&](int i, store::Table &t) {
        set(t, "FECH", day(1).addDays(i));
        set(t, "JUG1", i % 2 ? "ANA " : "CARL");
        set(t, "JUG2", "BETO");
        set(t, "JUG3", i % 2 ? "CARL" : "ANA ");
        set(t, "JUG4", "DORA");
        set(t, "JSDT", 1.0);
    });
    auto h = headToHead("ANA ", "BETO", Date::fromYmd(1900, 1, 1), Date::fromYmd(2100, 12, 31));
    ASSERT_TRUE(h);
    const HeadToHeadPage page(*h);
    EXPECT_EQ(page.setup().documentTitle.toStdString(), "JUEGOS DE ANA Y BETO");
    DrawingLog log;
    // At 150 dpi the 90 game lines need two pages.
    const auto pages = renderPages(page, 150, &log);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(textDrawn(log, "JUEGOS DE ANA Y BETO").page, 1);
    EXPECT_EQ(textDrawn(log, "Pag.: 2").page, 2);
    textDrawn(log, "Del 01/01/1900 al 31/12/2100");
    EXPECT_EQ(textDrawn(log, headToHeadFiguresLines(*h)[0].toStdString()).colour,
              QColor(0, 128, 0));
    // Every game line ends in Juntos or Contra, so this count covers all 90 games across both
    // pages.
    std::size_t gameLines = 0;
    for (const Drawn &d : testsupport::drawn(log, Drawn::Kind::Text))
        gameLines += d.text.endsWith("Juntos") || d.text.endsWith("Contra");
    EXPECT_EQ(gameLines, 90u);
    // Nothing passes the usable height.
    for (const Drawn &d : testsupport::drawn(log, Drawn::Kind::Text))
        EXPECT_LT(d.rect.bottom(), pages[0].height() - d.rect.height()) << d.text.toStdString();
}
