// The admin tool on real tables: dump-order against what the runtime that wrote the fixtures
// reads, verify on sound and damaged folders, and export as CSV.

#include "store/FixtureDump.h"
#include "store/engine/Table.h"
#include "support/Environment.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using testsupport::runProcess;
namespace fs = std::filesystem;

namespace {

// Lowers each byte on its own; the cast to unsigned char keeps bytes above 127 valid for
// std::tolower, so multi-byte UTF-8 letters pass through unchanged. Callers use it to compare
// table names without regard to case and to pass the tool names in another case.
std::string lower(std::string s)
{
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// std::getline drops the final line break without yielding an empty last element, so "a\nb\n"
// gives {"a", "b"}; a '\r' before a '\n' stays in its line.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reads CSV as written by the tool: fields split at commas, quoted fields may hold commas,
// doubled quotes and line breaks.
std::vector<std::vector<std::string>> parseCsv(const std::string &text)
{
    // Starts with one row holding one empty field, so the first character always has a field to
    // append to.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Fetched again on every character because emplace_back below may reallocate and leave an
        // older reference dangling.
        std::string &field = rows.back().back();
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote and both characters are consumed,
            // so "a""b" gives a"b; the bounds check keeps a quote at the very end from reading
            // past the text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // A quote also switches to quoted mode in the middle of a field, so """entre""" parses
            // as the field "entre" with its quotes.
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            // Only an unquoted line break ends a row; one inside quotes is kept by the branch
            // above, so "dos\r\nlíneas" stays one field.
            rows.emplace_back(1);
        } else {
            field += c;
        }
    }
    // Text that ends with a line break leaves a final row with a single empty field; that row is
    // dropped below, so an output without the trailing break fails here.
    EXPECT_FALSE(quoted) << "a quoted field does not end";
    EXPECT_TRUE(rows.back().size() == 1 && rows.back()[0].empty()) << "no line break at the end";
    rows.pop_back();
    return rows;
}

// What the export must show of a value the dump prints: text without its trailing blanks,
// numbers as stored, an empty date as nothing, memos as their text.
std::string exportedValue(const fixturedump::Field &f, const std::string &dumped)
{
    // An empty date is dumped as "{}" and exported as nothing. Text fields lose trailing blanks:
    // "JGM  " gives "JGM", and an all-blank value gives "" because npos + 1 wraps to 0. Other
    // types pass unchanged.
    std::string v = dumped;
    if (f.type == 'D' && v == "{}")
        return "";
    if (f.type == 'C')
        v.erase(v.find_last_not_of(' ') + 1);
    return v;
}

// Returns the first table whose name matches exactly, extension included; a throw from inside a
// test body is reported by gtest as a failure of that test.
const fixturedump::Table &tableIn(const std::vector<fixturedump::Table> &dump,
                                  const std::string &name)
{
    for (const auto &t : dump)
        if (t.name == name)
            return t;
    throw std::runtime_error("no table " + name + " in the dump");
}

// The parameter names a fixture folder: SetUp copies it to a fresh temporary folder so the tool
// never touches the fixtures, and reads the dump file beside it as the expected contents.
class AdminFixtures : public testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        const fs::path fixtures = testsupport::fixturesDir();
        m_dir.copyFrom(fixtures / GetParam());
        m_dump = fixturedump::readDump(fixtures / (GetParam() + ".dump.txt"));
    }
    std::string dir() const { return m_dir.path().string(); }

    testsupport::TempDir m_dir;
    std::vector<fixturedump::Table> m_dump;
};

} // namespace

