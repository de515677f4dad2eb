// Player selection: the proposed cut-off, the preselection and the order of the list.

#include "MeetingFixture.h"
#include "meeting/Selection.h"

using namespace meeting;
using core::Date;

namespace {

// Adds one-row helpers on top of the MeetingFixture's append and set.
class Selection : public testsupport::MeetingFixture
{
protected:
    // The cutoff test writes meeting rows with NJUG "RatP" and uses any other NJUG as a player's
    // row.
    void rating(const std::string &njug, const Date &date)
    {
        append("Ratings", [&](store::Table &t) {
            set(t, "NJUG", njug);
            set(t, "FECH", date);
        });
    }
    // STAT "|" is written on every player; FULS is the date the preselection compares with the
    // cutoff.
    void player(const std::string &inic, const Date &fuls)
    {
        append("Jugador", [&](store::Table &t) {
            set(t, "INIC", inic);
            set(t, "STAT", "|");
            set(t, "FULS", fuls);
        });
    }
};

} // namespace

TEST(SelectionInitials, TrailingBlanksBecomeUnderscores)
{
    // Only trailing blanks turn into underscores: an inner blank stays ("A B " gives "A B_"), and
    // the empty string pads out to four underscores.
    const std::pair<std::string, std::string> cases[]
        = {{"X   ", "X___"}, {"AB  ", "AB__"}, {"ABCD", "ABCD"}, {"A B ", "A B_"}, {"", "____"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(PD_4INI(in), out) << '"' << in << '"';
}

TEST_F(Selection, TheProposedCutoffIsTheMonthBeforeTheLatestMeeting)
{
    const Date today = Date::fromYmd(2026, 5, 20);
    // With no meeting rows, the cutoff is the first of today's month: 2026-05-20 gives 2026-05-01.
    EXPECT_EQ(*proposedCutoff(today), Date::fromYmd(2026, 5, 1)); // no meeting yet

    struct Case
    {
        Date latest, proposed;
    } cases[] = {
        {Date::fromYmd(2026, 3, 15), Date::fromYmd(2026, 2, 1)},
        {Date::fromYmd(2027, 1, 10), Date::fromYmd(2026, 12, 1)},
    };
    // This row is dated after every case, so the expected cutoffs only hold if rows whose NJUG is
    // not "RatP" are ignored.
    rating("ANA ", Date::fromYmd(2028, 1, 1)); // a player's row, not a meeting's
    // Rows are appended in ascending date order, so each new one is the latest; 2027-01-10 gives
    // 2026-12-01, across the year.
    for (const Case &c : cases) {
        rating("RatP", c.latest);
        EXPECT_EQ(*proposedCutoff(today), c.proposed) << c.latest.display();
    }
}

TEST_F(Selection, RecentPlayersArePreselectedAndTheLatestComeFirst)
{
    // The installation's "XXXX" never attended.
    player("OLD", Date::fromYmd(2026, 1, 31));
    player("FEB", Date::fromYmd(2026, 2, 2));
    player("NEW", Date::fromYmd(2026, 3, 7));
    player("NONE", Date());

    struct Case
    {
        Date cutoff;
        std::vector<std::string> marked;
    } cases[] = {
        {Date::fromYmd(2026, 2, 28), {"NEW_", "FEB_"}}, // same month, the day ignored
        {Date::fromYmd(2026, 3, 1), {"NEW_"}},
        {Date::fromYmd(2026, 4, 1), {}},
    };
    // Only the cutoff's month counts: 2026-02-28 marks FEB (Feb 2) and NEW but not OLD (Jan 31).
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cutoff.display());
        auto rows = selectionRows(c.cutoff);
        ASSERT_TRUE(rows);
        std::vector<std::string> order, marked;
        for (const auto &r : *rows)
            order.push_back(r.initials);
        for (const auto &r : selectedRows(*rows))
            marked.push_back(r.initials);
        // Four players plus the installation's "XXXX"; only the first three are checked, newest
        // FULS first, so the places of NONE and XXXX are not asserted.
        ASSERT_EQ(order.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
                  (std::vector<std::string>{"NEW_", "FEB_", "OLD_"}));
        EXPECT_EQ(marked, c.marked);
    }
}
