/*
 * Tests the key expression compiler and evaluator on raw record bytes. Field lists are built like
 * a table header, and the rows are literal Jugador and Juegos records copied from the club1
 * fixture. The byte keys come from encodeNumericKey and encodeDateKey. The fixture test parses the
 * fixture dump, compiles each tag's expression and checks that every stored key can be rebuilt
 * from its row's raw bytes. Other tests cover the type, width and value of each supported form,
 * FOR conditions, console value expressions that resolve names through a callback, and the errors
 * and positions reported for bad input.
 */
#include "store/engine/KeyExpression.h"

#include "support/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <regex>

using core::Date;
using store::FieldDef;
using store::KeyExpression;
using store::KeyType;

namespace {

// One field as the tests spell it; length and decimals are narrowed to uint8_t when table() builds
// the FieldDef.
struct Field
{
    const char *name;
    char type;
    int length;
    int decimals;
};

// Field descriptors with their record offsets, as the table header gives them.
std::vector<FieldDef> table(std::initializer_list<Field> fields)
{
    // Offsets run on from byte 1. For Jugador, INIC is at 1, NOMB at 5 and STAT at 35, and the
    // record totals 1 + 64 = 65 bytes.
    std::vector<FieldDef> out;
    std::uint32_t offset = 1; // byte 0 is the deletion flag
    for (const Field &f : fields) {
        FieldDef d;
        d.name = f.name;
        d.type = f.type;
        d.length = static_cast<std::uint8_t>(f.length);
        d.decimals = static_cast<std::uint8_t>(f.decimals);
        d.offset = offset;
        offset += static_cast<std::uint32_t>(f.length);
        out.push_back(d);
    }
    return out;
}

// Text as the dumps write raw bytes: \xHH for a byte, \\ and \" for themselves.
std::string unescape(std::string_view text)
{
    std::string out;
    // "Jos\xE9" becomes 4 bytes. A backslash before anything other than a complete \xHH keeps the
    // next character as it is, so "\\" gives one backslash.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The escape needs both hex digits present (i + 3 in range); otherwise the backslash falls
        // through to the single-character rule.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'x' && i + 3 < text.size()) {
            // std::stoi with base 16 reads the two digits; a non-hex digit makes it throw.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::uint8_t> bytesOf(const std::string &s)
{
    return {s.begin(), s.end()};
}

// Formats bytes as space-separated upper-case hex, e.g. "AB" gives "41 42", so failure messages
// show NULs and 1252 bytes readably.
std::string hex(std::string_view s)
{
    std::string out;
    // Two digits, a space and the terminating NUL fill the 4 bytes exactly.
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

// The dumps print keys as UTF-8; the fixtures' text is all within Latin-1, which 1252 shares.
std::string utf8ToLatin1(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < s.size()) {
            out += static_cast<char>(((c & 0x1F) << 6)
                                     | (static_cast<unsigned char>(s[++i]) & 0x3F));
        } else {
            // Any other multi-byte sequence fails the test and returns the bytes converted so far.
            ADD_FAILURE() << "key outside Latin-1: " << s;
            return out;
        }
    }
    return out;
}

// Compiles an expression that must be valid. On failure it records the error and returns the
// constant "1", so a table of cases keeps running past one bad entry.
KeyExpression compileOk(std::string_view text, const std::vector<FieldDef> &fields)
{
    auto r = KeyExpression::compile(text, fields);
    EXPECT_TRUE(r.isOk()) << text << ": " << r.status().toString();
    if (!r.isOk())
        return std::move(*KeyExpression::compile("1", fields));
    return std::move(*r);
}

// ---- the club's tables as the fixture dumps describe them ------------------------------------

const std::vector<FieldDef> kJugador = table({{"INIC", 'C', 4, 0},
                                              {"NOMB", 'C', 30, 0},
                                              {"STAT", 'C', 1, 0},
                                              {"SEAS", 'N', 5, 0},
                                              {"FULS", 'D', 8, 0},
                                              {"PUGA", 'N', 7, 0},
                                              {"RATI", 'N', 9, 2}});
// Juegos rows are 1 + 38 = 39 bytes; tests use that length to tell a Juegos row from a 65-byte
// Jugador row.
const std::vector<FieldDef> kJuegos = table({{"FECH", 'D', 8, 0},
                                             {"JUG1", 'C', 4, 0},
                                             {"JUG2", 'C', 4, 0},
                                             {"JUG3", 'C', 4, 0},
                                             {"JUG4", 'C', 4, 0},
                                             {"JSDT", 'N', 1, 0},
                                             {"JUST", 'L', 1, 0},
                                             {"IMGA", 'N', 6, 0},
                                             {"IMPE", 'N', 6, 0}});

// Raw Jugador rows 1, 2, 3, 4, 14 (empty date) and 16 (deleted) of club1.
const std::string kJgm
    = unescape(R"( JGM Jos\xE9 Garc\xEDa Mu\xF1oz             A   1320240112  47600  1561.08)");
// Each row begins with its deletion flag byte, a blank for live rows and '*' for deleted ones,
// followed by the fields at the offsets table() computes.
const std::string kMape
    = unescape(R"( MAPEMar\xEDa \xC1ngeles P\xE9rez           A   1020231229  39350  1386.91)");
const std::string kBsr
    = unescape(R"( BSR Bego\xF1a S\xE1enz Ruiz             B    920240105  23350  1308.57)");
const std::string kPen = unescape(
    R"( PE\xD1 \xCD\xF1igo Pe\xF1a N\xFA\xF1ez              A   1120240112  27000  1454.04)");
const std::string kPac
    = unescape(R"( PAC Pedro \xC1lvarez Cruz            B    0              0  1323.19)");
const std::string kVcm
    = unescape(R"(*VCM V\xEDctor Cano M\xE1rquez           A    0              0  1500.00)");
// A Jugador row with damaged and awkward values: a NUL inside INIC, lower-case 1252 letters,
// numeric overflow asterisks, an impossible date, garbage in a numeric field, and -0.
const std::string kOdd = unescape(
    R"( A\x00B   jos\xE9 \xF1\xFA\xF1ez \xFF\x9C\x9A\x9E\xF7\xDF           a*****20231345 12x       -0.00)");

// Raw Juegos rows 2, 22, 23, 49 (deleted), and one with a blank logical.
const std::string kGame2 = unescape(R"( 20230901AGB RMO EMR PE\xD1 2T   600   570)");
const std::string kGame22 = unescape(R"( 20230908JAH ARG MAPEJGM 1F  1150  1110)");
const std::string kGame23 = unescape(R"( 20230908ARG JGM BSR TNS 0T   850   840)");
const std::string kGame49 = unescape(R"(*20230915TNS JGM PE\xD1 LFC 0T   150   140)");
// Same as kGame23 except that JSDT is 3 and the JUST byte is blank.
const std::string kGameBlank = unescape(R"( 20230908ARG JGM BSR TNS 3    850   840)");

// Guards the literal rows: a miscounted padding space would shift every later field and make other
// tests fail for the wrong reason.
TEST(KeyExpressionRecords, FixtureRowsHaveTheTableRecordLength)
{
    for (const std::string *r : {&kJgm, &kMape, &kBsr, &kPen, &kPac, &kVcm, &kOdd})
        EXPECT_EQ(r->size(), 65u) << *r;
    for (const std::string *r : {&kGame2, &kGame22, &kGame23, &kGame49, &kGameBlank})
        EXPECT_EQ(r->size(), 39u) << *r;
}

// ---- numeric and date keys -------------------------------------------------------------------

TEST(NumericKey, MatchesTheByteTablesAndDecodesBack)
{
    // Each value is checked against fixed key bytes and must decode back to itself.
    struct Case
    {
        double value;
        const char *key;
    };
    const Case cases[] = {
        {-12.5, "3F D6 FF FF FF FF FF FF"},
        {-1, "40 0F FF FF FF FF FF FF"},
        {0, "80 00 00 00 00 00 00 00"},
        {-0.0, "80 00 00 00 00 00 00 00"},
        {1, "BF F0 00 00 00 00 00 00"},
        {12.5, "C0 29 00 00 00 00 00 00"},
        {100, "C0 59 00 00 00 00 00 00"},
    };
    for (const Case &c : cases) {
        const std::string key = store::encodeNumericKey(c.value);
        EXPECT_EQ(hex(key), c.key) << c.value;
        const double back = store::decodeNumericKey(key);
        // -0.0 and 0 share one key, so decoding -0.0 gives +0; EXPECT_EQ still passes because -0.0
        // == 0.0.
        EXPECT_EQ(back, c.value);
        if (c.value == 0) {
            EXPECT_FALSE(std::signbit(back)) << "-0 is indexed as 0";
        }
    }
}

// Checks encodeDateKey against fixed bytes for three dates and for the blank Date(), whose key
// equals the numeric key of 0 above. Each key must decode to the date's Julian day number as a
// double.
TEST(NumericKey, DateKeysAreTheJulianDayNumber)
{
    struct Case
    {
        Date date;
        const char *key;
    };
    const Case cases[] = {
        {Date(), "80 00 00 00 00 00 00 00"},
        {Date::fromYmd(2000, 1, 1), "C1 42 B4 2C 80 00 00 00"},
        {Date::fromYmd(2024, 1, 15), "C1 42 C5 52 80 00 00 00"},
        {Date::fromYmd(1999, 12, 31), "C1 42 B4 2C 00 00 00 00"},
    };
    for (const Case &c : cases) {
        const std::string key = store::encodeDateKey(c.date);
        EXPECT_EQ(hex(key), c.key) << c.date.dtos();
        EXPECT_EQ(store::decodeNumericKey(key), double(c.date.julianDay()));
    }
}

// Sorting keys as unsigned bytes must give the numeric order of their values, which is what lets
// an index compare numeric keys with memcmp.
TEST(NumericKey, ByteOrderIsNumericOrder)
{
    // A fixed seed makes the random values repeat on every run, so a failure can be reproduced.
    std::mt19937_64 rng(20240115);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    std::uniform_int_distribution<int> small(-1000, 1000);
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-300,
                                  -1e-300,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  1e300,
                                  -1e300,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  0.1,
                                  -0.1};
    // 2000 rounds of four draws add 8000 values to the 12 fixed edge cases: signed zeros,
    // denormals and the extreme magnitudes.
    for (int i = 0; i < 2000; ++i) {
        values.push_back(wide(rng));
        values.push_back(small(rng));                            // many equal values
        values.push_back(small(rng) / 8.0);                      // exact fractions
        values.push_back(std::ldexp(wide(rng), small(rng) / 4)); // large and tiny magnitudes
    }
    std::vector<std::pair<std::string, double>> keyed;
    for (double v : values)
        keyed.emplace_back(store::encodeNumericKey(v), v);
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        // Compares exactly 8 bytes, the length of every numeric key.
        return std::memcmp(a.first.data(), b.first.data(), 8) < 0;
    });
    for (std::size_t i = 1; i < keyed.size(); ++i) {
        const auto &prev = keyed[i - 1];
        const auto &cur = keyed[i];
        ASSERT_LE(prev.second, cur.second) << hex(prev.first) << " before " << hex(cur.first);
        // Keys must be equal exactly when the values are equal, which also makes 0 and -0 share a
        // key.
        ASSERT_EQ(prev.first == cur.first, prev.second == cur.second)
            << prev.second << " and " << cur.second;
    }
}

