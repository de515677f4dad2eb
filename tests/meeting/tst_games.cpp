// Storing a game as the capture does, and the stakes it takes its amounts from.

#include "core/Session.h"
#include "meeting/Games.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace meeting;
using core::Date;

namespace {

// Each test gets a blank installation in a temporary folder, with Juegos and Parametr opened once
// for the whole test; TearDown closes every open alias.
class Games : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store::createBlankInstallation(m_dir.path().string(), {}));
        core::Session::instance().setInstallationFolder(m_dir.path().string());
        m_juegos = *store::ABREARCHIVO("Juegos");
        m_parametr = *store::ABREARCHIVO("Parametr");
    }
    void TearDown() override { store::CIERRA(); }

    // Reads the raw text of a Parametr row, where the stakes are kept as fixed-width text.
    std::string para(std::uint32_t recno)
    {
        store::Table &t = *store::area(m_parametr);
        EXPECT_TRUE(t.goTo(recno));
        return t.getString(0);
    }
    // The write is bracketed by two LOCKR calls on the Parametr alias.
    void setPara(std::uint32_t recno, const std::string &text)
    {
        store::Table &t = *store::area(m_parametr);
        ASSERT_TRUE(t.goTo(recno));
        ASSERT_TRUE(store::LOCKR(1, -1, m_parametr));
        ASSERT_TRUE(t.setString(0, text));
        ASSERT_TRUE(store::LOCKR(0, -1, m_parametr));
    }

    testsupport::TempDir m_dir;
    testsupport::FakeClock m_clock;
    testsupport::ScriptedMessages m_none;
    std::string m_juegos, m_parametr;
};

// Winner and loser amounts for points levels 1 to 3.
const Stakes kStakes{{10, 20, 30}, {15, 25, 45}};

} // namespace

TEST_F(Games, AGameTakesItsAmountsFromTheStakesDoubledForAJustina)
{
    struct Case
    {
        int points;
        bool justina;
        int winner, loser, tax;
    };
    // Amounts come from the stakes at the game's points level, doubled for a justina: 2 points
    // with a justina gives 20*2=40 to the winner and 25*2=50 to the loser.
    const Case cases[] = {
        {1, false, 10, 15, 10},
        {1, true, 20, 30, 20},
        {2, true, 40, 50, 20},
        {3, false, 30, 45, 30},
    };
    store::Table &t = *store::area(m_juegos);
    for (const Case &c : cases) {
        const Game game{
            Date::fromYmd(2010, 12, 1), {"ANA", "BETO", "CARL", "DORA"}, c.points, c.justina};
        auto recno = storeGame(m_juegos, 0, game, kStakes);
        ASSERT_TRUE(recno.isOk()) << recno.status().toString();
        ASSERT_TRUE(t.goTo(*recno));
        EXPECT_EQ(t.getNumber(t.fieldIndex("IMGA")), c.winner);
        EXPECT_EQ(t.getNumber(t.fieldIndex("IMPE")), c.loser);
        EXPECT_EQ(t.getLogical(t.fieldIndex("JUST")), c.justina);
        EXPECT_EQ(t.getNumber(t.fieldIndex("JSDT")), c.points);
        EXPECT_EQ(t.getTrimmed(t.fieldIndex("JUG3")), "CARL");
        // The tax is checked from the stakes, not the row: level 1 gives 10, doubled to 20 for a
        // justina.
        EXPECT_EQ(kStakes.tax(c.points) * (c.justina ? 2 : 1), c.tax);
    }
    // Found by its date, in entry order.
    ASSERT_TRUE(*t.seek("20101201"));
    EXPECT_EQ(t.recno(), 1u);
}

