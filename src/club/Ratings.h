#pragma once

#include "club/RebuildProgress.h"
#include "core/Date.h"
#include "core/Status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace club {

// The text reported when a game's pair or table ratings add up to zero: the transfer of that
// game is undefined, so the game moves no rating (it still counts as played).
std::string zeroSumMessage(const core::Date &date, int gameNumber);

// Recomputes the ratings of the meeting of `date` from its games: each player's `Ratings`
// row of that date, the weights (`PPAR`, `PRAT`) of his up to 100 earlier rows, the
// meeting's "RatP" summary row and, when `Jugador` is open, the players' rows. Every write
// goes through LOCKR. A date without games writes nothing.
// REQUIRES: `Juegos` (tag "FECH") and `Ratings` (tag "FECH") open under the session names
// JUEGOS and RATINGS; `Jugador` (tag "INIC") under JUGADOR is optional.
// Leaves `Ratings` current and `Juegos` on the first game after the meeting.
core::Status CALRATUS(const core::Date &date);

// The games a step stored in one meeting: its date and the `Juegos` row of the first of them
// (the meeting's rows before it were there already).
struct NewGames
{
    core::Date date;
    std::uint32_t firstNewGame = 0;
};

// The ratings of meetings that received new games (an import), exactly as CALRATUS run after
// each new game would leave `Ratings` and `Jugador`, meeting by meeting in date order: the
// same rows appended in the same order (a new meeting's summary row after the players of its
// first new game), the same values and weights to the byte. Worked out in memory, each row
// written once. `progress` is told the meetings done so far.
// REQUIRES: as CALRATUS; the caller holds `Juegos`' writers' lock.
core::Status rateNewGames(std::vector<NewGames> meetings,
                          const std::function<void(std::size_t done, std::size_t total)> &progress
                          = {});

// Empties `Ratings` and fills it again from `Juegos` alone, with the same result as running
// CALRATUS over every meeting date once in date order; writes the players' `Jugador` rows
// and recomputes the club balances (CALCTASCLUB). Opens and closes its own tables: `Jugador`
// shared, `Ratings` and `Juegos` exclusively (waiting through ABREARCHIVO).
// `gamesCounted` is the number of `Juegos` rows the rebuild counted (meter 30's total).
core::Status CALRATINGS(RebuildProgress &progress, std::uint32_t gamesCounted);

} // namespace club
