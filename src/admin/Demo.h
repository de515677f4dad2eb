#pragma once

#include "core/Status.h"

#include <cstdint>
#include <functional>
#include <string>

namespace admin {

// The most games a demo club holds: weekly meetings of about 35 games, ending in 2024,
// must start after the year 1.
inline constexpr std::uint64_t kMostDemoGames = 3'000'000;

struct DemoOptions
{
    std::uint64_t games = 0;
    std::uint64_t seed = 1;
};

// Fills the blank installation in `folder` with a club history of `options.games` games:
// about 40 players, weekly meetings with their games, stakes that change a few times, the
// club's account rows and the players' other amounts, all stored through the meeting
// domain code. Ratings and balances are left to the rebuild. The same seed gives the same
// rows. `progress` is told the games stored so far.
// REQUIRES: a blank installation in `folder` (nothing but its fixed rows).
core::Status
fillDemoClub(const std::string &folder,
             const DemoOptions &options,
             const std::function<void(std::uint64_t done, std::uint64_t total)> &progress);

} // namespace admin