// ---- the fixture tags ----------------------------------------------------------------------

struct DumpTag
{
    // Table name without its .DBF suffix, as the table line of the dump gives it.
    std::string table;
    std::string expression;
    int keySize = 0;
    // Pairs of record number and key, in the order the dump lists them, converted from the dump's
    // UTF-8 to single bytes.
    std::vector<std::pair<int, std::string>> keys; // record number, key (1252)
};

struct Dump
{
    std::vector<DumpTag> tags;
    // Raw row bytes by table and record number, unescaped from the dump's raw lines.
    std::map<std::string, std::map<int, std::string>> raw; // table -> record -> bytes
};

// A line-by-line parser of the fixture dump. A table line sets the current table, a tag line
// starts collecting keys, and a "records (" or "  seeks" line stops that. A record line sets the
// current record number, and the raw line after it is stored under that table and number.
Dump readDump(const std::filesystem::path &path)
{
    Dump dump;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    const std::regex tableLine(R"(^=== TABLE (\w+)\.DBF ===$)");
    const std::regex tagLine(R"re(^--- TAG \w+\s+key="([^"]*)".*keysize=(\d+))re");
    const std::regex keyLine(R"re(^\s+(\d+)\s+"(.*)"$)re");
    // A record line has its number, then a space and a blank or '*' deletion mark.
    const std::regex recordLine(R"(^\s+(\d+) [ *] )");
    const std::regex rawLine(R"re(^\s+raw: "(.*)"$)re");
    std::string tableName;
    int record = 0;
    bool inKeys = false;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, tableLine)) {
            tableName = m[1];
            inKeys = false;
        } else if (std::regex_search(line, m, tagLine)) {
            // Tag lines set inKeys, so dump.tags.back() below always has an element.
            dump.tags.push_back({tableName, m[1], std::stoi(m[2]), {}});
            inKeys = true;
        } else if (line.rfind("records (", 0) == 0 || line.rfind("  seeks", 0) == 0) {
            inKeys = false;
        } else if (inKeys && std::regex_match(line, m, keyLine)) {
            // The keys section ends at the next table, "records (" or "  seeks" line, so numbered
            // record lines after it are not read as keys.
            dump.tags.back().keys.emplace_back(std::stoi(m[1]), utf8ToLatin1(m[2]));
        } else if (std::regex_search(line, m, recordLine)) {
            record = std::stoi(m[1]);
        } else if (std::regex_match(line, m, rawLine)) {
            // A raw line belongs to the last record line seen; a raw line before any record line
            // would be stored under record 0.
            dump.raw[tableName][record] = unescape(m[1].str());
        }
    }
    return dump;
}

