#pragma once

#include "club/RebuildProgress.h"
#include "core/Date.h"
#include "core/Status.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace club {

// The rules of the rating, in the one place they are written: CALRATUS, the full
// recomputation and the rating explanation all compute through them.
namespace rating {

// The rating of a player who never played.
inline constexpr int kStartRating = 500;
// Meetings that still weigh in a player's rating besides his latest one.
inline constexpr int kWalkBack = 100;

// One game on the start-of-meeting ratings of its four players (winners first): the losing
// pair hands the winning pair T = 4 x value x L / S, each winner gaining r x T / W and each
// loser losing r x T / L, where W and L are the pairs' ratings and S = W + L.
struct GameTransfer
{
    double winners = 0; // W
    double losers = 0;  // L
    double table = 0;   // S
    double transfer = 0;
    // False when W, L or S is zero: the transfer is undefined and the game moves no rating.
    bool defined = false;
    // Each seat's change of rating (negative for the losers).
    std::array<double, 4> change{};
};
GameTransfer transfer(const std::array<double, 4> &startRatings, int value);

// The k-th earlier meeting's part in a rating (`PRAT`): its gain x (100 - k) / 100, and 0 for
// the 100th.
double contribution(double earlierGain, int k);
// The k-th earlier meeting's weight in percent (`PPAR`): 100 - k, and 1 from the 99th on.
int weight(int k);
// The rating out of a meeting: 500 + the weighted sum of the gains / max(100, games) x 100.
double newRating(double weighted, int games);

} // namespace rating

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
