#pragma once

#include "core/Date.h"
#include "tournament/Control.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace admin {

struct TournamentOptions
{
    core::Date date;
    std::vector<std::string> players; // initials, in registration order
    std::optional<int> rounds;        // 1 when not given
    std::optional<std::uint64_t> seed;
};

// Defines and generates a long tournament as the definition's windows would, with the stakes
// in force and the fees of the last tournament (or none, 45/25/15 and 15 for the first), no
// auction: the same checks (no open tournament, a date without games, 4 to 12 known players
// without repeats, a number of rounds the schedule has) with the same messages, then the
// same generation. Prints the tournament and its games on `out`.
// Returns the process exit status: 0 when the tournament was generated, 1 when it was
// refused or the tables failed (nothing is written then), 2 when the folder does not exist.
int defineTournament(const std::string &folder,
                     const TournamentOptions &options,
                     std::ostream &out,
                     std::ostream &err);

struct ResultOptions
{
    int game = 0;         // 1..n, the game's number in the schedule
    int winners = 0;      // tantos of the winning pair (the first pair of the game as shown)
    int losers = 0;       // tantos of the losing pair
    bool time = false;    // the game ended by the time limit (winners at most 100)
    bool justina = false; // a pair stood at exactly 100
    bool swap = false;    // the second pair of the game won
};

// Enters the result of one game of the open tournament as its control window does
// (select, the two tantos checks, save: the points from the tantos, the recompute writing
// everything), and prints the standings. Winners at most 100 are accepted only with
// `time`; losers above winners are refused. Exit status: 0 stored, 1 refused or the tables
// failed, 2 the folder does not exist.
int tournamentResult(const std::string &folder,
                     const ResultOptions &options,
                     std::ostream &out,
                     std::ostream &err);

// Prints the standings and accounts of the open tournament as its control shows them,
// writing nothing. Exit status: 0 printed, 1 no tournament open or the tables failed, 2 the
// folder does not exist.
int standings(const std::string &folder, std::ostream &out, std::ostream &err);

// Closes the open tournament in `mode` as its control window does once its questions are
// answered (a backup first, the tables written alone, "Torneo.INI" deleted, the full
// rebuild), and prints the backup taken before. Refuses a mode the window would not offer:
// complete with games not played, meeting or erase with every game played. Exit status: 0
// closed, 1 refused or failed (nothing changed, or the backup put back), 2 the folder does
// not exist.
int closeTournament(const std::string &folder,
                    tournament::ClosingMode mode,
                    std::ostream &out,
                    std::ostream &err);

} // namespace admin
