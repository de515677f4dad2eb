#pragma once

#include "reports/LineGraph.h"
#include "reports/Report.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QPrintPreviewDialog;
class QWidget;

namespace tournament {
class Control;
}

namespace reports {

// A button of the preview's toolbar beyond printing and saving: its caption, objectName and
// tooltip, and what it does (given the preview, over which it opens its own windows).
struct PreviewAction
{
    QString caption;
    QString name;
    QString tooltip;
    std::function<void(QWidget *preview)> run;
};

// Shows the report's pages in the print preview over the main window. The preview's print
// button prints them through the printer dialog, on the printer chosen with "Definir
// impresora" (PrinterChoice.h) while the machine has it, else the default one; its "Guardar como
// PDF" button (key kSavePdfKey) writes them to a file the user names; `actions` add buttons of
// the report's own. Returns when the preview is closed.
void preview(const Report &report, const std::vector<PreviewAction> &actions = {});

// Prints the report at once: on the printer chosen with "Definir impresora" while the machine
// has it, else on the default printer; as a PDF file the user names when the user chose PDF
// files or the machine has no printer. False when nothing was printed (no file named, or it failed,
// which has been reported).
bool printDirect(const Report &report);

// The key of the preview's "Guardar como PDF", as its tooltip and the README name it.
inline constexpr char kSavePdfKey[] = "Ctrl+G";

// Asks for a PDF file, writes the report there and says where it went (QORMSG "IN"); false
// when none was named or writing failed (reported through ERROR).
bool saveAsPdf(const Report &report, QWidget *parent);

// `ESTADGRF`: the line-graph page, in the print preview.
void ESTADGRF(const LineGraph &graph);

// `ESTADGRJ`: the performance graph of the players the user picks (topic "Repo_GDR").
void ESTADGRJ();

// `CTASCLUB`: the club accounts graph.
void CTASCLUB();

// `REPXJUG`: "RXJ" the summary by player and pair of the players the user picks (topic
// "Repo_RXJ"), in the print preview, from which the rating explanation of any of them opens;
// "AXP" the games list (`RXJ_AXP`). Any other mode does nothing.
void REPXJUG(const std::string &mode);

// `RXJ_AXP`: the games list `JUEGOS` over the games table, held exclusively while it is open.
void RXJ_AXP();

// Two players face to face: their games together and against each other over a date range,
// on screen and printable.
void headToHeadWindow();
// `ESTADIMPHJS`: the game sheets, blank meeting forms or the open tournament's forms,
// printed straight away in two passes with their questions (printDirect for every job: the
// default printer, or a PDF file where the machine has none).
void ESTADIMPHJS(bool tournamentMode = false);

// `TLS_IRT`: the report of the tournament `control` holds, on one page in the print preview
// (from which it is printed or saved as PDF).
void TLS_IRT(const tournament::Control &control);

} // namespace reports
