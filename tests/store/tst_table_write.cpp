// Tables written by our engine: read back by ourselves and by independent readers, with the
// header facts, field rules, memos and whole-table work that other programs rely on.

#include "store/engine/Table.h"
#include "store/format/Codepage.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

using namespace store;

namespace {

// writePeople uses field indices in this order: 0 NAME through 6 NOTES.
const std::vector<FieldSpec> kPeople = {
    {"NAME", 'C', 12, 0},
    {"CODE", 'C', 3, 0},
    {"AMOUNT", 'N', 8, 2},
    {"GAMES", 'N', 5, 0},
    {"FECH", 'D', 8, 0},
    {"PAID", 'L', 1, 0},
    {"NOTES", 'M', 10, 0},
};

// An empty optional leaves the numeric field blank, and canonical prints it as "~".
struct Person
{
    std::string name, code;
    std::optional<double> amount;
    std::optional<int> games;
    Date fech;
    bool paid;
    std::string notes;
    bool deleted;
};

// Values sit at the edges of their fields: 99999.99 fills AMOUNT's 8 characters with 2 decimals,
// and 99999 and -9999 fill GAMES' 5. One date is empty, one memo passes 300 bytes with a CR LF
// inside, accented text passes through Windows-1252, and the fourth row is deleted.
std::vector<Person> samplePeople()
{
    return {
        {"José García", "JGM", 12.5, 13, Date::fromYmd(2024, 1, 12), true, "Hola.", false},
        {"María Ángel", "MAP", -3, 0, Date::fromYmd(2023, 12, 29), false, "", false},
        {"Íñigo Peña",
         "PEÑ",
         std::nullopt,
         std::nullopt,
         Date(),
         true,
         std::string(300, 'x') + "\r\nfin",
         false},
        {"Begoña", "BSR", 0.5, 99999, Date::fromYmd(2000, 1, 1), false, "borrado", true},
        {"Zoe", "ZZZ", 99999.99, -9999, Date::fromYmd(2099, 12, 31), true, "¡Atención! €", false},
        {"a", "ALQ", 0, 1, Date::fromYmd(1999, 12, 31), false, "", false},
    };
}

std::string path(const testsupport::TempDir &dir, const std::string &name)
{
    return (dir.path() / name).string();
}

// On a failed open the error is reported and nullptr returned for the caller to assert on.
std::unique_ptr<Table> openTable(const std::string &p, bool exclusive)
{
    TableOpenOptions o;
    o.exclusive = exclusive;
    auto t = Table::open(FileSystem::native(), p, o);
    EXPECT_TRUE(t.isOk()) << t.status().toString();
    return t ? std::move(*t) : nullptr;
}

void writePeople(Table &t, const std::vector<Person> &people)
{
    for (const auto &p : people) {
        ASSERT_TRUE(t.appendBlank());
        ASSERT_TRUE(t.setString(0, p.name));
        ASSERT_TRUE(t.setString(1, p.code));
        if (p.amount) {
            ASSERT_TRUE(t.setNumber(2, *p.amount));
        }
        if (p.games) {
            ASSERT_TRUE(t.setNumber(3, *p.games));
        }
        ASSERT_TRUE(t.setDate(4, p.fech));
        ASSERT_TRUE(t.setLogical(5, p.paid));
        ASSERT_TRUE(t.setMemo(6, p.notes));
        if (p.deleted) {
            ASSERT_TRUE(t.deleteRecord());
        }
        // Releases the locks taken for the row, so the next appendBlank starts with none held. The
        // write test shows that a shared table refuses changes without the row lock.
        ASSERT_TRUE(t.unlockAll());
    }
}

// Builds the line the reader script must print for each record. Each line has the number, " * " if
// deleted or " - " otherwise, then the fields joined by '|'. A blank number or date is "~",
// amounts have two decimals, and CR and LF in memos appear as \r and \n so a record stays on one
// line. The sixth sample gives "6 - a|ALQ|0.00|1|19991231|F|".
std::string canonical(const std::vector<Person> &people)
{
    std::string out;
    char buf[64];
    for (std::size_t i = 0; i < people.size(); ++i) {
        const Person &p = people[i];
        std::string notes;
        for (char c : p.notes)
            notes += c == '\r'   ? std::string("\\r")
                     : c == '\n' ? std::string("\\n")
                                 : std::string(1, c);
        out += std::to_string(i + 1);
        out += p.deleted ? " * " : " - ";
        out += p.name;
        out += '|';
        out += p.code;
        out += '|';
        if (p.amount) {
            std::snprintf(buf, sizeof buf, "%.2f", *p.amount);
            out += buf;
        } else {
            out += "~";
        }
        out += '|';
        out += p.games ? std::to_string(*p.games) : std::string("~");
        out += '|';
        out += p.fech.isEmpty() ? std::string("~") : p.fech.dtos();
        out += p.paid ? "|T|" : "|F|";
        out += notes;
        out += '\n';
    }
    return out;
}

std::string readersScript()
{
    return std::string(ZARVENDO_TESTS_DIR) + "/store/readers/read_dbf.py";
}

} // namespace

