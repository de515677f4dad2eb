// Ratings: one meeting (CALRATUS) on real tables, and the full recomputation (CALRATINGS)
// against computing each meeting once in date order.

#include "club/Ratings.h"
#include "core/Session.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/ChildProcess.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include <unistd.h>

using namespace store;
using namespace club;

// Evaluates the expression once and, on failure, returns from the enclosing function with the
// status text; the do-while makes it one statement, usable after an if.
#define ASSERT_OK(expr)                                                                            \
    do {                                                                                           \
        const Status st_ = (expr);                                                                 \
        ASSERT_TRUE(st_.isOk()) << st_.toString();                                                 \
    } while (0)

namespace {

// day(n) lies 7 × (n − 1) days after day(1), so meeting numbers and dates sort the same way:
// day(102) is 707 days after day(1).
Date day(int n) // meeting n, one week apart
{
    return Date::fromYmd(2009, 1, 2).addDays(7 * (n - 1));
}

// One row of Ratings as read back.
struct RatingRow
{
    // exists stays false, and every figure 0, when no row has the player's key for that date.
    bool exists = false;
    int games = 0, count = 0, balance = 0, weight = 0;
    double gain = 0, accumulated = 0, contribution = 0, rating = 0;
};

// A club in a temporary folder with Juegos, Ratings and Jugador open under their session names.
class Club
{
public:
    // EXPECT instead of ASSERT because gtest's fatal assertions cannot be used in a constructor.
    // The folder becomes the shared session's installation, so building a second Club moves every
    // later table call to that second folder.
    explicit Club(testsupport::TempDir &dir)
        : m_dir(dir)
    {
        EXPECT_TRUE(createBlankInstallation(dir.path().string(), {}));
        core::Session::instance().setInstallationFolder(dir.path().string());
        core::Session::instance().FINORM = true;
    }
    ~Club() { close(); }

    // open(false) leaves JUGADOR out of the session; the tests that open this way still expect
    // CALRATUS to succeed without the players table.
    void open(bool withJugador = true)
    {
        auto &aliases = core::Session::instance().aliases;
        aliases["JUEGOS"] = *ABREARCHIVO("Juegos");
        aliases["RATINGS"] = *ABREARCHIVO("Ratings");
        if (withJugador)
            aliases["JUGADOR"] = *ABREARCHIVO("Jugador");
    }
    void close()
    {
        CIERRA();
        core::Session::instance().aliases.clear();
    }
    // at() throws std::out_of_range for a session name never opened, such as JUGADOR after
    // open(false).
    Table &table(const char *sessionName)
    {
        return *area(core::Session::instance().aliases.at(sessionName));
    }

