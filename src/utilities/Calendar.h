#pragma once

#include "core/Date.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace utilities {

// A whole year week by week, as the calendar shows it. Each month has a title row (the
// month's three letters and the four digits of the year, one character per cell) and then
// its week rows, Sunday to Saturday: a cell holds its date as "yyyymmdd", or two blanks. A
// month's first week row starts on the weekday of the 1st and its last one ends on the
// month's last day.
struct YearGrid
{
    using Row = std::array<std::string, 7>;

    int year = 0;
    std::vector<Row> rows;
    std::array<int, 12> titleRows{}; // the title row of each month

    // REQUIRES: 1 <= year <= 9999
    static YearGrid build(int year);

    // A row whose first cell starts with a month's initial.
    bool isTitleRow(int row) const;
    // The date a cell holds; nothing for a title cell, a blank cell or one outside the grid.
    std::optional<core::Date> dateAt(int row, int column) const;
    // Where the cursor goes for `date`: from its month's title row down the week rows to the
    // one that holds it, in the column of its weekday.
    // REQUIRES: date.year() == year
    std::pair<int, int> cellOf(const core::Date &date) const;
    // What a cell shows: its last two characters (the day, or the title letter).
    static std::string shown(const std::string &cell);
};

// The calendar (`CALENDARIO`): the current date with its year grid, and the "+" and "-"
// day fields. Every change of the date through a field builds the grid again.
// Threading: one thread.
class Calendar
{
public:
    // What a key pressed on the grid asks for.
    enum class Jump { None, PlusDays, MinusDays };
    static Jump jumpForKey(int code);

    // The calendar opens: on the first opening of a session on `today`, afterwards on the
    // last date used. Both day fields start at 0.
    // REQUIRES: !today.isEmpty()
    void open(const core::Date &today);

    const core::Date &date() const { return m_date; }
    const YearGrid &grid() const { return m_grid; }
    int plusDays() const { return m_plus; }
    int minusDays() const { return m_minus; }
    // The cell the cursor is placed on for the current date.
    std::pair<int, int> cursor() const { return m_grid.cellOf(m_date); }

    // The date field was left with `date`: both day fields go back to 0. False, and
    // nothing changes, for the empty date.
    bool takeDate(const core::Date &date);
    // The "+" or "-" field was left holding `days` (the same number again adds or takes it
    // again): the other field goes back to 0. False, and nothing changes, when the result
    // would be no date (before year 1 or after 9999).
    bool addDays(int days);
    bool subtractDays(int days);
    // The grid's cursor moved onto a cell: a date there becomes the current date (the grid
    // stays as it is). True when it did.
    bool cursorMovedTo(int row, int column);

private:
    bool moveBy(int days);
    void setDate(const core::Date &date);

    bool m_opened = false;
    core::Date m_date;
    YearGrid m_grid;
    int m_plus = 0;
    int m_minus = 0;
};

// The calendar of this session: it shows the last date used when it is opened again.
Calendar &sessionCalendar();

} // namespace utilities
