// Work on a whole table: pack, zap, appending from another table, dropping and rebuilding
// tags. All of it needs the table to itself.

#include "store/engine/Table.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numeric>

using namespace store;
namespace fs = std::filesystem;

namespace {

// Field positions for the setters and getters. They must follow the order of kFields, so NAME is
// field 0 and NOTES, the only memo, is field 5.
constexpr int kName = 0, kCode = 1, kAmount = 2, kFech = 3, kPaid = 4, kNotes = 5;
// NAME is the first field, so its bytes begin just after the one-byte deletion mark of each
// record. The reindex test overwrites it at headerLength + 1 on that basis.
const std::vector<FieldSpec> kFields = {
    {"NAME", 'C', 10, 0},
    {"CODE", 'C', 3, 0},
    {"AMOUNT", 'N', 7, 2},
    {"FECH", 'D', 8, 0},
    {"PAID", 'L', 1, 0},
    {"NOTES", 'M', 10, 0},
};

// The cast to unsigned char keeps bytes above 0x7F from reaching std::toupper as negative values,
// which is undefined. The result is the key byName sorts by, mirroring the UPPER(NAME) tags.
std::string upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads the whole file as raw bytes, so tests can compare sizes, header bytes and before and after
// contents exactly.
std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What fill wrote to one record. It is kept so a test can drop the deleted rows and compare the
// rest with the table after a pack.
struct Row
{
    std::string name, code, notes;
    bool deleted = false;
};

// A table of the club's shape in a folder of its own, opened exclusively.
class TableWhole : public testing::Test
{
protected:
    std::string path(const std::string &name = "Club.DBF") const { return (m_dir / name).string(); }

    // A failed open does not stop the test here. The failure is reported and nullptr returned, and
    // the caller's ASSERT_TRUE(t) then stops on it.
    std::unique_ptr<Table> open(const std::string &name = "Club.DBF", bool exclusive = true)
    {
        TableOpenOptions o;
        o.exclusive = exclusive;
        auto t = Table::open(FileSystem::native(), path(name), o);
        EXPECT_TRUE(t.isOk()) << t.status().toString();
        return t ? std::move(*t) : nullptr;
    }

    // Rows 1..n named so that record order and name order differ; every row with notes of
    // its own length, some empty; every row in `deleted` marked.
    std::vector<Row> fill(Table &t, std::uint32_t n, const std::vector<std::uint32_t> &deleted)
    {
        std::vector<Row> rows;
        // Worked example: r = 1 gives "Hjug1" ('A' + 7), code "C1", 13 'b's of notes, amount 1.5
        // and paid false. r = 2 gives "Ojug2" with 26 'c's. The factor 7 scatters the first
        // letters, and the number suffix keeps every name distinct.
        for (std::uint32_t r = 1; r <= n; ++r) {
            Row row;
            row.name = std::string(1, char('A' + (r * 7) % 26));
            row.name += "jug";
            row.name += std::to_string(r);
            row.code = std::string(1, 'C') + char('0' + r % 4);
            // Every fifth row gets no memo, so each fill also covers the empty-memo path.
            row.notes = r % 5 == 0 ? "" : std::string(r * 13, char('a' + r % 26));
            row.deleted = std::count(deleted.begin(), deleted.end(), r) > 0;
            EXPECT_TRUE(t.appendBlank());
            EXPECT_TRUE(t.setString(kName, row.name));
            EXPECT_TRUE(t.setString(kCode, row.code));
            EXPECT_TRUE(t.setNumber(kAmount, r * 1.5));
            // r % 28 runs from 0 to 27, so the day stays within 1..28 for any n and every date is
            // valid.
            EXPECT_TRUE(t.setDate(kFech, Date::fromYmd(2024, 1, 1 + int(r % 28))));
            EXPECT_TRUE(t.setLogical(kPaid, r % 2 == 0));
            EXPECT_TRUE(t.setMemo(kNotes, row.notes));
            // deleteRecord acts on the current row, the one just appended, so the mark lands on
            // record r.
            if (row.deleted) {
                EXPECT_TRUE(t.deleteRecord());
            }
            rows.push_back(row);
        }
        // Flushing puts the rows in the files before the caller creates tags, copies the files or
        // packs.
        EXPECT_TRUE(t.flush());
        return rows;
    }