    // A new player carries RATI 500, the rating every player in these tests starts from.
    void addPlayer(const std::string &initials)
    {
        const std::string alias = core::Session::instance().aliases.at("JUGADOR");
        Table &t = table("JUGADOR");
        ASSERT_TRUE(LOCKR(1, 0, alias));
        ASSERT_TRUE(LOCKR(1, -1, alias));
        ASSERT_TRUE(t.setString(t.fieldIndex("INIC"), initials));
        ASSERT_TRUE(t.setString(t.fieldIndex("STAT"), "|"));
        ASSERT_TRUE(t.setNumber(t.fieldIndex("RATI"), 500));
        ASSERT_TRUE(LOCKR(0, -1, alias));
    }
    // Winners first.
    void addGame(const Date &date, const std::array<const char *, 4> &players, int points)
    {
        const std::string alias = core::Session::instance().aliases.at("JUEGOS");
        Table &t = table("JUEGOS");
        ASSERT_TRUE(LOCKR(1, 0, alias));
        ASSERT_TRUE(LOCKR(1, -1, alias));
        ASSERT_TRUE(t.setDate(t.fieldIndex("FECH"), date));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(t.setString(t.fieldIndex("JUG" + std::to_string(i + 1)), players[i]));
        ASSERT_TRUE(t.setNumber(t.fieldIndex("JSDT"), points));
        ASSERT_TRUE(LOCKR(0, -1, alias));
    }
    // A row of an earlier meeting, as if computed then.
    void seedRating(const std::string &initials,
                    const Date &date,
                    int count,
                    double gain,
                    double rating,
                    double contribution = 0,
                    int weight = -9)
    {
        // PGES and PATO both receive `gain`, so the row reads like a player's first meeting; the
        // default weight -9 is the one CALRATUS leaves in the row of the meeting it computes.
        const std::string alias = core::Session::instance().aliases.at("RATINGS");
        Table &t = table("RATINGS");
        ASSERT_TRUE(LOCKR(1, 0, alias));
        ASSERT_TRUE(LOCKR(1, -1, alias));
        ASSERT_TRUE(t.setString(t.fieldIndex("NJUG"), initials));
        ASSERT_TRUE(t.setDate(t.fieldIndex("FECH"), date));
        ASSERT_TRUE(t.setNumber(t.fieldIndex("NSES"), count));
        ASSERT_TRUE(t.setNumber(t.fieldIndex("PGES"), gain));
        ASSERT_TRUE(t.setNumber(t.fieldIndex("PATO"), gain));
        ASSERT_TRUE(t.setNumber(t.fieldIndex("PRAT"), contribution));
        ASSERT_TRUE(t.setNumber(t.fieldIndex("PPAR"), weight));
        ASSERT_TRUE(t.setNumber(t.fieldIndex("RATI"), rating));
        ASSERT_TRUE(LOCKR(0, -1, alias));
    }

    RatingRow rating(const std::string &initials, const Date &date)
    {
        Table &t = table("RATINGS");
        // The key is the initials padded to four characters followed by date.dtos(), so "ANA"
        // finds the row stored for "ANA ".
        std::string key = initials;
        key.resize(4, ' ');
        RatingRow r;
        auto found = t.seek(key + date.dtos());
        EXPECT_TRUE(found.isOk());
        // A failed seek is already reported by the EXPECT above; it and a key not found both give
        // a row with exists false.
        if (!found || !*found)
            return r;
        r.exists = true;
        r.games = int(t.getNumber(t.fieldIndex("NJUE")));
        r.count = int(t.getNumber(t.fieldIndex("NSES")));
        r.balance = int(t.getNumber(t.fieldIndex("PBES")));
        r.weight = int(t.getNumber(t.fieldIndex("PPAR")));
        r.gain = t.getNumber(t.fieldIndex("PGES"));
        r.accumulated = t.getNumber(t.fieldIndex("PATO"));
        r.contribution = t.getNumber(t.fieldIndex("PRAT"));
        r.rating = t.getNumber(t.fieldIndex("RATI"));
        return r;
    }

    // Every row of a table in record order, as stored.
    std::vector<std::string> rows(const char *file)
    {
        // Opens the file read-only through the native file system, outside the session's work
        // areas, so callers close the club first; records are numbered from 1 and kept raw, so
        // comparisons are byte for byte.
        TableOpenOptions readOnly;
        readOnly.readOnly = true;
        auto t = Table::open(FileSystem::native(), (m_dir.path() / file).string(), readOnly);
        EXPECT_TRUE(t.isOk()) << t.status().toString();
        std::vector<std::string> out;
        if (!t)
            return out;
        const std::uint32_t n = *(*t)->recordCount();
        for (std::uint32_t r = 1; r <= n; ++r) {
            EXPECT_TRUE((*t)->goTo(r));
            const auto raw = (*t)->rawRecord();
            out.emplace_back(raw.begin(), raw.end());
        }
        return out;
    }

private:
    testsupport::TempDir &m_dir;
};

class Ratings : public testing::Test
{
protected:
    void TearDown() override { m_club.close(); }
    testsupport::TempDir m_dir;
    testsupport::FakeClock m_clock;
    // m_club holds a reference to m_dir and closes its tables in its destructor; members are
    // destroyed in reverse order, so declaring it after m_dir closes the tables before the folder
    // goes.
    Club m_club{m_dir};
};

} // namespace

