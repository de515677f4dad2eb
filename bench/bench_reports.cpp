// The reports on a long club history: the performance graph of 12 players (the table work,
// and the whole page written as a PDF file), the club accounts graph, the summary by player
// and pair of 4 players (gathered and painted on its page) and the games list of one player
// over all dates.
//
// The demo club is the one bench_capture makes (ZARVENDO_BENCH_CAPTURE_GAMES, default
// 1,000,000 games; kept with ZARVENDO_BENCH_KEEP). The reports only read it.

#include "BenchSupport.h"
#include "DemoClub.h"
#include "core/Session.h"
#include "meeting/Selection.h"
#include "reports/GamesList.h"
#include "reports/Graphs.h"
#include "reports/Summary.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>

namespace {

// The `count` players who attended last, as the selection list offers them first.
std::vector<meeting::SelectionRow> latestPlayers(std::size_t count)
{
    core::Session::instance().setInstallationFolder(benchsupport::demoClub());
    auto rows = meeting::selectionRows(core::Date());
    if (!rows || rows->size() < count)
        return {};
    rows->resize(count);
    return *rows;
}

std::vector<meeting::SelectionRow> twelvePlayers()
{
    return latestPlayers(12);
}

void BM_PerformanceGraphTables(benchmark::State &state)
{
    benchsupport::Silent silent;
    core::setMessages(&silent);
    const auto players = twelvePlayers();
    if (players.empty()) {
        state.SkipWithError("the club has fewer than 12 players");
        return;
    }
    std::size_t dates = 0;
    for (auto _ : state) {
        auto graph = reports::performanceGraph(players);
        if (!graph) {
            state.SkipWithError(graph.status().toString().c_str());
            break;
        }
        dates = graph->dates.size();
    }
    state.counters["dates"] = double(dates);
    core::setMessages(nullptr);
}
BENCHMARK(BM_PerformanceGraphTables)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The worst case of the games behind the graph: a player without games (the catch-all "XXXX")
// makes the walk go over the whole games table.
void BM_PerformanceGraphOfAPlayerWithoutGames(benchmark::State &state)
{
    benchsupport::Silent silent;
    core::setMessages(&silent);
    core::Session::instance().setInstallationFolder(benchsupport::demoClub());
    meeting::SelectionRow nobody;
    nobody.initials = "XXXX";
    for (auto _ : state) {
        auto graph = reports::performanceGraph({nobody});
        if (!graph) {
            state.SkipWithError(graph.status().toString().c_str());
            break;
        }
    }
    core::setMessages(nullptr);
}
BENCHMARK(BM_PerformanceGraphOfAPlayerWithoutGames)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the tables to the PDF file, as "Guardar como PDF" does.
void pageToPdf(benchmark::State &state,
               const std::string &name,
               const std::function<core::Result<std::unique_ptr<reports::Report>>()> &gather)
{
    const std::string file = benchsupport::demoClub() + "-" + name + ".pdf";
    for (auto _ : state) {
        auto page = gather();
        const core::Status st = page ? reports::writePdf(**page, file) : page.status();
        if (!st) {
            state.SkipWithError(st.toString().c_str());
            return;
        }
    }
    state.counters["pdf_bytes"] = double(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}

void graphToPdf(benchmark::State &state,
                const std::string &name,
                const std::function<core::Result<reports::LineGraph>()> &gather)
{
    pageToPdf(state, name, [&]() -> core::Result<std::unique_ptr<reports::Report>> {
        auto graph = gather();
        if (!graph)
            return graph.status();
        return std::unique_ptr<reports::Report>(new reports::LineGraphPage(std::move(*graph)));
    });
}

void BM_PerformanceGraphPdf(benchmark::State &state)
{
    benchsupport::Silent silent;
    core::setMessages(&silent);
    const auto players = twelvePlayers();
    if (players.empty())
        state.SkipWithError("the club has fewer than 12 players");
    else
        graphToPdf(state, "desempeno", [&] { return reports::performanceGraph(players); });
    core::setMessages(nullptr);
}
BENCHMARK(BM_PerformanceGraphPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_ClubAccountsGraphPdf(benchmark::State &state)
{
    benchsupport::Silent silent;
    core::setMessages(&silent);
    core::Session::instance().setInstallationFolder(benchsupport::demoClub());
    graphToPdf(state, "cuentas", [] { return reports::clubAccountsGraph(); });
    core::setMessages(nullptr);
}
BENCHMARK(BM_ClubAccountsGraphPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// From the tables to the page, as the preview and "Guardar como PDF" paint it: the summary
// gathered and written as a PDF file (the page painted at 600 dpi). The gathering alone as well.
void BM_SummaryOfFourPlayers(benchmark::State &state)
{
    benchsupport::Silent silent;
    core::setMessages(&silent);
    const auto players = latestPlayers(4);
    if (players.empty())
        state.SkipWithError("the club has fewer than 4 players");
    else
        pageToPdf(state, "resumen", [&]() -> core::Result<std::unique_ptr<reports::Report>> {
            auto summary = reports::playerSummary(players);
            if (!summary)
                return summary.status();
            return std::unique_ptr<reports::Report>(new reports::SummaryPage(*summary));
        });
    core::setMessages(nullptr);
}
BENCHMARK(BM_SummaryOfFourPlayers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_SummaryOfFourPlayersTables(benchmark::State &state)
{
    benchsupport::Silent silent;
    core::setMessages(&silent);
    const auto players = latestPlayers(4);
    std::size_t entries = 0;
    for (auto _ : state) {
        auto summary = reports::playerSummary(players);
        if (!summary) {
            state.SkipWithError(summary.status().toString().c_str());
            break;
        }
        entries = 0;
        for (const auto &p : summary->players)
            entries += p.entries.size();
    }
    state.counters["entries"] = double(entries);
    core::setMessages(nullptr);
}
BENCHMARK(BM_SummaryOfFourPlayersTables)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The games list of the most regular player (the first by short key) over all dates, the list
// already open.
void BM_GamesListOfOnePlayer(benchmark::State &state)
{
    benchsupport::Silent silent;
    core::setMessages(&silent);
    core::Session::instance().setInstallationFolder(benchsupport::demoClub());
    auto list = reports::GamesList::open();
    if (!list || (*list)->players().size() < 2) {
        state.SkipWithError("no games list");
        return;
    }
    reports::GamesFilter filter;
    filter.player = (*list)->players()[1];
    for (auto _ : state) {
        const core::Status st = (*list)->rebuild(filter);
        if (!st) {
            state.SkipWithError(st.toString().c_str());
            break;
        }
    }
    state.counters["games"] = double((*list)->rows().size());
    core::setMessages(nullptr);
}
BENCHMARK(BM_GamesListOfOnePlayer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchsupport::removeDemoClubUnlessKept();
    return 0;
}
