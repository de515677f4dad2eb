/*
 * Session is a single process-wide instance of shared state. start resets the per-run values and
 * leaves closeMainWindow, clock and VERSION as they were. The command-line argument becomes
 * PARAMSIST through commandLineQuery and is answered by commandLineAnswer. fatal clears FINORM
 * before closing the main window, so exit code can tell a normal end from a fatal one.
 */
#include "core/Session.h"

#include "core/Clock.h"

#include <algorithm>
#include <cctype>

namespace core {

Session &Session::instance()
{
    static Session session;
    return session;
}

void Session::start(const std::string &folder,
                    const core::Date &today,
                    const std::optional<std::string> &argument)
{
    setInstallationFolder(folder);
    PARAMSIST = commandLineQuery(argument);
    PARAMFIN.clear();
    EMPRESA = {};
    FINORM = true;
    OWNDPRIN = nullptr;
    FHOY = today;
    CROVIS = false;
    OTMRCRO = nullptr;
    TIS = 0;
    TFS = 0;
    ESTORNEO = false;
    TIG = {};
    TIP = {};
    TII = {};
    readOnly.clear();
    aliases.clear();
}

std::string Session::commandLineQuery(const std::optional<std::string> &argument)
{
    if (!argument)
        return "*SIN_PARAMETROS*";
    std::string query;
    // Example: " /ver " becomes " VER " and is then trimmed to "VER".
    for (const char c : *argument) {
        if (c != '/')
            query += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const auto first = query.find_first_not_of(' ');
    // An argument that is all blanks or slashes gives "" instead of the marker, so
    // commandLineAnswer reports it as not recognised.
    if (first == std::string::npos)
        return {};
    return query.substr(first, query.find_last_not_of(' ') - first + 1);
}

std::string Session::commandLineAnswer() const
{
    if (PARAMSIST.find("*SIN_PARAMETROS*") != std::string::npos)
        return {};
    // This is a substring match, so any query containing "VER" gets the version.
    if (PARAMSIST.find("VER") != std::string::npos)
        return VERSION;
    return "Parametro: \"" + PARAMSIST + "\" no reconocido.";
}

void Session::setInstallationFolder(const std::string &folder)
{
    DIRESTESIST = folder;
    // An empty folder becomes "/".
    if (DIRESTESIST.empty() || DIRESTESIST.back() != '/')
        DIRESTESIST += '/';
    DIRIMAGENES = DIRESTESIST + "RECURSOS/";
}

void Session::fatal()
{
    FINORM = false;
    if (closeMainWindow)
        closeMainWindow();
}

Clock &Session::timeSource()
{
    // The clock is not owned, and a test's clock must outlive its use.
    return clock ? *clock : systemClock();
}

} // namespace core