// The expected text is built only from the dump: tables in case-insensitive name order, then one
// line per tag, "stem TAG recno recno ...", listing record numbers in the dump's key order.
TEST_P(AdminFixtures, DumpOrderGivesTheRuntimesTagOrderWithoutDeletedRows)
{
    std::vector<const fixturedump::Table *> tables;
    for (const auto &t : m_dump)
        tables.push_back(&t);
    std::sort(tables.begin(), tables.end(), [](const auto *a, const auto *b) {
        return lower(a->name) < lower(b->name);
    });
    std::string expected;
    for (const auto *t : tables) {
        for (const auto &tag : t->tags) {
            // Only the stem is printed, so "Jugador.DBF" gives "Jugador".
            expected += fs::path(t->name).stem().string();
            expected += ' ';
            expected += tag.name;
            for (const auto &[recno, key] : tag.keys) {
                expected += ' ';
                expected += std::to_string(recno);
            }
            expected += '\n';
        }
    }
    // Without this guard, a dump with no tags would let an empty output pass.
    ASSERT_FALSE(expected.empty());
    const auto r = runProcess({ZARVENDO_ADMIN, "dump-order", dir()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected);
}

// A sound folder must give exit 0 and print nothing on either stream.
TEST_P(AdminFixtures, VerifyFindsNothingWrongWithTheRuntimesFiles)
{
    const auto r = runProcess({ZARVENDO_ADMIN, "verify", dir()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Folders,
                         AdminFixtures,
                         testing::Values("club1", "club1_fptstd", "big20k"));

TEST(AdminTables, DumpOrderSortsTablesWithoutRegardToCase)
{
    // In byte order a lower-case name would come after every capitalised one.
    testsupport::TempDir dir;
    dir.copyFrom(testsupport::fixturesDir() / "club1");
    for (const char *ext : {".DBF", ".CDX"})
        fs::rename(dir / (std::string("Jugador") + ext), dir / lower(std::string("Jugador") + ext));
    const auto r = runProcess({ZARVENDO_ADMIN, "dump-order", dir.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> order;
    for (const auto &line : linesOf(r.out))
        order.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    const std::vector<std::string> expected = {"Concepto CLVE",
                                               "CtasClub FECH",
                                               "IngEgrSe FECH",
                                               "Juegos FECH",
                                               "jugador STAT",
                                               "jugador INIC",
                                               "Ratings FECH"};
    // "jugador" falls between "Juegos" and "Ratings"; its two tags keep their own order within the
    // table.
    EXPECT_EQ(order, expected);
}

TEST(AdminTables, VerifyReportsEachProblemOfADamagedFolderOnItsOwnLine)
{
    testsupport::TempDir dir;
    dir.copyFrom(testsupport::fixturesDir() / "club1");
    // Opening in and out without trunc overwrites bytes in place and keeps the rest of the file;
    // the ASSERT returns only from the lambda.
    auto patch = [&](const std::string &name, std::uint64_t offset, const std::string &bytes) {
        std::fstream f(dir / name, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(offset));
        f.write(bytes.data(), std::streamsize(bytes.size()));
        ASSERT_TRUE(f.good()) << name;
    };
    // Row 1 of Jugador gets other initials: both its tags hold a stale entry and lack one.
    patch("Jugador.DBF", 258 + 1, "ZZZ ");
    // The only leaf of Concepto's tag claims far more keys than a page holds.
    patch("Concepto.CDX", 0xA00, std::string("\x03\x00\xFF\x7F", 4));
    // Ratings' index is emptied: the table no longer opens.
    fs::resize_file(dir / "Ratings.CDX", 0);

    // Problems are expected one per line on stdout, ordered by file name, with the count on stderr
    // and exit status 1.
    const auto r = runProcess({ZARVENDO_ADMIN, "verify", dir.path().string()});
    EXPECT_EQ(r.exitCode, 1);
    const auto lines = linesOf(r.out);
    const std::vector<std::string> expected = {
        "Concepto.CDX: tag CLVE: page 0xA00",
        "Jugador.CDX: tag STAT: entry for row 1 with key \"AJGM \"",
        "Jugador.CDX: tag STAT: row 1 has no entry with key \"AZZZ \"",
        "Jugador.CDX: tag INIC: entry for row 1 with key \"JGM \"",
        "Jugador.CDX: tag INIC: row 1 has no entry with key \"ZZZ \"",
        "Ratings.DBF: Corruption",
    };
    // Checked first so that indexing expected[i] in the loop stays in range; each line need only
    // contain its text, so the tool may add details.
    ASSERT_EQ(lines.size(), expected.size()) << r.out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    EXPECT_EQ(r.err, "6 problems found\n");
}

// Deleted rows are exported too, marked "*" in the DELETED column, in the dump's record order, and
// every value must equal the dump's after exportedValue.
TEST(AdminTables, ExportGivesEveryRowAsTheRuntimeReadsItInRecordOrder)
{
    const fs::path fixtures = testsupport::fixturesDir();
    for (const std::string folder : {"club1", "club1_fptstd"}) {
        testsupport::TempDir dir;
        dir.copyFrom(fixtures / folder);
        const auto dump = fixturedump::readDump(fixtures / (folder + ".dump.txt"));
        for (const std::string name : {"Jugador", "Textos"}) {
            SCOPED_TRACE(folder + "/" + name);
            // The name is found in any case.
            const auto r = runProcess({ZARVENDO_ADMIN, "export", dir.path().string(), lower(name)});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const auto &t = tableIn(dump, name + ".DBF");
            const auto rows = parseCsv(r.out);
            // One header row plus one per record; asserted so that rows[i + 1] below stays in
            // range.
            ASSERT_EQ(rows.size(), t.records.size() + 1);
            std::vector<std::string> header{"DELETED"};
            for (const auto &f : t.fields)
                header.push_back(f.name);
            EXPECT_EQ(rows[0], header);
            for (std::size_t i = 0; i < t.records.size(); ++i) {
                const auto &rec = t.records[i];
                std::vector<std::string> expected{rec.deleted ? "*" : ""};
                for (std::size_t f = 0; f < t.fields.size(); ++f)
                    expected.push_back(exportedValue(t.fields[f], rec.values[f]));
                EXPECT_EQ(rows[i + 1], expected) << "row " << rec.number;
            }
        }
    }
}

TEST(AdminTables, ExportWritesTheLinesThemselvesAsCsv)
{
    testsupport::TempDir dir;
    dir.copyFrom(testsupport::fixturesDir() / "club1");
    const auto jugador
        = linesOf(runProcess({ZARVENDO_ADMIN, "export", dir.path().string(), "Jugador"}).out);
    // One header line plus sixteen rows; these checks compare literal lines and bypass parseCsv.
    ASSERT_EQ(jugador.size(), 17u);
    EXPECT_EQ(jugador[0], "DELETED,INIC,NOMB,STAT,SEAS,FULS,PUGA,RATI");
    EXPECT_EQ(jugador[1], ",JGM,José García Muñoz,A,13,20240112,47600,1561.08");
    EXPECT_EQ(jugador[14], ",PAC,Pedro Álvarez Cruz,B,0,,0,1323.19"); // empty date
    EXPECT_EQ(jugador[16], "*,VCM,Víctor Cano Márquez,A,0,,0,1500.00");

    // Quotes around texts with commas, quote marks or line breaks; quote marks doubled.
    const std::string table = (dir / "Csv.DBF").string();
    // A new table with a 20-character text field and a memo field, created beside the fixture
    // tables so the same folder is exported.
    ASSERT_TRUE(store::Table::create(
        store::FileSystem::native(), table, {{"NAME", 'C', 20, 0}, {"NOTE", 'M', 10, 0}}));
    {
        store::TableOpenOptions o;
        o.exclusive = true;
        // The block closes the table before the tool runs, so the tool reads the finished rows.
        auto t = store::Table::open(store::FileSystem::native(), table, o);
        ASSERT_TRUE(t.isOk());
        const std::pair<const char *, const char *> values[] = {
            {"Pérez, Juan", "dijo \"paso\""},
            {"sin nada", "dos\r\nlíneas"},
            {"\"entre\"", ""},
        };
        for (const auto &[name, note] : values) {
            ASSERT_TRUE((*t)->appendBlank());
            ASSERT_TRUE((*t)->setString(0, name));
            ASSERT_TRUE((*t)->setMemo(1, note));
        }
        ASSERT_TRUE((*t)->close());
    }
    // Asked for as "CSV.dbf", in yet another case and with its extension.
    const auto r = runProcess({ZARVENDO_ADMIN, "export", dir.path().string(), "CSV.dbf"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Only fields with a comma, a quote or a line break are quoted, and their quotes are doubled;
    // "sin nada" stays bare, the name loses the blanks that pad it to width 20, and an empty memo
    // leaves nothing after the last comma.
    EXPECT_EQ(r.out,
              "DELETED,NAME,NOTE\n"
              ",\"Pérez, Juan\",\"dijo \"\"paso\"\"\"\n"
              ",sin nada,\"dos\r\nlíneas\"\n"
              ",\"\"\"entre\"\"\",\n");
}
