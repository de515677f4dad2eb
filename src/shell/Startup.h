#pragma once

#include "shell/ClubFolder.h"

#include <optional>
#include <string>
#include <vector>

namespace shell {

// The club name until one is defined.
inline constexpr char kDefaultClubName[] = "Mi club de domino";

// The desktop program's command line: "--carpeta DIR" or "--carpeta=DIR", anywhere, names the
// club's folder; the first other argument is MAIN's.
struct CommandLine
{
    std::optional<std::string> carpeta;
    std::optional<std::string> argument;
    // What to print instead of starting, and the exit status: the answer to "--version" or
    // "--help" (standard output, status 0; no window, so no display is needed) or what is
    // wrong with the command line (standard error, status 2).
    std::optional<std::string> output;
    int status = 0;
};
CommandLine parseCommandLine(const std::vector<std::string> &arguments);

// The program's entry, once the application object exists: fixes the session settings,
// answers the command-line query (shown in an information box and written to standard
// output; no window is built) or takes the club's folder (startFolder(): `request`, and the
// windows of `platform` when it must ask) and runs the main window on it until it closes,
// then the exit actions of PARAMFIN; and again on the folder "Abrir otro club" asked for.
// Returns the answer it showed. Besides the query, MAIN takes "--display" (any case) or
// "--display=SCREEN" to start straight into the tournament's display, on that screen of
// Qt's list, on the club's folder given (givenFolder()).
std::optional<std::string> MAIN(const std::optional<std::string> &argument,
                                const FolderRequest &request
                                = FolderRequest::fromEnvironment(std::nullopt),
                                const FolderPlatform &platform = FolderPlatform::windows());
// The screen asked for by a "--display" argument ("" for none named), or nullopt when the
// argument asks for something else.
std::optional<std::string> displayRequest(const std::optional<std::string> &argument);

// EMPRESA entry 1: the default club name, or the trimmed record 4 of Parametr when the
// installation folder holds "PARAMETR.DBF".
void CLTEDAT();

// The first-run guidance, run once on the main window's first display.
void INISISTEMA();

// The exit check run when the main window is asked to close: reports tables left open and
// closes every table (nothing is checked when FINORM is false). Always allows the close.
bool FINSISTEMA();

// Runs the exit actions queued in PARAMFIN, in order, and empties the queue. True when there
// were any.
bool runExitActions();

// Defines a stored setting: "NCLUB" the club name, "IMPRE" the printer and margins.
void DEF_PVAR(const std::string &mode);

} // namespace shell
