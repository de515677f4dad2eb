// The rating explanation: the figures of each game and of the earlier meetings, computed
// through the ratings' own rules, add up to what CALRATUS stored; and nothing is written.

#include "club/RatingExplanation.h"
#include "core/Session.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/Process.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace club;
using core::Date;

namespace {

// Reads the whole file as bytes; the demo test compares Ratings.DBF before and after the
// explanations to show they wrote nothing.
std::string fileBytes(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The value as the 10.3 numeric fields of `Ratings` keep it.
std::string asStored(double value)
{
    // Both sides go through the same 10.3 encoding, so a sum and a stored figure that differ only
    // past the third decimal count as equal; a value the encoding rejects compares as "?" instead
    // of ending the test.
    return store::encodeNumeric(value, 10, 3).value_or("?");
}

class Explanation : public testing::Test
{
protected:
    // Each test starts from a blank installation in its own temporary folder, made the session's
    // folder before any table is opened.
    void SetUp() override
    {
        ASSERT_TRUE(store::createBlankInstallation(m_dir.path().string(), {}));
        core::Session::instance().setInstallationFolder(m_dir.path().string());
    }
    void TearDown() override
    {
        // The session is one instance shared by every test, so closing all areas and clearing the
        // aliases keeps one test's open tables out of the next.
        store::CIERRA();
        core::Session::instance().aliases.clear();
    }

    // Stores the games and computes the meeting as the capture does.
    void meeting(const Date &date, const std::vector<std::array<const char *, 4>> &games, int value)
    {
        auto &aliases = core::Session::instance().aliases;
        // The tables go under the session names JUEGOS and RATINGS before any row is written and
        // before CALRATUS runs.
        aliases["JUEGOS"] = *store::ABREARCHIVO("Juegos");
        aliases["RATINGS"] = *store::ABREARCHIVO("Ratings");
        store::Table &t = *store::area(aliases["JUEGOS"]);
        for (const auto &seats : games) {
            // Each game is written after the two LOCKR calls with 1 and closed by the LOCKR call
            // with 0, the same sequence Club::addGame uses in the ratings tests; every game of one
            // call shares the date and the points value.
            ASSERT_TRUE(store::LOCKR(1, 0, aliases["JUEGOS"]));
            ASSERT_TRUE(store::LOCKR(1, -1, aliases["JUEGOS"]));
            ASSERT_TRUE(t.setDate(t.fieldIndex("FECH"), date));
            for (int i = 0; i < 4; ++i)
                ASSERT_TRUE(t.setString(t.fieldIndex("JUG" + std::to_string(i + 1)), seats[i]));
            ASSERT_TRUE(t.setNumber(t.fieldIndex("JSDT"), value));
            ASSERT_TRUE(store::LOCKR(0, -1, aliases["JUEGOS"]));
        }
        // CALRATUS runs once, after every game of the date is stored, so it computes the whole
        // meeting.
        ASSERT_TRUE(CALRATUS(date));
        store::CIERRA();
        aliases.clear();
    }

    testsupport::TempDir m_dir;
    testsupport::ScriptedMessages m_messages;
};

} // namespace

TEST_F(Explanation, EachGameShowsTheStartRatingsTheSumsTheTransferAndHisChange)
{
    const Date first = Date::fromYmd(2024, 3, 2), second = Date::fromYmd(2024, 3, 9);
    // The first meeting leaves ANA and BETO at 501, CARL and DORA at 499.
    meeting(first, {{"ANA", "BETO", "CARL", "DORA"}}, 1);
    // Then 501 + 499 against 501 + 499 twice, worth 2 points, and ANA loses the second.
    meeting(second, {{"ANA", "CARL", "BETO", "DORA"}, {"BETO", "DORA", "ANA", "CARL"}}, 2);

    // In the second meeting's first game ANA and CARL (501 + 499 = 1000) beat BETO and DORA (1000)
    // for 2 points: the table sums to 2000, the transfer is 4, and ANA's change is her start times
    // the transfer over her side's sum, 501 × 4 / 1000 = 2.004; losing the second game costs the
    // same, so the day's gain is 0.
    auto e = explainRating("ANA", second);
    ASSERT_TRUE(e) << e.status().toString();
    EXPECT_EQ(e->initials, "ANA ");
    EXPECT_EQ(e->startRating, 501);
    ASSERT_EQ(e->games.size(), 2u);
    const ExplainedGame &g = e->games[0];
    EXPECT_EQ(g.number, 1);
    // Seats count from 0 in the order the game was stored, winners first, so in the second game
    // ANA, as first loser, sits at 2.
    EXPECT_EQ(g.seat, 0);
    // Each seat's rating at the start of the meeting, in seat order: ANA, CARL, BETO, DORA.
    EXPECT_EQ(g.start, (std::array<double, 4>{501, 499, 501, 499}));
    EXPECT_EQ(g.transfer.winners, 1000);
    EXPECT_EQ(g.transfer.losers, 1000);
    EXPECT_EQ(g.transfer.table, 2000);
    EXPECT_EQ(g.transfer.transfer, 4);
    EXPECT_DOUBLE_EQ(g.change(), 501 * 4 / 1000.0);
    EXPECT_EQ(e->games[1].seat, 2);
    EXPECT_DOUBLE_EQ(e->games[1].change(), -501 * 4 / 1000.0);
    EXPECT_EQ(e->gain, 0);
    // The first meeting weighs 99 %.
    ASSERT_EQ(e->earlier.size(), 1u);
    EXPECT_EQ(e->earlier[0].date, first);
    EXPECT_EQ(e->earlier[0].k, 1);
    EXPECT_EQ(e->earlier[0].gain, 1);
    EXPECT_EQ(e->earlier[0].weight, 99);
    EXPECT_DOUBLE_EQ(e->earlier[0].contribution, 0.99);
    // 500 + the day's gain 0 + the earlier contribution 1 × 99 / 100 = 500.99.
    EXPECT_DOUBLE_EQ(e->rating, 500.99);
    ASSERT_TRUE(e->storedRating);
    EXPECT_EQ(asStored(*e->storedRating), asStored(e->rating));

    // His meetings, newest first; a date he did not play has nothing to explain.
    EXPECT_EQ(*ratedMeetings("ANA"), (std::vector<Date>{second, first}));
    auto none = explainRating("ANA", Date::fromYmd(2024, 3, 16));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->games.empty());
    EXPECT_FALSE(none->storedRating);
    EXPECT_EQ(store::currentArea(), 0);
}

