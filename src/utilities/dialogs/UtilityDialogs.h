#pragma once

#include "utilities/Import.h"

#include <string>
#include <vector>

namespace utilities {

// The calculator window `CALCULADORA` over the session's calculator: the tape, the entry and
// the operation buttons. Opening it again while it is open (its hot key works inside it)
// does nothing.
void CALCULADORA();

// The calendar window `CALENDARIO` over the session's calendar: the date, the "+" and "-"
// day fields and the year grid. Opening it again while it is open does nothing.
void CALENDARIO();

// The diagnostics console `UTILERIAS` (F6): asks which of its options to show (open work
// areas, the routines running, a session value, the rows locked, the console) and shows it
// once. `caption` names the routine that was active; it is the question's caption. Opening
// it again while it is open does nothing.
void UTILERIAS(const std::string &caption = {});

// `UTILERIAMA`: rows in a browse window captioned `title`, or the information box
// "Arreglo vacio" when there are none.
void UTILERIAMA(const std::vector<std::vector<std::string>> &rows,
                const std::string &title = "CONTENIDO DEL ARREGLO");

// `UTILERIADEBU`: the console window, on the page last left (page 1 the first time);
// `caller` and `line` name where it was called from.
void UTILERIADEBU(const std::string &caller, int line);

// DEF_PVAR("IMPRE"): the printer set-up dialog (the printer chosen is remembered for the
// next runs, reports::rememberPrinter) and then the two margin questions of defineMargins().
void DEF_IMPRESORA();

// DEF_VERSION with the desktop's folder picker (starting at the user's home folder), the
// previous installation looked for in the home folder and at the root of the file system,
// and the end of the program through the main window.
ImportOutcome importPreviousInstallation();

// The version history window `LISTADO`: the rows of HISTVER() in their kinds' colours.
void showVersionHistory();

// The window "Respaldos" (menu "Utilerias"): the backups of the installation, newest first;
// "Respaldar" takes one of everything now, "Restaurar" (or Enter, or a double click on a row)
// restores the chosen one after a question.
// REQUIRES: no table open (modules close theirs before returning).
void RESPALDOS();

} // namespace utilities