TEST_F(Ratings, FirstMeetingOfANewClub)
{
    testsupport::ScriptedMessages none;
    m_club.open();
    for (const char *p : {"ANA ", "BETO", "CARL", "DORA"})
        m_club.addPlayer(p);
    // Four players at 500 and 1 point: each side sums to 1000, the table to 2000, the transfer is
    // 2, and each winner gains 500 × 2 / 1000 = 1 while each loser loses 1.
    m_club.addGame(day(1), {"ANA", "BETO", "CARL", "DORA"}, 1);
    ASSERT_OK(CALRATUS(day(1)));

    // CALRATUS leaves the work area holding Ratings selected.
    EXPECT_EQ(aliasOf(currentArea()), core::Session::instance().aliases["RATINGS"]);
    EXPECT_TRUE(m_club.table("JUEGOS").eof()); // after the meeting's last game
    for (const auto &[who, gain] :
         {std::pair{"ANA", 1.0}, {"BETO", 1.0}, {"CARL", -1.0}, {"DORA", -1.0}}) {
        SCOPED_TRACE(who);
        const RatingRow r = m_club.rating(who, day(1));
        ASSERT_TRUE(r.exists);
        EXPECT_EQ(r.games, 1);
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.balance, int(gain));
        EXPECT_DOUBLE_EQ(r.gain, gain);
        EXPECT_DOUBLE_EQ(r.accumulated, gain);
        // The row of the meeting being computed keeps weight -9; its contribution equals the day's
        // gain and its rating is 500 plus that gain.
        EXPECT_EQ(r.weight, -9);
        EXPECT_DOUBLE_EQ(r.contribution, gain);
        EXPECT_DOUBLE_EQ(r.rating, 500 + gain);
    }
    // Besides the players' rows, CALRATUS writes a row under the key RatP for the date.
    const RatingRow summary = m_club.rating("RatP", day(1));
    ASSERT_TRUE(summary.exists);
    EXPECT_EQ(summary.count, 1);
    EXPECT_DOUBLE_EQ(summary.rating, 500);

    Table &jugador = m_club.table("JUGADOR");
    ASSERT_TRUE(*jugador.seek("CARL"));
    EXPECT_EQ(jugador.getNumber(jugador.fieldIndex("SEAS")), 1);
    EXPECT_EQ(jugador.getNumber(jugador.fieldIndex("PUGA")), -1);
    EXPECT_EQ(jugador.getNumber(jugador.fieldIndex("RATI")), 499);
    EXPECT_EQ(jugador.getDate(jugador.fieldIndex("FULS")), day(1));
    // The test never adds XXXX, so the blank installation already holds it; a player with no game
    // that day keeps SEAS 0.
    ASSERT_TRUE(*jugador.seek("XXXX")); // did not play: untouched
    EXPECT_EQ(jugador.getNumber(jugador.fieldIndex("SEAS")), 0);
}

