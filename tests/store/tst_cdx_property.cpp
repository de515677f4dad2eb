// Thousands of random changes against a plain model: after every batch the tag must hold
// exactly the model's rows in (key, record) order, and the structural verifier must accept
// every page, sibling link and parent key.

#include "store/engine/Table.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using namespace store;

namespace {

// The key is kept padded with blanks to the field width, as the table stores it.
struct Row
{
    std::string key;
    bool deleted = false;
};

// Row i of the model stands for record i+1 of the table.
class Model
{
public:
    // Sorting the (key, record) pairs breaks ties between equal keys by record number. Rows B, A,
    // B give (A,2), (B,1), (B,3), so the order is 2, 1, 3.
    std::vector<std::uint32_t> liveOrder() const
    {
        std::vector<std::pair<std::string, std::uint32_t>> v;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!rows[i].deleted)
                v.emplace_back(rows[i].key, std::uint32_t(i + 1));
        std::sort(v.begin(), v.end());
        std::vector<std::uint32_t> out;
        for (const auto &e : v)
            out.push_back(e.second);
        return out;
    }
    // Removing the deleted rows shifts later rows down, so record numbers stay in step with the
    // table after its pack.
    void pack()
    {
        std::erase_if(rows, [](const Row &r) { return r.deleted; });
    }
    std::vector<Row> rows;
};

// Up to three leading 'M's, a length from 0 to width, and letters from nine characters including a
// blank. The final resize trims the 'M' prefix when it alone exceeds the width: width 2 with three
// 'M's gives "MM".
std::string randomKey(std::mt19937 &rng, int width)
{
    // A small alphabet and prefixes in common make duplicates and compression happen.
    static const char kLetters[] = "ABCDEFGH ";
    std::uniform_int_distribution<int> len(0, width);
    std::uniform_int_distribution<int> letter(0, 8);
    std::string k = std::string(std::uniform_int_distribution<int>(0, 3)(rng), 'M');
    const int n = len(rng);
    while (int(k.size()) < n)
        k += kLetters[letter(rng)];
    k.resize(std::min<std::size_t>(k.size(), width));
    return k;
}

// Walks the active order from the top until eof, collecting record numbers in tag order.
std::vector<std::uint32_t> walk(Table &t)
{
    std::vector<std::uint32_t> order;
    Table::ReadBatch batch(t);
    EXPECT_TRUE(t.goTop());
    while (!t.eof()) {
        order.push_back(t.recno());
        EXPECT_TRUE(t.skip(1));
    }
    return order;
}

struct Scenario
{
    const char *name;
    int width;      // key field width
    bool exclusive; // exclusive or shared open
    std::uint32_t seed;
    int operations;
    int minDepth; // levels the tree must have reached at least once
};

class CdxProperty : public testing::TestWithParam<Scenario>
{};

} // namespace

