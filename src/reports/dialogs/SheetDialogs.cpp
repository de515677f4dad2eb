/*
 * Game sheets are printed by passing each report job to printDirect and returning whether it
 * succeeded.
 */
#include "reports/GameSheets.h"
#include "reports/dialogs/ReportDialogs.h"

namespace reports {

void ESTADIMPHJS(bool tournamentMode)
{
    printGameSheets(tournamentMode, [](const Report &job) { return printDirect(job); });
}

} // namespace reports
