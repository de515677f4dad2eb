#pragma once

#include <optional>
#include <string>

namespace shell {

// The club name until one is defined.
inline constexpr char kDefaultClubName[] = "Mi club de domino";

// The program's entry, once the application object exists: fixes the session settings and
// the session state for a run in the working folder, answers the command-line query (shown
// in an information box and written to standard output; no window is built) or runs the main
// window until it closes, then the exit actions of PARAMFIN. Returns the answer it showed.
// Besides the query, MAIN takes "--display" (any case) or "--display=SCREEN" to start
// straight into the tournament's display, on that screen of Qt's list.
std::optional<std::string> MAIN(const std::optional<std::string> &argument);
// The screen asked for by a "--display" argument ("" for none named), or nullopt when the
// argument asks for something else.
std::optional<std::string> displayRequest(const std::optional<std::string> &argument);

// EMPRESA entry 1: the default club name, or the trimmed record 4 of Parametr when the
// installation folder holds "PARAMETR.DBF".
void CLTEDAT();

// The first-run guidance, run once on the main window's first display.
void INISISTEMA();

// On the first start on an installation folder of a network drive (once per computer and
// mount), before any table is opened, tells the organiser and runs the folder check
// (store::checkFolder); a folder several computers cannot share is refused with the check's
// report and remedy, and MAIN ends without a main window. True when the work may go on.
bool checkSharedFolder();

// The exit check run when the main window is asked to close: reports tables left open and
// closes every table (nothing is checked when FINORM is false). Always allows the close.
bool FINSISTEMA();

// Runs the exit actions queued in PARAMFIN, in order, and empties the queue. True when there
// were any.
bool runExitActions();

// Defines a stored setting: "NCLUB" the club name, "IMPRE" the printer and margins.
void DEF_PVAR(const std::string &mode);

} // namespace shell
