/*
 * Writes the game sheets to one PDF. After PrintingCommand has set up the session, the reports
 * layer gives either the requested count of blank meeting sheets or the open tournament's sheets.
 * The club logo is added, the sheets are laid out as pages and written, and a problem at any step
 * gives status 1.
 */
#include "admin/Sheets.h"

#include "admin/Reports.h"
#include "reports/GameSheets.h"

namespace admin {

int printSheets(const std::string &folder,
                const SheetsOptions &options,
                std::ostream &out,
                std::ostream &err)
{
    const PrintingCommand command(folder, out, err);
    if (!command.ready())
        return 1;

    auto sheets
        = options.tournament ? reports::tournamentSheets() : reports::meetingSheets(options.sheets);
    if (!sheets) {
        const core::Status &st = sheets.status();
        // For the tournament, notFound gets the fixed missing-file message. Invalid-argument
        // errors show only their message, and anything else shows the full status.
        if (options.tournament && st.isNotFound())
            err << "zarvendo-admin: No existe el archivo TORNEO.INI que contiene la informacion "
                   "del torneo\n";
        else
            err << "zarvendo-admin: " << (st.isInvalidArgument() ? st.message() : st.toString())
                << "\n";
        return 1;
    }
    sheets->logo = reports::clubLogo();
    const reports::SheetPages pages(*sheets, {1, 2}, 1, sheets->sheets);
    if (const core::Status st = reports::writePdf(pages, options.pdf); !st) {
        err << "zarvendo-admin: " << st.toString() << "\n";
        return 1;
    }
    // The count is printed twice because each sheet gives one front page and one back page.
    out << "Hojas guardadas en " << options.pdf << ": " << sheets->sheets << " de frente y "
        << sheets->sheets << " de reverso\n";
    return 0;
}

} // namespace admin
