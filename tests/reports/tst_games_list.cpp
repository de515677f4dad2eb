// The games list: which games pass the choices, the running totals newest first, the blank
// row, the CSV of the listed games, and the games table held exclusively while it is open.

#include "ReportTables.h"
#include "reports/GamesList.h"
#include "store/TableAccess.h"
#include "support/ChildProcess.h"

#include <sstream>

using namespace reports;
using core::Date;

namespace {

// Builds a date in 2024; the month defaults to March, so day(9) is 9 March 2024.
Date day(int d, int m = 3)
{
    return Date::fromYmd(2024, m, d);
}

const std::string T = kEverybody;

class GamesListTest : public testsupport::ReportTables
{
protected:
    // Opens the list and, on failure, prints the status and returns null, so each test follows
    // this with ASSERT_TRUE before using the list.
    std::unique_ptr<GamesList> opened()
    {
        auto list = GamesList::open();
        EXPECT_TRUE(list) << list.status().toString();
        return list ? std::move(*list) : nullptr;
    }
};

} // namespace

TEST(GamesFilterRules, WhichGamesPass)
{
    // ANA and BETO beat CARL and DORA.
    const Seats game = {"ANA ", "BETO", "CARL", "DORA"};
    // p, q, r and s go into player, partner, opponent and secondOpponent in that order, and why is
    // printed when the case fails.
    struct Case
    {
        std::string p, q, r, s;
        bool passes;
        const char *why;
    } cases[] = {
        {T, "BETO", "XXXX", "YYYY", true, "with P \"Todos\" the rest is ignored"},
        {"CARL", T, T, T, true, "P in any seat"},
        {"EVA ", T, T, T, false, "P not in the game"},
        {"ANA ", "BETO", T, T, true, "P and Q on the same side"},
        {"ANA ", "CARL", T, T, false, "Q against P"},
        {"DORA", "CARL", T, T, true, "same side, losing"},
        {"ANA ", "BETO", "DORA", T, true, "P with Q, R in any seat"},
        {"ANA ", "BETO", "EVA ", T, false, "R not in the game"},
        {"ANA ", "BETO", T, "CARL", true, "P with Q, S in any seat (R \"Todos\")"},
        {"ANA ", "BETO", "CARL", "DORA", true, "P with Q, R with S"},
        {"ANA ", "BETO", "CARL", "BETO", false, "R and S on opposite sides"},
        {"ANA ", T, "CARL", T, true, "R against P"},
        {"ANA ", T, "BETO", T, false, "R with P"},
        {"CARL", T, "ANA ", T, true, "R against P, P losing"},
        {"ANA ", T, "CARL", "DORA", true, "R and S both against P"},
        {"ANA ", T, "CARL", "BETO", false, "S with P"},
        {"ANA ", T, T, "DORA", true, "S alone: against P"},
        {"ANA ", T, T, "BETO", false, "S alone, with P"},
    };
    // Each case starts from a fresh filter, so no choice from an earlier case carries over.
    for (const Case &c : cases) {
        GamesFilter f;
        f.player = c.p;
        f.partner = c.q;
        f.opponent = c.r;
        f.secondOpponent = c.s;
        EXPECT_EQ(passes(f, game), c.passes) << c.why;
    }
}

TEST(GamesFilterRules, AChoiceSetBackToTodosNoLongerCounts)
{
    const Seats withBeto = {"ANA ", "BETO", "CARL", "DORA"};
    const Seats againstBeto = {"ANA ", "CARL", "BETO", "DORA"};
    GamesFilter f;
    f.player = "ANA ";
    f.partner = "BETO";
    EXPECT_FALSE(passes(f, againstBeto));
    // Q back to "Todos": P in any seat.
    f.partner = T;
    EXPECT_TRUE(passes(f, withBeto));
    EXPECT_TRUE(passes(f, againstBeto));

    // S chosen while R was set, then R back to "Todos": P and S on opposite sides.
    f.opponent = "CARL";
    f.secondOpponent = "BETO";
    // With R CARL and S BETO, ANA wins beside DORA and both CARL and BETO sit on the losing side,
    // so the game passes.
    EXPECT_TRUE(passes(f, {"ANA ", "DORA", "CARL", "BETO"}));
    f.opponent = T;
    EXPECT_TRUE(passes(f, againstBeto));
    EXPECT_FALSE(passes(f, withBeto));
}

