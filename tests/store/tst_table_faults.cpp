// What a failing disk leaves behind. Each change to a table is run once to count its disk
// operations, then again failing each of them in turn (plainly, as a crash, torn), and the
// files are reopened without faults to check that the call reported the failure, that the
// row is whole (as it stood after some complete call, never a blend), and that the tags are
// either right or reported as damaged: never silently wrong.

#include "store/engine/Table.h"
#include "store/io/FaultInjectingFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>

using namespace store;
namespace fs = std::filesystem;
using Operation = FaultInjectingFileSystem::Operation;

namespace {

constexpr int kName = 0, kCode = 1, kAmount = 2, kNotes = 3;
const std::vector<FieldSpec> kFields = {
    {"NAME", 'C', 12, 0},
    {"CODE", 'C', 4, 0},
    {"AMOUNT", 'N', 8, 2},
    {"NOTES", 'M', 10, 0},
};
// Byte offsets in a row: the deletion mark, then the fields in order.
constexpr std::size_t kNameAt = 1, kCodeAt = 13, kAmountAt = 17, kNotesAt = 25;
constexpr std::uint32_t kRows = 150; // enough for tags of several leaves under a root
const char kTable[] = "Club.DBF";

// ---- the files as bytes, read without the engine ------------------------------------------

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::uint32_t le(const std::string &b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | std::uint8_t(b.at(at + i));
    return v;
}

std::uint32_t be(const std::string &b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | std::uint8_t(b.at(at + i));
    return v;
}

// The memo text a row points at, or a marker when the pointer leads nowhere sensible.
std::string memoOf(const std::string &fpt, const std::string &row)
{
    const std::string digits = row.substr(kNotesAt, 10);
    if (digits.find_first_not_of(' ') == std::string::npos)
        return "";
    const std::uint32_t block = std::uint32_t(std::stoul(digits));
    if (block == 0)
        return "";
    const std::uint64_t offset = std::uint64_t(block) * be(fpt, 6, 2);
    if (offset + 8 > fpt.size())
        return "<pointer past the end>";
    const std::uint32_t length = be(fpt, offset + 4, 4);
    if (offset + 8 + length > fpt.size())
        return "<memo past the end>";
    return fpt.substr(offset + 8, length);
}

struct Disk
{
    std::vector<std::string> rows; // as many as the header counts
    std::vector<std::string> memos;
    bool operator==(const Disk &) const = default;
};

Disk readDisk(const fs::path &dir)
{
    const std::string dbf = slurp(dir / kTable);
    const std::string fpt = slurp(dir / "Club.FPT");
    Disk d;
    const std::uint32_t count = le(dbf, 4, 4);
    const std::size_t header = le(dbf, 8, 2), length = le(dbf, 10, 2);
    for (std::uint32_t r = 0; r < count; ++r) {
        const std::size_t at = header + r * length;
        if (at + length > dbf.size()) {
            ADD_FAILURE() << "the header counts " << count << " rows but the file ends at row "
                          << r;
            break;
        }
        d.rows.push_back(dbf.substr(at, length));
        d.memos.push_back(memoOf(fpt, d.rows.back()));
    }
    return d;
}

// ---- the tags, computed here from the rows --------------------------------------------------

std::string upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A blank amount counts as zero, as in the engine's conditions.
double amountOf(const std::string &row)
{
    const std::string text = row.substr(kAmountAt, 8);
    return text.find_first_not_of(' ') == std::string::npos ? 0 : std::stod(text);
}

struct TagDef
{
    const char *name;
    const char *key;
    const char *condition;
    std::function<std::string(const std::string &row)> keyOf;
    std::function<bool(const std::string &row)> includes;
};

const std::vector<TagDef> &tagDefs()
{
    static const std::vector<TagDef> defs = {
        {"NAME",
         "UPPER(NAME)",
         "",
         [](const std::string &r) { return upper(r.substr(kNameAt, 12)); },
         [](const std::string &) { return true; }},
        // AMOUNT is stored as STR(AMOUNT,8,2) gives it.
        {"CODE",
         "CODE+STR(AMOUNT,8,2)",
         "AMOUNT >= 0",
         [](const std::string &r) { return r.substr(kCodeAt, 4) + r.substr(kAmountAt, 8); },
         [](const std::string &r) { return amountOf(r) >= 0; }},
        {"CODNAME",
         "CODE+UPPER(NAME)",
         "",
         [](const std::string &r) { return r.substr(kCodeAt, 4) + upper(r.substr(kNameAt, 12)); },
         [](const std::string &) { return true; }},
    };
    return defs;
}

const TagDef *tagDef(const std::string &keyExpression)
{
    for (const auto &d : tagDefs())
        if (keyExpression == d.key)
            return &d;
    return nullptr;
}

std::unique_ptr<Table> openOn(FileSystem &files, const fs::path &dir, bool exclusive)
{
    TableOpenOptions o;
    o.exclusive = exclusive;
    auto t = Table::open(files, (dir / kTable).string(), o);
    EXPECT_TRUE(t.isOk()) << t.status().toString();
    return t ? std::move(*t) : nullptr;
}

// Opens the table as it was left and says whether its index is reported as damaged (by verify,
// or by the open when a torn write hit it). When verify passes, every tag walk must be the
// sorted live rows.
bool damageReported(const fs::path &dir, const Disk &disk, bool torn)
{
    TableOpenOptions o;
    o.readOnly = true;
    auto opened = Table::open(FileSystem::native(), (dir / kTable).string(), o);
    if (!opened) {
        EXPECT_TRUE(opened.status().isCorruption()) << opened.status().toString();
        EXPECT_TRUE(torn) << "a failed call left a table that does not open";
        return true;
    }
    Table &t = **opened;
    std::vector<std::string> problems;
    const Status st = t.verify(problems);
    if (!st) {
        EXPECT_TRUE(st.isCorruption()) << st.toString();
        return true;
    }
    if (!problems.empty())
        return true;
    for (const auto &name : t.tagNames()) {
        // Half a directory page may pair a tag's name with another tag's tree: each tag is
        // checked against the expression it holds.
        const std::string &expression
            = t.index()->tag(t.index()->findTag(name)).header.keyExpression;
        const TagDef *def = tagDef(expression);
        if (!def) {
            ADD_FAILURE() << "tag " << name << " has an unknown expression " << expression;
            continue;
        }
        if (!torn) {
            EXPECT_EQ(name, def->name) << "the tag's name and expression no longer belong together";
        }
        std::vector<std::pair<std::string, std::uint32_t>> sorted;
        for (std::uint32_t r = 1; r <= disk.rows.size(); ++r) {
            const std::string &row = disk.rows[r - 1];
            if (row[0] != '*' && def->includes(row))
                sorted.emplace_back(def->keyOf(row), r);
        }
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::uint32_t> expected, walked;
        for (const auto &e : sorted)
            expected.push_back(e.second);
        Status s = t.setOrder(name);
        if (s)
            s = t.goTop();
        while (s && !t.eof() && walked.size() <= disk.rows.size()) {
            walked.push_back(t.recno());
            s = t.skip(1);
        }
        EXPECT_TRUE(s) << "verify passed but tag " << name << " cannot be walked: " << s.toString();
        EXPECT_EQ(walked, expected) << "verify passed but tag " << name << " is wrong";
    }
    return false;
}

// ---- the table and the changes ----------------------------------------------------------------

std::string memoFor(std::uint32_t r)
{
    return r % 3 == 0 ? "notes of row " + std::to_string(r) + std::string(r % 90, '.') : "";
}

// Rows with names in no particular order, a few below zero (outside the CODE tag), every
// tenth deleted, and memos of several lengths.
void createBase(const fs::path &dir)
{
    const std::string p = (dir / kTable).string();
    ASSERT_TRUE(Table::create(FileSystem::native(), p, kFields));
    auto t = openOn(FileSystem::native(), dir, true);
    ASSERT_TRUE(t);
    std::mt19937 random(7);
    for (std::uint32_t r = 1; r <= kRows; ++r) {
        std::string name;
        const int length = 3 + int(random() % 9);
        for (int i = 0; i < length; ++i)
            name += char((i == 0 || random() % 2 ? 'A' : 'a') + random() % 26);
        ASSERT_TRUE(t->appendBlank());
        ASSERT_TRUE(t->setString(kName, name));
        ASSERT_TRUE(t->setString(kCode, std::string(1, 'C') + char('0' + r % 7)));
        ASSERT_TRUE(t->setNumber(kAmount, double(int(random() % 20000) - 2000) / 100));
        ASSERT_TRUE(t->setMemo(kNotes, memoFor(r)));
        if (r % 10 == 0) {
            ASSERT_TRUE(t->deleteRecord());
        }
    }
    for (const char *tag : {"NAME", "CODE"}) {
        const TagDef &def = *std::find_if(tagDefs().begin(), tagDefs().end(), [&](const TagDef &d) {
            return std::string(d.name) == tag;
        });
        ASSERT_TRUE(t->createTag(def.name, def.key, def.condition));
    }
    ASSERT_TRUE(t->close());
}

const fs::path &baseDir()
{
    static testsupport::TempDir dir("faults-base");
    static bool made = [] {
        createBase(dir.path());
        return true;
    }();
    (void)made;
    return dir.path();
}

using Step = std::function<Status(Table &)>;

struct Change
{
    std::string name;
    bool exclusive;
    // The row it changes: 0 for whole-table work, kRows + 1 for an append.
    std::uint32_t row;
    std::vector<Step> steps;
};

void PrintTo(const Change &c, std::ostream *os)
{
    *os << c.name;
}

Step editRow(std::uint32_t row)
{
    return [row](Table &t) {
        STORE_RETURN_IF_ERROR(t.goTo(row));
        return t.lockRecord(row);
    };
}

std::vector<Step> appendSteps()
{
    return {
        [](Table &t) { return t.appendBlank(); },
        [](Table &t) { return t.setString(kName, "Aaron"); },
        [](Table &t) { return t.setString(kCode, "C3"); },
        [](Table &t) { return t.setNumber(kAmount, 12.5); },
        [](Table &t) { return t.setMemo(kNotes, "a new player, with notes"); },
        [](Table &t) { return t.unlockAll(); },
        [](Table &t) { return t.commit(); },
    };
}

std::vector<Step> keyChangeSteps()
{
    return {
        editRow(41), // a live row with an amount above zero
        [](Table &t) { return t.setString(kName, "Zacarias"); },
        [](Table &t) { return t.setNumber(kAmount, 77.25); },
        [](Table &t) { return t.unlockAll(); },
        [](Table &t) { return t.commit(); },
    };
}

std::vector<Step> memoSteps(const std::string &text)
{
    return {
        editRow(42),
        [text](Table &t) { return t.setMemo(kNotes, text); },
        [](Table &t) { return t.unlockAll(); },
        [](Table &t) { return t.commit(); },
    };
}

std::vector<Step> deleteSteps()
{
    return {
        editRow(43),
        [](Table &t) { return t.deleteRecord(); },
        [](Table &t) { return t.unlockAll(); },
        [](Table &t) { return t.commit(); },
    };
}

std::vector<Change> changes()
{
    std::vector<Change> all;
    for (const bool exclusive : {false, true}) {
        const std::string mode = exclusive ? "Exclusive" : "Shared";
        all.push_back({"Append" + mode, exclusive, kRows + 1, appendSteps()});
        all.push_back({"KeyChange" + mode, exclusive, 41, keyChangeSteps()});
        // Row 42 has 59 characters of notes: a longer text moves, a shorter one stays.
        all.push_back({"MemoGrows" + mode, exclusive, 42, memoSteps(std::string(300, 'g'))});
        all.push_back({"MemoInPlace" + mode, exclusive, 42, memoSteps("short")});
        all.push_back({"Delete" + mode, exclusive, 43, deleteSteps()});
    }
    all.push_back({"Pack", true, 0, {[](Table &t) { return t.pack(); }, &Table::commit}});
    all.push_back(
        {"CreateTag",
         true,
         0,
         {[](Table &t) { return t.createTag("CODNAME", "CODE+UPPER(NAME)"); }, &Table::commit}});
    all.push_back({"Zap", true, 0, {[](Table &t) { return t.zap(); }, &Table::commit}});
    all.push_back({"Reindex", true, 0, {[](Table &t) { return t.reindex(); }, &Table::commit}});
    all.push_back({"DeleteTags",
                   true,
                   0,
                   {[](Table &t) { return t.deleteTag("CODE"); },
                    [](Table &t) { return t.deleteTag("NAME"); },
                    &Table::commit}});
    return all;
}

struct RowState
{
    bool present = true;
    std::string raw, memo;
    bool operator<(const RowState &o) const
    {
        return std::tie(present, raw, memo) < std::tie(o.present, o.raw, o.memo);
    }
};

// A run without faults: how many operations of each kind the change makes, the states its
// row passes through (before the first call and after each), and the files it leaves.
struct Reference
{
    std::map<Operation, std::uint64_t> counts;
    std::set<RowState> rowStates;
    Disk after;
};

Reference runReference(const Change &c, const Disk &before)
{
    Reference ref;
    testsupport::TempDir dir("faults-ref");
    dir.copyFrom(baseDir());
    FaultInjectingFileSystem files(FileSystem::native());
    auto t = openOn(files, dir.path(), c.exclusive);
    if (!t)
        return ref;
    if (c.row > 0 && c.row <= before.rows.size())
        ref.rowStates.insert({true, before.rows[c.row - 1], before.memos[c.row - 1]});
    if (c.row > before.rows.size())
        ref.rowStates.insert({false, "", ""});
    files.resetCounts();
    for (const Step &step : c.steps) {
        const Status st = step(*t);
        EXPECT_TRUE(st) << st.toString();
        if (c.row > 0 && !t->eof() && t->recno() == c.row) {
            const auto raw = t->rawRecord();
            auto memo = t->getMemo(kNotes);
            EXPECT_TRUE(memo.isOk());
            ref.rowStates.insert({true, std::string(raw.begin(), raw.end()), memo ? *memo : ""});
        }
    }
    for (Operation op : {Operation::Write, Operation::Sync, Operation::Lock, Operation::Rename})
        ref.counts[op] = files.count(op);
    EXPECT_TRUE(t->close());
    t.reset();
    ref.after = readDisk(dir.path());
    return ref;
}

struct FaultKind
{
    const char *label;
    Operation operation;
    bool crash;
    bool torn;
};

const FaultKind kFaultKinds[] = {
    {"write", Operation::Write, false, false},
    {"write, crash", Operation::Write, true, false},
    {"torn write", Operation::Write, false, true},
    {"torn write, crash", Operation::Write, true, true},
    {"sync", Operation::Sync, false, false},
    {"sync, crash", Operation::Sync, true, false},
    {"lock", Operation::Lock, false, false},
    {"lock, crash", Operation::Lock, true, false},
    {"rename", Operation::Rename, false, false},
    {"rename, crash", Operation::Rename, true, false},
};

// A row-level change: only its row may differ, and only as one of its whole states.
void checkRow(const Change &c, const Reference &ref, const Disk &before, const Disk &now, bool torn)
{
    const bool appended = c.row > before.rows.size();
    ASSERT_TRUE(now.rows.size() == before.rows.size()
                || (appended && now.rows.size() == before.rows.size() + 1))
        << now.rows.size() << " rows";
    for (std::size_t i = 0; i < before.rows.size(); ++i) {
        if (i + 1 == c.row)
            continue;
        EXPECT_EQ(now.rows[i], before.rows[i]) << "row " << i + 1 << " changed";
        EXPECT_EQ(now.memos[i], before.memos[i]) << "memo of row " << i + 1 << " changed";
    }
    if (torn)
        return; // half a write may leave half a row: see TornWriteIsReportedAndMayBlendARow
    RowState state{false, "", ""};
    if (c.row <= now.rows.size())
        state = {true, now.rows[c.row - 1], now.memos[c.row - 1]};
    EXPECT_TRUE(ref.rowStates.count(state)) << "row " << c.row << " reads as a blend: \""
                                            << state.raw << "\" memo \"" << state.memo << "\"";
}

// Whole-table work done in place: the rows are the old ones or the new ones; one cut short
// may leave a mix, but never a torn row nor a lost one, and the index must then say so.
void checkWholeTable(
    const Reference &ref, const Disk &before, const Disk &now, bool torn, bool damageReported)
{
    if (now == before || now == ref.after)
        return;
    std::multiset<std::pair<std::string, std::string>> known, live;
    for (std::size_t i = 0; i < before.rows.size(); ++i) {
        known.insert({before.rows[i], before.memos[i]});
        if (before.rows[i][0] != '*')
            live.insert({before.rows[i], before.memos[i]});
    }
    std::set<std::pair<std::string, std::string>> present;
    for (std::size_t i = 0; i < now.rows.size(); ++i) {
        if (!torn) {
            EXPECT_TRUE(known.count({now.rows[i], now.memos[i]}))
                << "row " << i + 1 << " is no row of the table: \"" << now.rows[i] << "\"";
        }
        present.insert({now.rows[i], now.memos[i]});
    }
    for (const auto &row : live)
        EXPECT_TRUE(present.count(row) || torn) << "live row lost: \"" << row.first << "\"";
    EXPECT_TRUE(damageReported) << "half-done whole-table work passes verify";
}

// A pack is all or nothing. Once the table has been opened again (an open finishes a pack
// whose table file took its name, and undoes one that had not), the folder holds the old
// table or the packed one, whole, with memos and tags that match its rows, and no side file.
void checkPack(const Reference &ref, const Disk &before, const fs::path &dir)
{
    {
        auto t = openOn(FileSystem::native(), dir, true);
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->close());
    }
    for (const auto &entry : fs::directory_iterator(dir)) {
        EXPECT_NE(upper(entry.path().extension().string()), ".PAK")
            << entry.path().filename() << " left behind";
    }
    const Disk now = readDisk(dir);
    EXPECT_TRUE(now == before || now == ref.after)
        << "the table is neither the old one nor the packed one: " << now.rows.size() << " rows";
    EXPECT_FALSE(damageReported(dir, now, false)) << "the tags do not match the rows";
}

