/*
 * GoogleTest cases for ui::Picture, covering how a picture string formats numbers into fixed-width
 * text, which number text it accepts while editing, and how text templates check and upper-case
 * each position.
 */
#include "ui/Picture.h"

#include <gtest/gtest.h>

namespace {

// One row: the picture, the value and the exact text expected, padding included.
struct NumberCase
{
    const char *picture;
    double value;
    const char *shown;
};

// How the Parts' pictures show numbers in fields and browse cells.
TEST(Picture, FormatsNumbersAsTheFieldsShowThem)
{
    // Output width equals the picture's length: "##,###" is six characters, so 345 becomes "
    // 345"; a value that needs more width, like -12345, fills the width with '*'. An empty picture
    // gives the plain value with no padding.
    const NumberCase cases[] = {
        {"##,###", 12345, "12,345"},
        {"##,###", 345, "   345"},    // no separator before the first digit
        {"##,###", -345, "  -345"},   // the sign sits just before the digits
        {"##,###", -12345, "******"}, // the sign does not fit
        {"###,###", 1234, "  1,234"},
        {"###", 1000, "***"},
        {"###", 0, "  0"},
        {"###", 2.5, "  3"}, // half away from zero
        {"###", -2.5, " -3"},
        {"#,###.##", 1234.5, "1,234.50"},
        {"####.###", 500, " 500.000"},
        {"###.###", -1.25, " -1.250"},
        {"##.#", 0.05, " 0.1"},
        {"##.##", 0.5, " 0.50"},
        {"999", 7, "  7"},
        {"", 7, "7"},
        {"", -2.5, "-2.5"},
    };
    // A failing row is reported with its picture and value.
    for (const NumberCase &c : cases)
        EXPECT_EQ(ui::Picture(c.picture).formatNumber(c.value).toStdString(), c.shown)
            << c.picture << " " << c.value;
}

TEST(Picture, EditsNumbersWithoutSeparatorsWithinTheirPositions)
{
    const ui::Picture thousands("##,###");
    EXPECT_EQ(thousands.editNumber(12345), "12345");
    // Counts only digit positions, not the separator; "##.#" below counts the point as well,
    // giving 4.
    EXPECT_EQ(thousands.numberEditLength(), 5);
    EXPECT_TRUE(thousands.acceptsNumberText("12345"));
    EXPECT_FALSE(thousands.acceptsNumberText("123456"));
    EXPECT_FALSE(thousands.acceptsNumberText("12.5")); // no decimals in the picture

    const ui::Picture twoDigits("##");
    EXPECT_TRUE(twoDigits.acceptsNumberText("-1"));
    EXPECT_FALSE(twoDigits.acceptsNumberText("-12")); // the sign takes a position
    EXPECT_FALSE(twoDigits.acceptsNumberText("1a"));

    const ui::Picture margin("##.#");
    EXPECT_EQ(margin.numberEditLength(), 4);
    EXPECT_TRUE(margin.acceptsNumberText("12.5"));
    EXPECT_FALSE(margin.acceptsNumberText("12.55"));
    EXPECT_EQ(margin.editNumber(0.5), "0.5");

    // Separators are ignored; empty text or a lone "-" read as 0, while text that is no number
    // gives no value at all.
    EXPECT_EQ(ui::Picture::parseNumber("12,345"), 12345.0);
    EXPECT_EQ(ui::Picture::parseNumber(""), 0.0);
    EXPECT_EQ(ui::Picture::parseNumber("-"), 0.0);
    EXPECT_FALSE(ui::Picture::parseNumber("abc").has_value());
}

TEST(Picture, TextTemplatesCheckAndUpperCaseEachPosition)
{
    const ui::Picture initials("!!!!");
    EXPECT_EQ(initials.textLength(), 4);
    EXPECT_EQ(initials.transformText("ab c"), "AB C");
    // '!' takes any character within the template; position 4 lies past its four positions.
    EXPECT_TRUE(initials.acceptsChar(3, '|'));
    EXPECT_FALSE(initials.acceptsChar(4, 'A')); // past the template

    const ui::Picture digits("99");
    EXPECT_TRUE(digits.acceptsChar(0, '5'));
    EXPECT_FALSE(digits.acceptsChar(0, 'a'));
    EXPECT_FALSE(digits.acceptsChar(1, ' '));

    const ui::Picture upper("@!");
    EXPECT_TRUE(upper.upperAll());
    // A '@!' function with no template upper-cases everything and leaves the length to the value.
    EXPECT_EQ(upper.textLength(), 0); // the value's own length applies
    EXPECT_EQ(upper.transformText("Hola mundo"), "HOLA MUNDO");

    const ui::Picture mixed("@! XX9");
    EXPECT_EQ(mixed.pattern(), "XX9");
    EXPECT_EQ(mixed.transformText("ab1"), "AB1");
    // Position 2 is a '9', which refuses a letter.
    EXPECT_FALSE(mixed.acceptsChar(2, 'x'));

    EXPECT_TRUE(ui::Picture("#,###.##").isNumeric());
    EXPECT_FALSE(ui::Picture("XX").isNumeric());
    EXPECT_FALSE(ui::Picture("").isNumeric());
}

} // namespace
