#pragma once

#include "reports/LineGraph.h"
#include "reports/Report.h"

class QPrintPreviewDialog;

namespace reports {

// Shows the report's pages in the print preview over the main window. The preview's print
// button prints them through the printer dialog; its "Guardar como PDF" button writes them to
// a file the user names. Returns when the preview is closed.
void preview(const Report &report);

// Prints the report at once: on the default printer when the machine has one, otherwise as a
// PDF file the user names. False when nothing was printed (no file named, or it failed, which
// has been reported).
bool printDirect(const Report &report);

// Asks for a PDF file and writes the report there; false when none was named or writing
// failed (reported through ERROR).
bool saveAsPdf(const Report &report, QWidget *parent);

// `ESTADGRF`: the line-graph page, in the print preview.
void ESTADGRF(const LineGraph &graph);

// `ESTADGRJ`: the performance graph of the players the user picks (topic "Repo_GDR").
void ESTADGRJ();

// `CTASCLUB`: the club accounts graph.
void CTASCLUB();

// `ESTADIMPHJS`: the game sheets, blank meeting forms or the open tournament's forms,
// printed straight away in two passes with their questions (printDirect for every job: the
// default printer, or a PDF file where the machine has none).
void ESTADIMPHJS(bool tournamentMode = false);

} // namespace reports
