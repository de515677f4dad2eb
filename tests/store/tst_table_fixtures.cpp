// Every fixture folder, written by an established xBase runtime, read through our engine:
// tag orders (with the deleted rows the tags still hold), probe seeks, values and memos
// must come out exactly as that runtime read them.

#include "FixtureDump.h"
#include "store/engine/Table.h"
#include "store/format/Codepage.h"
#include "support/Environment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

using namespace store;

namespace {

// One suite parameter: the fixture folder to copy, and the dump file that records what the runtime
// read from it. Both are found under the fixtures directory.
struct Folder
{
    const char *name;
    const char *dump;
};

class TableFixtures : public testing::TestWithParam<Folder>
{
protected:
    // Each test works on a fresh copy of the folder in a temporary directory, so opening or
    // verifying tables never touches the shared fixtures. An empty dump fails setup, so the loops
    // below cannot pass with nothing checked.
    void SetUp() override
    {
        m_dir.copyFrom(testsupport::fixturesDir() / GetParam().name);
        m_tables = fixturedump::readDump(testsupport::fixturesDir() / GetParam().dump);
        ASSERT_FALSE(m_tables.empty());
    }

    // A failed open is recorded as a nonfatal failure with its status text and yields nullptr.
    // Callers therefore still need their own ASSERT_TRUE before using the result.
    std::unique_ptr<Table> open(const std::string &name, bool exclusive = false)
    {
        TableOpenOptions options;
        options.exclusive = exclusive;
        auto t = Table::open(FileSystem::native(), (m_dir.path() / name).string(), options);
        EXPECT_TRUE(t.isOk()) << t.status().toString();
        return t ? std::move(*t) : nullptr;
    }

    testsupport::TempDir m_dir;
    std::vector<fixturedump::Table> m_tables;
};

// A row counts as deleted if the dump's record list flags it or if any tag lists it among its
// deleted keys. For example, row 3 flagged in the records and row 7 held as a deleted key by a tag
// give {3, 7}.
std::set<std::uint32_t> deletedRows(const fixturedump::Table &t)
{
    std::set<std::uint32_t> rows;
    for (const auto &r : t.records)
        if (r.deleted)
            rows.insert(r.number);
    for (const auto &tag : t.tags)
        for (const auto &[recno, key] : tag.deletedKeys)
            rows.insert(recno);
    return rows;
}

} // namespace

TEST_P(TableFixtures, TagsHoldTheRuntimesKeysInOrderIncludingDeletedRows)
{
    for (const auto &ft : m_tables) {
        if (ft.tags.empty())
            continue;
        SCOPED_TRACE(ft.name);
        auto table = open(ft.name);
        ASSERT_TRUE(table);
        // The count must match, and the loop below checks each name by position. So the engine
        // must list the tags in the same sequence as the dump, not merely the same set.
        ASSERT_EQ(table->tagNames().size(), ft.tags.size());
        const auto deleted = deletedRows(ft);
        for (std::size_t i = 0; i < ft.tags.size(); ++i) {
            const auto &tag = ft.tags[i];
            SCOPED_TRACE(tag.name);
            EXPECT_EQ(table->tagNames()[i], tag.name); // logical order of the directory
            CdxIndex &index = *table->index();
            const int t = index.findTag(tag.name);
            ASSERT_GE(t, 0);
            EXPECT_EQ(index.tag(t).header.keyExpression, tag.key);
            EXPECT_EQ(index.tag(t).header.keyLength, tag.keySize);
            std::vector<std::pair<std::string, std::uint32_t>> entries;
            // endRead runs before the status check, so a failed entries() call still closes the
            // read it opened.
            ASSERT_TRUE(index.beginRead());
            Status st = index.entries(t, entries);
            index.endRead();
            ASSERT_TRUE(st) << st.toString();
            std::vector<std::pair<std::uint32_t, std::string>> live, dead;
            for (const auto &[key, recno] : entries) {
                // Keys come out of the index as code page 1252 bytes while the dump holds UTF-8
                // text, so each key is converted before comparing. Each entry then goes to the
                // dead or live list by its record number, keeping the tag's order within each
                // list.
                std::string text = cp1252ToUtf8(key);
                (deleted.count(recno) ? dead : live).emplace_back(recno, text);
            }
            // Both sides are vectors, so order counts. Live keys must follow the runtime's order
            // exactly, and so must the deleted rows the tag still holds.
            EXPECT_EQ(live, tag.keys);
            EXPECT_EQ(dead, tag.deletedKeys);
        }
    }
}

