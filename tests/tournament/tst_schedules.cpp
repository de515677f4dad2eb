// The fixed schedules: for every number of participants and round, what the organisers count
// on (every seat plays as often as every other, partnerships spread as stated, the games
// played at the same time never share a player), and how games are laid on the tables.

#include "tournament/Schedules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace tournament;

namespace {

// How often each seat plays and each two seats are partners in `games`.
struct Tally
{
    std::map<int, int> plays;
    std::map<std::pair<int, int>, int> partners;
    explicit Tally(const std::vector<SeatGame> &games)
    {
        for (const SeatGame &g : games) {
            for (int s : g.seats)
                ++plays[s];
            for (int pair = 0; pair < 2; ++pair) {
                const int a = g.seats[std::size_t(2 * pair)],
                          b = g.seats[std::size_t(2 * pair + 1)];
                ++partners[{std::min(a, b), std::max(a, b)}];
            }
        }
    }
    // Partnership counts over every two seats of 1..n: count -> how many pairs have it.
    std::map<int, int> partnershipSpread(int n) const
    {
        std::map<int, int> spread;
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b) {
                const auto it = partners.find({a, b});
                ++spread[it == partners.end() ? 0 : it->second];
            }
        return spread;
    }
};

// Every run of `tables` consecutive games from game 1 on involves 4 x its games different
// seats.
bool simultaneousGamesDisjoint(const std::vector<SeatGame> &games, int tables)
{
    for (std::size_t first = 0; first < games.size(); first += std::size_t(tables)) {
        std::set<int> seats;
        std::size_t inRun = 0;
        for (std::size_t k = first; k < std::min(games.size(), first + std::size_t(tables)); ++k) {
            seats.insert(games[k].seats.begin(), games[k].seats.end());
            ++inRun;
        }
        if (seats.size() != 4 * inRun)
            return false;
    }
    return true;
}

struct RoundCase
{
    int participants;
    int round; // 0: all rounds together
    std::size_t games;
    int playsPerSeat;
    std::map<int, int> partnershipSpread; // times partners -> pairs of seats
};

// The stated properties of each schedule table and of the rounds together.
const RoundCase kRounds[] = {
    {4, 1, 3, 3, {{1, 6}}},
    {4, 2, 3, 3, {{1, 6}}},
    {4, 3, 3, 3, {{1, 6}}},
    {4, 0, 9, 9, {{3, 6}}},
    {5, 1, 5, 4, {{1, 10}}},
    {5, 2, 5, 4, {{1, 10}}},
    {5, 3, 5, 4, {{1, 10}}},
    {5, 0, 15, 12, {{3, 10}}},
    {6, 1, 15, 10, {{2, 15}}},
    {7, 1, 21, 12, {{2, 21}}},
    {8, 1, 14, 7, {{1, 28}}},
    {8, 2, 14, 7, {{1, 28}}},
    {8, 0, 28, 14, {{2, 28}}},
    {9, 1, 18, 8, {{1, 36}}},
    {9, 2, 18, 8, {{1, 36}}},
    {9, 0, 36, 16, {{2, 36}}},
    // Ten in one round: 40 of the 45 partnerships once; both rounds: every one twice.
    {10, 1, 20, 8, {{0, 5}, {1, 40}}},
    {10, 0, 45, 18, {{2, 45}}},
    {11, 1, 55, 20, {{2, 55}}},
    {12, 1, 33, 11, {{1, 66}}},
};

class ScheduleTable : public testing::TestWithParam<RoundCase>
{};

} // namespace

TEST_P(ScheduleTable, HasTheStatedProperties)
{
    const RoundCase &c = GetParam();
    const std::vector<SeatGame> games = c.round == 0
                                            ? schedule(c.participants, maxRounds(c.participants))
                                            : roundGames(c.participants, c.round);
    ASSERT_EQ(games.size(), c.games);
    for (const SeatGame &g : games) {
        const std::set<int> seats(g.seats.begin(), g.seats.end());
        EXPECT_EQ(seats.size(), 4u) << "a seat twice in one game";
        EXPECT_GE(*seats.begin(), 1);
        EXPECT_LE(*seats.rbegin(), c.participants);
    }
    const Tally tally(games);
    ASSERT_EQ(int(tally.plays.size()), c.participants);
    for (const auto &[seat, plays] : tally.plays)
        EXPECT_EQ(plays, c.playsPerSeat) << "seat " << seat;
    EXPECT_EQ(tally.partnershipSpread(c.participants), c.partnershipSpread);
    EXPECT_TRUE(simultaneousGamesDisjoint(games, tablesFor(c.participants)));
}

