// The cursor beyond what the fixtures show: order switches, filters, locate, descending
// tags, and seeks on numeric and date keys.

#include "store/engine/Table.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace store;

namespace {

// Each test gets a fresh six-row table with three tags: FECH on the date, IMGA on the amount, and
// JUGD on the player, created with the fourth argument true, which the descending test relies on.
// The rows are appended in the order listed below, so record numbers run 1 to 6.
class TableCursor : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string p = (m_dir.path() / "Games.DBF").string();
        ASSERT_TRUE(Table::create(FileSystem::native(),
                                  p,
                                  {{"FECH", 'D', 8, 0}, {"JUG1", 'C', 4, 0}, {"IMGA", 'N', 6, 0}}));
        // The table is reopened exclusively, and every row and tag below is written through this
        // one handle.
        TableOpenOptions o;
        o.exclusive = true;
        auto t = Table::open(FileSystem::native(), p, o);
        ASSERT_TRUE(t.isOk());
        m_table = std::move(*t);
        // recno: date, player, amount
        const struct
        {
            // All six dates fall in March 2024, so only the day varies and orders the FECH tag.
            int day;
            const char *who;
            double amount;
        } rows[] = {{5, "CCC", 300},
                    {1, "AAA", -50},
                    {3, "EEE", 100},
                    {1, "BBB", 100},
                    {9, "DDD", 0},
                    {3, "AAA", 700}};
        for (const auto &r : rows) {
            ASSERT_TRUE(m_table->appendBlank());
            ASSERT_TRUE(m_table->setDate(0, Date::fromYmd(2024, 3, r.day)));
            ASSERT_TRUE(m_table->setString(1, r.who));
            ASSERT_TRUE(m_table->setNumber(2, r.amount));
        }
        // Tags are built after the rows are appended, so they index all six rows.
        ASSERT_TRUE(m_table->createTag("FECH", "FECH"));
        ASSERT_TRUE(m_table->createTag("IMGA", "IMGA"));
        ASSERT_TRUE(m_table->createTag("JUGD", "JUG1", {}, true));
    }

    // Collects record numbers from the top in the current order under the current filter, stepping
    // until eof.
    std::vector<std::uint32_t> walk()
    {
        std::vector<std::uint32_t> out;
        EXPECT_TRUE(m_table->goTop());
        while (!m_table->eof()) {
            out.push_back(m_table->recno());
            EXPECT_TRUE(m_table->skip(1));
        }
        return out;
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<Table> m_table;
};

} // namespace

TEST_F(TableCursor, SwitchingTheOrderKeepsTheCurrentRowAndNavigatesFromIt)
{
    // In IMGA order the rows run 2 (-50), 5 (0), 3 (100), 4 (100), 1 (300), 6 (700), so from row
    // 4, two steps back pass row 3 and land on row 5.
    ASSERT_TRUE(m_table->goTo(3)); // EEE, 2024-03-03, 100
    ASSERT_TRUE(m_table->setOrder("IMGA"));
    EXPECT_EQ(m_table->recno(), 3u);
    ASSERT_TRUE(m_table->skip(1)); // amounts 100 (rows 3, 4) in record order, then 300
    EXPECT_EQ(m_table->recno(), 4u);
    ASSERT_TRUE(m_table->skip(-2));
    EXPECT_EQ(m_table->recno(), 5u); // 0 comes before 100
    // In FECH order the rows run 2, 4 (day 1), 3, 6 (day 3), 1 (day 5), 5 (day 9), so one step
    // back from row 5 lands on row 1.
    ASSERT_TRUE(m_table->setOrder("FECH"));
    EXPECT_EQ(m_table->recno(), 5u);
    ASSERT_TRUE(m_table->skip(-1));
    EXPECT_EQ(m_table->recno(), 1u); // 03-09 after 03-05
}

