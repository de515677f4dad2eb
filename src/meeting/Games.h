#pragma once

#include "core/Date.h"
#include "core/Status.h"
#include "meeting/Stakes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace meeting {

// One game of a meeting as the capture enters it.
struct Game
{
    core::Date date;
    std::array<std::string, 4> players; // initials: the two winners, then the two losers
    int points = 1;                     // 1 Sencillo, 2 Doble, 3 Triple
    bool justina = false;               // doubles the money and nothing else
};

// A stored game as the lists show it.
struct GameRow
{
    int number = 0;                     // position in its meeting, from 1
    std::array<std::string, 4> players; // `JUG1`..`JUG4`
    int points = 0;                     // `JSDT`
    bool justina = false;               // `JUST`
    std::uint32_t recno = 0;            // row of `Juegos`
    int winnerAmount = 0;               // `IMGA`
    int loserAmount = 0;                // `IMPE`
};

// The games of `date` in the order they were entered, numbered from 1: the rows of one date
// sit in the index in row order. Read as one consistent view of the table.
// REQUIRES: `Juegos` open under `juegosAlias` with its tag "FECH" current; its position
// is not kept.
core::Result<std::vector<GameRow>> readGames(const std::string &juegosAlias,
                                             const core::Date &date);

// What each winner receives (`IMGA`) and each loser pays (`IMPE`, positive).
struct GameAmounts
{
    int winner = 0;
    int loser = 0;
};

// The game's amounts from the stakes in force for its meeting.
// REQUIRES: 1 <= points <= 3
GameAmounts gameAmounts(const Stakes &inForce, int points, bool justina);

// Why the capture refuses to store a game: "hay un jugador en blanco", "hay un jugador
// repetido"; empty when it may be stored.
std::string gameProblem(const Game &game);

// Stores a game as the capture's "Aceptar" does: `recno` 0 appends a row dated with the
// game's date (LOCKR(1, 0)); otherwise row `recno` is rewritten and keeps its date. The
// players, points, Justina mark and amounts are written under the row's lock. Refuses
// (InvalidArgument) a game with a problem or points outside 1..3. Returns the row number.
// REQUIRES: `Juegos` open under `juegosAlias`.
core::Result<std::uint32_t> storeGame(const std::string &juegosAlias,
                                      std::uint32_t recno,
                                      const Game &game,
                                      const Stakes &inForce);

} // namespace meeting
