#pragma once

#include <array>
#include <vector>

namespace tournament {

// The fixed schedules of the long tournament. For each number of participants (4 to 12) and
// each round the order of play is a table of games between seat numbers 1..N; a draw decides
// who sits in which seat. The schedules are data, never computed.

inline constexpr int kFewestParticipants = 4;
inline constexpr int kMostParticipants = 12;

// One game: seats a, b (the first pair) against seats c, d.
struct SeatGame
{
    std::array<int, 4> seats{};
    friend bool operator==(const SeatGame &, const SeatGame &) = default;
};

// How many rounds `participants` may play: 3 for 4 and 5, 2 for 8, 9 and 10, else 1; 0 for
// a number outside 4..12.
int maxRounds(int participants);

// Tables ("mesas") played at once: participants / 4, rounded down.
int tablesFor(int participants);

// The table of game `number` (1-based, schedule order over all rounds).
// REQUIRES: 4 <= participants <= 12, number >= 1
int tableOf(int number, int participants);

// The games of round `round` alone. REQUIRES: 1 <= round <= maxRounds(participants).
const std::vector<SeatGame> &roundGames(int participants, int round);

// The games of a tournament of `rounds` rounds: round 1, then round 2 and round 3 when the
// number of rounds reaches them. REQUIRES: 1 <= rounds <= maxRounds(participants).
std::vector<SeatGame> schedule(int participants, int rounds);

} // namespace tournament
