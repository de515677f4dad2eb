// The calendar's year grid and its date: title and week rows, where the cursor goes, the day
// fields and the date kept between openings.

#include "utilities/Calendar.h"
#include "utilities/Keys.h"

#include <gtest/gtest.h>

using namespace utilities;
using core::Date;

namespace {

// Fills a row's cells in order from the given texts. The tests always pass all seven cells of a
// week.
YearGrid::Row row(std::initializer_list<const char *> cells)
{
    YearGrid::Row out;
    std::size_t i = 0;
    for (const char *c : cells)
        out[i++] = c;
    return out;
}

} // namespace

// Each month opens with a title row of seven one-character cells: three letters of the month, then
// the year padded to four digits (year 9 becomes "0009"). Week rows run from Sunday in column 0 to
// Saturday in column 6. Date cells hold "yyyymmdd" and blank cells hold two spaces. A month's last
// week is not shared with the next month, which starts after its own title row.
TEST(YearGrid, MonthsStartWithTheirTitleRowAndTheirFirstWeekday)
{
    const YearGrid grid = YearGrid::build(2010);
    EXPECT_EQ(grid.year, 2010);
    ASSERT_GE(grid.rows.size(), 3u);
    EXPECT_EQ(grid.rows[0], row({"E", "n", "e", "2", "0", "1", "0"}));
    // 1 January 2010 was a Friday.
    EXPECT_EQ(grid.rows[1], row({"  ", "  ", "  ", "  ", "  ", "20100101", "20100102"}));
    EXPECT_EQ(
        grid.rows[2],
        row({"20100103", "20100104", "20100105", "20100106", "20100107", "20100108", "20100109"}));
    // `titleRows` is indexed by month from 0, so 10 is November and 11 is December.
    const int november = grid.titleRows[10];
    EXPECT_EQ(grid.rows[std::size_t(november)], row({"N", "o", "v", "2", "0", "1", "0"}));
    // November 2010 ends on a Tuesday: its last week is incomplete and December follows.
    const int december = grid.titleRows[11];
    EXPECT_EQ(grid.rows[std::size_t(december - 1)],
              row({"20101128", "20101129", "20101130", "  ", "  ", "  ", "  "}));
    EXPECT_EQ(grid.rows[std::size_t(december + 1)],
              row({"  ", "  ", "  ", "20101201", "20101202", "20101203", "20101204"}));
    EXPECT_EQ(YearGrid::build(9).rows[0], row({"E", "n", "e", "0", "0", "0", "9"}));
}

TEST(YearGrid, EveryDayOnceInItsWeekdayAndNoEmptyWeek)
{
    // The years cover the leap rules: 2012 and 2000 are leap years, 1900 is not, and 9999 is the
    // last year the calendar accepts.
    for (int year : {2010, 2011, 2012, 2000, 1900, 9999}) {
        const YearGrid grid = YearGrid::build(year);
        int month = 0;
        std::size_t days = 0;
        // A default `Date` is empty, so the check for consecutive days starts only from the second
        // date found.
        Date previous;
        for (std::size_t r = 0; r < grid.rows.size(); ++r) {
            // Title rows must appear in the order that `titleRows` lists them, one per month,
            // twelve in all.
            if (grid.isTitleRow(int(r))) {
                EXPECT_EQ(grid.titleRows[std::size_t(month)], int(r)) << year;
                ++month;
                continue;
            }
            bool any = false;
            for (int c = 0; c < 7; ++c) {
                const auto date = grid.dateAt(int(r), c);
                if (!date) {
                    EXPECT_EQ(grid.rows[r][std::size_t(c)], "  ");
                    continue;
                }
                any = true;
                ++days;
                EXPECT_EQ(date->month(), month) << date->display();
                // `dayOfWeek` counts from 1, so column 0 (Sunday) is day 1 and column 6 is day 7.
                EXPECT_EQ(date->dayOfWeek(), c + 1) << date->display();
                if (!previous.isEmpty()) {
                    EXPECT_EQ(date->julianDay(), previous.julianDay() + 1) << date->display();
                }
                previous = *date;
            }
            EXPECT_TRUE(any) << year << " row " << r; // e.g. July 2010 ends on a Saturday
        }
        EXPECT_EQ(month, 12);
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        EXPECT_EQ(days, leap ? 366u : 365u) << year;
    }
}