TEST_F(TableCursor, DescendingTagsWalkFromTheLargestKey)
{
    ASSERT_TRUE(m_table->setOrder("JUGD"));
    // JUG1 descending: EEE, DDD, CCC, BBB, AAA (rows 2 and 6 in reverse record order).
    EXPECT_EQ(walk(), (std::vector<std::uint32_t>{3, 5, 1, 4, 6, 2}));
    // The two AAA rows come last, row 2 after row 6, so the bottom is row 2.
    ASSERT_TRUE(m_table->goBottom());
    EXPECT_EQ(m_table->recno(), 2u);
}

TEST_F(TableCursor, FiltersHideRowsAndLocateFindsInTheCurrentOrder)
{
    ASSERT_TRUE(m_table->setOrder("FECH"));
    const int jug = m_table->fieldIndex("JUG1");
    m_table->setFilter([jug](const Table &t) { return t.getTrimmed(jug) != "AAA"; });
    // FECH order is 2, 4, 3, 6, 1, 5; the filter drops rows 2 and 6, leaving 4, 3, 1, 5.
    EXPECT_EQ(walk(), (std::vector<std::uint32_t>{4, 3, 1, 5}));
    // Clearing the filter lets locate and continueLocate see all six rows again.
    m_table->setFilter({});
    auto found = m_table->locate([](const Table &t) { return t.getNumber(2) == 100; });
    ASSERT_TRUE(found.isOk());
    EXPECT_TRUE(*found);
    EXPECT_EQ(m_table->recno(), 4u); // 03-01 comes before 03-03 in this order
    found = m_table->continueLocate();
    ASSERT_TRUE(found.isOk());
    EXPECT_TRUE(*found);
    EXPECT_EQ(m_table->recno(), 3u);
    // Only rows 3 and 4 hold 100, so a third search finds nothing and leaves the cursor at eof.
    found = m_table->continueLocate();
    ASSERT_TRUE(found.isOk());
    EXPECT_FALSE(*found);
    EXPECT_TRUE(m_table->eof());
}

// The option pairs read as soft, then last. A hard miss leaves eof with recno 7, one past the six
// rows. A soft seek stops on the next larger key, or with last on the final key below it: 150 soft
// gives row 1 (300), while 150 soft and last gives row 4 (the later of the two 100s).
TEST_F(TableCursor, SeeksOnNumericAndDateKeys)
{
    struct Case
    {
        const char *tag;
        double number; // used for IMGA
        int day;       // used for FECH
        TableSeekOptions options;
        bool found;
        bool eof;
        std::uint32_t recno;
    };
    const Case cases[] = {
        {"IMGA", 100, 0, {false, false}, true, false, 3},
        {"IMGA", 100, 0, {false, true}, true, false, 4},
        {"IMGA", 150, 0, {false, false}, false, true, 7},
        {"IMGA", 150, 0, {true, false}, false, false, 1},  // next: 300
        {"IMGA", 150, 0, {true, true}, false, false, 4},   // last below: 100 (row 4)
        {"IMGA", -100, 0, {true, false}, false, false, 2}, // before everything: -50
        {"IMGA", 800, 0, {true, false}, false, true, 7},
        {"FECH", 0, 3, {false, false}, true, false, 3},
        {"FECH", 0, 3, {false, true}, true, false, 6},
        {"FECH", 0, 4, {true, false}, false, false, 1},
        {"FECH", 0, 10, {true, true}, false, false, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.number) + " "
                     + std::to_string(c.day));
        // The order is set again on every case, because the table and its cursor carry over from
        // one case to the next.
        ASSERT_TRUE(m_table->setOrder(c.tag));
        auto found = std::string(c.tag) == "IMGA"
                         ? m_table->seekNumber(c.number, c.options)
                         : m_table->seekDate(Date::fromYmd(2024, 3, c.day), c.options);
        ASSERT_TRUE(found.isOk()) << found.status().toString();
        EXPECT_EQ(*found, c.found);
        EXPECT_EQ(m_table->eof(), c.eof);
        EXPECT_EQ(m_table->recno(), c.recno);
    }
    // Text seeks on a numeric tag are refused, not misread.
    ASSERT_TRUE(m_table->setOrder("IMGA"));
    // A text value sought on a numeric tag must come back as InvalidArgument.
    EXPECT_TRUE(m_table->seek("100").status().isInvalidArgument());
}