TEST_F(Games, AnEditedGameKeepsItsRowAndDate)
{
    store::Table &t = *store::area(m_juegos);
    const Game first{Date::fromYmd(2010, 12, 1), {"ANA", "BETO", "CARL", "DORA"}, 1, false};
    const auto recno = storeGame(m_juegos, 0, first, kStakes);
    ASSERT_TRUE(recno.isOk());
    Game edited{Date::fromYmd(2011, 1, 7), {"DORA", "CARL", "BETO", "ANA"}, 3, true};
    // Storing under an existing recno rewrites that row and returns the same number.
    ASSERT_EQ(*storeGame(m_juegos, *recno, edited, kStakes), *recno);
    EXPECT_EQ(*t.recordCount(), 1u);
    ASSERT_TRUE(t.goTo(*recno));
    // The edit's own date is ignored, so the row keeps its first date.
    EXPECT_EQ(t.getDate(t.fieldIndex("FECH")), Date::fromYmd(2010, 12, 1));
    EXPECT_EQ(t.getTrimmed(t.fieldIndex("JUG1")), "DORA");
    // The amounts are recomputed: 3 points with a justina gives 30*2=60.
    EXPECT_EQ(t.getNumber(t.fieldIndex("IMGA")), 60);
}

TEST_F(Games, BlankOrRepeatedPlayersAndPointsOutOfRangeAreRefused)
{
    struct Case
    {
        std::array<std::string, 4> players;
        int points;
        std::string problem;
    };
    const Case cases[] = {
        {{"ANA", "    ", "CARL", "DORA"}, 1, "hay un jugador en blanco"},
        {{"ANA", "BETO", "CARL", ""}, 1, "hay un jugador en blanco"},
        {{"ANA", "BETO", "ANA", "DORA"}, 1, "hay un jugador repetido"},
        {{"ANA", "BETO", "CARL", "BETO "}, 1, "hay un jugador repetido"},
        {{"ANA", "BETO", "CARL", "DORA"}, 0, ""},
        {{"ANA", "BETO", "CARL", "DORA"}, 4, ""},
    };
    for (const Case &c : cases) {
        const Game game{Date::fromYmd(2010, 12, 1), c.players, c.points, false};
        EXPECT_EQ(gameProblem(game), c.problem);
        EXPECT_FALSE(storeGame(m_juegos, 0, game, kStakes).isOk());
    }
    // No refused game leaves a row behind.
    EXPECT_EQ(*store::area(m_juegos)->recordCount(), 0u);
}

TEST_F(Games, StakesLiveInFiveCharactersPerLevelAndKeepTheRestOfTheRecord)
{
    // Row 2 holds the winners and row 3 the losers, five characters per level; whatever follows
    // the fifteenth character is left alone.
    setPara(2, "   10   20   30tail of two");
    setPara(3, "   15  -25     tail of three");
    auto read = readStakes(m_parametr);
    ASSERT_TRUE(read.isOk());
    EXPECT_EQ(read->winners, (std::array<int, 3>{10, 20, 30}));
    // A blank five-character slot reads as 0.
    EXPECT_EQ(read->losers, (std::array<int, 3>{15, -25, 0}));

    const Stakes stored{{5, 99999, -9999}, {-7, 8, 12345}}; // losers are stored positive
    ASSERT_TRUE(writeStakes(m_parametr, stored));
    // 99999 and -9999 each fill exactly five characters with no separator.
    EXPECT_EQ(para(2).substr(0, 26), "    599999-9999tail of two");
    EXPECT_EQ(para(3).substr(0, 28), "    7    812345tail of three");
    EXPECT_EQ(readStakes(m_parametr)->losers, (std::array<int, 3>{7, 8, 12345}));

    // What five characters cannot hold is refused before anything is written.
    for (const Stakes &tooBig : {Stakes{{100000, 0, 0}, {0, 0, 0}},
                                 Stakes{{-10000, 0, 0}, {}},
                                 Stakes{{0, 0, 0}, {0, 0, -100000}}}) {
        EXPECT_FALSE(writeStakes(m_parametr, tooBig).isOk());
        // The row still holds the last stakes that were written.
        EXPECT_EQ(para(2).substr(0, 15), "    599999-9999");
    }
}