TEST_P(CdxProperty, RandomChangesKeepTheTagEqualToASortOfTheLiveRows)
{
    const Scenario sc = GetParam();
    testsupport::TempDir dir;
    const std::string p = (dir.path() / "Prop.DBF").string();
    ASSERT_TRUE(
        Table::create(FileSystem::native(), p, {{"NAME", 'C', sc.width, 0}, {"N", 'N', 6, 0}}));
    {
        TableOpenOptions o;
        o.exclusive = true;
        auto t = Table::open(FileSystem::native(), p, o);
        ASSERT_TRUE(t.isOk());
        ASSERT_TRUE((*t)->createTag("NAME", "NAME"));
    }
    std::mt19937 rng(sc.seed);
    Model model;
    TableOpenOptions o;
    o.exclusive = sc.exclusive;
    auto opened = Table::open(FileSystem::native(), p, o);
    ASSERT_TRUE(opened.isOk()) << opened.status().toString();
    auto table = std::move(*opened);
    ASSERT_TRUE(table->setOrder("NAME"));

    int maxDepthSeen = 0;
    for (int op = 0; op < sc.operations; ++op) {
        // 0–54 appends (55%), 55–79 rekeys (25%), 80–91 deletes (12%) and 92–99 recalls (8%). An
        // empty model always appends, since there is no record to pick.
        const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
        const std::size_t n = model.rows.size();
        if (kind < 55 || n == 0) {
            const std::string key = randomKey(rng, sc.width);
            ASSERT_TRUE(table->appendBlank());
            ASSERT_TRUE(table->setString(0, key));
            // N holds the new record's number, n+1.
            ASSERT_TRUE(table->setNumber(1, double(n + 1)));
            ASSERT_TRUE(table->unlockAll());
            // The model pads the key with blanks so it compares like the stored field.
            std::string padded = key;
            padded.resize(sc.width, ' ');
            model.rows.push_back({padded, false});
        } else {
            const auto recno = std::uint32_t(std::uniform_int_distribution<std::size_t>(1, n)(rng));
            ASSERT_TRUE(table->goTo(recno));
            ASSERT_TRUE(table->lockRecord(recno));
            Row &row = model.rows[recno - 1];
            if (kind < 80) {
                const std::string key = randomKey(rng, sc.width);
                ASSERT_TRUE(table->setString(0, key));
                row.key = key;
                row.key.resize(sc.width, ' ');
            } else if (kind < 92) {
                ASSERT_TRUE(table->deleteRecord());
                row.deleted = true;
            } else {
                ASSERT_TRUE(table->recall());
                row.deleted = false;
            }
            ASSERT_TRUE(table->unlockAll());
        }
        // Packs only in exclusive scenarios, after operations 1499, 2999 and so on.
        if (sc.exclusive && op % 1500 == 1499) {
            ASSERT_TRUE(table->pack());
            model.pack();
        }
        // Checks every 500 operations and once more after the last.
        if (op % 500 == 499 || op + 1 == sc.operations) {
            SCOPED_TRACE("after operation " + std::to_string(op));
            ASSERT_EQ(walk(*table), model.liveOrder());
            std::vector<std::string> problems;
            ASSERT_TRUE(table->verify(problems));
            // gtest evaluates the streamed message only when the assertion fails, so problems[0]
            // is read only when the list is not empty.
            ASSERT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems[0];
            // Depth: follow first children from the root.
            CdxIndex &index = *table->index();
            ASSERT_TRUE(index.beginRead());
            std::vector<std::pair<std::string, std::uint32_t>> entries;
            ASSERT_TRUE(index.entries(0, entries));
            index.endRead();
            // Deleting a record does not remove its key, so the tag's entry count matches every
            // model row, live or deleted.
            EXPECT_EQ(entries.size(), model.rows.size()); // deleted rows stay in the tag
            int levels = 0;
            ASSERT_TRUE(index.beginRead());
            ASSERT_TRUE(index.depth(0, levels));
            index.endRead();
            maxDepthSeen = std::max(maxDepthSeen, levels);
        }
    }
    // Splits and merges were exercised through a tree of several levels.
    EXPECT_GE(maxDepthSeen, sc.minDepth);
}

// The lambda gives each instance its scenario's name as the test suffix. The narrower and shorter
// scenarios only require a depth of 2.
INSTANTIATE_TEST_SUITE_P(Scenarios,
                         CdxProperty,
                         testing::Values(Scenario{"Exclusive40", 40, true, 20261213, 6000, 3},
                                         Scenario{"Shared40", 40, false, 7, 3000, 3},
                                         Scenario{"Exclusive8", 8, true, 99, 5000, 3},
                                         // Keys of two and three whole words, as packs sort them.
                                         Scenario{"Exclusive16", 16, true, 161, 3000, 2},
                                         Scenario{"Exclusive24", 24, true, 241, 3000, 2},
                                         Scenario{"Exclusive3", 3, true, 5, 3000, 2}),
                         [](const auto &info) { return std::string(info.param.name); });