TEST_F(Ratings, TheLosersHandPointsToTheWinnersByShareOfTheTable)
{
    testsupport::ScriptedMessages none;
    struct Case
    {
        std::array<double, 4> start; // winners first
        int points;
        std::array<double, 4> gains;
    };
    // The cases' figures fit transfer = 4 × points × losers' sum / table sum and change = start ×
    // transfer / own side's sum; in the fourth, 700 + 500 = 1200 beat 300 + 500 = 800, transfer 4
    // × 3 × 800 / 2000 = 4.8, so 700 gains 700 × 4.8 / 1200 = 2.8 and 300 loses 300 × 4.8 / 800 =
    // 1.8.
    const Case cases[] = {
        {{500, 500, 500, 500}, 3, {3, 3, -3, -3}},
        {{600, 600, 400, 400}, 2, {1.6, 1.6, -1.6, -1.6}},
        {{400, 400, 600, 600}, 1, {1.2, 1.2, -1.2, -1.2}},
        {{700, 500, 300, 500}, 3, {2.8, 2.0, -1.8, -3.0}},
    };
    m_club.open(false);
    char table = '1';
    for (const Case &c : cases) {
        SCOPED_TRACE(table);
        // Four players of their own, with no gain before: the earlier row adds nothing.
        std::array<std::string, 4> players;
        for (int i = 0; i < 4; ++i) {
            // Names are three letters and the case's digit, such as AAA1 to DDD1, so each game's
            // players have only their own seeded row.
            players[i] = std::string(3, char('A' + i)) + table;
            m_club.seedRating(players[i], day(1), 1, 0, c.start[i]);
        }
        m_club.addGame(
            day(2),
            {players[0].c_str(), players[1].c_str(), players[2].c_str(), players[3].c_str()},
            c.points);
        ++table;
    }
    ASSERT_OK(CALRATUS(day(2)));
    table = '1';
    for (const Case &c : cases) {
        for (int i = 0; i < 4; ++i) {
            const std::string who = std::string(3, char('A' + i)) + table;
            const RatingRow r = m_club.rating(who, day(2));
            EXPECT_NEAR(r.gain, c.gains[i], 1e-9) << who;
            // The rating is 500 plus the gain, not the seeded start plus the gain: the earlier
            // row's gain of 0 contributes nothing, and the seeded RATI only sets the shares.
            EXPECT_NEAR(r.rating, 500 + c.gains[i], 1e-9) << who;
        }
        ++table;
    }
}

TEST_F(Ratings, EveryGameOfAMeetingUsesTheStartOfMeetingRatings)
{
    testsupport::ScriptedMessages none;
    m_club.open(false);
    m_club.seedRating("AAAA", day(1), 1, 0, 600);
    m_club.seedRating("BBBB", day(1), 1, 0, 600);
    m_club.seedRating("CCCC", day(1), 1, 0, 400);
    m_club.seedRating("DDDD", day(1), 1, 0, 400);
    // Had the ratings moved after each game, the second and third would transfer other amounts.
    m_club.addGame(day(2), {"AAAA", "BBBB", "CCCC", "DDDD"}, 1); // A +0.8, C -0.8
    m_club.addGame(day(2), {"CCCC", "DDDD", "AAAA", "BBBB"}, 1); // C +1.2, A -1.2
    m_club.addGame(day(2), {"AAAA", "BBBB", "CCCC", "DDDD"}, 3); // A +2.4, C -2.4
    ASSERT_OK(CALRATUS(day(2)));
    const RatingRow a = m_club.rating("AAAA", day(2));
    const RatingRow c = m_club.rating("CCCC", day(2));
    // games counts the three games, balance adds points won and subtracts points lost (1 − 1 + 3 =
    // 3 for AAAA), and count 2 includes the seeded meeting.
    EXPECT_EQ(a.games, 3);
    EXPECT_EQ(a.balance, 3);
    EXPECT_EQ(c.balance, -3);
    EXPECT_NEAR(a.gain, 2.0, 1e-9);
    EXPECT_NEAR(c.gain, -2.0, 1e-9);
    EXPECT_EQ(a.count, 2);
}

TEST_F(Ratings, ASecondMeetingWeighsTheFirstAt99PerCent)
{
    testsupport::ScriptedMessages none;
    m_club.open();
    for (const char *p : {"AAAA", "BBBB", "CCCC", "DDDD"})
        m_club.addPlayer(p);
    m_club.addGame(day(1), {"AAAA", "BBBB", "CCCC", "DDDD"}, 1);
    ASSERT_OK(CALRATUS(day(1)));
    // A 501 and C 499 beat B 501 and D 499: W = L = 1000, T = 2, A gains 501 × 2 / 1000.
    m_club.addGame(day(2), {"AAAA", "CCCC", "BBBB", "DDDD"}, 1);
    ASSERT_OK(CALRATUS(day(2)));

    const RatingRow first = m_club.rating("AAAA", day(1));
    // Computing the second meeting rewrites the first meeting's row: weight 99 and contribution
    // its gain 1 × 99 / 100.
    EXPECT_EQ(first.weight, 99);
    EXPECT_NEAR(first.contribution, 0.99, 1e-9);
    const RatingRow second = m_club.rating("AAAA", day(2));
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(second.weight, -9);
    EXPECT_NEAR(second.gain, 1.002, 1e-9);
    // accumulated adds every gain so far: 1 + 1.002.
    EXPECT_NEAR(second.accumulated, 2.002, 1e-9);
    EXPECT_NEAR(second.rating, 500 + 1.002 + 0.99, 1e-9);
    const RatingRow summary = m_club.rating("RatP", day(2));
    EXPECT_EQ(summary.count, 2);

    Table &jugador = m_club.table("JUGADOR");
    ASSERT_TRUE(*jugador.seek("AAAA"));
    EXPECT_EQ(jugador.getNumber(jugador.fieldIndex("SEAS")), 2);
    EXPECT_EQ(jugador.getNumber(jugador.fieldIndex("PUGA")), 2); // 1.002 + 1, whole units
    // 500 + 1.002 + 0.99 = 501.992 is kept in Jugador as 501.99.
    EXPECT_EQ(jugador.getNumber(jugador.fieldIndex("RATI")), 501.99);
    EXPECT_EQ(jugador.getDate(jugador.fieldIndex("FULS")), day(2));
}

