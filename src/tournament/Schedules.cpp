/*
 * Turns fixed text schedules, one per participant count and round, into vectors of four-seat
 * games. They are parsed once on the first call to parsed() and indexed by participant count and
 * round minus one. maxRounds() gives which rounds exist, roundGames() returns one stored round by
 * reference, and schedule() joins rounds 1 through `rounds` into one list. tablesFor() and
 * tableOf() map a game's 1-based position in that list to a table by cycling through the tables.
 */
#include "tournament/Schedules.h"

#include <cassert>
#include <cstdlib>
#include <string_view>

namespace tournament {

namespace {

// The schedules as the organisers write them: "a b / c d" per game, games in playing order
// separated by semicolons.
struct RoundText
{
    int participants;
    int round;
    // parse() asserts that the text holds exactly this many games, so a dropped or doubled ';'
    // fails in debug builds.
    int games;
    const char *text;
};

// The (participants, round) pairs here match maxRounds() exactly: rounds 1-3 for 4 and 5, 1-2 for
// 8, 9 and 10, and round 1 for 6, 7, 11 and 12. A missing pair would leave roundGames() returning
// an empty vector, and a repeated pair would overwrite the earlier one.
constexpr RoundText kRounds[] = {
    {4, 1, 3, "2 1 / 3 4; 1 3 / 4 2; 4 1 / 2 3"},
    {4, 2, 3, "1 2 / 3 4; 3 1 / 2 4; 1 4 / 3 2"},
    {4, 3, 3, "1 2 / 3 4; 1 3 / 2 4; 1 4 / 2 3"},
    {5, 1, 5, "2 1 / 4 3; 2 3 / 4 5; 4 1 / 5 3; 5 1 / 2 4; 1 3 / 2 5"},
    {5, 2, 5, "1 2 / 4 5; 2 4 / 3 5; 1 5 / 3 4; 5 2 / 3 1; 2 3 / 1 4"},
    {5, 3, 5, "1 2 / 5 3; 2 3 / 4 5; 4 1 / 5 2; 1 3 / 2 4; 4 3 / 5 1"},
    {6,
     1,
     15,
     "1 2 / 3 4; 1 5 / 4 6; 2 3 / 5 6; 1 4 / 3 6; 1 6 / 2 5; 1 3 / 2 4; 2 6 / 3 5; "
     "1 3 / 4 5; 2 4 / 3 6; 1 4 / 2 5; 1 6 / 3 5; 2 3 / 4 5; 1 2 / 5 6; 1 5 / 4 6; "
     "2 6 / 3 4"},
    {7,
     1,
     21,
     "1 2 / 3 4; 1 5 / 6 7; 2 3 / 4 5; 1 7 / 3 6; 2 4 / 5 7; 1 3 / 2 6; 4 7 / 5 6; "
     "1 5 / 2 3; 2 7 / 4 6; 1 4 / 3 5; 2 6 / 3 7; 1 6 / 4 5; 2 7 / 3 5; 1 4 / 3 6; "
     "1 7 / 2 5; 3 4 / 5 6; 1 2 / 6 7; 1 3 / 4 7; 2 5 / 4 6; 1 6 / 5 7; 2 4 / 3 7"},
    {8,
     1,
     14,
     "1 2 / 3 4; 5 6 / 7 8; 4 2 / 3 1; 8 6 / 7 5; 1 4 / 2 3; 5 8 / 6 7; 1 8 / 4 5; "
     "2 7 / 3 6; 8 4 / 5 1; 7 3 / 6 2; 1 6 / 2 5; 3 8 / 4 7; 3 5 / 1 7; 4 6 / 8 2"},
    {8,
     2,
     14,
     "2 1 / 8 7; 6 5 / 4 3; 1 7 / 2 8; 3 5 / 4 6; 8 1 / 2 7; 5 4 / 6 3; 4 7 / 2 5; "
     "1 3 / 6 8; 2 4 / 5 7; 1 6 / 3 8; 6 2 / 5 1; 8 4 / 7 3; 1 4 / 5 8; 2 3 / 6 7"},
    {9,
     1,
     18,
     "1 2 / 3 4; 5 6 / 7 8; 3 9 / 2 4; 5 7 / 6 8; 3 1 / 9 4; 7 6 / 8 5; 1 8 / 2 7; "
     "4 5 / 6 9; 8 2 / 7 1; 9 5 / 6 3; 3 7 / 4 8; 1 6 / 2 9; 1 4 / 2 5; 3 8 / 7 9; "
     "1 5 / 2 3; 4 6 / 8 9; 6 2 / 9 1; 7 4 / 5 3"},
    {9,
     2,
     18,
     "8 7 / 2 1; 4 3 / 6 5; 3 9 / 6 8; 5 7 / 2 4; 1 3 / 6 7; 5 8 / 4 9; 6 9 / 8 1; "
     "5 4 / 7 2; 1 7 / 5 9; 3 6 / 2 8; 3 7 / 2 9; 1 6 / 4 8; 9 7 / 4 1; 5 2 / 8 3; "
     "1 5 / 8 9; 4 6 / 2 3; 1 9 / 4 7; 3 5 / 2 6"},
    {10,
     1,
     20,
     "1 2 / 3 4; 6 7 / 8 9; 2 3 / 4 5; 7 8 / 9 10; 1 4 / 3 5; 6 9 / 8 10; "
     "1 5 / 2 4; 6 10 / 7 9; 1 3 / 2 5; 6 8 / 7 10; 1 6 / 4 8; 2 7 / 3 9; "
     "2 8 / 4 9; 3 7 / 5 10; 1 9 / 3 10; 4 6 / 5 8; 1 10 / 2 9; 4 7 / 5 6; "
     "1 8 / 5 7; 2 10 / 3 6"},
    {10,
     2,
     25,
     "1 7 / 8 9; 3 4 / 5 10; 2 4 / 3 6; 7 9 / 8 10; 1 6 / 4 7; 2 5 / 3 8; "
     "1 8 / 5 6; 2 9 / 7 10; 2 6 / 3 8; 4 10 / 5 9; 1 10 / 2 3; 4 6 / 5 7; "
     "1 3 / 9 10; 4 5 / 6 7; 1 4 / 6 9; 2 8 / 3 10; 1 5 / 3 9; 2 7 / 4 8; "
     "1 2 / 6 10; 5 9 / 7 8; 1 9 / 4 10; 3 5 / 6 8; 1 7 / 5 8; 2 10 / 4 9; "
     "2 6 / 3 7"},
    {11,
     1,
     55,
     "1 2 / 3 4; 5 6 / 7 8; 1 10 / 2 11; 5 7 / 8 9; 2 9 / 8 10; 3 6 / 4 11; "
     "1 4 / 5 9; 6 11 / 7 10; 1 8 / 3 5; 2 10 / 6 7; 2 4 / 5 8; 3 7 / 9 11; "
     "1 3 / 7 9; 4 6 / 10 11; 1 5 / 8 11; 2 6 / 4 10; 1 7 / 3 9; 5 10 / 2 8; "
     "3 10 / 6 9; 4 5 / 7 11; 1 6 / 4 9; 3 8 / 2 7; 1 11 / 2 5; 4 8 / 6 10; "
     "2 3 / 5 11; 6 8 / 9 10; 1 9 / 6 8; 3 11 / 4 7; 1 2 / 7 8; 3 4 / 5 6; "
     "1 10 / 5 7; 2 11 / 8 9; 2 9 / 4 11; 8 10 / 3 6; 1 4 / 6 11; 5 9 / 7 10; "
     "1 8 / 2 10; 3 5 / 6 7; 2 4 / 3 7; 5 8 / 9 11; 1 3 / 10 11; 7 9 / 4 6; "
     "1 5 / 2 6; 4 10 / 8 11; 1 7 / 5 10; 2 8 / 3 9; 3 10 / 4 5; 6 9 / 7 11; "
     "1 6 / 2 7; 4 9 / 3 8; 1 11 / 4 8; 2 5 / 6 10; 2 3 / 4 7; 5 11 / 9 10; "
     "1 9 / 3 11"},
    {12,
     1,
     33,
     "1 2 / 3 4; 5 6 / 7 8; 9 10 / 11 12; 4 2 / 1 3; 8 6 / 5 7; 12 10 / 11 9; "
     "4 1 / 2 3; 8 5 / 6 7; 12 9 / 10 11; 1 9 / 5 12; 2 6 / 4 10; 3 7 / 8 11; "
     "1 12 / 5 9; 2 10 / 4 6; 3 8 / 7 11; 1 5 / 6 10; 2 7 / 3 9; 4 11 / 8 12; "
     "8 10 / 7 12; 1 6 / 4 9; 2 5 / 3 11; 4 7 / 2 12; 1 10 / 3 5; 6 11 / 8 9; "
     "10 7 / 11 1; 12 3 / 8 2; 9 6 / 5 4; 1 7 / 6 12; 2 9 / 3 10; 4 8 / 5 11; "
     "11 2 / 1 8; 6 3 / 12 4; 9 7 / 10 5"},
};

// Each run of digits becomes one seat, and spaces and '/' are skipped, so "2 1 / 3 4" gives seats
// {2, 1, 3, 4} and "10 7 / 11 1" gives {10, 7, 11, 1}.
std::vector<SeatGame> parse(const RoundText &r)
{
    std::vector<SeatGame> games;
    std::string_view rest = r.text;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view game = rest.substr(0, end);
        // The last game has no ';' after it, so the remainder becomes empty and the loop ends.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        SeatGame g;
        int filled = 0;
        for (std::size_t i = 0; i < game.size(); ++i) {
            if (game[i] < '0' || game[i] > '9')
                continue;
            int seat = 0;
            // This inner loop leaves `i` on the non-digit that stopped it, and the outer ++i skips
            // that character, which is never a digit.
            while (i < game.size() && game[i] >= '0' && game[i] <= '9')
                seat = seat * 10 + (game[i++] - '0');
            assert(filled < 4);
            g.seats[std::size_t(filled++)] = seat;
        }
        assert(filled == 4);
        games.push_back(g);
    }
    assert(int(games.size()) == r.games);
    return games;
}

// The outer array has kMostParticipants + 1 slots so a participant count indexes it directly;
// slots 0 to 3 stay empty, and each count has three round slots.
struct Parsed
{
    // [participants][round - 1]
    std::array<std::array<std::vector<SeatGame>, 3>, kMostParticipants + 1> rounds;
    Parsed()
    {
        for (const RoundText &r : kRounds)
            rounds[std::size_t(r.participants)][std::size_t(r.round - 1)] = parse(r);
    }
};

// A function-local static, so it is built once, on first use, with initialisation that is safe
// across threads; the references roundGames() hands out stay valid for the rest of the program.
const Parsed &parsed()
{
    static const Parsed p;
    return p;
}

} // namespace

