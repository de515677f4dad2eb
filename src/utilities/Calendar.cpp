/*
 * Lays a year out as month title rows followed by Sunday-to-Saturday week rows, and keeps the
 * calendar's current date with its "+" and "-" day fields. Every date change made through open,
 * takeDate, addDays or subtractDays ends in setDate, which rebuilds the grid for that date's year;
 * cursorMovedTo changes only the date. Cells hold dates as "yyyymmdd" text, which dateAt parses
 * back and cellOf searches for.
 */
#include "utilities/Calendar.h"

#include "utilities/Keys.h"

#include <cassert>
#include <cstdio>
#include <string_view>

namespace utilities {

namespace {

// Three letters per month: month m starts at offset 3*(m-1), so March starts at 6.
constexpr std::string_view kMonthNames = "EneFebMarAbrMayJunJulAgoSepOctNovDic";
// A title row's first cell is one of these letters, a date cell starts with a digit and a blank
// cell with a blank, which is how isTitleRow tells the rows apart.
constexpr std::string_view kMonthInitials = "EFMAJSOND";

YearGrid::Row blankRow()
{
    YearGrid::Row row;
    row.fill("  ");
    return row;
}

} // namespace

YearGrid YearGrid::build(int year)
{
    assert(year >= 1 && year <= 9999);
    YearGrid grid;
    grid.year = year;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", year);
    // On each 1st, a title row and a blank week row are pushed before the day is written, so every
    // day goes into the last row pushed.
    for (core::Date day = core::Date::fromYmd(year, 1, 1); day.year() == year;
         day = day.addDays(1)) {
        if (day.day() == 1) {
            const int month = day.month();
            Row title;
            for (std::size_t i = 0; i < 3; ++i)
                title[i] = std::string(1, kMonthNames[std::size_t(3 * (month - 1)) + i]);
            for (std::size_t i = 0; i < 4; ++i)
                title[3 + i] = std::string(1, digits[i]);
            grid.titleRows[std::size_t(month - 1)] = int(grid.rows.size());
            grid.rows.push_back(title);
            grid.rows.push_back(blankRow());
        }
        const int weekday = day.dayOfWeek(); // 1 Sunday .. 7 Saturday
        grid.rows.back()[std::size_t(weekday - 1)] = day.dtos();
        // A new row opens after Saturday only inside a month. For example, a 31 January falling on
        // a Saturday opens none, because the 1st of February pushes its own title and row.
        if (weekday == 7 && day.addDays(1).month() == day.month())
            grid.rows.push_back(blankRow());
    }
    return grid;
}

bool YearGrid::isTitleRow(int row) const
{
    if (row < 0 || std::size_t(row) >= rows.size())
        return false;
    const std::string &first = rows[std::size_t(row)][0];
    return !first.empty() && kMonthInitials.find(first[0]) != std::string_view::npos;
}

std::optional<core::Date> YearGrid::dateAt(int row, int column) const
{
    if (row < 0 || std::size_t(row) >= rows.size() || column < 0 || column > 6 || isTitleRow(row))
        return std::nullopt;
    const auto date = core::Date::fromDtos(rows[std::size_t(row)][std::size_t(column)]);
    // A blank cell may parse to nothing or to the empty date; both mean no date.
    if (!date || date->isEmpty())
        return std::nullopt;
    return date;
}

std::pair<int, int> YearGrid::cellOf(const core::Date &date) const
{
    assert(date.year() == year);
    const std::string key = date.dtos();
    const std::size_t column = std::size_t(date.dayOfWeek() - 1);
    int row = titleRows[std::size_t(date.month() - 1)];
    while (std::size_t(row) + 1 < rows.size() && rows[std::size_t(row)][column] != key)
        ++row;
    return {row, int(column)};
}

std::string YearGrid::shown(const std::string &cell)
{
    // For example, "20240315" shows "15", and a one-character title cell shows as it is.
    return cell.size() <= 2 ? cell : cell.substr(cell.size() - 2);
}

Calendar::Jump Calendar::jumpForKey(int code)
{
    switch (code) {
    case keys::kPlus:
    case keys::kPadAdd:
        return Jump::PlusDays;
    case keys::kMinus:
    case keys::kPadSubtract:
        return Jump::MinusDays;
    default:
        return Jump::None;
    }
}

// Only the first call of a session takes `today`; later calls rebuild the grid for the last date
// used.
void Calendar::open(const core::Date &today)
{
    assert(!today.isEmpty());
    if (!m_opened) {
        m_opened = true;
        m_date = today;
    }
    m_plus = 0;
    m_minus = 0;
    setDate(m_date);
}

bool Calendar::takeDate(const core::Date &date)
{
    if (date.isEmpty())
        return false;
    setDate(date);
    m_plus = 0;
    m_minus = 0;
    return true;
}

bool Calendar::addDays(int days)
{
    if (!moveBy(days))
        return false;
    m_plus = days;
    m_minus = 0;
    return true;
}

bool Calendar::subtractDays(int days)
{
    if (!moveBy(-days))
        return false;
    m_minus = days;
    m_plus = 0;
    return true;
}

bool Calendar::cursorMovedTo(int row, int column)
{
    const auto date = m_grid.dateAt(row, column);
    if (!date)
        return false;
    m_date = *date;
    return true;
}

bool Calendar::moveBy(int days)
{
    // Going through the Julian day number means crossing months and years needs no special case:
    // 31 December + 1 is 1 January of the next year, and setDate rebuilds the grid for it.
    const core::Date moved = core::Date::fromJulianDay(m_date.julianDay() + days);
    if (moved.isEmpty() || moved.year() < 1 || moved.year() > 9999)
        return false;
    setDate(moved);
    return true;
}

void Calendar::setDate(const core::Date &date)
{
    m_date = date;
    m_grid = YearGrid::build(date.year());
}

Calendar &sessionCalendar()
{
    static Calendar calendar;
    return calendar;
}

} // namespace utilities