// Every character tag of club1 is compiled from its expression, and each key the runtime stored,
// for live and deleted rows, must be rebuilt byte for byte from the row.
TEST(KeyExpressionFixtures, EveryTagOfTheClubGivesTheKeysTheRuntimeStored)
{
    // Field lists from the dump's structure lines; every listed key (live and deleted rows)
    // must come out of the row's raw bytes.
    const std::map<std::string, std::vector<FieldDef>> tables = {
        {"Concepto", table({{"CLVE", 'C', 3, 0}, {"DESC", 'C', 30, 0}})},
        {"CtasClub",
         table({{"FECH", 'D', 8, 0},
                {"CONC", 'C', 15, 0},
                {"CCON", 'C', 3, 0},
                {"CANT", 'N', 6, 2},
                {"INGR", 'N', 7, 0},
                {"EGRE", 'N', 7, 0},
                {"SLDO", 'N', 9, 0}})},
        {"IngEgrSe",
         table(
             {{"FECH", 'D', 8, 0}, {"INIC", 'C', 4, 0}, {"OTIN", 'N', 7, 0}, {"OTEG", 'N', 7, 0}})},
        {"Juegos", kJuegos},
        {"Jugador", kJugador},
        {"Ratings",
         table({{"NJUG", 'C', 4, 0},
                {"FECH", 'D', 8, 0},
                {"NJUE", 'N', 5, 0},
                {"NSES", 'N', 5, 0},
                {"PBES", 'N', 6, 0},
                {"PGES", 'N', 10, 3},
                {"PATO", 'N', 12, 3},
                {"PPAR", 'N', 4, 0},
                {"PRAT", 'N', 10, 3},
                {"RATI", 'N', 10, 3}})},
    };
    const Dump dump = readDump(testsupport::fixturesDir() / "club1.dump.txt");
    // The fixture has exactly seven tags; a count of zero would mean the parser missed the tag
    // lines.
    ASSERT_EQ(dump.tags.size(), 7u);

    bool sawAccentedKey = false;
    for (const DumpTag &tag : dump.tags) {
        SCOPED_TRACE(tag.table + " " + tag.expression);
        ASSERT_TRUE(tables.count(tag.table));
        auto compiled = KeyExpression::compile(tag.expression, tables.at(tag.table));
        ASSERT_TRUE(compiled.isOk()) << compiled.status().toString();
        EXPECT_EQ(compiled->type(), KeyType::Character);
        EXPECT_EQ(compiled->keyLength(), tag.keySize);
        // text() must give back the expression exactly as the dump spelled it.
        EXPECT_EQ(compiled->text(), tag.expression);
        ASSERT_FALSE(tag.keys.empty());
        // One output string is reused for every row, as an index build does.
        std::string key;
        for (const auto &[recno, expected] : tag.keys) {
            const std::string &raw = dump.raw.at(tag.table).at(recno);
            compiled->evaluateKey(bytesOf(raw), key);
            EXPECT_EQ(key, expected) << "record " << recno << ": " << hex(key);
            // 0xD1 is Ñ in code page 1252.
            sawAccentedKey = sawAccentedKey || expected.find('\xD1') != std::string::npos;
        }
    }
    EXPECT_TRUE(sawAccentedKey) << "the Ñ keys (AÑO, PEÑ) must be among those checked";
}