TEST_F(Ratings, TheHundredthEarlierMeetingWeighsNothingAndOlderOnesAreLeftAlone)
{
    testsupport::ScriptedMessages none;
    m_club.open();
    m_club.addPlayer("AAAA");
    // 101 earlier meetings, each a gain of 1, their weights marked so a visit shows.
    for (int n = 1; n <= 101; ++n)
        m_club.seedRating("AAAA", day(n), n, 1, 500, 7.77, 77);
    // Another player's rows on either side must not be walked into.
    m_club.seedRating("AAAB", day(50), 1, 5, 505, 7.77, 77);
    m_club.addGame(day(102), {"AAAA", "BBBB", "CCCC", "DDDD"}, 1);
    ASSERT_OK(CALRATUS(day(102)));

    struct Expected
    {
        int meeting, weight;
        double contribution;
    };
    // Meeting 101 lies one before day 102 and weighs 99, meeting 52 lies 50 before and weighs 50;
    // meeting 2, a hundred before, keeps weight 1 but contributes 0; meeting 1 keeps its seeded 77
    // and 7.77, so the walk stops short of it.
    const Expected rows[]
        = {{101, 99, 0.99}, {100, 98, 0.98}, {52, 50, 0.5}, {3, 1, 0.01}, {2, 1, 0}, {1, 77, 7.77}};
    for (const Expected &e : rows) {
        const RatingRow r = m_club.rating("AAAA", day(e.meeting));
        EXPECT_EQ(r.weight, e.weight) << e.meeting;
        EXPECT_NEAR(r.contribution, e.contribution, 1e-9) << e.meeting;
    }
    // AAAB's row keeps its seeded weight, so the walk stayed within AAAA's keys.
    EXPECT_EQ(m_club.rating("AAAB", day(50)).weight, 77);
    const RatingRow latest = m_club.rating("AAAA", day(102));
    // 101 seeded meetings plus this one.
    EXPECT_EQ(latest.count, 102);
    // 500 + the day's gain of 1 + Σ (100 − k) / 100 for k = 1 … 99.
    EXPECT_NEAR(latest.rating, 500 + 1 + 49.5, 1e-9);
    Table &jugador = m_club.table("JUGADOR");
    ASSERT_TRUE(*jugador.seek("AAAA"));
    EXPECT_EQ(jugador.getNumber(jugador.fieldIndex("PUGA")), 101); // the day and 100 before
}

