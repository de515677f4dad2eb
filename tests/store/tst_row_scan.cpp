// Reading every row of a table in stretches: record numbers, bytes, deleted rows left out, the
// table's own pending change written first, and the cursor left where it was.

#include "store/RowScan.h"
#include "store/TableAccess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace store;

TEST(RowScan, EveryRowThatIsNotDeletedInRecordOrderOverSeveralStretches)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Wide.DBF").string();
    // 1000-byte rows: about a thousand to a stretch, so 2500 rows take three.
    ASSERT_TRUE(Table::create(FileSystem::native(),
                              path,
                              {{"NUM", 'N', 6, 0},
                               {"PAD", 'C', 254, 0},
                               {"PAD2", 'C', 254, 0},
                               {"PAD3", 'C', 254, 0},
                               {"PAD4", 'C', 231, 0}}));
    auto opened = Table::open(FileSystem::native(), path, {});
    ASSERT_TRUE(opened);
    Table &t = **opened;
    ASSERT_EQ(t.header().recordLength, 1000);
    for (int i = 1; i <= 2500; ++i) {
        ASSERT_TRUE(t.appendBlank());
        ASSERT_TRUE(t.setNumber(0, i));
        if (i % 7 == 0) {
            ASSERT_TRUE(t.deleteRecord());
        }
        ASSERT_TRUE(t.unlockAll());
    }
    // A change not yet written: the scan sees it.
    ASSERT_TRUE(t.goTo(3));
    ASSERT_TRUE(t.lockRecord(3));
    ASSERT_TRUE(t.setNumber(0, 30000));

    std::vector<std::uint32_t> seen;
    bool bytesAgree = true;
    const FieldDef &num = t.fields()[0];
    ASSERT_TRUE(scanRows(t, [&](const StoredRow &row) {
        seen.push_back(row.recno);
        const int value = int(decodeNumeric(row.field(num)).value);
        bytesAgree = bytesAgree && (row.recno == 3 ? value == 30000 : value == int(row.recno));
    }));
    EXPECT_TRUE(bytesAgree);
    ASSERT_EQ(seen.size(), 2500u - 2500u / 7);
    EXPECT_EQ(seen.front(), 1u);
    EXPECT_EQ(seen.back(), 2500u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 7u), 0);
    EXPECT_EQ(t.recno(), 3u);
    EXPECT_EQ(t.getNumber(0), 30000);
}
