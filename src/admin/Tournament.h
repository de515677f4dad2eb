#pragma once

#include "core/Date.h"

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

} // namespace admin
