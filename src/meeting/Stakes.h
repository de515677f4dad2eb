#pragma once

#include "core/Date.h"
#include "core/Status.h"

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
core::Result<Stakes> readStakes(const std::string &parametrAlias);

// Stores the stakes in records 2 and 3, each under its lock, keeping characters 16 onward.
// An amount that five characters cannot hold (above 99999 or below -9999) is refused before
// anything is written: it would read back as another value.
core::Status writeStakes(const std::string &parametrAlias, const Stakes &stakes);

// Whether an amount typed in the stakes dialog can be stored: five characters hold -9999 to
// 99999. A loser's amount is stored without its sign, so only its size counts. Empty when it
// fits, otherwise the message that refuses it.
std::string stakeProblem(int amount, bool loser);

// The current stakes and their storage as the stakes dialog (`CAPJUEMICU`) uses them: each
// opens `Parametr`, reads or writes records 2 and 3, closes it and selects the caller's
// area again.
core::Result<Stakes> loadStakes();
core::Status saveStakes(const Stakes &stakes);

// The stakes in force for the meeting of `date`: `current`, with each level replaced by the
// amounts of the meeting's last game of that level (entry order), the Justina doubling
// undone. `Juegos` open under `juegosAlias`; its order and position are not kept.
core::Result<Stakes>
stakesInForce(const Stakes &current, const std::string &juegosAlias, const core::Date &date);

} // namespace meeting
