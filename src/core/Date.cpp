/*
 * A Date holds one Julian Day Number, and zero stands for the empty date. The factories check text
 * or year, month and day, then turn them into that number through toJdn. Each accessor and text
 * form rebuilds year, month and day through fromJdn on every call. The text parsers return nullopt
 * for malformed input and the empty Date for blank input, so callers can tell the two cases apart.
 */
#include "core/Date.h"

#include <cassert>
#include <cstdio>

namespace core {

namespace {

bool isLeap(int y)
{
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12. fromYmd checks the month before it calls this, and the short-circuit ||
    // keeps that order.
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Proleptic Gregorian calendar to Julian Day Number (Fliegel & Van Flandern).
std::int64_t toJdn(int y, int m, int d)
{
    // a is 1 for January and February and 0 otherwise, so the year counts from March and the leap
    // day falls at its end. Example: 2000-01-01 gives a=1, yy=6799, mm=10 and
    // 1+306+2481635+1699-67+16-32045 = 2451545.
    const std::int64_t a = (14 - m) / 12;
    const std::int64_t yy = y + 4800 - a;
    const std::int64_t mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

struct Ymd
{
    int y, m, d;
};

Ymd fromJdn(std::int64_t jdn)
{
    // The inverse of toJdn. Tracing 2451545 gives b=67, c=36465, d=99, e=306, m=10, and from those
    // the year 2000, month 1 and day 1.
    const std::int64_t a = jdn + 32044;
    const std::int64_t b = (4 * a + 3) / 146097;
    const std::int64_t c = a - 146097 * b / 4;
    const std::int64_t d = (4 * c + 3) / 1461;
    const std::int64_t e = c - 1461 * d / 4;
    const std::int64_t m = (5 * e + 2) / 153;
    return {int(100 * b + d - 4800 + m / 10),
            int(m + 3 - 12 * (m / 10)),
            int(e - (153 * m + 2) / 5 + 1)};
}

std::optional<int> digits(std::string_view s)
{
    // More digits than any date part has would overflow.
    if (s.empty() || s.size() > 9)
        return std::nullopt;
    int v = 0;
    for (char c : s) {
        // Signs and spaces are rejected, so " 5" is not a number.
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool isBlank(std::string_view s)
{
    // NUL bytes count as blank, and an empty view is blank too.
    for (char c : s)
        if (c != ' ' && c != '\0')
            return false;
    return true;
}

} // namespace

Date Date::fromYmd(int year, int month, int day)
{
    // Years are kept to 1..9999 so dtos always fits four digits. Every such date has a positive
    // JDN, so a real date never collides with the empty one.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > daysInMonth(year, month))
        return Date();
    return Date(toJdn(year, month, day));
}

Date Date::fromJulianDay(std::int64_t jdn)
{
    if (jdn <= 0)
        return Date();
    return Date(jdn);
}

std::optional<Date> Date::fromDtos(std::string_view text)
{
    if (text.size() != 8)
        return std::nullopt;
    // Blank text is checked before the digits, so eight spaces give the empty date and not
    // nullopt.
    if (isBlank(text) || text == "00000000")
        return Date();
    auto y = digits(text.substr(0, 4));
    auto m = digits(text.substr(4, 2));
    auto d = digits(text.substr(6, 2));
    if (!y || !m || !d)
        return std::nullopt;
    // Text such as "20230230" passes the digit checks, but fromYmd rejects it, so it gives
    // nullopt.
    Date date = fromYmd(*y, *m, *d);
    if (date.isEmpty())
        return std::nullopt;
    return date;
}

std::optional<Date> Date::fromDisplay(std::string_view text, int currentYear)
{
    // Spaces are dropped anywhere, so "01 / 02 / 2003" is accepted. The empty display form "  /  /
    // " becomes "//" and reads as the empty date.
    std::string compact;
    for (char c : text)
        if (c != ' ')
            compact += c;
    if (compact.empty() || compact == "//")
        return Date();
    const auto s1 = compact.find('/');
    const auto s2 = s1 == std::string::npos ? s1 : compact.find('/', s1 + 1);
    if (s2 == std::string::npos)
        return std::nullopt;
    auto d = digits(std::string_view(compact).substr(0, s1));
    auto m = digits(std::string_view(compact).substr(s1 + 1, s2 - s1 - 1));
    const std::string_view ys = std::string_view(compact).substr(s2 + 1);
    auto y = digits(ys);
    // A year of three digits is taken literally, and year 0 fails in fromYmd.
    if (!d || !m || !y || ys.size() > 4)
        return std::nullopt;
    int year = *y;
    if (ys.size() <= 2) {
        // Example with currentYear 2024: first is 1974 and the base is 1900. "80" gives 1980,
        // which stays. "05" gives 1905, which is below 1974 and becomes 2005, so the window is
        // 1974..2073.
        const int first = currentYear - 50;
        year = first - first % 100 + year;
        if (year < first)
            year += 100;
    }
    Date date = fromYmd(year, *m, *d);
    if (date.isEmpty())
        return std::nullopt;
    return date;
}

int Date::year() const
{
    return isEmpty() ? 0 : fromJdn(m_jdn).y;
}

int Date::month() const
{
    return isEmpty() ? 0 : fromJdn(m_jdn).m;
}

int Date::day() const
{
    return isEmpty() ? 0 : fromJdn(m_jdn).d;
}

int Date::dayOfWeek() const
{
    // Example: 2000-01-01 has JDN 2451545, and (2451546 % 7) + 1 = 7, a Saturday.
    if (isEmpty())
        return 0;
    // JDN 0 was a Monday; DOW() counts Sunday as 1.
    return int((m_jdn + 1) % 7) + 1;
}

std::string Date::dtos() const
{
    if (isEmpty())
        return std::string(8, ' ');
    const Ymd v = fromJdn(m_jdn);
    // Written by hand: this runs for every date of every row written or indexed.
    std::string out(8, '0');
    // The '0' fill and the 1..9999 year range keep four digits with leading zeros, e.g. year 987
    // becomes "0987".
    int y = v.y;
    for (int i = 3; i >= 0; --i, y /= 10)
        out[std::size_t(i)] = char('0' + y % 10);
    out[4] = char('0' + v.m / 10);
    out[5] = char('0' + v.m % 10);
    out[6] = char('0' + v.d / 10);
    out[7] = char('0' + v.d % 10);
    return out;
}

std::string Date::display() const
{
    if (isEmpty())
        return "  /  /    ";
    const Ymd v = fromJdn(m_jdn);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", v.d, v.m, v.y);
    return buf;
}

Date Date::addDays(std::int64_t days) const
{
    assert(!isEmpty());
    // A result at or below day 0 becomes the empty date through fromJulianDay.
    return fromJulianDay(m_jdn + days);
}

} // namespace core