    // Returns record numbers in the tag's order and leaves that tag as the table's order. The loop
    // ends at eof or at the first failing goTop or skip, and that status is reported.
    static std::vector<std::uint32_t> walk(Table &t, const std::string &tag)
    {
        std::vector<std::uint32_t> recnos;
        EXPECT_TRUE(t.setOrder(tag));
        Status st = t.goTop();
        while (st && !t.eof()) {
            recnos.push_back(t.recno());
            st = t.skip(1);
        }
        EXPECT_TRUE(st) << st.toString();
        return recnos;
    }

    // The failure message calls problems.front() only when the check fails, that is when problems
    // is non-empty. ASSERT on verify returns early if the check itself could not run.
    static void expectVerified(Table &t)
    {
        std::vector<std::string> problems;
        ASSERT_TRUE(t.verify(problems));
        EXPECT_TRUE(problems.empty()) << problems.front();
    }

    // Record numbers of the live rows of `rows` (record order) sorted by upper-case name.
    static std::vector<std::uint32_t> byName(const std::vector<Row> &rows)
    {
        // Record numbers are 1-based positions in rows, so this holds only while rows is in record
        // order, as after erasing the deleted ones to mirror a pack. Ties cannot occur because
        // fill's names all differ.
        std::vector<std::pair<std::string, std::uint32_t>> keyed;
        for (std::uint32_t r = 1; r <= rows.size(); ++r)
            if (!rows[r - 1].deleted)
                keyed.emplace_back(upper(rows[r - 1].name), r);
        std::sort(keyed.begin(), keyed.end());
        std::vector<std::uint32_t> out;
        for (const auto &k : keyed)
            out.push_back(k.second);
        return out;
    }

