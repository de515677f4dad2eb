/*
 * Checks core::Date against fixed Julian Day Numbers, a day-by-day round trip through the
 * eight-character dtos form, parsing of that form and of the day/month/year display form, and the
 * weekday count. Dates from the constructors, addDays and the parsers are compared as values.
 */
#include "core/Date.h"

#include <gtest/gtest.h>

using core::Date;

TEST(Date, JulianDayMatchesTheKeyEncodingReferencePoints)
{
    // Date keys in an index are the Julian Day Number; these are fixed points of that format.
    EXPECT_EQ(Date::fromYmd(2000, 1, 1).julianDay(), 2451545);
    EXPECT_EQ(Date::fromYmd(2024, 1, 15).julianDay(), 2460325);
    EXPECT_EQ(Date::fromYmd(1999, 12, 31).julianDay(), 2451544);
    const Date d = Date::fromJulianDay(2460325);
    EXPECT_EQ(d.year(), 2024);
    EXPECT_EQ(d.month(), 1);
    EXPECT_EQ(d.day(), 15);
}

TEST(Date, RoundTripsEveryDayOverFourCenturies)
{
    // Covers every leap-year rule (1900 no, 2000 yes, 2100 no).
    Date d = Date::fromYmd(1800, 1, 1);
    int lastDay = 0;
    // 146097 is the number of days in 400 Gregorian years, so the walk from 1 January 1800 ends on
    // 1 January 2200, as the check after the loop expects.
    for (int i = 0; i < 146097; ++i, d = d.addDays(1)) {
        const auto back = Date::fromDtos(d.dtos());
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(*back, d) << d.dtos();
        // lastDay starts at 0 so the first day, the 1st, passes as 0 + 1. After that a day must
        // follow the one before or restart at 1, so a skipped or repeated day fails.
        ASSERT_TRUE(d.day() == lastDay + 1 || d.day() == 1) << d.dtos();
        lastDay = d.day();
    }
    EXPECT_EQ(d, Date::fromYmd(2200, 1, 1));
}

TEST(Date, DtosReadsBlanksAsEmptyAndRefusesGarbage)
{
    struct Case
    {
        std::string text;
        bool valid;
        bool empty;
    };
    // Eight spaces, eight zeros and eight NUL bytes all read as the empty date. Seven characters,
    // separators, 29 February of 2023 and month 13 are refused.
    const Case cases[] = {
        {"        ", true, true},
        {"00000000", true, true},
        {std::string(8, '\0'), true, true},
        {"20240229", true, false},
        {"20230229", false, false},
        {"2024013", false, false},
        {"2024-1-1", false, false},
        {"20241301", false, false},
    };
    for (const auto &c : cases) {
        const auto d = Date::fromDtos(c.text);
        EXPECT_EQ(d.has_value(), c.valid) << c.text;
        if (d) {
            EXPECT_EQ(d->isEmpty(), c.empty) << c.text;
        }
    }
    EXPECT_EQ(Date().dtos(), "        ");
    EXPECT_EQ(Date().display(), "  /  /    ");
}

TEST(Date, DisplayFormWithTheFiftyYearWindow)
{
    struct Case
    {
        const char *text;
        int currentYear;
        const char *dtos; // nullptr: refused
    };
    // With current year 2026, two-digit years fall in 1976 to 2075: 76 gives 1976 and 75 gives
    // 2075. One-digit parts such as 1/2/3 are still read.
    const Case cases[] = {
        {"15/01/2024", 2026, "20240115"},
        {"15/01/24", 2026, "20240115"},
        {"01/01/76", 2026, "19760101"},
        {"31/12/75", 2026, "20751231"},
        {"1/2/3", 2026, "20030201"},
        {"31/02/2024", 2026, nullptr},
        {"15-01-2024", 2026, nullptr},
        {"  /  /    ", 2026, "        "},
    };
    for (const auto &c : cases) {
        const auto d = Date::fromDisplay(c.text, c.currentYear);
        if (!c.dtos) {
            EXPECT_FALSE(d.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->dtos(), c.dtos) << c.text;
    }
    EXPECT_EQ(Date::fromYmd(2024, 3, 5).display(), "05/03/2024");
}

TEST(Date, DayOfWeekCountsSundayAsOne)
{
    EXPECT_EQ(Date::fromYmd(2026, 12, 13).dayOfWeek(), 1); // a Sunday
    EXPECT_EQ(Date::fromYmd(2000, 1, 1).dayOfWeek(), 7);   // a Saturday
}
