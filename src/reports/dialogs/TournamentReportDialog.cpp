/*
 * Builds the report of the tournament `control` holds and shows it in the print preview. If
 * building fails, the status goes to ERRSIS and no preview opens.
 */
#include "core/Messages.h"
#include "reports/TournamentReport.h"
#include "reports/dialogs/ReportDialogs.h"

namespace reports {

void TLS_IRT(const tournament::Control &control)
{
    auto report = tournamentReport(control);
    if (!report) {
        core::ERRSIS(report.status().toString());
        return;
    }
    preview(TournamentReportPage(std::move(*report)));
}

} // namespace reports
