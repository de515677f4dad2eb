/*
 * Turns a fault into a timestamped line and appends it to Error.log in the installation folder,
 * writing it to standard error when the file cannot be opened. It then shows the fault to the user
 * through QORMSG with kind "ST".
 */
#include "core/Fault.h"

#include "core/Messages.h"
#include "core/Session.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace core {

std::string faultLogLine(const std::string &where, const std::string &what)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // This is the reentrant POSIX form, which fills the caller's struct.
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &local);
    return std::string(stamp) + "  " + where + ": " + what;
}

void reportFault(const std::string &where, const std::string &what)
{
    const std::string line = faultLogLine(where, what);
    // Append mode keeps earlier faults, and binary mode writes the "\r\n" ending unchanged.
    std::ofstream log(Session::instance().DIRESTESIST + "Error.log",
                      std::ios::app | std::ios::binary);
    if (log)
        log << line << "\r\n";
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    QORMSG("ST",
           "Ocurrio un error durante la ejecucion del sistema:\r\n\r\n" + what
               + "\r\n\r\nEn: " + where + "\r\n\r\nSe anoto en el archivo \"Error.log\".",
           "Error en tiempo de ejecucion");
}

} // namespace core