TEST_F(Ratings, ADayOfManyGamesIsDividedByItsGamesAboveAHundred)
{
    testsupport::ScriptedMessages none;
    struct Case
    {
        const char *winner;
        int games;
        double rating; // four new players of equal rating: the winners gain 1 a game
    };
    // Each game gives its winner 500 × 2 / 1000 = 1; 99 games rate 599 and 100 rate 600, while 120
    // games, a gain of 120, add only 120 × 100 / 120 = 100, so 600 as well.
    const Case cases[] = {{"AAA1", 99, 599}, {"AAA2", 100, 600}, {"AAA3", 120, 600}};
    m_club.open(false);
    for (const Case &c : cases) {
        const std::string w(c.winner);
        const std::string b = w.substr(0, 3) + "B", l1 = w.substr(0, 3) + "C",
                          l2 = w.substr(0, 3) + "D";
        for (int g = 0; g < c.games; ++g)
            m_club.addGame(day(1), {c.winner, b.c_str(), l1.c_str(), l2.c_str()}, 1);
    }
    ASSERT_OK(CALRATUS(day(1)));
    for (const Case &c : cases) {
        const RatingRow r = m_club.rating(c.winner, day(1));
        EXPECT_EQ(r.games, c.games);
        EXPECT_DOUBLE_EQ(r.gain, c.games);
        EXPECT_NEAR(r.rating, c.rating, 1e-9) << c.games;
    }
}

TEST_F(Ratings, AZeroSumOfRatingsMovesNothingAndIsReported)
{
    struct Case
    {
        std::array<double, 4> start; // winners first
    };
    const Case cases[] = {
        {{250, -250, 500, 500}},  // the winners' pair
        {{500, 500, 300, -300}},  // the losers' pair
        {{250, 250, -250, -250}}, // the whole table
    };
    const std::array<const char *, 4> players = {"AAAA", "BBBB", "CCCC", "DDDD"};
    m_club.open(false);
    int meeting = 1;
    for (const Case &c : cases) {
        testsupport::ScriptedMessages script;
        for (int i = 0; i < 4; ++i)
            m_club.seedRating(players[i], day(meeting), 1, 0, c.start[i]);
        // This game has no zero sum and gives AAAA and BBBB a second game that day; in the next,
        // the winners', losers' or whole table's ratings add up to 0.
        m_club.addGame(day(meeting + 1), {"AAAA", "EEEE", "FFFF", "BBBB"}, 2); // a sound game
        m_club.addGame(day(meeting + 1), players, 2);
        // The error is expected once per case, and CALRATUS still returns success.
        script.expect("ERROR", zeroSumMessage(day(meeting + 1), 2));
        ASSERT_OK(CALRATUS(day(meeting + 1)));
        for (const char *p : players) {
            const RatingRow r = m_club.rating(p, day(meeting + 1));
            const bool alsoInTheSoundGame = p[0] == 'A' || p[0] == 'B';
            EXPECT_EQ(r.games, alsoInTheSoundGame ? 2 : 1) << p;
            // Players only in the zero-sum game gain exactly 0, and no figure becomes infinite or
            // NaN.
            EXPECT_TRUE(alsoInTheSoundGame || r.gain == 0) << p << " gained " << r.gain;
            EXPECT_TRUE(std::isfinite(r.gain) && std::isfinite(r.rating)) << p;
        }
        EXPECT_TRUE(std::isfinite(m_club.rating("RatP", day(meeting + 1)).rating));
        // Each case seeds one date and plays the next, so stepping by 2 keeps every case on dates
        // of its own.
        meeting += 2;
    }
}

TEST_F(Ratings, ADateWithoutGamesWritesNothing)
{
    testsupport::ScriptedMessages none;
    m_club.open();
    m_club.addGame(day(1), {"AAAA", "BBBB", "CCCC", "DDDD"}, 1);
    // Only day(1) has a game; computing day(2) succeeds and adds no row.
    ASSERT_OK(CALRATUS(day(2)));
    EXPECT_EQ(*m_club.table("RATINGS").recordCount(), 0u);
}

