// The graphs on a long club history: the performance graph of 12 players (the table work,
// and the whole page written as a PDF file), and the club accounts graph.
//
// The demo club is the one bench_capture makes (ZARVENDO_BENCH_CAPTURE_GAMES, default
// 1,000,000 games; kept with ZARVENDO_BENCH_KEEP). The graphs only read it.

#include "BenchSupport.h"
#include "DemoClub.h"
#include "core/Session.h"
#include "meeting/Selection.h"
#include "reports/Graphs.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>

namespace {

// The 12 players who attended last, as the selection list offers them first.
std::vector<meeting::SelectionRow> twelvePlayers()
{
    core::Session::instance().setInstallationFolder(benchsupport::demoClub());
    auto rows = meeting::selectionRows(core::Date());
    if (!rows || rows->size() < 12)
        return {};
    rows->resize(12);
    return *rows;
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
void graphToPdf(benchmark::State &state,
                const std::string &name,
                const std::function<core::Result<reports::LineGraph>()> &gather)
{
    const std::string file = benchsupport::demoClub() + "-" + name + ".pdf";
    for (auto _ : state) {
        auto graph = gather();
        const core::Status st
            = graph ? reports::writePdf(reports::LineGraphPage(*graph), file) : graph.status();
        if (!st) {
            state.SkipWithError(st.toString().c_str());
            return;
        }
    }
    state.counters["pdf_bytes"] = double(std::filesystem::file_size(file));
    std::filesystem::remove(file);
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
