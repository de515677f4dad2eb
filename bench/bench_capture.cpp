// The game capture on a long club history: storing one game of the latest meeting as
// "Aceptar" does (ratings, tax row and reload included), the reload alone, the meeting's
// ratings alone (the part of the store they take), and the import of games brought on paper.
//
// The demo club is made once per run in the system's temporary folder (kept for the next run
// with ZARVENDO_BENCH_KEEP set, shared with bench_rebuild); each benchmark works on a copy.
// ZARVENDO_BENCH_CAPTURE_GAMES sets the club's size (default 1,000,000) for quick runs.

#include "BenchSupport.h"
#include "DemoClub.h"
#include "admin/Import.h"
#include "club/Ratings.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/Capture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using benchsupport::Clock;
using benchsupport::demoClub;
using benchsupport::seconds;
using benchsupport::Silent;
using benchsupport::WorkCopy;

// The players of the meeting shown, in order of appearance.
std::vector<std::string> playersOf(const meeting::Capture &capture)
{
    std::vector<std::string> players;
    std::set<std::string> seen;
    for (const auto &g : capture.games())
        for (const auto &p : g.players)
            if (seen.insert(p).second)
                players.push_back(p);
    return players;
}

// (a) "Aceptar" on a new game of the latest meeting: the lookups of the four initials are
// typed first (not timed); the store, the meeting's ratings, the tax row and the reload are
// timed. The game is deleted again untimed so that the meeting keeps its size.
void BM_StoreGameOfLatestMeeting(benchmark::State &state)
{
    WorkCopy work("store");
    auto opened = meeting::Capture::open();
    if (!opened) {
        state.SkipWithError(opened.status().toString().c_str());
        return;
    }
    meeting::Capture &capture = **opened;
    const std::vector<std::string> players = playersOf(capture);
    if (players.size() < 4) {
        state.SkipWithError("the latest meeting has fewer than four players");
        return;
    }
    const std::size_t gamesBefore = capture.games().size();
    std::size_t turn = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i)
            capture.CAPJUEDNJ(i + 1, players[(turn + std::size_t(i)) % players.size()]);
        capture.entry().points = 1 + int(turn % 3);
        capture.entry().justina = turn % 7 == 0;
        ++turn;
        const auto t0 = Clock::now();
        const auto stored = capture.CAPJUEVGR();
        const auto t1 = Clock::now();
        if (!stored || !*stored) {
            state.SkipWithError("the game was not stored");
            break;
        }
        state.SetIterationTime(seconds(t0, t1));
        if (!capture.CAPJUERRG(int(capture.games().size()) - 1) || !capture.deleteSelected()) {
            state.SkipWithError("the stored game could not be deleted again");
            break;
        }
    }
    state.counters["meeting_games"] = double(gamesBefore + 1);
}
// A fixed count: the deleted games stay in the index, and the meeting's traversal with them.
BENCHMARK(BM_StoreGameOfLatestMeeting)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(50);

// (b) The reload of the latest meeting alone (Capture::reload()).
void BM_ReloadLatestMeeting(benchmark::State &state)
{
    WorkCopy work("reload");
    auto opened = meeting::Capture::open();
    if (!opened) {
        state.SkipWithError(opened.status().toString().c_str());
        return;
    }
    meeting::Capture &capture = **opened;
    for (auto _ : state) {
        const core::Status st = capture.reload();
        if (!st) {
            state.SkipWithError(st.toString().c_str());
            break;
        }
    }
    state.counters["meeting_games"] = double(capture.games().size());
}
BENCHMARK(BM_ReloadLatestMeeting)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The share of the meeting's ratings (CALRATUS of the latest date) in (a), on the tables the
// capture holds open.
void BM_RatingsOfLatestMeeting(benchmark::State &state)
{
    WorkCopy work("ratings");
    auto opened = meeting::Capture::open();
    if (!opened) {
        state.SkipWithError(opened.status().toString().c_str());
        return;
    }
    const core::Date date = (*opened)->date();
    for (auto _ : state) {
        const core::Status st = club::CALRATUS(date);
        if (!st) {
            state.SkipWithError(st.toString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_RatingsOfLatestMeeting)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// (c) Importing games brought on paper: weekly meetings of 40 games after the latest
// meeting, with its players; each iteration on a fresh copy (the copy is not timed).
void BM_ImportGames(benchmark::State &state)
{
    const int games = int(state.range(0));
    std::vector<std::string> players;
    core::Date last;
    {
        WorkCopy work("players");
        auto opened = meeting::Capture::open();
        if (!opened) {
            state.SkipWithError(opened.status().toString().c_str());
            return;
        }
        players = playersOf(**opened);
        last = (*opened)->date();
    }
    if (players.size() < 4 || last.isEmpty()) {
        state.SkipWithError("the latest meeting has fewer than four players");
        return;
    }
    const fs::path file = fs::path(demoClub() + "-import.csv");
    {
        std::ofstream csv(file);
        for (int g = 0; g < games; ++g) {
            csv << last.addDays(7 * (1 + g / 40)).display();
            for (std::size_t i = 0; i < 4; ++i)
                csv << "," << players[(std::size_t(g) + i * 3) % players.size()];
            csv << "," << 1 + g % 3 << "," << (g % 9 == 0 ? "S" : "N") << "\n";
        }
    }
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto work = std::make_unique<WorkCopy>("import");
        state.ResumeTiming();
        std::ostringstream out, err;
        const auto t0 = Clock::now();
        const int status = admin::importGames(work->path(), file.string(), out, err);
        total += seconds(t0, Clock::now());
        state.PauseTiming();
        if (status != 0) {
            state.SkipWithError((out.str() + err.str()).c_str());
            break;
        }
        work.reset();
        state.ResumeTiming();
    }
    state.counters["ms_per_game"] = total * 1000 / double(games) / double(state.iterations());
    fs::remove(file);
}
BENCHMARK(BM_ImportGames)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runBenchmarks(argc, argv);
}
