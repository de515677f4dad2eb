// The tournament display's data, headless, on a tournament played through its control: the
// standings and the games as the control computes them, the tables read again only when the
// change counter moves (and never written), a table held by another copy alone, the file
// that opens and closes the tournament, and the shared countdown of the game timer.

#include "ControlFixture.h"

#include "meeting/Accounts.h"
#include "meeting/Catalogs.h"
#include "tournament/Control.h"
#include "tournament/Scoreboard.h"
#include "tournament/TournamentFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using namespace tournament;
using namespace testsupport;
using core::Date;

namespace {

std::vector<int> numbers(const std::vector<TournamentGame> &games)
{
    std::vector<int> out;
    for (const TournamentGame &g : games)
        out.push_back(g.number);
    return out;
}

std::string fileText()
{
    std::ifstream in(tournamentFilePath(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class ScoreboardTest : public ControlFixture
{
protected:
    std::map<std::string, std::string> files() const { return folderSnapshot(m_dir.path()); }
};

} // namespace

// Eight players at two tables: results of games 1, 2 and 4 (game 3, at table 1, still
// running). The board shows the standings exactly as the control computes them, in place
// order with the first three marked; game 3 alone in play (its players are not free for the
// next turn yet); the rest of the games not played, in order, as the next ones.
TEST_F(ScoreboardTest, ShowsTheStandingsAndTheGamesAsTheControlComputesThem)
{
    auto c = start(firstPlayers(8), 100);
    ASSERT_TRUE(c);
    ASSERT_NO_FATAL_FAILURE(result(*c, 1, 120, 50));
    ASSERT_NO_FATAL_FAILURE(result(*c, 2, 101, 0));
    ASSERT_NO_FATAL_FAILURE(result(*c, 4, 90, 44, true));

    Scoreboard board;
    EXPECT_TRUE(board.poll());
    const ScoreboardView &v = board.view();
    EXPECT_TRUE(v.open());
    EXPECT_TRUE(v.problem.empty()) << v.problem;
    EXPECT_EQ(v.number, "0001");
    EXPECT_EQ(v.date, kToday);
    EXPECT_EQ(v.tables, 2);
    EXPECT_EQ(v.standings, c->DATPAR());
    std::vector<int> places, marked;
    for (const Standing &row : v.standings) {
        places.push_back(row.place);
        if (markedPlace(row))
            marked.push_back(row.place);
    }
    EXPECT_EQ(places, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(marked, (std::vector<int>{1, 2, 3}));
    EXPECT_GT(v.standings[0].pointsDiff, 0);
    EXPECT_LT(v.standings[7].pointsDiff, 0);

    const auto &games = c->JUETOR();
    EXPECT_EQ(v.games, int(games.size()));
    EXPECT_EQ(v.played, 3);
    EXPECT_EQ(numbers(v.inPlay), (std::vector<int>{3}));
    EXPECT_EQ(v.inPlay[0].table, 1);
    EXPECT_EQ(v.inPlay[0].players, games[2].players);
    std::vector<int> rest;
    for (const TournamentGame &g : games)
        if (!g.played() && g.number != 3)
            rest.push_back(g.number);
    EXPECT_EQ(numbers(v.next), rest);
    EXPECT_TRUE(m_messages.done());
}

// The schedule is played in turns of one game per table: the earliest turn with a game left
// is in play, whatever order the results came in, and the other games left follow in
// schedule order.
TEST(Scoreboard, TheEarliestTurnWithAGameLeftIsInPlay)
{
    struct Case
    {
        const char *name;
        int tables;
        int games;
        std::vector<int> played;
        std::vector<int> inPlay, next;
    };
    const Case cases[] = {
        {"none played", 2, 8, {}, {1, 2}, {3, 4, 5, 6, 7, 8}},
        {"half the turn played", 2, 8, {2}, {1}, {3, 4, 5, 6, 7, 8}},
        {"a later turn's result first", 2, 8, {1, 4}, {2}, {3, 5, 6, 7, 8}},
        {"a later turn played whole first", 2, 8, {3, 4}, {1, 2}, {5, 6, 7, 8}},
        {"the turn done", 2, 8, {1, 2}, {3, 4}, {5, 6, 7, 8}},
        {"a table ahead of the others", 3, 9, {1, 4, 2}, {3}, {5, 6, 7, 8, 9}},
        {"a turn of fewer games at the end", 2, 5, {1, 2, 3, 4}, {5}, {}},
        {"one table", 1, 5, {1, 3}, {2}, {4, 5}},
        {"all played", 2, 4, {1, 2, 3, 4}, {}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<TournamentGame> games(std::size_t(k.games));
        for (int n = 1; n <= k.games; ++n) {
            games[std::size_t(n - 1)].number = n;
            games[std::size_t(n - 1)].table = (n - 1) % k.tables + 1;
        }
        for (int n : k.played)
            games[std::size_t(n - 1)].points = 1;
        std::vector<TournamentGame> inPlay, next;
        splitPending(games, k.tables, inPlay, next);
        EXPECT_EQ(numbers(inPlay), k.inPlay);
        EXPECT_EQ(numbers(next), k.next);
    }
}

// Twelve players at three tables, the results entered out of order: after each, the games in
// play are what is left of the earliest turn, no player sits in two of them, and every other
// game left follows in schedule order.
TEST_F(ScoreboardTest, ResultsOutOfOrderNeverSeatAPlayerInTwoGamesInPlay)
{
    auto c = start(firstPlayers(12), 100);
    ASSERT_TRUE(c);
    struct Step
    {
        int game; // whose result is entered; 0 for none
        std::vector<int> inPlay;
    };
    const Step steps[]
        = {{0, {1, 2, 3}}, {2, {1, 3}}, {5, {1, 3}}, {1, {3}}, {4, {3}}, {3, {6}}, {6, {7, 8, 9}}};
    Scoreboard board;
    for (const Step &step : steps) {
        SCOPED_TRACE("after game " + std::to_string(step.game));
        if (step.game != 0) {
            ASSERT_NO_FATAL_FAILURE(result(*c, step.game, 120, 50));
        }
        board.poll();
        const ScoreboardView &v = board.view();
        EXPECT_EQ(numbers(v.inPlay), step.inPlay);
        std::set<std::string> seated;
        for (const TournamentGame &g : v.inPlay)
            for (const std::string &player : g.players)
                EXPECT_TRUE(seated.insert(player).second) << player << " in two games in play";
        std::vector<int> left;
        for (const TournamentGame &g : c->JUETOR())
            if (!g.played()
                && std::find(step.inPlay.begin(), step.inPlay.end(), g.number) == step.inPlay.end())
                left.push_back(g.number);
        EXPECT_EQ(numbers(v.next), left);
    }
    EXPECT_TRUE(m_messages.done());
}

// Polling without a change reads only "Torneo.INI" and writes nothing. Every change another
// copy writes moves the change counter and is read once; a step that changes nothing (a
// capture cancelled) moves nothing and is not read.
TEST_F(ScoreboardTest, ReadsTheTablesOnlyWhenTheChangeCounterMoves)
{
    ASSERT_NO_FATAL_FAILURE(addConcept());
    auto c = start(firstPlayers(4), 100);
    ASSERT_TRUE(c);
    Scoreboard board;
    ASSERT_TRUE(board.poll());
    ASSERT_EQ(board.tableReads(), 1);
    const auto before = files();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(board.poll());
    EXPECT_EQ(board.tableReads(), 1);
    EXPECT_EQ(files(), before); // looking writes nothing

    meeting::ClubListRow club;
    club.date = kToday;
    club.description = "Refrescos";
    club.conceptKey = "REF";
    club.expense = 30;
    struct Step
    {
        const char *name;
        std::function<void()> run;
        bool moves;
    };
    const Step steps[] = {
        {"a result", [&] { result(*c, 1, 120, 50); }, true},
        {"a capture cancelled",
         [&] {
             ASSERT_TRUE(*c->TLS_CJ(1, 2));
             m_messages.expect("IN",
                               "De acuerdo a tus instrucciones, este juego NO se ha modificado");
             ASSERT_TRUE(*c->TLS_CJ(9));
         },
         false},
        {"the fee", [&] { ASSERT_TRUE(*c->setFee(150)); }, true},
        {"the same fee again", [&] { ASSERT_TRUE(*c->setFee(150)); }, false},
        {"a stake", [&] { ASSERT_TRUE(*c->setStake(2, true, 40)); }, true},
        {"a participant's other income",
         [&] { ASSERT_TRUE(c->storeOtherAmounts(3, 20, 0)); },
         true},
        {"a club row", [&] { ASSERT_TRUE(c->finishClubRow(-1, true, club)); }, true},
        {"a game marked as not played",
         [&] {
             ASSERT_TRUE(*c->TLS_CJ(1, 1));
             m_messages.expect(
                 "IN", "De acuerdo a tus instrucciones, este juego se ha definido como NO JUGADO");
             ASSERT_TRUE(*c->TLS_CJ(8));
         },
         true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const int reads = board.tableReads();
        ASSERT_NO_FATAL_FAILURE(step.run());
        board.poll();
        EXPECT_EQ(board.tableReads(), reads + (step.moves ? 1 : 0));
        EXPECT_EQ(board.view().standings, c->DATPAR());
        board.poll();
        EXPECT_EQ(board.tableReads(), reads + (step.moves ? 1 : 0));
    }
    EXPECT_TRUE(m_messages.done());
}

// Another copy working alone on a table (a closing, a rebuild) holds up neither the board nor
// itself: the board keeps what it shows, says nothing, and reads the tournament as soon as
// the table is free again.
TEST_F(ScoreboardTest, ATableHeldAloneByAnotherCopyIsReadWhenFree)
{
    auto c = start(firstPlayers(4));
    ASSERT_TRUE(c);
    Scoreboard board;
    ASSERT_TRUE(board.poll());
    ASSERT_NO_FATAL_FAILURE(result(*c, 1, 101, 0));
    c.reset(); // the control closes its tables

    store::TableOpenOptions alone;
    alone.exclusive = true;
    auto held = store::Table::open(
        store::fileSystem(), store::findFile(m_dir.path().string(), "JUEGOS.DBF"), alone);
    ASSERT_TRUE(held) << held.status().toString();
    EXPECT_FALSE(board.poll());
    EXPECT_EQ(board.tableReads(), 1);
    EXPECT_EQ(board.view().played, 0);
    EXPECT_TRUE(board.view().problem.empty());

    (*held).reset();
    EXPECT_TRUE(board.poll());
    EXPECT_EQ(board.tableReads(), 2);
    EXPECT_EQ(board.view().played, 1);
    EXPECT_TRUE(m_messages.done());
}

// No tournament open, one generated, its file damaged, a table missing, then the file gone
// (closed): the board follows each, and what cannot be read is said in words instead of
// stopping it.
TEST_F(ScoreboardTest, FollowsTheFileThatKeepsTheTournamentOpen)
{
    Scoreboard board;
    EXPECT_FALSE(board.poll());
    EXPECT_FALSE(board.view().open());
    EXPECT_TRUE(board.view().problem.empty());

    auto c = start(firstPlayers(5));
    ASSERT_TRUE(c);
    c.reset();
    EXPECT_TRUE(board.poll());
    EXPECT_EQ(board.view().number, "0001");
    EXPECT_EQ(board.view().standings.size(), 5u);
    EXPECT_EQ(board.view().tables, 1);
    EXPECT_EQ(board.view().inPlay.size(), 1u);

    const std::string good = fileText();
    std::ofstream(tournamentFilePath(), std::ios::binary) << "[TORNEO]\r\nNum=00\r\n";
    EXPECT_TRUE(board.poll());
    EXPECT_FALSE(board.view().open());
    EXPECT_EQ(board.view().problem,
              "El archivo \"Torneo.INI\" del torneo abierto esta dañado (la clave Num de la "
              "seccion [TORNEO] tiene \"00\", no cuatro digitos)");

    std::ofstream(tournamentFilePath(), std::ios::binary) << good;
    EXPECT_TRUE(board.poll());
    EXPECT_EQ(board.view().standings.size(), 5u);

    // A table that cannot be read is said, and read again at the next look until it can.
    const std::string table = store::findFile(m_dir.path().string(), "TORNEOSR.DBF");
    std::filesystem::rename(table, table + ".aparte");
    board = Scoreboard();
    EXPECT_TRUE(board.poll());
    EXPECT_EQ(board.view().number, "0001");
    EXPECT_EQ(board.view().problem.rfind("No se puede mostrar el torneo: ", 0), 0u)
        << board.view().problem;
    EXPECT_TRUE(board.view().standings.empty());
    std::filesystem::rename(table + ".aparte", table);
    EXPECT_TRUE(board.poll());
    EXPECT_TRUE(board.view().problem.empty());
    EXPECT_EQ(board.view().standings.size(), 5u);

    std::filesystem::remove(tournamentFilePath());
    EXPECT_TRUE(board.poll());
    EXPECT_FALSE(board.view().open());
    EXPECT_TRUE(board.view().problem.empty());
    EXPECT_FALSE(board.poll());
    EXPECT_TRUE(m_messages.done());
}

// The countdown a copy shares goes into "Torneo.INI" beside what is there (the game being
// captured is left alone), stays through later changes of the tournament, and reaches the
// board without a read of the tables; stopping it takes it out of the file.
TEST_F(ScoreboardTest, TheSharedCountdownReachesTheBoardWithoutReadingTheTables)
{
    auto c = start(firstPlayers(4));
    ASSERT_TRUE(c);
    ASSERT_NO_FATAL_FAILURE(result(*c, 1, 120, 50));
    Scoreboard board;
    ASSERT_TRUE(board.poll());
    EXPECT_FALSE(board.view().timer.running());

    ASSERT_TRUE(*c->TLS_CJ(1, 2));
    const SharedTimer countdown{kToday, 72000, 73500};
    ASSERT_TRUE(c->shareTimer(countdown));
    EXPECT_EQ(c->entry().JUESEL, 2);
    EXPECT_NE(fileText().find("[CRONOMETRO]\r\nDia=15/03/2024\r\nTIS=72000\r\nTFS=73500\r\n"),
              std::string::npos)
        << fileText();
    EXPECT_TRUE(board.poll());
    EXPECT_EQ(board.view().timer, countdown);
    EXPECT_EQ(board.tableReads(), 1);

    c->entry().TANPGA = 101;
    ASSERT_TRUE(*c->TLS_CJ(3));
    ASSERT_TRUE(*c->TLS_CJ(7));
    auto file = readTournamentFile(3);
    ASSERT_TRUE(file) << file.status().toString();
    EXPECT_EQ(file->timer, countdown);
    EXPECT_EQ(file->tantos[0], (GameTantos{120, 50}));
    EXPECT_EQ(file->tantos[1], (GameTantos{101, 0}));
    board.poll();
    EXPECT_EQ(board.tableReads(), 2);
    EXPECT_EQ(board.view().timer, countdown);

    ASSERT_TRUE(c->shareTimer(SharedTimer()));
    EXPECT_EQ(fileText().find("CRONOMETRO"), std::string::npos);
    EXPECT_TRUE(board.poll());
    EXPECT_FALSE(board.view().timer.running());
    EXPECT_TRUE(m_messages.done());
}

// What the board's timer shows at a time of its own clock: the countdown's digits and colour
// as the control window shows them, across midnight, with the display's clock a little behind
// the one that started it, and nothing left over from a countdown of another day.
TEST(Scoreboard, TheTimerShowsTheSharedCountdownAtTheBoardsClock)
{
    const Date today = Date::fromYmd(2024, 3, 15), yesterday = today.addDays(-1);
    struct Case
    {
        const char *name;
        SharedTimer timer;
        int now;
        TimerNames shown;
    };
    const Case cases[] = {
        {"none runs", {}, 72000, idleTimerNames()},
        {"just started", {today, 72000, 72060}, 72000, {"R0V", "R1V", "R_V", "R0V", "R0V"}},
        {"second third", {today, 72000, 72060}, 72030, {"R0A", "R0A", "R_A", "R3A", "R0A"}},
        {"last third", {today, 72000, 72060}, 72045, {"R0R", "R0R", "R_R", "R1R", "R5R"}},
        {"over time", {today, 72000, 72060}, 72075, {"R0B", "R0B", "R_B", "R1B", "R5B"}},
        {"across midnight", {yesterday, 86100, 86700}, 60, {"R0A", "R4A", "R_A", "R0A", "R0A"}},
        {"a clock 3 s behind", {today, 72000, 72060}, 71997, {"R0V", "R1V", "R_V", "R0V", "R0V"}},
        {"started two days ago", {today.addDays(-2), 72000, 72060}, 72030, idleTimerNames()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(timerNamesAt(k.timer, today, k.now), k.shown);
    }
}