// `shown` keeps the last two characters: the day of a "yyyymmdd" cell. Shorter texts are returned
// unchanged.
TEST(YearGrid, CellsShowTheirLastTwoCharacters)
{
    EXPECT_EQ(YearGrid::shown("20101129"), "29");
    EXPECT_EQ(YearGrid::shown("20100101"), "01");
    EXPECT_EQ(YearGrid::shown("E"), "E");
    EXPECT_EQ(YearGrid::shown("  "), "  ");
}

// `dateAt` yields a date only for a date cell. It yields none for title cells, blanks, a negative
// row, a row past the end, and column 7. Cell (1, 5) is Friday 1 January 2010.
TEST(YearGrid, OnlyDateCellsHoldADate)
{
    const YearGrid grid = YearGrid::build(2010);
    EXPECT_FALSE(grid.dateAt(0, 3));  // title row: "2"
    EXPECT_FALSE(grid.dateAt(1, 0));  // blank before 1 January
    EXPECT_FALSE(grid.dateAt(-1, 0)); // outside
    EXPECT_FALSE(grid.dateAt(int(grid.rows.size()), 0));
    EXPECT_FALSE(grid.dateAt(1, 7));
    EXPECT_EQ(grid.dateAt(1, 5), Date::fromYmd(2010, 1, 1));
}

// `cellOf` is the inverse of `dateAt`. Monday 29 November 2010 sits in column 1 of the row just
// above December's title, and the loop checks round trips at both ends of the year and across the
// July/August boundary.
TEST(YearGrid, TheCursorGoesToTheDatesCell)
{
    const YearGrid grid = YearGrid::build(2010);
    // In the last, incomplete week of November.
    const auto [row, column] = grid.cellOf(Date::fromYmd(2010, 11, 29));
    EXPECT_EQ(row, grid.titleRows[11] - 1);
    EXPECT_EQ(column, 1);
    for (const Date date : {Date::fromYmd(2010, 1, 1),
                            Date::fromYmd(2010, 7, 31),
                            Date::fromYmd(2010, 8, 1),
                            Date::fromYmd(2010, 12, 31)}) {
        const auto [r, c] = grid.cellOf(date);
        EXPECT_EQ(grid.dateAt(r, c), date) << date.display();
    }
}

// The first `open` takes the date it is given. A later `open` ignores its argument and returns to
// the date kept: 29 November plus 40 days is 8 January 2011, which also brings up the 2011 grid.
// Opening resets the "+" field to 0.
TEST(Calendar, FirstOpeningTakesTodayLaterOnesTheLastDate)
{
    Calendar calendar;
    calendar.open(Date::fromYmd(2010, 11, 29));
    EXPECT_EQ(calendar.date(), Date::fromYmd(2010, 11, 29));
    EXPECT_EQ(calendar.grid().year, 2010);
    EXPECT_TRUE(calendar.addDays(40));
    EXPECT_EQ(calendar.plusDays(), 40);
    calendar.open(Date::fromYmd(2010, 11, 30));
    EXPECT_EQ(calendar.date(), Date::fromYmd(2011, 1, 8));
    EXPECT_EQ(calendar.grid().year, 2011);
    EXPECT_EQ(calendar.plusDays(), 0);
}

