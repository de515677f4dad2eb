// The club's account rows and the players' other amounts, stored as the capture does.

#include "core/Session.h"
#include "meeting/Accounts.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace meeting;
using core::Date;

namespace {

// Opens CtasClub and IngEgrSe once per test in a blank installation and keeps their aliases. Each
// test then reaches the open tables through store::area.
class Accounts : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store::createBlankInstallation(m_dir.path().string(), {}));
        core::Session::instance().setInstallationFolder(m_dir.path().string());
        m_club = *store::ABREARCHIVO("CtasClub");
        m_other = *store::ABREARCHIVO("IngEgrSe");
    }
    void TearDown() override { store::CIERRA(); }

    testsupport::TempDir m_dir;
    testsupport::FakeClock m_clock;
    testsupport::ScriptedMessages m_none;
    std::string m_club, m_other;
};

const Date kDay = Date::fromYmd(2010, 12, 3);

} // namespace

TEST_F(Accounts, OneTaxRowPerMeetingCarriesItsTaxIncome)
{
    store::Table &t = *store::area(m_club);
    // Nothing to write into before the row exists.
    ASSERT_TRUE(setMeetingTax(m_club, kDay, 40));
    EXPECT_EQ(*t.recordCount(), 0u);
    const auto row = refreshTaxRow(m_club, kDay);
    ASSERT_TRUE(row.isOk());
    // For the same date, refreshTaxRow returns the existing tax row instead of adding one. A date
    // a week later gets a row of its own.
    EXPECT_EQ(*refreshTaxRow(m_club, kDay), *row);
    EXPECT_NE(*refreshTaxRow(m_club, kDay.addDays(7)), *row);
    ASSERT_TRUE(setMeetingTax(m_club, kDay, 40));
    ASSERT_TRUE(t.goTo(*row));
    EXPECT_EQ(t.getTrimmed(t.fieldIndex("CONC")), "Impuestos");
    EXPECT_EQ(t.getString(t.fieldIndex("CCON")), "@@@");
    EXPECT_EQ(t.getNumber(t.fieldIndex("INGR")), 40);
    EXPECT_EQ(t.getNumber(t.fieldIndex("EGRE")), 0);
    // The expectations match twice the loser amount minus twice the winner amount: 2×15 − 2×10 =
    // 10, and 2×15 − 2×20 = −10 when winners are paid more than losers pay.
    EXPECT_EQ(gameTax({10, 15}), 10);
    EXPECT_EQ(gameTax({20, 15}), -10);
}

TEST_F(Accounts, AClubRowIsStoredUnlessItIsBlankWithoutAmounts)
{
    store::Table &t = *store::area(m_club);
    // A blank description with a quantity but zero amounts stores nothing, and the call returns
    // row 0.
    EXPECT_EQ(*addClubRow(m_club, {kDay, "", "REF", 3, 0, 0}), 0u);
    EXPECT_EQ(*t.recordCount(), 0u);
    const auto row = addClubRow(m_club, {kDay, "Refrescos", "REF", 12.5, 0, 180});
    ASSERT_TRUE(row.isOk());
    ASSERT_TRUE(t.goTo(*row));
    EXPECT_EQ(t.getTrimmed(t.fieldIndex("CONC")), "Refrescos");
    EXPECT_EQ(t.getNumber(t.fieldIndex("CANT")), 12.5);
    EXPECT_EQ(t.getNumber(t.fieldIndex("EGRE")), 180);
    EXPECT_TRUE(addClubRow(m_club, {kDay, "", "CUO", 0, 50, 0}).isOk()); // an amount is enough
    EXPECT_EQ(*t.recordCount(), 2u);
}

TEST_F(Accounts, OtherAmountsLiveInOneRowWhileEitherIsNotZero)
{
    store::Table &t = *store::area(m_other);
    // Collects OTIN and OTEG of every row the table walk reaches, in record order.
    auto rows = [&] {
        std::vector<std::pair<int, int>> out;
        EXPECT_TRUE(t.goTop());
        while (!t.eof()) {
            out.push_back(
                {int(t.getNumber(t.fieldIndex("OTIN"))), int(t.getNumber(t.fieldIndex("OTEG")))});
            EXPECT_TRUE(t.skip(1));
        }
        return out;
    };
    using Rows = std::vector<std::pair<int, int>>;
    // Zero amounts for a player without a row add no row.
    ASSERT_TRUE(storeOtherAmounts(m_other, kDay, "ANA", 0, 0));
    EXPECT_EQ(rows(), Rows{});
    ASSERT_TRUE(storeOtherAmounts(m_other, kDay, "ANA", 50, 20));
    ASSERT_TRUE(storeOtherAmounts(m_other, kDay, "BETO", 0, 30));
    // Storing again for ANA rewrites her row in place rather than appending, so she stays first in
    // record order.
    ASSERT_TRUE(storeOtherAmounts(m_other, kDay, "ANA", 60, 0));
    EXPECT_EQ(rows(), (Rows{{60, 0}, {0, 30}}));
    // With both amounts back to zero, ANA's row is no longer read and only BETO's remains.
    ASSERT_TRUE(storeOtherAmounts(m_other, kDay, "ANA", 0, 0));
    EXPECT_EQ(rows(), (Rows{{0, 30}}));
}