TEST_F(GamesListTest, RunningTotalsNewestFirstWithPsWinsAndLossesByKind)
{
    player("ANA", "Ana", 500);
    player("BETO", "Beto", 500);
    game(day(9), {"ANA ", "BETO", "CARL", "DORA"}, 2);  // won, double
    game(day(2), {"CARL", "DORA", "ANA ", "EVA "}, 1);  // lost, single (stored later, older)
    game(day(9), {"CARL", "EVA ", "BETO", "DORA"}, 3);  // without ANA
    game(day(9), {"EVA ", "ANA ", "CARL", "BETO"}, 3);  // won, shoe, after the first of the 9th
    game(day(16), {"BETO", "CARL", "DORA", "ANA "}, 2); // lost, double

    auto list = opened();
    ASSERT_TRUE(list);
    // The player choices start with T, and codes keep their four-character padding.
    EXPECT_EQ(list->players(), (std::vector<std::string>{T, "ANA ", "BETO", "XXXX"}));

    GamesFilter f;
    f.player = "ANA ";
    ASSERT_TRUE(list->rebuild(f));
    ASSERT_EQ(list->rows().size(), 4u);
    EXPECT_FALSE(list->empty());
    // Newest first: the 16th, then the 9th in reverse entry order, then the 2nd.
    std::vector<std::string> order;
    // Columns 1, 2 and 6 hold the date, the first winner and the points.
    for (std::size_t r = 0; r < 4; ++r)
        order.push_back(list->text(r, 1) + " " + list->text(r, 2) + " " + list->text(r, 6));
    EXPECT_EQ(
        order,
        (std::vector<std::string>{
            "16/03/2024 BETO 2", "09/03/2024 EVA  3", "09/03/2024 ANA  2", "02/03/2024 CARL 1"}));
    // Columns 8..19 of the top row: the totals of the whole selection.
    std::vector<int> top, bottom;
    // Columns 8 to 19 are played, won and lost overall, then the same three for single, double and
    // shoe games. The top row sums all four of ANA's games: 4 played, 2 won, 2 lost; single 1/0/1;
    // double 2/1/1; shoe 1/1/0. The bottom row holds only the oldest game, the single loss on the
    // 2nd.
    for (int c = 8; c <= 19; ++c) {
        top.push_back(list->number(0, c));
        bottom.push_back(list->number(3, c));
    }
    EXPECT_EQ(top, (std::vector<int>{4, 2, 2, 1, 0, 1, 2, 1, 1, 1, 1, 0}));
    EXPECT_EQ(bottom, (std::vector<int>{1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
    // Column 7 is a single blank.
    EXPECT_EQ(list->text(0, 7), " ");

    // Nobody analysed: every game counts, no wins or losses.
    ASSERT_TRUE(list->rebuild(GamesFilter{}));
    ASSERT_EQ(list->rows().size(), 5u);
    top.clear();
    for (int c = 8; c <= 19; ++c)
        top.push_back(list->number(0, c));
    EXPECT_EQ(top, (std::vector<int>{5, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0}));

    // Both ends of the range count.
    f.from = day(9);
    f.to = day(9);
    ASSERT_TRUE(list->rebuild(f));
    EXPECT_EQ(list->rows().size(), 2u);
    EXPECT_EQ(list->number(0, 8), 2);
}

// With no game in the range, one row is still shown: empty date, four-space winner, zero counts.
// empty() reports it, and the CSV holds only the heading line.
TEST_F(GamesListTest, ARangeWithoutGamesShowsOneBlankRowAndExportsOnlyTheHeadings)
{
    game(day(9), {"ANA ", "BETO", "CARL", "DORA"}, 2);
    auto list = opened();
    ASSERT_TRUE(list);
    GamesFilter f;
    f.from = day(10);
    ASSERT_TRUE(list->rebuild(f));
    ASSERT_EQ(list->rows().size(), 1u);
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(list->text(0, 1), "");
    EXPECT_EQ(list->text(0, 2), "    ");
    for (int c : {6, 8, 9, 19})
        EXPECT_EQ(list->number(0, c), 0);
    std::ostringstream csv;
    list->writeCsv(csv);
    EXPECT_EQ(csv.str(),
              "FechaJuego,Gana1,Gana2,Perd1,Perd2,Pts,JuegJuga,JueGana,JuePerd,JueSenc,SencGan,"
              "SencPer,JueDobl,DoblGan,DoblPer,JueZapa,ZapaGan,ZapaPer\n");
}

TEST_F(GamesListTest, TheCsvHoldsTheListedGamesInTheColumnsShown)
{
    game(day(2), {"ANA ", "BETO", "CARL", "DORA"}, 1);
    // "ÑOÑO" checks that a non-ASCII code passes through to the CSV unchanged.
    game(day(9), {"CARL", "ÑOÑO", "ANA ", "BETO"}, 3);
    auto list = opened();
    ASSERT_TRUE(list);
    GamesFilter f;
    f.player = "ANA ";
    ASSERT_TRUE(list->rebuild(f));
    std::ostringstream csv;
    list->writeCsv(csv);
    const std::string text = csv.str();
    // Skips the heading line. Each row has the date, the four codes without their padding, the
    // points, and the twelve counts from columns 8 to 19. Column 7 is left out, so there are 18
    // fields, matching the heading.
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "09/03/2024,CARL,ÑOÑO,ANA,BETO,3,2,1,1,1,1,0,0,0,0,1,0,1\n"
              "02/03/2024,ANA,BETO,CARL,DORA,1,1,1,0,1,1,0,0,0,0,0,0,0\n");
}

TEST_F(GamesListTest, TheGamesTableIsHeldExclusivelyWhileTheListIsOpen)
{
    auto list = opened();
    ASSERT_TRUE(list);
    // The path of Juegos.DBF in the session's DIRESTESIST folder is the file the list keeps open.
    const std::string path = store::findFile(core::Session::instance().DIRESTESIST, "Juegos.DBF");
    auto sharedOpen = [&path] {
        // A separate process tries to open the table and exits with 0 if it opened, 1 if it was
        // busy, and 2 on any other failure.
        testsupport::ChildProcess other([&](testsupport::ChildProcess &) {
            auto t = store::Table::open(store::FileSystem::native(), path, {});
            return t ? 0 : t.status().isBusy() ? 1 : 2;
        });
        return other.wait();
    };
    EXPECT_EQ(sharedOpen(), 1);
    // Destroying the list releases the table, so the same open now succeeds.
    list.reset();
    EXPECT_EQ(sharedOpen(), 0);
}