// ---- expressions: type, length, value ------------------------------------------------------

TEST(KeyExpressionValues, TypeLengthAndKeyOfEachForm)
{
    struct Case
    {
        const char *expression;
        const std::string *record;
        KeyType type;
        int length;
        std::string key;
    };
    // Numeric and date expected keys are built with the same encoders the fixed-byte tests check
    // above.
    const auto num = [](double v) { return store::encodeNumericKey(v); };
    const auto date
        = [](int y, int m, int d) { return store::encodeDateKey(Date::fromYmd(y, m, d)); };
    const std::string blankDate = store::encodeDateKey(Date());
    // Each case gives a row, the expected type and key width, and the exact key bytes. For
    // example, "SUBSTR(INIC, SEAS - 9, 2)" on kPen uses SEAS 11 to start at position 2.
    const Case cases[] = {
        // Fields, in any case and with spaces; keys keep the raw 1252 bytes, NUL included.
        {"Inic", &kPen, KeyType::Character, 4, unescape(R"(PE\xD1 )")},
        {" stat + INIC ", &kMape, KeyType::Character, 5, "AMAPE"},
        {"INIC", &kOdd, KeyType::Character, 4, std::string("A\0B ", 4)},
        {"Jug1+Jug2", &kGame22, KeyType::Character, 8, "JAH ARG "},
        {"DTOS(FULS)", &kPen, KeyType::Character, 8, "20240112"},
        {"dtos( fuls )+inic", &kPac, KeyType::Character, 12, "        PAC "},
        {"DTOS(FULS)", &kOdd, KeyType::Character, 8, "        "}, // impossible date: blank
        {"DTOS(FULS + 20)", &kPen, KeyType::Character, 8, "20240201"},
        {"DTOS(FULS - 12)", &kPen, KeyType::Character, 8, "20231231"},
        {"DTOS(FULS + 1)", &kPac, KeyType::Character, 8, "        "}, // empty stays empty
        // UPPER() / LOWER() over 1252 letters; ÷ and ß have no pair.
        {"UPPER(NOMB)",
         &kPen,
         KeyType::Character,
         30,
         unescape(R"(\xCD\xD1IGO PE\xD1A N\xDA\xD1EZ              )")},
        {"UPPE(nomb)",
         &kOdd,
         KeyType::Character,
         30,
         unescape(R"(  JOS\xC9 \xD1\xDA\xD1EZ \x9F\x8C\x8A\x8E\xF7\xDF           )")},
        {"LOWER(INIC)", &kPen, KeyType::Character, 4, unescape(R"(pe\xF1 )")},
        // STR(): default width 10, rounding half away from zero, asterisks on overflow.
        {"STR(SEAS)", &kPen, KeyType::Character, 10, "        11"},
        {"STR(RATI, 8, 1)", &kPen, KeyType::Character, 8, "  1454.0"},
        {"STR(RATI, 6, 1)", &kPen, KeyType::Character, 6, "1454.0"},
        {"STR(RATI, 5, 1)", &kPen, KeyType::Character, 5, "*****"},
        {"STR(-RATI, 9, 2)", &kPen, KeyType::Character, 9, " -1454.04"},
        {"STR(RATI, 7)", &kMape, KeyType::Character, 7, "   1387"},
        {"STR(2.675, 4, 2)", &kPen, KeyType::Character, 4, "2.68"},
        {"STR(-2.5, 3)", &kPen, KeyType::Character, 3, " -3"},
        {"STR(99.96, 5, 1)", &kPen, KeyType::Character, 5, "100.0"},
        {"STR(99.96, 4, 1)", &kPen, KeyType::Character, 4, "****"},
        {"STR(0.05, 4, 1)", &kPen, KeyType::Character, 4, " 0.1"},
        {"STR(RATI, 5, 1)", &kOdd, KeyType::Character, 5, "  0.0"}, // -0 prints unsigned
        {"STR(SEAS, 3)", &kOdd, KeyType::Character, 3, "  0"},      // asterisks read as 0
        {"STR(PUGA, 4)+INIC", &kJgm, KeyType::Character, 8, "****JGM "},
        // SUBSTR / LEFT / RIGHT: constant counts give the width, clamped to the value.
        {"SUBSTR(NOMB, 7, 4)", &kPen, KeyType::Character, 4, unescape(R"(Pe\xF1a)")},
        {"SUBS(NOMB, 18)", &kPen, KeyType::Character, 13, "             "},
        {"SUBST(NOMB, 12, 6)", &kPen, KeyType::Character, 6, unescape(R"(N\xFA\xF1ez )")},
        {"LEFT(NOMB, 5)", &kPen, KeyType::Character, 5, unescape(R"(\xCD\xF1igo)")},
        {"LEFT(INIC, 10)", &kMape, KeyType::Character, 4, "MAPE"},
        {"RIGHT(INIC, 2)", &kPen, KeyType::Character, 2, unescape(R"(\xD1 )")},
        {"SUBSTR(INIC, SEAS - 9, 2)", &kPen, KeyType::Character, 2, unescape(R"(E\xD1)")},
        // Trimmed values are padded back to the width; what follows moves up.
        {"TRIM(INIC)+STAT", &kPen, KeyType::Character, 5, unescape(R"(PE\xD1A )")},
        {"RTRIM(INIC)+'|'", &kJgm, KeyType::Character, 5, "JGM| "},
        {"INIC-STAT", &kPen, KeyType::Character, 5, unescape(R"(PE\xD1A )")},
        {"ALLTRIM(NOMB)",
         &kOdd,
         KeyType::Character,
         30,
         unescape(R"(jos\xE9 \xF1\xFA\xF1ez \xFF\x9C\x9A\x9E\xF7\xDF             )")},
        {"LTRIM(NOMB)+'|'",
         &kOdd,
         KeyType::Character,
         31,
         unescape(R"(jos\xE9 \xF1\xFA\xF1ez \xFF\x9C\x9A\x9E\xF7\xDF           |  )")},
        {"ALLT('  x  ')+[|]", &kOdd, KeyType::Character, 6, "x|    "},
        // Numeric keys come from the value, whatever the field width; blanks and junk are 0.
        {"SEAS", &kPen, KeyType::Numeric, 8, num(11)},
        {"RATI", &kPen, KeyType::Numeric, 8, num(1454.04)},
        {"-RATI", &kPen, KeyType::Numeric, 8, num(-1454.04)},
        {"PUGA", &kPac, KeyType::Numeric, 8, num(0)},
        {"SEAS * 2 + PUGA / 1000", &kJgm, KeyType::Numeric, 8, num(26 + 47.6)},
        {"PUGA / 0", &kJgm, KeyType::Numeric, 8, num(0)},
        {"RATI", &kOdd, KeyType::Numeric, 8, num(0)},
        {"SEAS", &kOdd, KeyType::Numeric, 8, num(0)},
        {"PUGA", &kOdd, KeyType::Numeric, 8, num(0)},
        {"FULS - {^2024-01-01}", &kPen, KeyType::Numeric, 8, num(11)},
        // Date keys.
        {"FULS", &kPen, KeyType::Date, 8, date(2024, 1, 12)},
        {"FULS", &kPac, KeyType::Date, 8, blankDate},
        {"FULS", &kOdd, KeyType::Date, 8, blankDate},
        {"FULS + 1", &kPen, KeyType::Date, 8, date(2024, 1, 13)},
        // Logical keys: one byte, a blank logical is F.
        {"JUST", &kGame23, KeyType::Logical, 1, "T"},
        {"JUST", &kGame22, KeyType::Logical, 1, "F"},
        {"JUST", &kGameBlank, KeyType::Logical, 1, "F"},
        {"STAT = 'B'", &kBsr, KeyType::Logical, 1, "T"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        // 39-byte rows are Juegos; all others use the Jugador layout.
        const auto &fields = c.record->size() == 39 ? kJuegos : kJugador;
        const KeyExpression e = compileOk(c.expression, fields);
        EXPECT_EQ(e.type(), c.type);
        EXPECT_EQ(e.keyLength(), c.length);
        // Character keys pad with blanks; numeric, date and logical keys pad with NUL.
        EXPECT_EQ(e.fillByte(), c.type == KeyType::Character ? ' ' : '\0');
        const std::string key = e.evaluateKey(bytesOf(*c.record));
        EXPECT_EQ(key, c.key) << hex(key) << " instead of " << hex(c.key);
    }
}

// TRIM(NOMB)+INIC is 34 bytes wide. The first row gives 17 + 4 bytes plus 13 blanks, and the
// second 18 + 4 plus 12, so the second key must overwrite the first key's last bytes.
TEST(KeyExpressionValues, ReusedOutputHoldsOnlyTheNewKey)
{
    // An index build evaluates into one string; a shorter or blank value must not leave
    // bytes of the previous row behind.
    const KeyExpression e = compileOk("TRIM(NOMB)+INIC", kJugador);
    std::string key;
    e.evaluateKey(bytesOf(kJgm), key);
    EXPECT_EQ(key, unescape(R"(Jos\xE9 Garc\xEDa Mu\xF1ozJGM )") + std::string(13, ' '));
    e.evaluateKey(bytesOf(kPac), key);
    EXPECT_EQ(key, unescape(R"(Pedro \xC1lvarez CruzPAC )") + std::string(12, ' '));
}

// ---- FOR conditions ------------------------------------------------------------------------

TEST(KeyExpressionConditions, EvaluateOnLiveAndDeletedRows)
{
    // Each case evaluates one FOR condition on one raw row, including deleted rows, where
    // DELETED() reads the leading flag byte.
    struct Case
    {
        const char *condition;
        const std::string *record;
        bool expected;
    };
    // "'M' = INIC" is false because the right side's 4 bytes are compared with a 1-byte left side,
    // and "INIC = ''" is true because no bytes are compared. "JSDT>0.OR.JUST.AND.!DELETED()" on
    // kGame23 is true because JSDT is 0 but JUST is .T. and the row is live.
    const Case cases[] = {
        {"!DELETED()", &kPac, true},
        {"!DELETED()", &kVcm, false},
        {"DELE()", &kVcm, true},
        {".NOT. deleted()", &kGame49, false},
        {"JSDT > 0 .AND. JUST", &kGame2, true},
        {"JSDT > 0 .AND. JUST", &kGame22, false}, // JSDT 1, JUST .F.
        {"JSDT > 0 .AND. JUST", &kGame23, false}, // JSDT 0, JUST .T.
        {"JSDT > 0 .AND. JUST", &kGame49, false},
        {"JSDT > 0 .OR. JUST .AND. !DELETED()", &kGame49, false}, // .AND. binds first
        {"JSDT>0.OR.JUST.AND.!DELETED()", &kGame23, true},
        // SET EXACT OFF: '=' compares as many bytes as the right side has.
        {"INIC = 'M'", &kMape, true},
        {"INIC = 'M'", &kJgm, false},
        {"INIC = ''", &kJgm, true},
        {"'M' = INIC", &kMape, false},
        {"INIC == 'M'", &kMape, false},
        {"INIC == 'MAPE'", &kMape, true},
        {"INIC == 'JGM'", &kJgm, false}, // exact: the trailing blank counts
        {"INIC <> 'M'", &kJgm, true},
        {"INIC # 'M'", &kMape, false},
        {"INIC != 'JG'", &kJgm, false},
        {"INIC < 'K'", &kJgm, true},
        {"INIC >= \"MAPE\"", &kMape, true},
        {"TRIM(INIC) == 'JGM'", &kJgm, true},
        {"'PE' $ UPPER(NOMB)", &kPen, true},
        {"'PE' $ NOMB", &kPen, false},
        {"UPPER(NOMB) = '\xCD\xD1IGO'", &kPen, true},
        // Numbers, dates, logicals.
        {"RATI >= 1454.04 .AND. RATI < 1454.05", &kPen, true},
        {"SEAS = 11.AND.STAT='A'", &kPen, true},
        {"-SEAS < -10", &kPen, true},
        {"FULS < {^2024-01-12}", &kBsr, true},
        {"FULS = {^2024-01-12}", &kPen, true},
        {"FULS = {}", &kPac, true},
        {"EMPTY(FULS)", &kPac, true},
        {"EMPTY(FULS) .OR. EMPTY(PUGA)", &kPen, false},
        {"EMPTY(SEAS)", &kOdd, true},
        {"JUST = .T.", &kGame2, true},
        {"JUST <> .F.", &kGame22, false},
        {".NOT. STAT = 'B' .AND. (SEAS > 12 .OR. .F.)", &kJgm, true},
        {".T.", &kVcm, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        const auto &fields = c.record->size() == 39 ? kJuegos : kJugador;
        auto e = KeyExpression::compileCondition(c.condition, fields);
        ASSERT_TRUE(e.isOk()) << e.status().toString();
        EXPECT_EQ(e->type(), KeyType::Logical);
        EXPECT_EQ(e->evaluateCondition(bytesOf(*c.record)), c.expected);
    }
}

// ---- errors --------------------------------------------------------------------------------

TEST(KeyExpressionErrors, BadExpressionsAreInvalidArgumentsNamingTheText)
{
    // Each case states whether the text is compiled as a condition and a fragment the error
    // message must contain.
    struct Case
    {
        std::string expression;
        bool condition;
        const char *mentions;
    };
    // An extra memo field NOTA at offset 65 lets one case check that a memo field cannot take part
    // in a key.
    std::vector<FieldDef> withMemo = kJugador;
    withMemo.push_back(FieldDef{"NOTA", 'M', 10, 0, 65, 0});
    // "270 bytes" is nine copies of the 30-byte NOMB, past the 240-byte key limit. The last three
    // cases build very deep or very long expressions to reach the nesting and length limits.
    const Case cases[] = {
        {"INICX", false, "unknown field INICX at position 1"},
        {"STAT+Inics", false, "unknown field INICS at position 6"},
        {"FOO(INIC)", false, "unknown function FOO()"},
        {"SUB(NOMB, 1, 2)", false, "unknown function SUB()"},
        {"SUBSTRX(NOMB, 1)", false, "unknown function"},
        {"UPPER(INIC", false, "missing ')'"},
        {"(INIC+STAT", false, "missing ')'"},
        {"UPPER(INIC))", false, "unbalanced ')' at position 12"},
        {"INIC+SEAS", false, "type mismatch: character + numeric at position 5"},
        {"DTOS(INIC)", false, "argument 1 of DTOS() must be date"},
        {"UPPER(SEAS)", false, "argument 1 of UPPER() must be character"},
        {"SUBSTR(NOMB)", false, "takes 2 to 3 arguments"},
        {"STR(SEAS, PUGA)", false, "must be a constant"},
        {"STR(SEAS, 0)", false, "STR() length"},
        {"SEAS .AND. STAT", false, "type mismatch"},
        {"FULS < 3", false, "type mismatch: date < numeric"},
        {"STAT = 'A' < .T.", false, "does not apply to logical"},
        {"NOMB+NOMB+NOMB+NOMB+NOMB+NOMB+NOMB+NOMB+NOMB", false, "270 bytes"},
        {"SUBSTR(INIC, 5)", false, "no width"},
        {"", false, "empty expression"},
        {"   ", false, "empty expression"},
        {"INIC = ", true, "unexpected end"},
        {"INIC = 'M", true, "unterminated string"},
        {"FULS = {^2023-02-30}", true, "invalid date"},
        {"INIC @ 'M'", true, "unexpected character '@'"},
        {"INIC .XOR. STAT", true, "unknown operator .XOR."},
        {"INIC", true, "not logical"},
        {"NOTA", false, "type M"},
        {std::string(300, '(') + "INIC" + std::string(300, ')'), false, "nested too deeply"},
        {std::string(5000, '!') + "DELETED()", true, "longer than"},
        {std::string(3000, '-') + "SEAS", false, "nested too deeply"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression.substr(0, 60));
        const auto r = c.condition ? KeyExpression::compileCondition(c.expression, withMemo)
                                   : KeyExpression::compile(c.expression, withMemo);
        ASSERT_FALSE(r.isOk());
        EXPECT_TRUE(r.status().isInvalidArgument());
        const std::string &message = r.status().message();
        EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
        // Short expressions must also appear in quotes in the message; long ones are checked only
        // for the fragment.
        if (c.expression.size() < 100) {
            EXPECT_NE(message.find("\"" + c.expression + "\""), std::string::npos) << message;
        }
    }
}

// ---- expressions of values (the diagnostics console) -----------------------------------------

// Names the console resolves: a text, a number, a date, a logical value and a qualified field.
const store::ExpressionNames kNames = {
    .lookup = [](std::string_view name) -> std::optional<store::ExpressionValue> {
        // Resolves a name to a constant value; std::nullopt means the name is unknown.
        const std::string n(name);
        // The text literal is split after \xF1 because a hex escape would otherwise also swallow
        // the following 'a'.
        if (n == "CLUB")
            return store::ExpressionValue{.type = KeyType::Character,
                                          .text = "Club Pe\xF1"
                                                  "a "};
        if (n == "TIS")
            return store::ExpressionValue{.type = KeyType::Numeric, .number = 3600};
        if (n == "FHOY")
            return store::ExpressionValue{.type = KeyType::Date,
                                          .date = Date::fromYmd(2010, 11, 29)};
        if (n == "ESTORNEO")
            return store::ExpressionValue{.type = KeyType::Logical, .logical = true};
        if (n == "TIG[2]")
            return store::ExpressionValue{.type = KeyType::Numeric, .number = -40};
        if (n == "JUEGOS0->JUG1")
            return store::ExpressionValue{.type = KeyType::Character, .text = "JAH "};
        return std::nullopt;
    },
    .today = Date::fromYmd(2024, 2, 29),
};

// Each console expression is compiled with kNames and evaluated on kPen. For example, "DATE() -
// FULS" is 2024-02-29 minus 2024-01-12: 19 days left in January plus 29 gives 48.
TEST(KeyExpressionValues, ValuesOfNamesFieldsAndTheConsoleFunctions)
{
    struct Case
    {
        const char *expression;
        KeyType type;
        std::string text;
        double number;
        Date date;
        bool logical;
    };
    // Helpers that fill in only the field that the expected type uses; the expression slot stays
    // empty because the pair's first member holds it.
    const auto text = [](std::string t) {
        return Case{"", KeyType::Character, std::move(t), 0, {}, false};
    };
    const auto number = [](double v) { return Case{"", KeyType::Numeric, {}, v, {}, false}; };
    const auto date = [](Date d) { return Case{"", KeyType::Date, {}, 0, d, false}; };
    const auto logical = [](bool v) { return Case{"", KeyType::Logical, {}, 0, {}, v}; };
    // Expected texts are written with \x escapes and unescaped before comparing. For example,
    // LEN(TRIM(NOMB)) is 16 because kPen's trimmed name is 5 + 1 + 4 + 1 + 5 bytes.
    const std::pair<const char *, Case> cases[] = {
        // Names become constants; texts keep their own length, trimmed ones are not padded.
        {"CLUB", text("Club Pe\\xF1a ")},
        {"TRIM(CLUB) + '!'", text("Club Pe\\xF1a!")},
        {"UPPER(TRIM(club))", text("CLUB PE\\xD1A")},
        {"TIS / 60 + 1", number(61)},
        {"FHOY + 3", date(Date::fromYmd(2010, 12, 2))},
        {"ESTORNEO .AND. TIS > 100", logical(true)},
        {"Juegos0->Jug1 + INIC", text("JAH PE\\xD1 ")},
        {"'x' $ CLUB", logical(false)},
        {"TIG[2] * 2", number(-80)},
        {"[TIG] + [2]", text("TIG2")}, // apart from a name, brackets quote a text
        // Fields of the record still read as fields.
        {"SEAS * 2", number(22)},
        {"DELETED()", logical(false)},
        // The functions only values know.
        {"LEN(NOMB)", number(30)},
        {"LEN(TRIM(NOMB))", number(16)},
        {"LEN('')", number(0)},
        {"DATE()", date(Date::fromYmd(2024, 2, 29))},
        {"DATE() - FULS", number(48)},
        {"DTOC(FULS)", text("12/01/2024")},
        {"DTOC(CTOD(''))", text("  /  /    ")},
        {"CTOD('31/12/99')", date(Date::fromYmd(1999, 12, 31))},
        {"CTOD('31/02/2020')", date(Date())},
        {"CTOD('99999999999/1/2000')", date(Date())},
        {"YEAR(FULS) * 10000 + MONTH(FULS) * 100 + DAY(FULS)", number(20240112)},
        {"YEAR(CTOD(''))", number(0)},
        {"ABS(-RATI)", number(1454.04)},
        {"INT(-7.9)", number(-7)},
        {"ROUND(RATI, 1)", number(1454.0)},
        {"ROUND(2.5, 0)", number(3)},
        {"ROUND(-2.5, 0)", number(-3)},
        {"ROUND(1234, -2)", number(1200)},
        {"VAL('  -12.5kg')", number(-12.5)},
        {"VAL('abc')", number(0)},
        {"VAL(STR(TIS, 6))", number(3600)},
        {"AT('Pe', NOMB)", number(7)},
        {"AT('zz', NOMB)", number(0)},
        {"AT('', NOMB)", number(0)},
        {"STR(1, LEN('a text longer than sixteen bytes'))", text(std::string(31, ' ') + "1")},
    };
    for (const auto &[expression, expected] : cases) {
        SCOPED_TRACE(expression);
        store::ExpressionError error;
        // The expression is unescaped too, so cases can write 1252 bytes as \xHH.
        auto e = KeyExpression::compileValue(unescape(expression), kJugador, kNames, &error);
        ASSERT_TRUE(e.isOk()) << e.status().toString();
        const store::ExpressionValue v = e->evaluateValue(bytesOf(kPen));
        ASSERT_EQ(v.type, expected.type);
        switch (v.type) {
        case KeyType::Character:
            EXPECT_EQ(v.text, unescape(expected.text));
            break;
        case KeyType::Numeric:
            // Numbers are compared within 1e-9, so results like 1454.04 need not match to the last
            // bit.
            EXPECT_NEAR(v.number, expected.number, 1e-9);
            break;
        case KeyType::Date:
            EXPECT_EQ(v.date, expected.date);
            break;
        case KeyType::Logical:
            EXPECT_EQ(v.logical, expected.logical);
            break;
        }
    }
}

// A refusal must say whether an unknown name caused it and give the 1-based position where
// compiling stopped, e.g. 7 for NOSUCH in "TIS + NOSUCH".
TEST(KeyExpressionValues, RefusalsTellUnknownNamesFromErrorsAndWhere)
{
    struct Case
    {
        const char *expression;
        bool unknownName;
        std::size_t position;
    };
    // TIG[3] is an unknown name like any other, while TIG[1+1] and TIG[] fail at the bracket's
    // content, position 5.
    const Case cases[] = {
        {"NOSUCH + 1", true, 1},
        {"TIS + NOSUCH", true, 7},
        {"FERASE('Jugador.DBF')", true, 1},
        {"__QUIT()", true, 1},
        {"OTHER->INIC", true, 1},
        {"LEN(TIS)", false, 5},
        {"TIS + CLUB", false, 5},
        {"(TIS + 1", false, 9},
        {"TIS +", false, 6},
        {"&CLUB", false, 1},
        {"LEN(CLUB, 2)", false, 1},
        {"TIG[3]", true, 1},
        {"TIG[1+1]", false, 5},
        {"TIG[]", false, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        store::ExpressionError error;
        auto e = KeyExpression::compileValue(c.expression, kJugador, kNames, &error);
        ASSERT_FALSE(e.isOk());
        EXPECT_EQ(error.unknownName, c.unknownName) << error.message;
        EXPECT_EQ(error.position, c.position) << error.message;
    }
    // Keys and conditions never know the console's functions nor its names: an index stays
    // the same whatever the date or the session.
    for (const char *key : {"DTOS(DATE())", "STR(LEN(NOMB))", "INIC+CLUB", "JUEGOS0->JUG1"})
        EXPECT_FALSE(KeyExpression::compile(key, kJugador).isOk()) << key;
    EXPECT_FALSE(KeyExpression::compileCondition("FULS < DATE()", kJugador).isOk());
}

// The compared value is 270 bytes, too wide for a key but allowed in a condition.
TEST(KeyExpressionErrors, ConditionsMayHoldValuesLongerThanAKey)
{
    // Only a key is limited to 240 bytes; a FOR condition can compare longer values.
    const std::string longValue = "NOMB+NOMB+NOMB+NOMB+NOMB+NOMB+NOMB+NOMB+NOMB";
    auto e = KeyExpression::compileCondition(longValue + " = 'JOS'", kJugador);
    ASSERT_TRUE(e.isOk()) << e.status().toString();
    // '=' compares the three bytes of 'JOS' with "Jos" at the start of the row's name; case
    // differs, so the condition is false, while the '$' test below finds "Jos".
    EXPECT_FALSE(e->evaluateCondition(bytesOf(kJgm)));
    auto f = KeyExpression::compileCondition("'Jos' $ " + longValue, kJugador);
    ASSERT_TRUE(f.isOk()) << f.status().toString();
    EXPECT_TRUE(f->evaluateCondition(bytesOf(kJgm)));
}

} // namespace