TEST_P(TableFixtures, NavigationWalksTagsBothWaysHidingDeletedRows)
{
    for (const auto &ft : m_tables) {
        SCOPED_TRACE(ft.name);
        auto table = open(ft.name);
        ASSERT_TRUE(table);
        const auto deleted = deletedRows(ft);
        // Record order first, then every tag.
        std::vector<std::string> orders{""};
        for (const auto &tag : ft.tags)
            orders.push_back(tag.name);
        for (const auto &order : orders) {
            SCOPED_TRACE("order " + order);
            ASSERT_TRUE(table->setOrder(order));
            std::vector<std::uint32_t> expected;
            // In record order the expected walk is 1..recordCount minus the deleted rows. Under a
            // tag it is that tag's live keys in order, since navigation hides deleted rows.
            if (order.empty()) {
                for (std::uint32_t r = 1; r <= ft.recordCount; ++r)
                    if (!deleted.count(r))
                        expected.push_back(r);
            } else {
                for (const auto &tag : ft.tags)
                    if (tag.name == order)
                        for (const auto &k : tag.keys)
                            expected.push_back(k.first);
            }
            std::vector<std::uint32_t> forward, backward;
            {
                // Only the forward walk runs inside this ReadBatch scope; the backward walk below
                // runs after the batch has ended.
                Table::ReadBatch batch(*table);
                ASSERT_TRUE(table->goTop());
                // BOF right after goTop is accepted only when no row is visible at all.
                EXPECT_FALSE(table->bof() && !expected.empty());
                while (!table->eof()) {
                    forward.push_back(table->recno());
                    ASSERT_TRUE(table->skip(1));
                    // Bounds the walk, so a skip that never reaches EOF fails instead of looping
                    // forever.
                    ASSERT_LE(forward.size(), expected.size() + 1);
                }
                // At EOF the record number must be one past the last record whatever order is
                // active, e.g. 21 for a 20-row table.
                EXPECT_EQ(table->recno(), ft.recordCount + 1);
            }
            EXPECT_EQ(forward, expected);
            ASSERT_TRUE(table->goBottom());
            // Walking back stops at BOF. The EOF check also ends the loop at once when goBottom
            // finds no visible row.
            while (!table->bof() && !table->eof()) {
                backward.push_back(table->recno());
                ASSERT_TRUE(table->skip(-1));
                ASSERT_LE(backward.size(), expected.size() + 1);
            }
            std::reverse(backward.begin(), backward.end());
            EXPECT_EQ(backward, expected);
            if (!expected.empty()) {
                EXPECT_TRUE(table->bof());
                EXPECT_EQ(table->recno(), expected.front()); // BOF stays on the first row
            }
        }
    }
}

TEST_P(TableFixtures, ProbeSeeksAnswerLikeTheRuntime)
{
    int probes = 0;
    for (const auto &ft : m_tables) {
        // Tables without tags are not opened, and their empty tag loop never touches the null
        // pointer.
        auto table = ft.tags.empty() ? nullptr : open(ft.name);
        for (const auto &tag : ft.tags) {
            ASSERT_TRUE(table->setOrder(tag.name));
            for (const auto &seek : tag.seeks) {
                struct Kind
                {
                    const char *name;
                    TableSeekOptions options;
                    const fixturedump::SeekResult &expected;
                };
                // Each probe value is sought in four modes, with the two TableSeekOptions flags
                // set as the braces show. Each mode is compared with the runtime's own answer for
                // it: the returned found flag, found(), eof() and the record number the seek left.
                const Kind kinds[] = {{"exact", {false, false}, seek.exact},
                                      {"soft", {true, false}, seek.soft},
                                      {"last", {false, true}, seek.last},
                                      {"softlast", {true, true}, seek.softLast}};
                for (const auto &k : kinds) {
                    SCOPED_TRACE(ft.name + " " + tag.name + " \"" + seek.value + "\" " + k.name);
                    auto found = table->seek(seek.value, k.options);
                    ASSERT_TRUE(found.isOk()) << found.status().toString();
                    EXPECT_EQ(*found, k.expected.found);
                    EXPECT_EQ(table->found(), k.expected.found);
                    EXPECT_EQ(table->eof(), k.expected.eof);
                    EXPECT_EQ(table->recno(), k.expected.recno);
                    ++probes;
                }
            }
        }
    }
    // Fails if the dumps held no probes at all, which would otherwise let the test pass with
    // nothing checked.
    EXPECT_GT(probes, 0);
}

TEST_P(TableFixtures, RowsAndMemosReadAsTheRuntimeReadThem)
{
    for (const auto &ft : m_tables) {
        if (ft.records.empty())
            continue;
        SCOPED_TRACE(ft.name);
        auto table = open(ft.name);
        ASSERT_TRUE(table);
        auto count = table->recordCount();
        ASSERT_TRUE(count.isOk());
        // The engine's record count must equal the runtime's, including deleted rows, since the
        // rows below are reached by number.
        EXPECT_EQ(*count, ft.recordCount);
        for (const auto &r : ft.records) {
            SCOPED_TRACE(r.number);
            ASSERT_TRUE(table->goTo(r.number));
            EXPECT_EQ(table->deleted(), r.deleted);
            // Raw record bytes are compared only where the dump kept them.
            if (r.raw) {
                const auto raw = table->rawRecord();
                EXPECT_EQ(std::string(raw.begin(), raw.end()), *r.raw);
            }
            for (std::size_t f = 0; f < ft.fields.size(); ++f) {
                const auto &field = ft.fields[f];
                // Only character and memo fields are compared by value. Memo reads can fail, so
                // their status is asserted before the text is compared.
                if (field.type == 'C') {
                    EXPECT_EQ(table->getString(int(f)), r.values[f]) << field.name;
                }
                if (field.type == 'M') {
                    auto memo = table->getMemo(int(f));
                    ASSERT_TRUE(memo.isOk()) << memo.status().toString();
                    EXPECT_EQ(*memo, r.values[f]) << field.name;
                }
            }
        }
    }
}

TEST_P(TableFixtures, OurVerifierAcceptsTheRuntimesIndexes)
{
    for (const auto &ft : m_tables) {
        if (ft.tags.empty())
            continue;
        auto table = open(ft.name);
        ASSERT_TRUE(table);
        std::vector<std::string> problems;
        // verify's status covers the run itself, while problems collects what it found wrong in
        // the index. Both must come out clean.
        ASSERT_TRUE(table->verify(problems));
        EXPECT_TRUE(problems.empty()) << ft.name << ": " << problems.front();
    }
}

// Each folder becomes its own instance named after the folder, so a failure shows which fixture
// broke.
INSTANTIATE_TEST_SUITE_P(Folders,
                         TableFixtures,
                         testing::Values(Folder{"club1", "club1.dump.txt"},
                                         Folder{"club1_fptstd", "club1_fptstd.dump.txt"},
                                         Folder{"big20k", "big20k.dump.txt"}),
                         [](const auto &info) { return std::string(info.param.name); });
