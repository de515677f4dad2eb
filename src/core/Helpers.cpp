/*
 * Small stateless helpers for division, rounding, month names, file deletion, numeric pictures and
 * CSV fields. The only shared data is the constant table of month names. formatNumber reads a
 * picture for its digit counts, rounds the value, then fills the picture's width with the decimals
 * left to right and the integer part right to left.
 */
#include "core/Helpers.h"

#include "core/Messages.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace core {

double DIV0(double dividend, double divisor)
{
    // A zero divisor gives 0 instead of an infinity or NaN.
    return divisor == 0 ? 0.0 : dividend / divisor;
}

double REDON(double number)
{
    // Example: 2.5 becomes 3.0 and 2.49 becomes 2.0.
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
    // A non-empty date always has a month of 1..12, and the guard returns "" otherwise.
    return month >= 1 && month <= 12 ? kNames[month - 1] : std::string();
}

bool BORRARCH(const std::string &fileName, bool report)
{
    struct stat info
    {};
    // A failed lstat, such as for a missing file, counts as already gone. lstat does not follow
    // links, so a link is removed and not its target, and chmod touches regular files only.
    if (::lstat(fileName.c_str(), &info) != 0)
        return true;
    // A read-only file is deleted all the same: its owner may always write it.
    if (S_ISREG(info.st_mode))
        ::chmod(fileName.c_str(), info.st_mode | S_IWUSR);
    if (::unlink(fileName.c_str()) == 0)
        return true;
    // errno is saved at once, before string building and formatting can change it. It is shown
    // right-aligned in three columns.
    const int code = errno;
    if (report) {
        char right[16];
        std::snprintf(right, sizeof right, "%3d", code);
        ERROR("No se pudo borrar el archivo: " + fileName + "\r\n" + "Debido al error:" + right);
    }
    return false;
}

namespace {

bool isDigitPosition(char c)
{
    return c == '#' || c == '9';
}

} // namespace

std::string formatNumber(double value, std::string_view picture)
{
    char buffer[64];
    if (picture.empty()) {
        // Whole numbers below 1e15 print without a decimal point, and anything else prints with 15
        // significant digits.
        if (value == std::floor(value) && std::fabs(value) < 1e15)
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
        else
            std::snprintf(buffer, sizeof buffer, "%.15g", value);
        return buffer;
    }
    const std::size_t point = picture.find('.');
    const std::size_t intEnd = point == std::string_view::npos ? picture.size() : point;
    int integer = 0, decimals = 0;
    // Digit positions after the point are decimals. The point itself sits at intEnd and counts as
    // neither.
    for (std::size_t i = 0; i < picture.size(); ++i)
        if (isDigitPosition(picture[i]))
            ++(i > intEnd ? decimals : integer);
    const double scale = std::pow(10.0, decimals);
    // std::round rounds half away from zero at the picture's number of decimals.
    const double rounded = std::round(value * scale) / scale;
    const bool negative = rounded < 0;
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(rounded));
    const std::string fixed = buffer;
    const std::size_t dot = fixed.find('.');
    const std::string intDigits = dot == std::string::npos ? fixed : fixed.substr(0, dot);
    const std::string decDigits = dot == std::string::npos ? std::string() : fixed.substr(dot + 1);
    // The minus sign needs its own digit position, so it counts against the width. Example:
    // -1234.57 needs five positions and gives asterisks through "#,###.##".
    if (int(intDigits.size()) + (negative ? 1 : 0) > integer)
        return std::string(picture.size(), '*');

    std::string out(picture.size(), ' ');
    // Decimals, left to right.
    std::size_t d = 0;
    for (std::size_t i = intEnd; i < picture.size(); ++i) {
        const char c = picture[i];
        // Literal characters after the point, such as the point itself, are copied unchanged.
        out[i] = isDigitPosition(c) ? (d < decDigits.size() ? decDigits[d++] : '0') : c;
    }
    // Integer part, right to left; the sign goes just before the first digit.
    std::ptrdiff_t next = std::ptrdiff_t(intDigits.size()) - 1;
    bool signPending = negative;
    for (std::ptrdiff_t i = std::ptrdiff_t(intEnd) - 1; i >= 0; --i) {
        const char c = picture[std::size_t(i)];
        // Example: -1234.567 with "##,###.##" gives "-1,234.57". A comma to the left of the last
        // digit stays blank, so 5 with "##,###" gives "     5".
        if (isDigitPosition(c) || c == ',') {
            if (next >= 0) {
                out[std::size_t(i)] = isDigitPosition(c) ? intDigits[std::size_t(next--)] : ',';
            } else if (signPending) {
                out[std::size_t(i)] = '-';
                signPending = false;
            }
        } else {
            out[std::size_t(i)] = c;
        }
    }
    return out;
}

std::string csvField(const std::string &value)
{
    // Example: a"b becomes "a""b", with the whole field quoted and the inner quote doubled.
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace core
