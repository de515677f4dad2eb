// The control of a long tournament on a long club history: one result entered as the
// window's "Aceptar" does (the tournament read again under the writers' lock, the result
// stored, standings, money and club rows recomputed and written), a recompute that changes
// nothing, the refresh a copy watching the tournament makes every two seconds, the
// tournament's report written as a PDF file halfway through the tournament, and the
// tournament's display: its look every second while nothing changes, and its read after a
// change.
//
// A tournament of 12 (33 games) is generated on a copy of the demo club (1,000,000 games
// unless ZARVENDO_BENCH_CAPTURE_GAMES says otherwise; see DemoClub.h), a week after its
// latest meeting.

#include "BenchSupport.h"
#include "DemoClub.h"
#include "core/Session.h"
#include "meeting/Capture.h"
#include "reports/TournamentReport.h"
#include "tournament/Control.h"
#include "tournament/Definition.h"
#include "tournament/Scoreboard.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <filesystem>

#include <memory>
#include <set>

namespace {

using benchsupport::Clock;
using benchsupport::seconds;
using benchsupport::WorkCopy;

bool yes(const core::Result<bool> &r)
{
    return r && *r;
}

// The club copy with tournament of twelve players of its latest meeting, and its control.
struct Tournament
{
    std::unique_ptr<WorkCopy> work;
    std::unique_ptr<tournament::Control> control;
    std::string problem;
};

Tournament openTournament(const std::string &name)
{
    Tournament t;
    t.work = std::make_unique<WorkCopy>(name);
    std::vector<std::string> players;
    core::Date latest;
    {
        auto capture = meeting::Capture::open();
        if (!capture) {
            t.problem = capture.status().toString();
            return t;
        }
        latest = (*capture)->date();
        std::set<std::string> seen;
        for (const auto &g : (*capture)->games())
            for (const auto &p : g.players)
                if (players.size() < 12 && seen.insert(p).second)
                    players.push_back(p);
    }
    if (players.size() < 12 || latest.isEmpty()) {
        t.problem = "the latest meeting has fewer than twelve players";
        return t;
    }
    std::string number;
    {
        const core::Date date = latest.addDays(7);
        core::Session::instance().FHOY = date;
        auto def = tournament::Definition::open(date);
        if (!def) {
            t.problem = def.status().toString();
            return t;
        }
        (*def)->startRegistration(12);
        const auto &catalog = (*def)->CATJUG();
        for (int row = 0; row < 12; ++row) {
            int choice = -1;
            for (std::size_t i = 0; i < catalog.size() && choice < 0; ++i)
                if (catalog[i].initials == players[std::size_t(row)])
                    choice = int(i);
            double performance = 0;
            if (choice < 0 || !(*def)->TORL_CPV(choice, row, performance)) {
                t.problem = "a player of the latest meeting is not in the catalog";
                return t;
            }
            (*def)->choose(row, choice, performance);
        }
        (*def)->fees().fee = 100;
        const core::Status generated = (*def)->TORL_GJ(1, 7);
        if (!generated) {
            t.problem = generated.toString();
            return t;
        }
        number = (*def)->NUMTOR();
    }
    auto control = tournament::Control::open(number);
    if (!control) {
        t.problem = control.status().toString();
        return t;
    }
    t.control = std::move(*control);
    return t;
}

// (a) One result: the game selected, the two tantos checked, "Aceptar". Each iteration
// enters another game, or the same game with other tantos, so that every one writes.
void BM_EnterOneResult(benchmark::State &state)
{
    Tournament t = openTournament("tournament-result");
    if (!t.control) {
        state.SkipWithError(t.problem.c_str());
        return;
    }
    tournament::Control &c = *t.control;
    const int games = int(c.JUETOR().size());
    int turn = 0;
    for (auto _ : state) {
        const int game = 1 + turn % games;
        const int winners = 101 + (turn / games) % 40 + turn % 7;
        const int losers = (turn * 13) % 60;
        ++turn;
        const auto t0 = Clock::now();
        bool ok = yes(c.TLS_CJ(1, game));
        c.entry().TANPGA = winners;
        ok = ok && yes(c.TLS_CJ(3));
        c.entry().TANPPE = losers;
        ok = ok && yes(c.TLS_CJ(4));
        ok = ok && yes(c.TLS_CJ(7));
        const auto t1 = Clock::now();
        if (!ok) {
            state.SkipWithError("the result was not stored");
            break;
        }
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["tournament_games"] = games;
}
BENCHMARK(BM_EnterOneResult)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// (b) The recompute with writing when nothing changed (every field of the window left runs
// it): all read again, nothing written.
void BM_RecomputeUnchanged(benchmark::State &state)
{
    Tournament t = openTournament("tournament-recompute");
    if (!t.control) {
        state.SkipWithError(t.problem.c_str());
        return;
    }
    for (auto _ : state) {
        if (!yes(t.control->TLS_RCT(true))) {
            state.SkipWithError("the recompute failed");
            break;
        }
    }
}
BENCHMARK(BM_RecomputeUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// (c) A watching copy's refresh: read again and computed, nothing written.
void BM_RefreshWatcher(benchmark::State &state)
{
    Tournament t = openTournament("tournament-refresh");
    if (!t.control) {
        state.SkipWithError(t.problem.c_str());
        return;
    }
    for (auto _ : state) {
        if (!t.control->refresh()) {
            state.SkipWithError("the refresh failed");
            break;
        }
    }
}
BENCHMARK(BM_RefreshWatcher)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// (d) The report button's page, halfway through (the first 16 of 33 games played), from the
// control to the PDF file "Guardar como PDF" writes: the report gathered (margins and logo
// read), the standing series, the spread graph and the page painted.
void BM_TournamentReportPdf(benchmark::State &state)
{
    Tournament t = openTournament("tournament-report");
    if (!t.control) {
        state.SkipWithError(t.problem.c_str());
        return;
    }
    tournament::Control &c = *t.control;
    for (int game = 1; game <= 16; ++game) {
        bool ok = yes(c.TLS_CJ(1, game));
        c.entry().TANPGA = 101 + game;
        ok = ok && yes(c.TLS_CJ(3));
        c.entry().TANPPE = 3 * game;
        ok = ok && yes(c.TLS_CJ(4)) && yes(c.TLS_CJ(7));
        if (!ok) {
            state.SkipWithError("a result was not stored");
            return;
        }
    }
    const std::string file = t.work->path() + "-report.pdf";
    for (auto _ : state) {
        auto report = reports::tournamentReport(c);
        const core::Status st
            = report ? reports::writePdf(reports::TournamentReportPage(std::move(*report)), file)
                     : report.status();
        if (!st) {
            state.SkipWithError(st.toString().c_str());
            return;
        }
    }
    state.counters["pdf_bytes"] = double(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_TournamentReportPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// (e) The display's look every second while nothing changed: "Torneo.INI" read, no table.
void BM_ScoreboardLookUnchanged(benchmark::State &state)
{
    Tournament t = openTournament("tournament-look");
    if (!t.control) {
        state.SkipWithError(t.problem.c_str());
        return;
    }
    t.control.reset(); // the display runs in a copy of its own
    tournament::Scoreboard board;
    board.poll();
    for (auto _ : state)
        benchmark::DoNotOptimize(board.poll());
    if (board.tableReads() != 1)
        state.SkipWithError("the tables were read again with nothing changed");
}
BENCHMARK(BM_ScoreboardLookUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);

// (f) The display's read after a change: the tables opened read-only, the tournament read and
// computed, the tables closed.
void BM_ScoreboardReadAfterChange(benchmark::State &state)
{
    Tournament t = openTournament("tournament-watch");
    if (!t.control) {
        state.SkipWithError(t.problem.c_str());
        return;
    }
    const std::string number = t.control->NUMTOR();
    t.control.reset();
    for (auto _ : state) {
        auto watched = tournament::Control::watch(number);
        if (!watched) {
            state.SkipWithError("the tournament could not be read");
            break;
        }
        benchmark::DoNotOptimize((*watched)->DATPAR().size());
    }
}
BENCHMARK(BM_ScoreboardReadAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    // The report's fonts need the GUI side of Qt, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchsupport::runBenchmarks(argc, argv);
}
