#pragma once

#include "core/Date.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QTimer;
class QWidget;

namespace core {

class Clock;

// The message of the Status of a write refused while the session only reads
// (Session::readOnly): the user has been told why already.
inline constexpr char kWritesRefused[] = "writes refused while the session only reads";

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
    // The main window, once built; modules close it to end the program.
    QWidget *OWNDPRIN = nullptr;
    // Its first five characters are the version number.
    std::string VERSION = "04.00 (Dic'10)";
    // "Today" for the whole run: fixed at start, it does not move past midnight.
    core::Date FHOY;
    // The tournament timer: its window showing, its one-second timer, start and end in whole
    // seconds since midnight.
    bool CROVIS = false;
    QTimer *OTMRCRO = nullptr;
    int TIS = 0;
    int TFS = 0;
    // The game capture: true while the meeting shown is a tournament date (every capture
    // control disabled), and the stakes in force of the meeting shown per points level
    // 1..3: winners' amounts, losers' amounts (negative) and the club's taxes.
    bool ESTORNEO = false;
    std::array<int, 3> TIG{};
    std::array<int, 3> TIP{};
    std::array<int, 3> TII{};

    // When not empty, this run only reads the data: the folder is in a state no write may
    // build on (a restore cut short that could not be finished), and every row lock and
    // exclusive open is refused showing this text, which says how to put the folder right;
    // the refusal's Status carries the message kWritesRefused.
    std::string readOnly;

    // Aliases of open tables by session name ("JUGADOR" -> "JUGADOR0").
    std::map<std::string, std::string> aliases;

    // Closes the main window; installed by the main window. The fatal path calls it after
    // clearing FINORM.
    std::function<void()> closeMainWindow;
    // Waiting loops take their time from here (the system clock unless a test sets another).
    Clock *clock = nullptr;

    // A fresh session for a run started in `folder` on `today` with the command-line argument:
    // every value back to its initial one.
    void start(const std::string &folder,
               const core::Date &today,
               const std::optional<std::string> &argument);
    // PARAMSIST for a command-line argument: upper-cased, every "/" removed, blanks trimmed;
    // "*SIN_PARAMETROS*" when there is none.
    static std::string commandLineQuery(const std::optional<std::string> &argument);
    // The answer to the command-line query, or "" for a normal start.
    std::string commandLineAnswer() const;

    // Sets DIRESTESIST (adding the final "/") and DIRIMAGENES.
    void setInstallationFolder(const std::string &folder);
    // FINORM false, then the main window closes: the session ends.
    void fatal();
    Clock &timeSource();
};

} // namespace core