    // Each fixture instance gets a fresh folder. The pack test wipes and recreates it between its
    // cases.
    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(TableWhole, PackDropsDeletedRowsRebuildsTagsAndKeepsEveryMemo)
{
    struct Case
    {
        const char *what;
        std::vector<std::uint32_t> deleted;
    };
    // Deleting the first and the last rows covers the ends of the file, 17 and 18 cover
    // neighbours, and "all" covers a pack that leaves zero rows.
    const Case cases[] = {
        {"the first, two in the middle and the last", {1, 17, 18, 40}},
        {"none", {}},
        {"all",
         [] {
             std::vector<std::uint32_t> all(40);
             std::iota(all.begin(), all.end(), 1u);
             return all;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so create does not meet the previous case's DBF,
        // FPT and CDX.
        fs::remove_all(m_dir.path());
        fs::create_directory(m_dir.path());
        ASSERT_TRUE(Table::create(FileSystem::native(), path(), kFields));
        auto t = open();
        ASSERT_TRUE(t);
        auto rows = fill(*t, 40, c.deleted);
        // A memo that outgrew its blocks lives at the end of the file, apart from its row.
        ASSERT_TRUE(t->goTo(3));
        rows[2].notes = std::string(500, 'z');
        ASSERT_TRUE(t->setMemo(kNotes, rows[2].notes));
        ASSERT_TRUE(t->createTag("NAME", "UPPER(NAME)"));
        // The FOR condition !DELETED() keeps deleted rows out of CODE. After the pack no row is
        // deleted, so CODE must hold every row, as the walk below checks.
        ASSERT_TRUE(t->createTag("CODE", "CODE+DTOS(FECH)", "!DELETED()"));
        // Setting an order first lets the test check that pack keeps the current order instead of
        // clearing it.
        ASSERT_TRUE(t->setOrder("NAME"));

        ASSERT_TRUE(t->pack());
        // Mirrors the pack in the expected rows: the survivors keep their relative order and are
        // renumbered from 1.
        std::erase_if(rows, [](const Row &r) { return r.deleted; });
        ASSERT_EQ(*t->recordCount(), rows.size());
        EXPECT_EQ(t->order(), "NAME");
        for (std::uint32_t r = 1; r <= rows.size(); ++r) {
            ASSERT_TRUE(t->goTo(r));
            EXPECT_FALSE(t->deleted());
            EXPECT_EQ(t->getTrimmed(kName), rows[r - 1].name);
            auto memo = t->getMemo(kNotes);
            ASSERT_TRUE(memo.isOk()) << memo.status().toString();
            EXPECT_EQ(*memo, rows[r - 1].notes) << "row " << r;
        }
        EXPECT_EQ(walk(*t, "NAME"), byName(rows));
        EXPECT_EQ(walk(*t, "CODE").size(), rows.size());
        expectVerified(*t);
        ASSERT_TRUE(t->close());

        const std::string dbf = slurp(path());
        // The header length is the little-endian 16-bit value at bytes 8 and 9. The file must be
        // exactly that header, the live records and one end byte, so no deleted record or slack
        // survives.
        const std::size_t header = std::uint8_t(dbf[8]) | std::uint8_t(dbf[9]) << 8;
        EXPECT_EQ(dbf.size(), header + rows.size() * t->header().recordLength + 1);
        EXPECT_EQ(dbf.back(), '\x1A');
        // The memo file keeps only the live rows' memos, packed after its header: the
        // deleted rows' memos and the blocks row 3 outgrew are gone.
        std::size_t memoBytes = 512;
        for (const Row &row : rows)
            if (!row.notes.empty())
                memoBytes += (row.notes.size() + 8 + 63) / 64 * 64;
        EXPECT_EQ(slurp(path("Club.FPT")).size(), memoBytes);
        // Pack writes each result as a ".pak" file beside the original before renaming it in, so a
        // finished pack must leave none.
        for (const auto &entry : fs::directory_iterator(m_dir.path())) {
            EXPECT_NE(entry.path().extension(), ".pak") << "side file left behind";
        }

        // The packed table goes on taking rows.
        t = open();
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->appendBlank());
        ASSERT_TRUE(t->setString(kName, "Ultimo"));
        ASSERT_TRUE(t->setMemo(kNotes, "al final"));
        // The new row takes the next record number, which shows that the record count written by
        // the pack is right. In the "all" case it is record 1.
        EXPECT_EQ(t->recno(), rows.size() + 1);
        // The empty code does not matter, since byName looks only at names.
        rows.push_back({"Ultimo", "", "al final"});
        EXPECT_EQ(walk(*t, "NAME"), byName(rows));
        expectVerified(*t);
    }
}

// A pack renames its table file in first and its memo and index after it. Side files left
// by a pack cut short tell the next open what to do: the table's own ("Club.DBF.pak") means
// the pack never took effect, so all of them go; only the memo's and the index's mean the
// packed table is in place and they take their names.
TEST_F(TableWhole, AnOpenFinishesAPackCutShortOrUndoesOneThatNeverTookEffect)
{
    ASSERT_TRUE(Table::create(FileSystem::native(), path(), kFields));
    std::vector<Row> rows;
    {
        auto t = open();
        ASSERT_TRUE(t);
        // Rows 2, 9, 10 and 30 are deleted, so the packed copy holds 26 rows, and the dropped rows
        // include the last record.
        rows = fill(*t, 30, {2, 9, 10, 30});
        ASSERT_TRUE(t->createTag("NAME", "UPPER(NAME)"));
    }
    // packedDir gets the files after a finished pack, and asItWas the same files before it. Each
    // scenario below is built by copying from these two into the table's folder.
    const fs::path packedDir = m_dir.path() / "packed";
    const fs::path asItWas = m_dir.path() / "before";
    for (const fs::path &dir : {packedDir, asItWas}) {
        fs::create_directory(dir);
        for (const char *name : {"Club.DBF", "Club.FPT", "Club.CDX"})
            fs::copy_file(m_dir.path() / name, dir / name);
    }
    {
        TableOpenOptions o;
        o.exclusive = true;
        auto t = Table::open(FileSystem::native(), (packedDir / "Club.DBF").string(), o);
        ASSERT_TRUE(t.isOk());
        // The pack runs in its own folder, so the files under m_dir keep their unpacked contents.
        ASSERT_TRUE((*t)->pack());
    }
    std::vector<Row> live = rows;
    std::erase_if(live, [](const Row &r) { return r.deleted; });
    // It checks the deleted flag as well as names and memos, so it tells the 30 unpacked rows
    // apart from the 26 packed ones.
    const auto check = [&](Table &t, const std::vector<Row> &expected) {
        ASSERT_EQ(*t.recordCount(), expected.size());
        for (std::uint32_t r = 1; r <= expected.size(); ++r) {
            ASSERT_TRUE(t.goTo(r));
            EXPECT_EQ(t.getTrimmed(kName), expected[r - 1].name);
            EXPECT_EQ(t.deleted(), expected[r - 1].deleted);
            auto memo = t.getMemo(kNotes);
            ASSERT_TRUE(memo.isOk()) << memo.status().toString();
            EXPECT_EQ(*memo, expected[r - 1].notes);
        }
        EXPECT_EQ(walk(t, "NAME"), byName(expected));
        expectVerified(t);
    };
    const auto sideFiles = [&] {
        int n = 0;
        for (const auto &entry : fs::directory_iterator(m_dir.path()))
            n += entry.path().extension() == ".pak";
        return n;
    };
    const auto put = [&](const fs::path &from, const std::string &as) {
        fs::copy_file(from, m_dir.path() / as, fs::copy_options::overwrite_existing);
    };

    // Never took effect: the packed files exist only beside the table.
    put(packedDir / "Club.DBF", "Club.DBF.pak");
    put(packedDir / "Club.FPT", "Club.FPT.pak");
    put(packedDir / "Club.CDX", "Club.CDX.pak");
    {
        // This open is shared, not exclusive, and it still settles the side files.
        auto t = open("Club.DBF", false);
        ASSERT_TRUE(t);
        // All 30 rows come back with the deleted ones still marked: the pack is undone, not
        // finished.
        check(*t, rows);
    }
    EXPECT_EQ(sideFiles(), 0);

    // Took effect: the packed table has its name, its memo and index wait beside.
    for (const bool withIndex : {true, false}) {
        SCOPED_TRACE(withIndex ? "memo and index waiting" : "the memo waiting");
        // Each pass first restores the unpacked files, overwriting whatever the previous pass
        // left.
        for (const char *name : {"Club.DBF", "Club.FPT", "Club.CDX"})
            put(asItWas / name, name);
        {
            // While another copy has the table open, the pack cannot be finished: Busy.
            auto holder = Table::open(FileSystem::native(), path(), {});
            ASSERT_TRUE(holder.isOk());
            put(packedDir / "Club.DBF", "Club.DBF");
            put(packedDir / "Club.FPT", "Club.FPT.pak");
            // Without the index case, the packed CDX already has its name, so only the memo waits
            // as a side file.
            put(packedDir / "Club.CDX", withIndex ? "Club.CDX.pak" : "Club.CDX");
            auto refused = Table::open(FileSystem::native(), path(), {});
            ASSERT_FALSE(refused.isOk());
            EXPECT_TRUE(refused.status().isBusy()) << refused.status().toString();
        }
        // The holder went out of scope at the closing brace, so this open can rename the waiting
        // files in.
        auto t = open("Club.DBF", false);
        ASSERT_TRUE(t);
        // The 26 live rows read with their memos, and the NAME tag matches them, so the waiting
        // memo and index were taken in.
        check(*t, live);
        EXPECT_EQ(sideFiles(), 0);
    }
}

TEST_F(TableWhole, ZapLeavesNoRowsEmptyTagsAndAnEmptyMemoFile)
{
    ASSERT_TRUE(Table::create(FileSystem::native(), path(), kFields));
    auto t = open();
    ASSERT_TRUE(t);
    // Twenty-five rows with memos and one deleted row give zap marked rows and memo blocks to
    // clear.
    fill(*t, 25, {4});
    ASSERT_TRUE(t->createTag("NAME", "UPPER(NAME)"));
    // Two tags, one with a FOR condition. After zap both keep their names, and both are empty.
    ASSERT_TRUE(t->createTag("PAID", "CODE", "PAID"));

    ASSERT_TRUE(t->zap());
    EXPECT_EQ(*t->recordCount(), 0u);
    EXPECT_EQ(t->tagNames(), (std::vector<std::string>{"NAME", "PAID"}));
    EXPECT_TRUE(walk(*t, "NAME").empty());
    EXPECT_TRUE(walk(*t, "PAID").empty());
    expectVerified(*t);
    // Only the 512-byte memo header remains, and the DBF is its header plus the one end byte, so
    // zap shortens the files instead of marking rows.
    EXPECT_EQ(fs::file_size(m_dir / "Club.FPT"), 512u);
    EXPECT_EQ(fs::file_size(path()), t->header().headerLength + 1u);

    // The emptied table takes rows again, its first memo at the first block.
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->setString(kName, "Nuevo"));
    ASSERT_TRUE(t->setMemo(kNotes, "otra vez"));
    // The memo pointer is the block number right-aligned in the 10-byte field. Block 8 is the
    // first after the 512-byte header in 64-byte blocks, so the new memo starts where a fresh memo
    // file would start.
    const auto raw = t->rawRecord();
    EXPECT_EQ(std::string(raw.begin() + t->fields()[kNotes].offset,
                          raw.begin() + t->fields()[kNotes].offset + 10),
              "         8");
    EXPECT_EQ(walk(*t, "NAME"), std::vector<std::uint32_t>{1});
    expectVerified(*t);
}

TEST_F(TableWhole, AppendFromMatchesFieldsByNameAndConvertsThem)
{
    // The source's fields in another order and width; EXTRA has no match, ONLYHERE no source.
    ASSERT_TRUE(Table::create(FileSystem::native(),
                              path("Src.DBF"),
                              {{"NOTES", 'M', 10, 0},
                               {"AMOUNT", 'N', 10, 3},
                               {"name", 'C', 20, 0},
                               {"EXTRA", 'C', 5, 0},
                               {"CODE", 'C', 2, 0},
                               {"PAID", 'L', 1, 0},
                               {"FECH", 'D', 8, 0}}));
    // ONLYHERE, added last, has no source field and stays blank in every appended row.
    std::vector<FieldSpec> target = kFields;
    target.push_back({"ONLYHERE", 'C', 4, 0});
    ASSERT_TRUE(Table::create(FileSystem::native(), path(), target));
    auto dst = open();
    ASSERT_TRUE(dst);
    // Two rows are already in place, so the appended rows start at record 3.
    fill(*dst, 2, {});
    ASSERT_TRUE(dst->createTag("NAME", "UPPER(NAME)"));
    {
        auto src = open("Src.DBF");
        ASSERT_TRUE(src);
        struct Value
        {
            const char *name;
            std::optional<double> amount;
            std::optional<bool> paid;
            Date fech;
            const char *notes;
            bool deleted;
        };
        // The first name carries trailing spaces that pad out to the target's 10. The second row
        // is deleted and must not be appended. The third has no logical value and an empty date,
        // and the fourth has no amount.
        const Value values[] = {
            {"Zoe      ", 1234.5, true, Date::fromYmd(2024, 2, 29), "nota € ñ", false},
            {"Borrada", 1, false, Date(), "fuera", true},
            {"Ana", -0.25, std::nullopt, Date(), "", false},
            {"Exacta", std::nullopt, false, Date::fromYmd(1999, 12, 31), "x", false},
        };
        for (const auto &v : values) {
            ASSERT_TRUE(src->appendBlank());
            // Indices follow the source's own field order: 0 NOTES, 1 AMOUNT, 2 name, 3 EXTRA, 4
            // CODE, 5 PAID, 6 FECH.
            ASSERT_TRUE(src->setString(2, v.name));
            ASSERT_TRUE(src->setString(3, "extra"));
            ASSERT_TRUE(src->setString(4, "K"));
            if (v.amount) {
                ASSERT_TRUE(src->setNumber(1, *v.amount));
            }
            ASSERT_TRUE(src->setLogical(5, v.paid));
            ASSERT_TRUE(src->setDate(6, v.fech));
            ASSERT_TRUE(src->setMemo(0, v.notes));
            if (v.deleted) {
                ASSERT_TRUE(src->deleteRecord());
            }
        }
        // The lower-case "name" must match NAME, so fields are paired regardless of case, and
        // EXTRA is dropped.
        ASSERT_TRUE(dst->appendFrom(*src));
    }
    // Two existing rows plus the three live source rows. The deleted source row is skipped.
    ASSERT_EQ(*dst->recordCount(), 5u);
    struct Expected
    {
        std::uint32_t recno;
        std::string raw; // the row without its memo pointer
        const char *notes;
    };
    // Mark, NAME (10), CODE (3), AMOUNT (7,2), FECH, PAID, ONLYHERE (4).
    const Expected expected[] = {
        {3, " Zoe       K  1234.5020240229T    ", "nota € ñ"},
        {4, " Ana       K    -0.25" + std::string(8, ' ') + "     ", ""},
        {5, " Exacta    K  " + std::string(7, ' ') + "19991231F    ", "x"},
    };
    // The source's N(10,3) value 1234.5 becomes "1234.50", 7 characters with 2 decimals, and -0.25
    // becomes "  -0.25". A missing amount or date stays blank, a missing logical is one space, and
    // CODE "K" pads to 3.
    for (const auto &e : expected) {
        ASSERT_TRUE(dst->goTo(e.recno));
        const auto raw = dst->rawRecord();
        std::string bytes(raw.begin(), raw.end());
        // The 10-byte memo pointer is cut out because the block it names depends on where the
        // memos land, not on the row's values.
        bytes.erase(dst->fields()[kNotes].offset, 10);
        EXPECT_EQ(bytes, e.raw) << "row " << e.recno;
        auto memo = dst->getMemo(kNotes);
        ASSERT_TRUE(memo.isOk());
        EXPECT_EQ(*memo, e.notes);
    }
    // All five rows are in the NAME tag, so rows appended this way are indexed.
    EXPECT_EQ(walk(*dst, "NAME").size(), 5u);
    expectVerified(*dst);
}

TEST_F(TableWhole, AppendFromRefusesAValueThatDoesNotFitAndAppendsNothing)
{
    struct Case
    {
        const char *what;
        FieldSpec sourceField;
        std::function<Status(Table &)> setBad;
        const char *field;
    };
    // The 15-character text exceeds NAME's 10. 123456.5 prints as 123456.50, 9 characters for
    // AMOUNT's 7. 12.345 needs a third decimal that AMOUNT's 2 would drop. The 4-character memo
    // exceeds CODE's 3.
    const Case cases[] = {
        {"text too long",
         {"NAME", 'C', 20, 0},
         [](Table &t) { return t.setString(1, "Demasiado largo"); },
         "NAME"},
        {"number too wide",
         {"AMOUNT", 'N', 12, 2},
         [](Table &t) { return t.setNumber(1, 123456.5); },
         "AMOUNT"},
        {"decimals that would be lost",
         {"AMOUNT", 'N', 8, 3},
         [](Table &t) { return t.setNumber(1, 12.345); },
         "AMOUNT"},
        {"memo text too long for a text field",
         {"CODE", 'M', 10, 0},
         [](Table &t) { return t.setMemo(1, "ABCD"); },
         "CODE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a folder of its own, so no file carries over between cases.
        testsupport::TempDir dir;
        const std::string src = (dir / "Src.DBF").string(), dst = (dir / "Dst.DBF").string();
        ASSERT_TRUE(
            Table::create(FileSystem::native(), src, {{"NOTES", 'M', 10, 0}, c.sourceField}));
        ASSERT_TRUE(Table::create(FileSystem::native(), dst, kFields));
        TableOpenOptions o;
        o.exclusive = true;
        auto source = Table::open(FileSystem::native(), src, o);
        auto target = Table::open(FileSystem::native(), dst, o);
        ASSERT_TRUE(source.isOk() && target.isOk());
        // Two rows that fit, then the one that does not (row 3).
        for (int r = 0; r < 3; ++r) {
            ASSERT_TRUE((*source)->appendBlank());
            ASSERT_TRUE((*source)->setMemo(0, "memo " + std::to_string(r)));
        }
        // setBad writes into the current row, which after the loop is row 3.
        ASSERT_TRUE(c.setBad(**source));
        ASSERT_TRUE((*target)->createTag("NAME", "NAME"));
        // The target's memo file is kept as bytes, to show afterwards that the two rows that fit
        // left no memo behind.
        const auto fptBefore = slurp(dir / "Dst.FPT");

        const Status st = (*target)->appendFrom(**source);
        EXPECT_TRUE(st.isInvalidArgument()) << st.toString();
        // The message must name both the row and the field, so the offending value can be found.
        EXPECT_NE(st.message().find("row 3"), std::string::npos) << st.message();
        EXPECT_NE(st.message().find(c.field), std::string::npos) << st.message();
        // Nothing is appended, not even rows 1 and 2 that fit, and the NAME tag stays empty.
        EXPECT_EQ(*(*target)->recordCount(), 0u);
        EXPECT_TRUE(walk(**target, "NAME").empty());
        ASSERT_TRUE((*target)->close());
        EXPECT_EQ(slurp(dir / "Dst.FPT"), fptBefore);
    }
}

// A field kept as a memo in the source takes its text in a text field, blank when empty.
TEST_F(TableWhole, AppendFromTakesAMemoIntoATextField)
{
    ASSERT_TRUE(Table::create(FileSystem::native(), path(), kFields));
    ASSERT_TRUE(Table::create(FileSystem::native(), path("Src.DBF"), {{"NAME", 'M', 10, 0}}));
    auto dst = open();
    {
        auto src = open("Src.DBF");
        ASSERT_TRUE(dst && src);
        // The texts are 4, 0 and 10 characters long: padded, all blanks, and exactly NAME's width.
        for (const char *name : {"Peña", "", "Diez letra"}) {
            ASSERT_TRUE(src->appendBlank());
            ASSERT_TRUE(src->setMemo(0, name));
        }
        ASSERT_TRUE(dst->appendFrom(*src));
    }
    std::vector<std::string> names;
    for (std::uint32_t r = 1; r <= 3; ++r) {
        ASSERT_TRUE(dst->goTo(r));
        names.push_back(dst->getString(kName));
    }
    // getString returns the stored field untrimmed, so the padding is visible.
    EXPECT_EQ(names, (std::vector<std::string>{"Peña      ", "          ", "Diez letra"}));
}

TEST_F(TableWhole, DeleteTagAndReindexKeepTheOtherTagsInTheirOrder)
{
    ASSERT_TRUE(Table::create(FileSystem::native(), path(), kFields));
    auto t = open();
    ASSERT_TRUE(t);
    auto rows = fill(*t, 30, {6});
    ASSERT_TRUE(t->createTag("NAME", "UPPER(NAME)"));
    // The fourth argument makes CODE descending. Together with its FOR condition PAID, this gives
    // reindex two settings to keep, checked below.
    ASSERT_TRUE(t->createTag("CODE", "CODE+NAME", "PAID", true));
    ASSERT_TRUE(t->createTag("FECH", "DTOS(FECH)"));
    ASSERT_TRUE(t->createTag("AMOUNT", "AMOUNT"));

    // An unknown tag gives NotFound. The next call shows that tag names match regardless of case.
    EXPECT_TRUE(t->deleteTag("nosuch").isNotFound());
    ASSERT_TRUE(t->deleteTag("fech"));
    // Deleting the third tag keeps the rest in their creation order.
    EXPECT_EQ(t->tagNames(), (std::vector<std::string>{"NAME", "CODE", "AMOUNT"}));
    expectVerified(*t);
    ASSERT_TRUE(t->close());

    // Rows changed behind the index's back: NAME no longer matches them.
    {
        // Writes 10 bytes straight into row 1's NAME, past the header and the deletion mark, so
        // the data changes with no index update.
        std::fstream f(path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(t->header().headerLength + 1));
        f.write("Zzz       ", 10);
        rows[0].name = "Zzz";
    }
    t = open();
    ASSERT_TRUE(t);
    std::vector<std::string> problems;
    ASSERT_TRUE(t->verify(problems));
    // The verify call itself succeeds but reports the stale NAME keys as problems.
    EXPECT_FALSE(problems.empty());
    // Recorded before the reindex, to compare with the rebuilt CODE tag.
    const auto before = walk(*t, "CODE");

    // Setting AMOUNT first lets the test check that reindex keeps the current order.
    ASSERT_TRUE(t->setOrder("AMOUNT"));
    ASSERT_TRUE(t->reindex());
    EXPECT_EQ(t->order(), "AMOUNT");
    EXPECT_EQ(t->tagNames(), (std::vector<std::string>{"NAME", "CODE", "AMOUNT"}));
    // The tag header is read back to show that reindex kept the key, the FOR condition and the
    // descending flag.
    const CdxHeader &code = t->index()->tag(t->index()->findTag("CODE")).header;
    EXPECT_EQ(code.keyExpression, "CODE+NAME");
    EXPECT_EQ(code.forExpression, "PAID");
    EXPECT_TRUE(code.descending);
    EXPECT_EQ(walk(*t, "NAME"), byName(rows));
    EXPECT_EQ(walk(*t, "CODE"), before); // row 1 is not paid: outside CODE
    expectVerified(*t);

    // Without tags there is no index file, and the header says so.
    for (const char *tag : {"NAME", "CODE", "AMOUNT"})
        ASSERT_TRUE(t->deleteTag(tag));
    ASSERT_TRUE(t->close());
    EXPECT_FALSE(fs::exists(m_dir / "Club.CDX"));
    // Bit 0x01 of header byte 28 marks an index, and it must be clear once the last tag is gone.
    EXPECT_EQ(slurp(path())[28] & 0x01, 0);
    t = open();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->index(), nullptr);
}

TEST_F(TableWhole, WholeTableWorkIsRefusedOnASharedOpen)
{
    ASSERT_TRUE(Table::create(FileSystem::native(), path(), kFields));
    ASSERT_TRUE(Table::create(FileSystem::native(), path("Src.DBF"), kFields));
    {
        auto t = open();
        ASSERT_TRUE(t);
        fill(*t, 5, {2});
        ASSERT_TRUE(t->createTag("NAME", "UPPER(NAME)"));
        auto src = open("Src.DBF");
        ASSERT_TRUE(src);
        fill(*src, 3, {});
    }
    // The table, index and memo bytes are joined, so a change to any of them shows in one
    // comparison.
    const auto files
        = [&] { return slurp(path()) + slurp(m_dir / "Club.CDX") + slurp(m_dir / "Club.FPT"); };
    const std::string before = files();
    auto src = open("Src.DBF", false);
    ASSERT_TRUE(src);
    struct Case
    {
        const char *what;
        std::function<Status(Table &)> run;
    };
    const Case cases[] = {
        {"pack", [](Table &t) { return t.pack(); }},
        {"zap", [](Table &t) { return t.zap(); }},
        {"appendFrom", [&](Table &t) { return t.appendFrom(*src); }},
        {"createTag", [](Table &t) { return t.createTag("CODE", "CODE"); }},
        {"deleteTag", [](Table &t) { return t.deleteTag("NAME"); }},
        {"reindex", [](Table &t) { return t.reindex(); }},
    };
    // Both a plain open without the exclusive option and a read-only one must refuse every
    // whole-table operation with InvalidArgument.
    for (const bool readOnly : {false, true}) {
        TableOpenOptions o;
        o.readOnly = readOnly;
        auto t = Table::open(FileSystem::native(), path(), o);
        ASSERT_TRUE(t.isOk());
        for (const auto &c : cases) {
            const Status st = c.run(**t);
            EXPECT_TRUE(st.isInvalidArgument()) << c.what << ": " << st.toString();
        }
    }
    // No refused call changed a byte of the three files.
    EXPECT_EQ(files(), before);
}