namespace {

// A small history with the shapes that matter: games entered out of date order, players
// who come and go, one foursome playing 110 meetings so that the walk back reaches its end.
void playHistory(Club &club, std::uint32_t seed)
{
    // A fixed seed gives the same history on every run.
    std::mt19937 random(seed);
    const char *regulars[] = {"AAAA", "BBBB", "CCCC", "DDDD"};
    const char *others[] = {"EEEE", "FFFF", "GGGG", "HHHH", "IIII", "JJJJ"};
    std::vector<int> meetings(110);
    for (int i = 0; i < 110; ++i)
        meetings[i] = i + 1;
    // Shuffled meeting numbers make the games appended out of date order.
    std::shuffle(meetings.begin(), meetings.end(), random);
    for (int m : meetings) {
        const int games = 1 + int(random() % 6);
        for (int g = 0; g < games; ++g) {
            std::vector<const char *> table(regulars, regulars + 4);
            // On every third meeting one seat of each game goes to one of six outsiders; none is a
            // regular, so each game still has four different players.
            if (m % 3 == 0)
                table[random() % 4] = others[random() % 6];
            std::shuffle(table.begin(), table.end(), random);
            // One to six games a meeting, one to three points a game.
            club.addGame(day(m), {table[0], table[1], table[2], table[3]}, 1 + int(random() % 3));
        }
    }
}

} // namespace