TEST_F(Explanation, OnADemoClubTheChangesAddUpToWhatWasStoredAndNothingIsWritten)
{
    const std::string club = (m_dir.path() / "demo").string();
    // The demo club is made by the admin program in a separate process; a nonzero exit fails the
    // test and shows its error output.
    const auto made = testsupport::runProcess({ZARVENDO_ADMIN, "demo", club, "--games", "5000"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    core::Session::instance().setInstallationFolder(club);
    const std::string ratingsBefore = fileBytes(m_dir.path() / "demo" / "Ratings.DBF");

    // The three players of the most meetings.
    const auto exported = testsupport::runProcess({ZARVENDO_ADMIN, "export", club, "Jugador"});
    std::vector<std::pair<int, std::string>> bySeasons;
    std::istringstream lines(exported.out);
    std::string line;
    // The first line is a header. Field 1 is taken as the initials and field 4 as the count that
    // must match ratedMeetings; rows with an empty field 4 are left out, and reverse sorting puts
    // the largest counts first.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string v; std::getline(fields, v, ',');)
            f.push_back(v);
        if (f.size() > 4 && !f[4].empty())
            bySeasons.emplace_back(std::stoi(f[4]), f[1]);
    }
    std::sort(bySeasons.rbegin(), bySeasons.rend());
    ASSERT_GE(bySeasons.size(), 3u);

    std::size_t meetings = 0, fullWalks = 0;
    for (std::size_t p = 0; p < 3; ++p) {
        const std::string &who = bySeasons[p].second;
        auto dates = ratedMeetings(who);
        ASSERT_TRUE(dates);
        EXPECT_EQ(int(dates->size()), bySeasons[p].first) << who;
        for (const Date &date : *dates) {
            auto e = explainRating(who, date);
            ASSERT_TRUE(e) << e.status().toString();
            ASSERT_TRUE(e->storedGain && e->storedRating) << who << " " << date.display();
            double sum = 0;
            for (const ExplainedGame &g : e->games)
                sum += g.change();
            // Per meeting, the games' changes must add up to the stored gain and the recomputed
            // rating must equal the stored one.
            EXPECT_EQ(asStored(sum), asStored(*e->storedGain)) << who << " " << date.display();
            EXPECT_EQ(asStored(e->rating), asStored(*e->storedRating))
                << who << " " << date.display();
            ++meetings;
            // A walk back is full when it lists exactly 100 earlier meetings, so at least one
            // explanation reaches that limit.
            fullWalks += e->earlier.size() == 100;
        }
    }
    EXPECT_GT(meetings, 300u);
    EXPECT_GT(fullWalks, 0u); // players with more than 100 meetings
    EXPECT_EQ(fileBytes(m_dir.path() / "demo" / "Ratings.DBF"), ratingsBefore);
}