// These counts must agree with the entries of kRounds.
int maxRounds(int participants)
{
    switch (participants) {
    case 4:
    case 5:
        return 3;
    case 8:
    case 9:
    case 10:
        return 2;
    case 6:
    case 7:
    case 11:
    case 12:
        return 1;
    default:
        return 0;
    }
}

// 4 to 7 participants give 1 table, 8 to 11 give 2, and 12 gives 3.
int tablesFor(int participants)
{
    return participants / 4;
}

// With 10 participants there are 2 tables: games 1, 2, 3 fall on tables 1, 2, 1. The assert keeps
// tablesFor() from returning 0, which would divide by zero here.
int tableOf(int number, int participants)
{
    assert(participants >= kFewestParticipants && number >= 1);
    return (number - 1) % tablesFor(participants) + 1;
}

const std::vector<SeatGame> &roundGames(int participants, int round)
{
    assert(round >= 1 && round <= maxRounds(participants));
    return parsed().rounds[std::size_t(participants)][std::size_t(round - 1)];
}

// Four participants over 3 rounds give 3 + 3 + 3 = 9 games; ten participants over 2 rounds give 20
// + 25 = 45. These positions are the game numbers that tableOf() takes.
std::vector<SeatGame> schedule(int participants, int rounds)
{
    std::vector<SeatGame> games;
    for (int round = 1; round <= rounds; ++round) {
        const auto &block = roundGames(participants, round);
        games.insert(games.end(), block.begin(), block.end());
    }
    return games;
}

} // namespace tournament
