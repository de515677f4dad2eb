/*
 * Menu actions that build a line graph and show it in a print preview. When building the graph
 * fails, the error text is reported and nothing is shown.
 */
#include "core/Messages.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "reports/Graphs.h"
#include "reports/dialogs/ReportDialogs.h"

namespace reports {

void ESTADGRF(const LineGraph &graph)
{
    preview(LineGraphPage(graph));
}

void ESTADGRJ()
{
    const std::vector<meeting::SelectionRow> players = meeting::PD_SELJUG("Repo_GDR");
    // An empty selection ends without a message.
    if (players.empty())
        return;
    const auto graph = performanceGraph(players);
    if (!graph) {
        core::ERRSIS(graph.status().toString());
        return;
    }
    ESTADGRF(*graph);
}

void CTASCLUB()
{
    const auto graph = clubAccountsGraph();
    if (!graph) {
        core::ERRSIS(graph.status().toString());
        return;
    }
    ESTADGRF(*graph);
}

} // namespace reports
