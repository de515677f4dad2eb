#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// A calendar date as the tables keep it, or the empty date.
// Text forms: DTOS "yyyymmdd" (empty: eight spaces) and the display form "dd/mm/yyyy".
class Date
{
public:
    constexpr Date() = default; // the empty date

    // Returns the empty date unless year/month/day form a real date (years 1..9999).
    static Date fromYmd(int year, int month, int day);
    // Julian Day Number; 0 gives the empty date.
    static Date fromJulianDay(std::int64_t jdn);
    // "yyyymmdd". Blanks, "00000000" and NUL bytes read as the empty date;
    // anything else that is not a real date gives nullopt.
    static std::optional<Date> fromDtos(std::string_view text);
    // "dd/mm/yyyy" or "dd/mm/yy"; a two-digit year falls in the hundred years that
    // start fifty years before currentYear. Blank text gives the empty date.
    static std::optional<Date> fromDisplay(std::string_view text, int currentYear);

    bool isEmpty() const { return m_jdn == 0; }
    int year() const;
    int month() const;
    int day() const;
    // Day of the week, 1 = Sunday .. 7 = Saturday (as the xBase DOW()).
    int dayOfWeek() const;
    std::int64_t julianDay() const { return m_jdn; }

    std::string dtos() const;    // "yyyymmdd", empty date: eight spaces
    std::string display() const; // "dd/mm/yyyy", empty date: "  /  /    "

    // REQUIRES: !isEmpty()
    Date addDays(std::int64_t days) const;

    friend constexpr auto operator<=>(const Date &, const Date &) = default;

private:
    explicit constexpr Date(std::int64_t jdn)
        : m_jdn(jdn)
    {}
    std::int64_t m_jdn = 0;
};

} // namespace core