TEST(TableWrite, IndependentReadersSeeWhatWeWrote)
{
    testsupport::TempDir dir;
    const std::string p = path(dir, "People.DBF");
    ASSERT_TRUE(Table::create(FileSystem::native(), p, kPeople));
    const auto people = samplePeople();
    {
        auto t = openTable(p, false);
        ASSERT_TRUE(t);
        writePeople(*t, people);
    }
    const std::string expected = canonical(people);
    // Each reader runs as a separate Python process. It must exit with 0 and print exactly
    // canonical, the deleted row and blank values included.
    for (const char *reader : {"dbfread", "dbf"}) {
        const auto r = testsupport::runProcess({"/usr/bin/python3", readersScript(), reader, p});
        EXPECT_EQ(r.exitCode, 0) << reader << ": " << r.err;
        EXPECT_EQ(r.out, expected) << reader;
    }
}

TEST(TableWrite, HeaderFactsOtherProgramsRelyOn)
{
    testsupport::TempDir dir;
    const std::string p = path(dir, "People.DBF");
    ASSERT_TRUE(Table::create(FileSystem::native(), p, kPeople));
    {
        auto t = openTable(p, true);
        ASSERT_TRUE(t);
        writePeople(*t, samplePeople());
        ASSERT_TRUE(t->createTag("NAME", "UPPER(NAME)"));
    }
    std::ifstream in(p, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto u8 = [&](std::size_t i) { return std::uint8_t(bytes[i]); };
    EXPECT_EQ(u8(0), 0xF5);                        // memo table
    EXPECT_EQ(u8(28), 0x01);                       // structural index present
    EXPECT_EQ(u8(29), 0x03);                       // Windows-1252
    // The count of 6 includes the deleted row.
    EXPECT_EQ(u8(4) | u8(5) << 8, 6);              // row count
    const int headerLength = u8(8) | u8(9) << 8;   // 34 + 32 * 7
    const int recordLength = u8(10) | u8(11) << 8; // 1 + 12 + 3 + 8 + 5 + 8 + 1 + 10
    EXPECT_EQ(headerLength, 34 + 32 * 7);
    EXPECT_EQ(recordLength, 48);
    EXPECT_EQ(bytes.size(), std::size_t(headerLength + 6 * recordLength + 1));
    EXPECT_EQ(u8(bytes.size() - 1), 0x1A);
    EXPECT_GE(u8(1), 126); // the year byte counts from 1900
}

TEST(TableWrite, ValuesThatDoNotFitAreRefusedAndTextIsCutAtACharacter)
{
    testsupport::TempDir dir;
    const std::string p = path(dir, "People.DBF");
    ASSERT_TRUE(Table::create(FileSystem::native(), p, kPeople));
    auto t = openTable(p, false);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->setNumber(2, 12.5));
    ASSERT_TRUE(t->setNumber(3, 99999));
    struct Case
    {
        int field;
        double value;
    };
    // 100000 and -10000 print as 9 characters with 2 decimals, one more than AMOUNT's 8. As whole
    // numbers they take 6, one more than GAMES' 5. Refused values leave the fields as they were,
    // which the reads below confirm.
    for (const Case c : {Case{2, 100000}, Case{2, -10000}, Case{3, 100000}, Case{3, -10000}}) {
        const Status st = t->setNumber(c.field, c.value);
        EXPECT_TRUE(st.isInvalidArgument()) << c.value;
    }
    // In Windows-1252 each of these characters is one byte, so the cut falls after 12 characters.
    // Cutting 12 bytes of the UTF-8 text would split a character.
    ASSERT_TRUE(t->setString(0, "Ñandú Ávila Pérez")); // 17 characters into 12
    ASSERT_TRUE(t->unlockAll());
    ASSERT_TRUE(t->goTo(1));
    EXPECT_EQ(t->getNumber(2), 12.5);
    EXPECT_EQ(t->getNumber(3), 99999);
    EXPECT_EQ(t->getString(0), "Ñandú Ávila ");
    // Without the row lock a shared table refuses changes.
    EXPECT_TRUE(t->setNumber(2, 1).isInvalidArgument());
}

