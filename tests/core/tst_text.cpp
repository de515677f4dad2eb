// Widths of text counted in characters: a letter of two bytes ("Ñ", "é") or three ("€") is
// one character, as it is one byte in the tables.

#include "core/Text.h"

#include <gtest/gtest.h>

TEST(Text, WidthsAreCountedInCharacters)
{
    struct Case
    {
        const char *text;
        std::size_t width;
        const char *left, *padded; // the first `width` characters; cut or padded with '_'
    };
    const Case cases[] = {
        {"TOÑO", 4, "TOÑO", "TOÑO"},
        {"TOÑO", 3, "TOÑ", "TOÑ"},
        {"ÑO", 4, "ÑO", "ÑO__"},
        {"Ñ", 1, "Ñ", "Ñ"},
        {"Antonio Peña Núñez", 12, "Antonio Peña", "Antonio Peña"},
        {"Peña", 3, "Peñ", "Peñ"},
        {"José", 6, "José", "José__"},
        {"€100", 2, "€1", "€1"},
        {"", 2, "", "__"},
        {"AB", 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::textLeft(c.text, c.width), c.left);
        EXPECT_EQ(core::textPadded(c.text, c.width, '_'), c.padded);
        EXPECT_EQ(core::textWidth(c.padded), c.width);
    }
    EXPECT_EQ(core::textWidth("Núñez"), 5u);
    EXPECT_EQ(core::textMid("TOÑO", 2, 1), "Ñ");
    EXPECT_EQ(core::textMid("TOÑO", 2, 5), "ÑO");
    EXPECT_EQ(core::textMid("TOÑO", 6, 1), "");
    // A stray byte (0x91) that starts no character stays with the one before it.
    EXPECT_EQ(core::textWidth("A\221B"), 2u);
    EXPECT_EQ(core::textLeft("A\221B", 1), "A\221");
    EXPECT_EQ(core::textWidth("\221\221A"), 2u);
}

TEST(Text, UpperCaseCoversTheLettersATableHolds)
{
    const std::pair<const char *, const char *> cases[] = {
        {"toño", "TOÑO"},
        {"josé núñez", "JOSÉ NÚÑEZ"},
        {"àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþ", "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞ"},
        {"šœžÿ", "ŠŒŽŸ"},
        {"ÑAB1 ß÷µ€", "ÑAB1 ß÷µ€"}, // already upper, or no upper case in the code page
    };
    for (const auto &[lower, upper] : cases)
        EXPECT_EQ(core::upperText(lower), upper) << lower;
}
