/*
 * Gives the one session object of the run, builds the installation and picture folder paths, ends
 * a session on the fatal path, and picks the clock that waiting loops read.
 */
#include "shell/core/Session.h"

#include "shell/core/Clock.h"

namespace shell {

Session &Session::instance()
{
    static Session session;
    return session;
}

void Session::setInstallationFolder(const std::string &folder)
{
    DIRESTESIST = folder;
    // An empty folder becomes "/", which makes DIRIMAGENES "/RECURSOS/".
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
    return clock ? *clock : systemClock();
}

} // namespace shell
