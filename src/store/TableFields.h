#pragma once

#include "store/engine/Table.h"

#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace store {

// The numbers of the fields `names` of `table`, in that order; InvalidArgument naming the
// table and the first field it lacks.
Result<std::vector<int>> fieldIndexes(const Table &table,
                                      std::initializer_list<std::string_view> names);

// The fields the games of `Juegos` are read by: the date, the four seats (winners first) and
// the points.
struct GameFields
{
    int fech = -1;
    int jsdt = -1;
    std::array<int, 4> seats{-1, -1, -1, -1};
};
Result<GameFields> gameFields(const Table &juegos);

// Whether a game's points (`JSDT`) say it was played: 1 to 3. A tournament game not played
// yet holds 0, and counts nowhere as a game.
inline bool playedGame(double points)
{
    return points >= 1 && points <= 3;
}

} // namespace store
