#include "core/Helpers.h"

#include "core/Messages.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace core {

double DIV0(double dividend, double divisor)
{
    return divisor == 0 ? 0.0 : dividend / divisor;
}

double REDON(double number)
{
    return std::trunc(number + 0.5);
}

std::string NOMMES(const core::Date &date)
{
    assert(!date.isEmpty());
    static const std::array<const char *, 12> kNames = {"Enero",
                                                        "Febrero",
                                                        "Marzo",
                                                        "Abril",
                                                        "Mayo",
                                                        "Junio",
                                                        "Julio",
                                                        "Agosto",
                                                        "Septiembre",
                                                        "Octubre",
                                                        "Noviembre",
                                                        "Diciembre"};
    const int month = date.month();
    return month >= 1 && month <= 12 ? kNames[month - 1] : std::string();
}

bool BORRARCH(const std::string &fileName, bool report)
{
    struct stat info
    {};
    if (::lstat(fileName.c_str(), &info) != 0)
        return true;
    // A read-only file is deleted all the same: its owner may always write it.
    if (S_ISREG(info.st_mode))
        ::chmod(fileName.c_str(), info.st_mode | S_IWUSR);
    if (::unlink(fileName.c_str()) == 0)
        return true;
    const int code = errno;
    if (report) {
        char right[16];
        std::snprintf(right, sizeof right, "%3d", code);
        ERROR("No se pudo borrar el archivo: " + fileName + "\r\n" + "Debido al error:" + right);
    }
    return false;
}

} // namespace core
