#include "tournament/Scoreboard.h"

#include "tournament/Control.h"
#include "tournament/Schedules.h"

#include <algorithm>

namespace tournament {

void splitPending(const std::vector<TournamentGame> &games,
                  int tables,
                  std::vector<TournamentGame> &inPlay,
                  std::vector<TournamentGame> &next)
{
    inPlay.clear();
    next.clear();
    const int perTurn = std::max(tables, 1);
    int current = -1;
    for (const TournamentGame &g : games) {
        if (g.played())
            continue;
        const int turn = (g.number - 1) / perTurn;
        if (current < 0)
            current = turn;
        (turn == current ? inPlay : next).push_back(g);
    }
}

TimerNames timerNamesAt(const SharedTimer &timer, const core::Date &today, int now)
{
    if (!timer.running() || timer.day.isEmpty() || today.isEmpty())
        return idleTimerNames();
    const auto days = today.julianDay() - timer.day.julianDay();
    if (days == 1)
        now += kSecondsPerDay;
    else if (days != 0)
        return idleTimerNames();
    // This computer's clock a little behind the one that started the countdown.
    now = std::max(now, timer.TIS);
    return timerFrame(timer.TIS, timer.TFS, now).names;
}

bool Scoreboard::poll()
{
    const ScoreboardView before = m_view;
    auto file = tournamentIsOpen() ? readTournamentFile(0)
                                   : core::Result<TournamentFile>(core::Status::notFound(""));
    if (!file) {
        // Closed (maybe between the look and the read), or a file that cannot be used.
        m_view = ScoreboardView();
        if (!file.status().isNotFound())
            m_view.problem = tournamentFileProblem(file.status());
        m_current = false;
        return !(m_view == before);
    }
    m_view.timer = file->timer;
    if (!m_current || file->number != m_view.number || file->changes != m_changes)
        readTables(*file);
    return !(m_view == before);
}

// Reads the tournament of `file` from the tables. A table held by another copy alone keeps
// what is shown; any other failure is shown instead of the tournament. Either is read again
// at the next poll.
void Scoreboard::readTables(const TournamentFile &file)
{
    auto control = Control::watch(file.number);
    m_current = bool(control);
    if (!control && control.status().isBusy())
        return;
    ++m_tableReads;
    m_changes = file.changes;
    const SharedTimer timer = m_view.timer;
    m_view = ScoreboardView();
    m_view.number = file.number;
    m_view.timer = timer;
    if (!control) {
        m_view.problem = "No se puede mostrar el torneo: " + control.status().toString();
        return;
    }
    const Control &c = **control;
    m_view.date = c.FECTOR();
    m_view.tables = tablesFor(std::clamp(c.NPAR(), kFewestParticipants, kMostParticipants));
    m_view.standings = c.DATPAR();
    std::stable_sort(m_view.standings.begin(),
                     m_view.standings.end(),
                     [](const Standing &a, const Standing &b) { return a.place < b.place; });
    splitPending(c.JUETOR(), m_view.tables, m_view.inPlay, m_view.next);
    m_view.games = int(c.JUETOR().size());
    m_view.played = int(std::count_if(
        c.JUETOR().begin(), c.JUETOR().end(), [](const auto &g) { return g.played(); }));
}

} // namespace tournament
