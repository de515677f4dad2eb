#pragma once

#include "store/Date.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace shell {

class Clock;

// The session state every module reads, under the system's own names. One per run.
struct Session
{
    static Session &instance();

    // The installation folder; always ends in "/". The tables live in it.
    std::string DIRESTESIST;
    // DIRESTESIST + "RECURSOS/": the pictures.
    std::string DIRIMAGENES;
    // The command-line query, upper-cased, "/" removed, trimmed; "*SIN_PARAMETROS*" without one.
    std::string PARAMSIST = "*SIN_PARAMETROS*";
    // Exit actions, run in order after the main window has closed.
    std::vector<std::function<void()>> PARAMFIN;
    // Entry 1 (index 0) is the club name.
    std::array<std::string, 5> EMPRESA;
    // Normal end of the run; a fatal path clears it before closing the main window.
    bool FINORM = true;
    std::string VERSION = "04.00 (Dic'10)";
    store::Date FHOY;
    bool CROVIS = false;
    int TIS = 0;
    int TFS = 0;

    // Aliases of open tables by session name ("JUGADOR" -> "JUGADOR0").
    std::map<std::string, std::string> aliases;

    // Closes the main window; installed by the main window. The fatal path calls it after
    // clearing FINORM.
    std::function<void()> closeMainWindow;
    // Waiting loops take their time from here (the system clock unless a test sets another).
    Clock *clock = nullptr;

    // Sets DIRESTESIST (adding the final "/") and DIRIMAGENES.
    void setInstallationFolder(const std::string &folder);
    // FINORM false, then the main window closes: the session ends.
    void fatal();
    Clock &timeSource();
};

} // namespace shell
