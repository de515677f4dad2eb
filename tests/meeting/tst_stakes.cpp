// The stakes dialog's rules: what it refuses, its storage, and the stakes a meeting keeps.

#include "MeetingFixture.h"
#include "meeting/Games.h"
#include "meeting/Stakes.h"

using namespace meeting;
using core::Date;

namespace {

class StakesRules : public testsupport::MeetingFixture
{
protected:
    // Returns field 0 of record `recno` as text, opening and closing its own Parametr alias.
    std::string para(std::uint32_t recno)
    {
        auto alias = store::ABREARCHIVO("Parametr");
        store::Table &t = *store::area(*alias);
        EXPECT_TRUE(t.goTo(recno));
        const std::string text = t.getString(0);
        store::CIERRA(*alias);
        return text;
    }
};

const Date kMeeting = Date::fromYmd(2026, 3, 14);

} // namespace

TEST_F(StakesRules, TheTaxIsTwiceWhatLosersPayOverWhatWinnersReceive)
{
    // The first list holds the winners' amounts and the second the losers', per level 1 to 3; tax
    // is 2 × (loser − winner): level 1 gives 2 × (15 − 10) = 10, level 3 gives 2 × (5 − 30) = −50.
    const Stakes s{{10, 20, 30}, {15, 20, 5}};
    EXPECT_EQ(s.tax(1), 10);
    EXPECT_EQ(s.tax(2), 0);
    EXPECT_EQ(s.tax(3), -50); // the club pays the difference
}

TEST_F(StakesRules, AmountsThatFiveCharactersCannotHoldAreRefused)
{
    struct Case
    {
        int amount;
        bool loser;
        bool fits;
    } cases[] = {
        {99999, false, true},
        {100000, false, false},
        {-9999, false, true},
        {-10000, false, false},
        {0, false, true},
        {99999, true, true},
        {-99999, true, true},
        {100000, true, false},
        {-100000, true, false},
    };
    // An empty problem string means the amount fits. A winner's minus sign takes a character, so
    // −9999 fits and −10000 does not; losers are accepted from −99999 to 99999.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << (c.loser ? " loser" : " winner"));
        EXPECT_EQ(stakeProblem(c.amount, c.loser).empty(), c.fits);
    }
}

TEST_F(StakesRules, StoringKeepsTheRestOfTheRecordsAndTheCallersArea)
{
    {
        auto alias = store::ABREARCHIVO("Parametr");
        store::Table &t = *store::area(*alias);
        // Records 2 and 3 are seeded with a 15-character prefix followed by OTHERn, so the check
        // after saving shows that only the first 15 characters are replaced.
        for (std::uint32_t r : {2u, 3u}) {
            ASSERT_TRUE(t.goTo(r));
            ASSERT_TRUE(store::LOCKR(1, -1, *alias));
            ASSERT_TRUE(t.setString(0, "000000000000000OTHER" + std::to_string(r)));
            ASSERT_TRUE(store::LOCKR(0, -1, *alias));
        }
        store::CIERRA(*alias);
    }
    const std::string juegos = *store::ABREARCHIVO("Juegos");
    // An unrelated table is left selected so the test can check that saveStakes and loadStakes
    // hand back the caller's area.
    const int caller = store::currentArea();

    ASSERT_TRUE(saveStakes(Stakes{{10, -5, 99999}, {15, 20, 45}}));
    EXPECT_EQ(store::currentArea(), caller);
    // Record 2 holds the winners and record 3 the losers, each amount right-aligned in five
    // characters: "   10", "   -5", "99999".
    EXPECT_EQ(para(2).substr(0, 21), "   10   -599999OTHER2");
    EXPECT_EQ(para(3).substr(0, 21), "   15   20   45OTHER3");
    // para opens and closes Parametr in between, so the caller's area is selected again before
    // checking that loadStakes leaves it as it is.
    store::select(caller);
    auto back = loadStakes();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (Stakes{{10, -5, 99999}, {15, 20, 45}}));
    EXPECT_EQ(store::currentArea(), caller);

    // Refused before anything is written.
    EXPECT_FALSE(saveStakes(Stakes{{100000, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(*loadStakes(), *back);
}

TEST_F(StakesRules, AMeetingKeepsTheStakesOfTheLevelsItHasPlayed)
{
    const std::string juegos = *store::ABREARCHIVO("Juegos");
    const Stakes old{{10, 20, 30}, {15, 25, 45}};
    Game g{kMeeting, {"ANA", "BOB", "CAT", "DAN"}, 1, true};
    ASSERT_TRUE(storeGame(juegos, 0, g, old)); // Justina: 20 and 30 stored
    g.points = 2;
    g.justina = false;
    ASSERT_TRUE(storeGame(juegos, 0, g, Stakes{{11, 21, 31}, {16, 26, 46}}));
    ASSERT_TRUE(storeGame(juegos, 0, g, old)); // the last game of a level decides
    // A game of another meeting counts for nothing here.
    ASSERT_TRUE(storeGame(juegos, 0, Game{kMeeting.addDays(7), {"A", "B", "C", "D"}, 3}, old));

    // The current stakes use distinct values, so each level of the result shows where its amounts
    // came from.
    const Stakes current{{100, 200, 300}, {150, 250, 350}};
    // Only games dated kMeeting count: levels 1 and 2 come out as old's, while level 3, played
    // only a week later, keeps current's 300 and 350.
    auto inForce = stakesInForce(current, juegos, kMeeting);
    ASSERT_TRUE(inForce);
    EXPECT_EQ(*inForce, (Stakes{{10, 20, 300}, {15, 25, 350}}));
    EXPECT_EQ(inForce->tax(1), 10);
    // A Justina game of that level: 20 and 30, and 20 of tax.
    const GameAmounts a = gameAmounts(*inForce, 1, true);
    EXPECT_EQ(a.winner, 20);
    EXPECT_EQ(a.loser, 30);
    EXPECT_EQ(2 * (a.loser - a.winner), 20);

    // A meeting with no games runs on the current stakes.
    EXPECT_EQ(*stakesInForce(current, juegos, kMeeting.addDays(1)), current);
}
