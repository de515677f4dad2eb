#pragma once

#include "store/Status.h"

#include <array>
#include <string>

namespace meeting {

// What a game is worth in money, per points level 1 (Sencillo), 2 (Doble) and 3 (Triple):
// the amount each winner receives and each loser pays (held positive).
struct Stakes
{
    std::array<int, 3> winners{};
    std::array<int, 3> losers{};

    // REQUIRES: 1 <= points <= 3
    int winner(int points) const { return winners[std::size_t(points - 1)]; }
    int loser(int points) const { return losers[std::size_t(points - 1)]; }
    // The club's tax on one game: the two losers pay, the two winners receive.
    int tax(int points) const { return 2 * (loser(points) - winner(points)); }

    friend bool operator==(const Stakes &, const Stakes &) = default;
};

// The current stakes, from `Parametr` records 2 (winners) and 3 (losers): five characters
// per level, blanks reading as 0. `parametrAlias` is an open `Parametr` table.
store::Result<Stakes> readStakes(const std::string &parametrAlias);

// Stores the stakes in records 2 and 3, each under its lock, keeping characters 16 onward.
// An amount that five characters cannot hold (above 99999 or below -9999) is refused before
// anything is written: it would read back as another value.
store::Status writeStakes(const std::string &parametrAlias, const Stakes &stakes);

} // namespace meeting
