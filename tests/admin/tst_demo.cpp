// The demo club of the admin tool: the same seed gives the same folder, and the club looks
// like one (weekly meetings of their size, players, stakes, accounts) and is consistent.

#include "store/engine/Table.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using testsupport::runProcess;
namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file under a folder, by its path inside it.
std::map<std::string, std::string> files(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            out[fs::relative(e.path(), folder).string()] = contents(e.path());
    return out;
}

std::unique_ptr<store::Table> open(const fs::path &folder, const char *file)
{
    store::TableOpenOptions readOnly;
    readOnly.readOnly = true;
    auto t = store::Table::open(store::FileSystem::native(), (folder / file).string(), readOnly);
    EXPECT_TRUE(t.isOk()) << t.status().toString();
    return t ? std::move(*t) : nullptr;
}

// Calls `row` for every visible row in tag order.
template<typename Row>
void eachRow(store::Table &t, const char *tag, Row row)
{
    ASSERT_TRUE(t.setOrder(tag));
    ASSERT_TRUE(t.goTop());
    while (!t.eof()) {
        row(t);
        ASSERT_TRUE(t.skip(1));
    }
}

int field(store::Table &t, const char *name)
{
    return t.fieldIndex(name);
}

class Demo : public testing::Test
{
protected:
    fs::path make(const std::string &name, int games, int seed)
    {
        const fs::path folder = m_dir.path() / name;
        const auto r = runProcess({ZARVENDO_ADMIN,
                                   "demo",
                                   folder.string(),
                                   "--games",
                                   std::to_string(games),
                                   "--seed",
                                   std::to_string(seed)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return folder;
    }
    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(Demo, TheSameSeedGivesTheSameFolder)
{
    const auto a = files(make("a", 3000, 5));
    const auto b = files(make("b", 3000, 5));
    EXPECT_EQ(a.size(), b.size());
    for (const auto &[name, bytes] : a) {
        const auto other = b.find(name);
        ASSERT_NE(other, b.end()) << name;
        EXPECT_TRUE(other->second == bytes) << name << " differs";
    }
    EXPECT_FALSE(files(make("c", 3000, 6)).at("Juegos.DBF") == a.at("Juegos.DBF"));
}

TEST_F(Demo, AClubOfWeeklyMeetingsWithItsPlayersStakesAndAccounts)
{
    const int games = 6000;
    const fs::path club = make("club", games, 11);
    const auto verify = runProcess({ZARVENDO_ADMIN, "verify", club.string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;

    // Players: about forty, a few of them with a short key.
    auto jugador = open(club, "Jugador.DBF");
    int players = 0, shortKeys = 0;
    std::set<std::string> known;
    eachRow(*jugador, "INIC", [&](store::Table &t) {
        ++players;
        known.insert(t.getString(field(t, "INIC")));
        const std::string key = t.getString(field(t, "STAT"));
        shortKeys += key >= "1" && key <= "9";
        EXPECT_TRUE(key == "|" || (key >= "1" && key <= "9")) << key;
    });
    EXPECT_GE(players, 39); // the installation's XXXX and 38 to 42 of the club
    EXPECT_LE(players, 43);
    EXPECT_GE(shortKeys, 5);

    // Meetings a week apart, of 12 to 24 participants and 10 to 60 games (the last one may
    // be cut short); known players, points and Justinas in believable proportions; the
    // stakes change a few times; each meeting's tax.
    struct Meeting
    {
        int games = 0;
        std::set<std::string> people;
        int tax = 0;
    };
    std::map<core::Date, Meeting> meetings;
    std::map<int, int> byPoints;
    int justinas = 0, rows = 0;
    std::set<int> winnerStakes;
    auto juegos = open(club, "Juegos.DBF");
    eachRow(*juegos, "FECH", [&](store::Table &t) {
        ++rows;
        Meeting &m = meetings[*t.getDate(field(t, "FECH"))];
        ++m.games;
        for (const char *p : {"JUG1", "JUG2", "JUG3", "JUG4"}) {
            m.people.insert(t.getString(field(t, p)));
            EXPECT_TRUE(known.count(t.getString(field(t, p)))) << t.getString(field(t, p));
        }
        const int points = int(t.getNumber(field(t, "JSDT")));
        ++byPoints[points];
        const bool justina = *t.getLogical(field(t, "JUST"));
        justinas += justina;
        const int winner = int(t.getNumber(field(t, "IMGA")));
        const int loser = int(t.getNumber(field(t, "IMPE")));
        EXPECT_LT(winner, loser);
        if (points == 1 && !justina)
            winnerStakes.insert(winner);
        m.tax += 2 * (loser - winner);
    });
    EXPECT_EQ(rows, games);
    EXPECT_GE(meetings.size(), 100u);
    core::Date previous;
    for (const auto &[date, m] : meetings) {
        EXPECT_TRUE(previous.isEmpty() || date == previous.addDays(7)) << date.display();
        previous = date;
        if (date == meetings.rbegin()->first)
            continue;
        EXPECT_GE(m.games, 10);
        EXPECT_LE(m.games, 60);
        EXPECT_LE(m.people.size(), 24u);
        EXPECT_GE(m.people.size(), 8u); // some of the participants may not get to a table
    }
    EXPECT_GT(byPoints[1], byPoints[2]);
    EXPECT_GT(byPoints[2], byPoints[3]);
    EXPECT_GT(byPoints[3], 0);
    EXPECT_GT(justinas, 0);
    EXPECT_LT(justinas, games / 10);
    EXPECT_GE(winnerStakes.size(), 2u);
    EXPECT_LE(winnerStakes.size(), 5u);

    // The club's account: one tax row per meeting with its games' tax, other rows with
    // concepts of the catalog, and the balance the rebuild ran over all of them.
    std::set<std::string> concepts;
    auto concepto = open(club, "Concepto.DBF");
    eachRow(*concepto, "CLVE", [&](store::Table &t) { concepts.insert(t.getString(0)); });
    EXPECT_GE(concepts.size(), 5u);
    auto ctas = open(club, "CtasClub.DBF");
    long income = 0, expense = 0, last = 0;
    int taxRows = 0, otherRows = 0;
    eachRow(*ctas, "FECH", [&](store::Table &t) {
        const std::string key = t.getString(field(t, "CCON"));
        EXPECT_TRUE(concepts.count(key)) << key;
        const int in = int(t.getNumber(field(t, "INGR")));
        if (key == "@@@") {
            ++taxRows;
            EXPECT_EQ(in, meetings[*t.getDate(field(t, "FECH"))].tax);
        } else {
            ++otherRows;
        }
        income += in;
        expense += long(t.getNumber(field(t, "EGRE")));
        last = long(t.getNumber(field(t, "SLDO")));
    });
    EXPECT_EQ(taxRows, int(meetings.size()));
    EXPECT_GT(otherRows, int(meetings.size()) / 2);
    EXPECT_EQ(last, income - expense);

    // Ratings for every meeting, computed by the rebuild.
    auto ratings = open(club, "Ratings.DBF");
    ASSERT_TRUE(ratings->setOrder("FECH"));
    ASSERT_TRUE(*ratings->seek("RatP" + meetings.rbegin()->first.dtos()));
    EXPECT_EQ(ratings->getNumber(field(*ratings, "NSES")), double(meetings.size()));
}

TEST_F(Demo, MisuseIsRefused)
{
    const std::string folder = (m_dir.path() / "x").string();
    const std::vector<std::vector<std::string>> cases = {
        {"demo", folder},
        {"demo", folder, "--games", "0"},
        {"demo", folder, "--games", "12x"},
        {"demo", "--games", "10"},
        {"demo", folder, "--games", "3000001"},
    };
    for (const auto &args : cases) {
        std::vector<std::string> argv{ZARVENDO_ADMIN};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(runProcess(argv).exitCode, 2) << args.back();
    }
    EXPECT_FALSE(fs::exists(folder));
    // A folder that holds tables is not touched.
    ASSERT_EQ(runProcess({ZARVENDO_ADMIN, "init", folder}).exitCode, 0);
    const auto r = runProcess({ZARVENDO_ADMIN, "demo", folder, "--games", "100"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("already holds tables"), std::string::npos) << r.err;
}
