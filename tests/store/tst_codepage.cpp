/*
 * Checks the two conversions between Windows-1252 bytes and UTF-8 text. Every byte must come back
 * unchanged after a trip through UTF-8, and the 0x80–0x9F block plus a sample of Latin letters
 * must map both ways. A UTF-8 character with no 1252 byte becomes one question mark. Malformed
 * UTF-8 becomes one question mark per offending byte.
 */
#include "store/format/Codepage.h"

#include <gtest/gtest.h>

using store::cp1252ToUtf8;
using store::utf8ToCp1252;

TEST(Codepage, EveryByteSurvivesTheTripThroughUtf8)
{
    // Holds all 256 byte values in order, starting with NUL, so the whole-string round trip also
    // checks that an embedded zero byte does not cut the text.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const std::string utf8 = cp1252ToUtf8(all);
    EXPECT_EQ(utf8ToCp1252(utf8), all);
    // Repeated one byte at a time so that a failure names the byte value streamed after the
    // assertion.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(std::string(1, char(b)))), std::string(1, char(b)))
            << b;
}

TEST(Codepage, MapsTheWindowsPositions)
{
    struct Case
    {
        unsigned char byte;
        const char *utf8;
    };
    // Positions 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no Windows character and are expected as C2
    // followed by the byte itself, the C1 control of the same number; this is what lets every byte
    // survive the round trip.
    const Case cases[] = {
        {0x41, "A"},        {0x80, "€"},        {0x81, "\xC2\x81"}, {0x82, "‚"},
        {0x83, "ƒ"},        {0x84, "„"},        {0x85, "…"},        {0x86, "†"},
        {0x87, "‡"},        {0x88, "ˆ"},        {0x89, "‰"},        {0x8A, "Š"},
        {0x8B, "‹"},        {0x8C, "Œ"},        {0x8D, "\xC2\x8D"}, {0x8E, "Ž"},
        {0x8F, "\xC2\x8F"}, {0x90, "\xC2\x90"}, {0x91, "‘"},        {0x92, "’"},
        {0x93, "“"},        {0x94, "”"},        {0x95, "•"},        {0x96, "–"},
        {0x97, "—"},        {0x98, "˜"},        {0x99, "™"},        {0x9A, "š"},
        {0x9B, "›"},        {0x9C, "œ"},        {0x9D, "\xC2\x9D"}, {0x9E, "ž"},
        {0x9F, "Ÿ"},        {0xA0, "\xC2\xA0"}, {0xAB, "«"},        {0xBF, "¿"},
        {0xC1, "Á"},        {0xD1, "Ñ"},        {0xE9, "é"},        {0xF1, "ñ"},
        {0xFC, "ü"},        {0xFF, "ÿ"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cp1252ToUtf8(std::string(1, char(c.byte))), c.utf8) << int(c.byte);
        EXPECT_EQ(utf8ToCp1252(c.utf8), std::string(1, char(c.byte))) << int(c.byte);
    }
    // The length-taking constructor keeps the NUL, so this checks that it passes through instead
    // of ending the text.
    EXPECT_EQ(cp1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(utf8ToCp1252("¡Atención! Año, pingüino – 5 €"),
              "\xA1"
              "Atenci\xF3n! A\xF1o, ping\xFCino \x96 5 \x80");
}

TEST(Codepage, CharactersWithoutAByteBecomeQuestionMarks)
{
    struct Case
    {
        const char *utf8;
        const char *cp1252;
    };
    // Unlike the five unassigned positions above, U+0080 and U+009F get no byte, because their
    // numbers are taken by other characters in 1252.
    const Case cases[] = {
        {"Ω", "?"},              // Greek: no byte
        {"a漢b", "a?b"},         // three-byte sequence, one character
        {"😀", "?"},              // four-byte sequence, one character
        {"\xC2\x80", "?"},       // C1 control U+0080: 0x80 is the euro sign
        {"\xC2\x9F", "?"},       // U+009F: 0x9F is Y with diaeresis
        {"\xC5\x81", "?"},       // Ł
        {"\xEF\xBB\xBFx", "?x"}, // a byte order mark is a character like any other
    };
    for (const auto &c : cases)
        EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(Codepage, InvalidUtf8BecomesOneQuestionMarkPerBadByte)
{
    struct Case
    {
        std::string utf8;
        std::string cp1252;
        const char *what;
    };
    // Each byte of a rejected sequence gives its own question mark and decoding resumes at the
    // next byte, so the A after a cut sequence is kept; overlong forms, surrogates and values past
    // U+10FFFF are rejected rather than decoded.
    const Case cases[] = {
        {"a\x80"
         "b",
         "a?b",
         "lone continuation byte"},
        {"\xE9t\xE9", "?t?", "1252 text passed as UTF-8"},
        {"\xE2\x82"
         "A",
         "??A",
         "three-byte sequence cut short"},
        {"x\xE2\x82", "x??", "sequence cut by the end of the text"},
        {"\xC3", "?", "lead byte alone at the end"},
        {"\xC0\xAF", "??", "overlong slash"},
        {"\xE0\x80\xAF", "???", "overlong three-byte slash"},
        {"\xED\xA0\x80", "???", "UTF-16 surrogate"},
        {"\xF4\x90\x80\x80", "????", "beyond U+10FFFF"},
        {"\xF8\x88\x80\x80\x80", "?????", "five-byte form"},
        {"\xFF\xFE", "??", "bytes never used in UTF-8"},
        {"\xC3\xA9\x80\xC3\xB1", "\xE9?\xF1", "good sequences around a bad byte"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252) << c.what;
}
