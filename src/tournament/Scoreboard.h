#pragma once

// What the tournament display shows on a second screen or a projector: the standings of the
// open tournament, the games in play and the next ones, and the game timer, read by a copy
// that only looks (maybe on another computer of the club, on the same shared folder).

#include "core/Date.h"
#include "tournament/GameTimer.h"
#include "tournament/Standings.h"
#include "tournament/TournamentFile.h"

#include <string>
#include <vector>

namespace tournament {

struct ScoreboardView
{
    std::string number; // "0007"; empty while no tournament is open
    core::Date date;
    int tables = 0;                     // tables played at once
    std::vector<Standing> standings;    // in place order; places 1..3 are marked
    std::vector<TournamentGame> inPlay; // the turn being played: its games not played yet
    std::vector<TournamentGame> next;   // the other games not played yet, in schedule order
    int played = 0;                     // games played
    int games = 0;                      // games in the schedule
    SharedTimer timer;                  // the countdown as the copy running it shared it
    std::string problem;                // why the tournament cannot be shown, else empty

    bool open() const { return !number.empty(); }
    friend bool operator==(const ScoreboardView &, const ScoreboardView &) = default;
};

// Whether a row of the standings is marked as the control window marks it: the first three
// places.
inline bool markedPlace(const Standing &row)
{
    return row.place >= 1 && row.place <= 3;
}

// The games in play and the next ones. The schedule is played in turns of `tables` games at
// once, one at each table and no player in two: the turn in play is the earliest that still
// has a game not played, and its games not played are in play, whatever order the results
// came in; every later game not played is next, turn by turn.
// REQUIRES: `games` in schedule order (numbers 1..n).
void splitPending(const std::vector<TournamentGame> &games,
                  int tables,
                  std::vector<TournamentGame> &inPlay,
                  std::vector<TournamentGame> &next);

// The five pictures of the game timer at `now`, whole seconds since midnight of `today`: the
// shared countdown as the control window shows it (timerFrame), or 00:00 in blue while none
// runs or when it was started neither today nor yesterday (left over by a copy that ended).
TimerNames timerNamesAt(const SharedTimer &timer, const core::Date &today, int now);

// Follows the open tournament of the installation folder without ever writing or locking a
// row. Each poll() reads "Torneo.INI", a small file; the tables are read only when its change
// counter moved (every copy moves it with each change it writes), another tournament was
// opened, or the last read failed or was held up by another copy working alone on a table.
// The tables are open only while they are read, so the display never stands in the way of
// the closing or a rebuild.
//
// Threading: the user-interface thread.
class Scoreboard
{
public:
    // Looks again; true when what view() holds changed.
    bool poll();
    const ScoreboardView &view() const { return m_view; }
    // How many times the tables were read.
    int tableReads() const { return m_tableReads; }

private:
    void readTables(const TournamentFile &file);

    ScoreboardView m_view;
    // The change counter of the last read, and whether that read stands (false: read again).
    int m_changes = 0;
    bool m_current = false;
    int m_tableReads = 0;
};

} // namespace tournament