TEST(TableWrite, MemosAreReplacedInPlaceWhenTheyFitAndEmptied)
{
    testsupport::TempDir dir;
    const std::string p = path(dir, "Notes.DBF");
    ASSERT_TRUE(
        Table::create(FileSystem::native(), p, {{"CLAV", 'C', 10, 0}, {"TEXT", 'M', 10, 0}}));
    auto t = openTable(p, false);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->setMemo(1, "primera versión"));
    const auto pointer = [&] {
        // The pointer occupies bytes 11 to 20, after the deletion mark and CLAV's 10 bytes.
        const auto raw = t->rawRecord();
        return std::string(raw.begin() + 11, raw.begin() + 21);
    };
    EXPECT_EQ(pointer(), "         8"); // first block after the 512-byte header
    // The shorter text fits in the block the first one used, so the pointer stays at 8.
    ASSERT_TRUE(t->setMemo(1, "corta"));
    EXPECT_EQ(pointer(), "         8");
    // 200 bytes need (200 + 8 + 63) / 64 = 4 blocks, more than the one at block 8. The text goes
    // to block 9, the first block past the file's end: 512 + 64 = 9 * 64.
    ASSERT_TRUE(t->setMemo(1, std::string(200, 'y')));
    EXPECT_EQ(pointer(), "         9");
    auto memo = t->getMemo(1);
    ASSERT_TRUE(memo.isOk());
    EXPECT_EQ(*memo, std::string(200, 'y'));
    // An empty memo blanks the pointer instead of pointing at a block.
    ASSERT_TRUE(t->setMemo(1, ""));
    EXPECT_EQ(pointer(), "          ");
    EXPECT_EQ(*t->getMemo(1), "");
    ASSERT_TRUE(t->unlockAll());
}

TEST(TableWrite, PerlXBaseReadsOurTagsInOrder)
{
    testsupport::TempDir dir;
    const std::string p = path(dir, "People.DBF");
    ASSERT_TRUE(Table::create(FileSystem::native(), p, kPeople));
    auto t = openTable(p, true);
    ASSERT_TRUE(t);
    writePeople(*t, samplePeople());
    ASSERT_TRUE(t->createTag("NAME", "UPPER(NAME)"));
    // The field names are in mixed case, so the expression has to resolve them regardless of case.
    ASSERT_TRUE(t->createTag("FECH", "DTOS(Fech)+Code"));
    // A few changes after the bulk build go through the incremental path.
    ASSERT_TRUE(t->goTo(2));
    ASSERT_TRUE(t->setString(0, "Aaron"));
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->setString(0, "Mario"));
    ASSERT_TRUE(t->setDate(4, Date::fromYmd(2010, 5, 5)));
    ASSERT_TRUE(t->close());

    auto check = [&](const std::string &tag) {
        auto table = openTable(p, false);
        ASSERT_TRUE(table);
        CdxIndex &index = *table->index();
        // Our own reading of the tag: keys and record numbers in tag order.
        std::vector<std::pair<std::string, std::uint32_t>> entries;
        ASSERT_TRUE(index.beginRead());
        ASSERT_TRUE(index.entries(index.findTag(tag), entries));
        index.endRead();
        std::string expected;
        for (auto [key, recno] : entries) {
            // Pad spaces are trimmed and the key converted to UTF-8, giving the line index_dump is
            // expected to print.
            while (!key.empty() && key.back() == ' ')
                key.pop_back();
            expected += cp1252ToUtf8(key) + " " + std::to_string(recno) + "\n";
        }
        const auto r = testsupport::runProcess(
            {"/usr/bin/index_dump", "--type=char", "--tag=" + tag, path(dir, "People.CDX")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // index_dump prints the key bytes as they are (Windows-1252).
        EXPECT_EQ(cp1252ToUtf8(r.out), expected) << tag;
        // Seven entries: the six sample rows, the deleted one included, plus the appended row.
        EXPECT_EQ(entries.size(), 7u);
    };
    check("NAME");
    check("FECH");
}