int failureCount()
{
    return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

class TableFaults : public testing::TestWithParam<Change>
{};

} // namespace

TEST_P(TableFaults, EveryFailedOperationIsReportedAndLeavesWholeRowsAndHonestTags)
{
    const Change &c = GetParam();
    const Disk before = readDisk(baseDir());
    ASSERT_EQ(before.rows.size(), kRows);
    const Reference ref = runReference(c, before);
    ASSERT_GT(ref.counts.at(Operation::Write), 0u);
    for (const FaultKind &kind : kFaultKinds) {
        const int failuresBefore = failureCount();
        const std::uint64_t count = ref.counts.at(kind.operation);
        for (std::uint64_t n = 1; n <= count; ++n) {
            SCOPED_TRACE(std::string(kind.label) + " #" + std::to_string(n) + " of "
                         + std::to_string(count));
            testsupport::TempDir dir("faults");
            dir.copyFrom(baseDir());
            FaultInjectingFileSystem files(FileSystem::native());
            auto t = openOn(files, dir.path(), c.exclusive);
            ASSERT_TRUE(t);
            files.resetCounts();
            files.inject({.operation = kind.operation,
                          .nth = n,
                          .crash = kind.crash,
                          .shortWrite = kind.torn});
            Status failed;
            for (const Step &step : c.steps) {
                failed = step(*t);
                if (!failed)
                    break;
            }
            EXPECT_TRUE(files.fired());
            EXPECT_FALSE(failed.isOk()) << "the failure went unreported";
            t.reset(); // closing goes through the faulty disk too
            files.clearFault();

            // A failure the disk survives leaves no index half built beside the table's.
            if (!kind.crash) {
                for (const auto &entry : fs::directory_iterator(dir.path())) {
                    EXPECT_NE(entry.path().extension(), ".new") << entry.path().filename();
                }
            }

            if (c.name == "Pack") {
                checkPack(ref, before, dir.path());
            } else {
                const Disk now = readDisk(dir.path());
                const bool damaged = damageReported(dir.path(), now, kind.torn);
                if (c.row > 0) {
                    checkRow(c, ref, before, now, kind.torn);
                } else {
                    checkWholeTable(ref, before, now, kind.torn, damaged);
                }
            }
            if (failureCount() > failuresBefore)
                break; // the first case of a kind that goes wrong says enough
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Changes,
                         TableFaults,
                         testing::ValuesIn(changes()),
                         [](const testing::TestParamInfo<Change> &info) {
                             return info.param.name;
                         });

// A write the disk stops halfway through cannot be undone when nothing more reaches the disk:
// the row is left half new. The engine cannot prevent that, but it says the call failed,
// and the index, still holding the old key, is reported as not matching the row.
TEST(TableFaults, TornWriteIsReportedAndMayBlendARow)
{
    const Disk before = readDisk(baseDir());
    testsupport::TempDir dir("faults");
    dir.copyFrom(baseDir());
    FaultInjectingFileSystem files(FileSystem::native());
    auto t = openOn(files, dir.path(), true);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->goTo(41));
    ASSERT_TRUE(t->setString(kName, "Zacarias"));
    ASSERT_TRUE(t->setNumber(kAmount, 77.25));
    files.inject({.operation = Operation::Write, .nth = 1, .crash = true, .shortWrite = true});
    const Status st = t->flush();
    EXPECT_TRUE(st.isIOError()) << st.toString();
    t.reset();
    files.clearFault();

    std::string changed = before.rows[40];
    changed.replace(kNameAt, 12, "Zacarias    ").replace(kAmountAt, 8, "   77.25");
    const std::size_t half = changed.size() / 2; // the name is in the first half, the amount not
    const Disk now = readDisk(dir.path());
    EXPECT_EQ(now.rows[40], changed.substr(0, half) + before.rows[40].substr(half));
    EXPECT_TRUE(damageReported(dir.path(), now, true));
}

// A read lock on the index that cannot be given back would keep every other copy from
// writing: the step that took it says so instead of going on as if nothing happened.
TEST(TableFaults, AnIndexLockThatCannotBeGivenBackIsReported)
{
    const struct
    {
        const char *what;
        std::function<Status(Table &)> step;
    } cases[] = {
        {"seek", [](Table &t) { return t.seek("A").status(); }},
        {"skip", [](Table &t) { return t.skip(1); }},
        {"go to the top", [](Table &t) { return t.goTop(); }},
        {"end of a read batch",
         [](Table &t) {
             Table::ReadBatch batch(t);
             STORE_RETURN_IF_ERROR(batch.status());
             STORE_RETURN_IF_ERROR(t.skip(1));
             return batch.finish();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir("faults");
        dir.copyFrom(baseDir());
        FaultInjectingFileSystem files(FileSystem::native());
        auto t = openOn(files, dir.path(), false);
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->setOrder("NAME"));
        ASSERT_TRUE(t->goTop());
        // The step's first lock operation takes the index lock, the second gives it back.
        files.resetCounts();
        ASSERT_TRUE(c.step(*t));
        const std::uint64_t locks = files.count(Operation::Lock);
        ASSERT_GE(locks, 2u);
        files.resetCounts();
        files.inject({.operation = Operation::Lock, .nth = locks});
        const Status st = c.step(*t);
        EXPECT_TRUE(files.fired());
        EXPECT_TRUE(st.isIOError()) << st.toString();
    }
}