TEST_F(Ratings, RecomputingAMeetingAgainOrGameByGameGivesTheSameRows)
{
    testsupport::ScriptedMessages none;
    m_club.open();
    for (const char *p : {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE"})
        m_club.addPlayer(p);
    m_club.addGame(day(1), {"AAAA", "BBBB", "CCCC", "DDDD"}, 2);
    m_club.addGame(day(1), {"EEEE", "BBBB", "AAAA", "DDDD"}, 1);
    ASSERT_OK(CALRATUS(day(1)));
    // The capture recomputes after each game it saves.
    m_club.addGame(day(2), {"AAAA", "CCCC", "BBBB", "EEEE"}, 3);
    ASSERT_OK(CALRATUS(day(2)));
    m_club.addGame(day(2), {"DDDD", "BBBB", "AAAA", "CCCC"}, 1);
    // The second CALRATUS of day 2 recomputes the meeting with both games, replacing what the
    // first call wrote.
    ASSERT_OK(CALRATUS(day(2)));
    m_club.close();
    const auto ratings = m_club.rows("Ratings.DBF");
    const auto players = m_club.rows("Jugador.DBF");

    m_club.open();
    // A further run must leave both tables byte for byte as they were.
    ASSERT_OK(CALRATUS(day(2)));
    m_club.close();
    EXPECT_EQ(m_club.rows("Ratings.DBF"), ratings);
    EXPECT_EQ(m_club.rows("Jugador.DBF"), players);

    // Both games of the day computed at once.
    testsupport::TempDir other;
    // The Club constructor points the session at `other`, so the calls below work on the second
    // folder.
    Club once(other);
    once.open();
    for (const char *p : {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE"})
        once.addPlayer(p);
    once.addGame(day(1), {"AAAA", "BBBB", "CCCC", "DDDD"}, 2);
    once.addGame(day(1), {"EEEE", "BBBB", "AAAA", "DDDD"}, 1);
    once.addGame(day(2), {"AAAA", "CCCC", "BBBB", "EEEE"}, 3);
    once.addGame(day(2), {"DDDD", "BBBB", "AAAA", "CCCC"}, 1);
    ASSERT_OK(CALRATUS(day(1)));
    ASSERT_OK(CALRATUS(day(2)));
    once.close();
    auto sorted = [](std::vector<std::string> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // The rows of the day were appended in another order; their contents are the same.
    EXPECT_EQ(sorted(once.rows("Ratings.DBF")), sorted(ratings));
    // Players were added in the same order in both clubs, so Jugador's rows match without sorting.
    EXPECT_EQ(once.rows("Jugador.DBF"), players);
    // Puts the session back on the fixture's folder, which the second Club had replaced, before
    // TearDown closes m_club.
    core::Session::instance().setInstallationFolder(m_dir.path().string());
}

TEST_F(Ratings, TheFullRecomputationEqualsEachMeetingOnceInDateOrder)
{
    testsupport::ScriptedMessages none;
    m_club.open();
    for (const char *p : {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "FFFF"})
        m_club.addPlayer(p);
    playHistory(m_club, 7);
    // Left from an earlier computation: all of it must go.
    m_club.seedRating("ZZZZ", day(3), 1, 9, 509);
    m_club.close();

    RebuildProgress quiet;
    const std::uint32_t games = std::uint32_t(m_club.rows("Juegos.DBF").size());
    ASSERT_OK(CALRATINGS(quiet, games));
    EXPECT_TRUE(core::Session::instance().aliases.empty()); // its tables are closed
    EXPECT_EQ(currentArea(), 0);
    const auto full = m_club.rows("Ratings.DBF");
    const auto players = m_club.rows("Jugador.DBF");
    // 110 meetings of at least four player rows and a RatP row make 550; meetings with an outsider
    // add rows, so the count passes 550.
    ASSERT_GT(full.size(), 110u * 5u);

    m_club.open();
    ASSERT_TRUE(m_club.table("RATINGS").recordCount());
    {
        // Empty Ratings, then CALRATUS for each date in date order.
        const std::string alias = core::Session::instance().aliases.at("RATINGS");
        // Ratings is closed under its shared alias and reopened with false; zap empties it through
        // that handle, which then takes the RATINGS session name.
        CIERRA(alias);
        auto exclusive = ABREARCHIVO("Ratings", false);
        ASSERT_TRUE(exclusive.isOk());
        ASSERT_TRUE(area(*exclusive)->zap());
        core::Session::instance().aliases["RATINGS"] = *exclusive;
    }
    for (int m = 1; m <= 110; ++m)
        ASSERT_OK(CALRATUS(day(m)));
    m_club.close();
    // Both tables must match the full recomputation byte for byte, record order included.
    EXPECT_EQ(m_club.rows("Ratings.DBF"), full);
    EXPECT_EQ(m_club.rows("Jugador.DBF"), players);
}

TEST_F(Ratings, ARowHeldByAnotherCopyIsWaitedForWithoutHoldingTheIndex)
{
    m_club.open(false);
    for (int n = 1; n <= 3; ++n)
        m_club.seedRating("AAAA", day(n), n, 1, 500);
    m_club.addGame(day(4), {"AAAA", "BBBB", "CCCC", "DDDD"}, 1);
    m_club.close();

    // The other copy changes AAAA's second row (record 2) and lets go of it when told; its
    // write needs the index, which the walk must not be holding while it waits.
    testsupport::ChildProcess other([&](testsupport::ChildProcess &self) {
        alarm(10); // stuck: end, so that the test fails instead of hanging
        auto alias = ABREARCHIVO("Ratings");
        // Record 2 is AAAA's second seeded row, the one for day(2).
        if (!alias || !area(*alias)->goTo(2) || !LOCKR(1, -1, *alias))
            return 1;
        Table &t = *area(*alias);
        if (!t.setNumber(t.fieldIndex("PRAT"), 0.5))
            return 1;
        // The first signal tells the parent the row is held and changed; the second, after the
        // parent's word, says the lock was let go.
        self.signal();
        self.await();
        const bool released = LOCKR(0, -1, *alias).isOk();
        self.signal();
        CIERRA();
        return released ? 0 : 1;
    });
    ASSERT_TRUE(other.await());

    m_club.open(false);
    testsupport::ScriptedMessages script;
    // On the first refusal the callback tells the other copy to let go and waits for its answer,
    // so a later try by CALRATUS finds the row free.
    script.expectRepeated(
        "ERROR", "El registro: 2 del archivo: \"RATINGS1\" no puede ser bloqueado", [&](int count) {
            if (count == 1) {
                other.signal();
                EXPECT_TRUE(other.await()) << "the other copy is stuck";
            }
        });
    ASSERT_OK(CALRATUS(day(4)));
    // Exit 0 only when the release succeeded.
    EXPECT_EQ(other.wait(), 0);
    // Day 2 lies two meetings before day 4: weight 98 and contribution 1 × 0.98, replacing the 0.5
    // the other copy wrote.
    EXPECT_EQ(m_club.rating("AAAA", day(2)).weight, 98);
    EXPECT_NEAR(m_club.rating("AAAA", day(2)).contribution, 0.98, 1e-9);
}