INSTANTIATE_TEST_SUITE_P(EveryTable,
                         ScheduleTable,
                         testing::ValuesIn(kRounds),
                         [](const testing::TestParamInfo<RoundCase> &info) {
                             const RoundCase &c = info.param;
                             return std::to_string(c.participants) + "_"
                                    + (c.round == 0 ? std::string("all")
                                                    : "round" + std::to_string(c.round));
                         });

TEST(Schedules, RoundsAndTablesByParticipants)
{
    const std::map<int, std::pair<int, int>> expected = {
        {4, {3, 1}},
        {5, {3, 1}},
        {6, {1, 1}},
        {7, {1, 1}},
        {8, {2, 2}},
        {9, {2, 2}},
        {10, {2, 2}},
        {11, {1, 2}},
        {12, {1, 3}},
    };
    for (const auto &[n, roundsAndTables] : expected) {
        EXPECT_EQ(maxRounds(n), roundsAndTables.first) << n;
        EXPECT_EQ(tablesFor(n), roundsAndTables.second) << n;
    }
    EXPECT_EQ(maxRounds(3), 0);
    EXPECT_EQ(maxRounds(13), 0);
}

// Round blocks follow one another: the first games of a two-round schedule are round 1's.
TEST(Schedules, RoundsAreAppendedInOrder)
{
    const std::vector<SeatGame> both = schedule(8, 2);
    const auto &first = roundGames(8, 1), &second = roundGames(8, 2);
    ASSERT_EQ(both.size(), first.size() + second.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), both.begin() + long(first.size())));
    EXPECT_EQ(schedule(8, 1), first);
    // As the organisers wrote the first games: 2 1 / 3 4 for four, 1 2 / 3 4 and 5 6 / 7 8 for
    // eight.
    EXPECT_EQ(roundGames(4, 1).front(), (SeatGame{{2, 1, 3, 4}}));
    EXPECT_EQ(first[1], (SeatGame{{5, 6, 7, 8}}));
    EXPECT_EQ(roundGames(12, 1).back(), (SeatGame{{9, 7, 10, 5}}));
}

// Four players in three rounds: nine games, all at table 1. Ten players: 20 games in one round,
// 45 in two, game 21 at table 1. Twelve: 33 games, games 1 to 3 at tables 1 to 3 at once.
TEST(Schedules, TablesOfTheGames)
{
    EXPECT_EQ(schedule(4, 3).size(), 9u);
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(tableOf(k, 4), 1);
    EXPECT_EQ(schedule(10, 1).size(), 20u);
    EXPECT_EQ(schedule(10, 2).size(), 45u);
    EXPECT_EQ(tableOf(20, 10), 2);
    EXPECT_EQ(tableOf(21, 10), 1);
    EXPECT_EQ(tableOf(45, 10), 1);
    EXPECT_EQ(schedule(12, 1).size(), 33u);
    EXPECT_EQ(tableOf(1, 12), 1);
    EXPECT_EQ(tableOf(2, 12), 2);
    EXPECT_EQ(tableOf(3, 12), 3);
    EXPECT_EQ(tableOf(4, 12), 1);
    // Ten in one round: in each of the ten pairs of games two players rest, each twice.
    const std::vector<SeatGame> games = schedule(10, 1);
    std::map<int, int> rests;
    for (std::size_t first = 0; first < games.size(); first += 2) {
        std::set<int> playing;
        for (std::size_t k = first; k < first + 2; ++k)
            playing.insert(games[k].seats.begin(), games[k].seats.end());
        for (int s = 1; s <= 10; ++s)
            rests[s] += playing.count(s) ? 0 : 1;
    }
    for (const auto &[seat, count] : rests)
        EXPECT_EQ(count, 2) << "seat " << seat;
}
