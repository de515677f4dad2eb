#pragma once

#include "core/Status.h"
#include "meeting/Selection.h"
#include "reports/LineGraph.h"

#include <vector>

namespace reports {

// The most dates a graph draws and the most games listed behind the performance graph.
inline constexpr std::size_t kMostGraphDates = 100;
inline constexpr std::size_t kMostListedGames = 99;

// `ESTADGRJ`'s page for the chosen players: the series ordered by rating, highest first, with
// blanks for the "_" of their initials; the club's last (at most) 100 meeting dates; in each
// cell the player's rating less 500 after his latest meeting on or before that date (empty
// before his first); behind the plot the latest 99 games of any of them. The heading's club
// and date are the session's. Opens and closes `Juegos` and `Ratings`.
core::Result<LineGraph> performanceGraph(std::vector<meeting::SelectionRow> players);

// `CTASCLUB`'s page: the club account's closing balance on each of its last (at most) 100
// dates, in flat mode, with its movements behind the plot, newest first. Opens and closes
// `CtasClub`.
core::Result<LineGraph> clubAccountsGraph();

} // namespace reports