// Moving into another year rebuilds the grid. 1 January 2011 is a Saturday, so the cursor is at
// row 1, column 6, and 2 January starts the next week at column 0. Setting either day field clears
// the other: subtracting 3 leaves plus at 0, and `addDays(0)` clears minus without moving the
// date. Taking a date also clears the fields.
TEST(Calendar, DayFieldsMoveTheDateAndRebuildTheGrid)
{
    Calendar calendar;
    calendar.open(Date::fromYmd(2010, 12, 20));
    EXPECT_TRUE(calendar.takeDate(Date::fromYmd(2010, 12, 31)));
    EXPECT_TRUE(calendar.addDays(1));
    EXPECT_EQ(calendar.date(), Date::fromYmd(2011, 1, 1));
    EXPECT_EQ(calendar.grid().year, 2011);
    EXPECT_EQ(calendar.grid().rows[0], row({"E", "n", "e", "2", "0", "1", "1"}));
    EXPECT_EQ(calendar.cursor(), std::make_pair(1, 6)); // a Saturday
    // Leaving "+" again with the same number adds it again.
    EXPECT_TRUE(calendar.addDays(1));
    EXPECT_EQ(calendar.date(), Date::fromYmd(2011, 1, 2));
    EXPECT_EQ(calendar.cursor(), std::make_pair(2, 0));

    EXPECT_TRUE(calendar.subtractDays(3));
    EXPECT_EQ(calendar.date(), Date::fromYmd(2010, 12, 30));
    EXPECT_EQ(calendar.grid().year, 2010);
    EXPECT_EQ(calendar.minusDays(), 3);
    EXPECT_EQ(calendar.plusDays(), 0);
    EXPECT_TRUE(calendar.addDays(0));
    EXPECT_EQ(calendar.minusDays(), 0);
    EXPECT_EQ(calendar.date(), Date::fromYmd(2010, 12, 30));

    EXPECT_TRUE(calendar.subtractDays(5));
    EXPECT_TRUE(calendar.takeDate(Date::fromYmd(2012, 2, 29)));
    EXPECT_EQ(calendar.minusDays(), 0);
    EXPECT_EQ(calendar.grid().year, 2012);
}

// 31 December 9999 and 1 January 1 are the edges: stepping past either one, or taking an empty
// `Date`, is refused and leaves the date as it was.
TEST(Calendar, DatesItCannotShowAreRefused)
{
    Calendar calendar;
    calendar.open(Date::fromYmd(9999, 12, 31));
    EXPECT_FALSE(calendar.addDays(1));
    EXPECT_FALSE(calendar.takeDate(Date()));
    EXPECT_EQ(calendar.date(), Date::fromYmd(9999, 12, 31));
    EXPECT_TRUE(calendar.takeDate(Date::fromYmd(1, 1, 1)));
    EXPECT_FALSE(calendar.subtractDays(1));
    EXPECT_EQ(calendar.date(), Date::fromYmd(1, 1, 1));
}

// Title cells and blanks are refused and the date stays on 29 November. Row `december + 1`, column
// 3, is Wednesday 1 December 2010, which becomes the date without changing the year of the grid.
TEST(Calendar, TheCursorTakesOnlyDates)
{
    Calendar calendar;
    calendar.open(Date::fromYmd(2010, 11, 29));
    const int december = calendar.grid().titleRows[11];
    EXPECT_FALSE(calendar.cursorMovedTo(december, 0));     // title
    EXPECT_FALSE(calendar.cursorMovedTo(december - 1, 4)); // blank after 30 November
    EXPECT_EQ(calendar.date(), Date::fromYmd(2010, 11, 29));
    EXPECT_TRUE(calendar.cursorMovedTo(december + 1, 3));
    EXPECT_EQ(calendar.date(), Date::fromYmd(2010, 12, 1));
    EXPECT_EQ(calendar.grid().year, 2010);
}

// The main-keyboard and keypad plus keys both jump to the "+" days field, and both minus keys to
// the "-" field. Any other key, such as Return, gives `None`.
TEST(Calendar, PlusAndMinusKeysJumpToTheDayFields)
{
    EXPECT_EQ(Calendar::jumpForKey(keys::kPlus), Calendar::Jump::PlusDays);
    EXPECT_EQ(Calendar::jumpForKey(keys::kPadAdd), Calendar::Jump::PlusDays);
    EXPECT_EQ(Calendar::jumpForKey(keys::kMinus), Calendar::Jump::MinusDays);
    EXPECT_EQ(Calendar::jumpForKey(keys::kPadSubtract), Calendar::Jump::MinusDays);
    EXPECT_EQ(Calendar::jumpForKey(keys::kReturn), Calendar::Jump::None);
}
