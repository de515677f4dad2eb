// The game capture of a meeting without its window: the reload, the lookups, storing,
// editing and deleting games, the participants' accounts and the club's rows.

#include "MeetingFixture.h"

#include "meeting/Capture.h"
#include "meeting/Catalogs.h"
#include "meeting/Stakes.h"
#include "support/FakeClock.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

using namespace meeting;
using core::Date;

namespace {

const Date kDay = Date::fromYmd(2010, 12, 3);

class Capturing : public testsupport::MeetingFixture
{
protected:
    void SetUp() override
    {
        MeetingFixture::SetUp();
        // W 10 / L 15 on every level unless a test says otherwise.
        setStakes({{10, 20, 30}, {15, 25, 45}});
        for (const auto &[inic, name, stat] : kPlayers)
            player(inic, name, stat);
    }

    void setStakes(const Stakes &stakes) { ASSERT_TRUE(saveStakes(stakes)); }
    void player(const std::string &inic, const std::string &name, const std::string &stat)
    {
        auto alias = store::ABREARCHIVO("Jugador");
        ASSERT_TRUE(alias);
        ASSERT_TRUE(appendPlayer(*alias, inic, name, stat));
        store::CIERRA(*alias);
    }
    std::unique_ptr<Capture> open(std::optional<Date> date = kDay)
    {
        auto capture = Capture::open(date);
        EXPECT_TRUE(capture.isOk()) << capture.status().toString();
        return capture ? std::move(*capture) : nullptr;
    }
    // Types a game and stores it; false when the capture refused it.
    bool play(Capture &c,
              const std::array<std::string, 4> &players,
              int points = 1,
              bool justina = false)
    {
        for (int i = 0; i < 4; ++i)
            c.CAPJUEDNJ(i + 1, players[std::size_t(i)]);
        c.entry().points = points;
        c.entry().justina = justina;
        auto stored = c.CAPJUEVGR();
        EXPECT_TRUE(stored.isOk()) << stored.status().toString();
        return stored && *stored;
    }
    // Rows of a table, deleted ones left out, as texts of the fields asked: in record order,
    // or in the order of the table's default tag.
    std::vector<std::string>
    rows(const std::string &table, std::vector<std::string> fields, bool keyOrder = false)
    {
        std::vector<std::string> out;
        auto alias = store::ABREARCHIVO(table, true, keyOrder);
        EXPECT_TRUE(alias);
        store::Table &t = *store::area(*alias);
        EXPECT_TRUE(t.goTop());
        while (!t.eof()) {
            std::string row;
            for (const auto &f : fields) {
                const int i = t.fieldIndex(f);
                const auto &def = t.fields()[std::size_t(i)];
                row += row.empty() ? "" : " ";
                if (def.type == 'N')
                    row += std::to_string(int(t.getNumber(i)));
                else if (def.type == 'D')
                    row += t.getDate(i).value_or(Date()).dtos();
                else
                    row += t.getTrimmed(i);
            }
            out.push_back(row);
            if (!t.skip(1))
                break;
        }
        store::CIERRA(*alias);
        return out;
    }
    const AccountRow &account(const Capture &c, const std::string &initials)
    {
        for (const AccountRow &a : c.accounts())
            if (a.initials == initials)
                return a;
        ADD_FAILURE() << "no account row for " << initials;
        static const AccountRow none;
        return none;
    }

    struct PlayerRow
    {
        std::string inic, name, stat;
    };
    static inline const PlayerRow kPlayers[] = {
        {"ANA", "Ana Lopez", ""},
        {"BETO", "Beto Diaz", ""},
        {"CARL", "Carlos Ruiz", ""},
        {"DORA", "Dora Gil", ""},
        {"PEPE", "Pepe Mora", "5"},
        {"LULU", "Lucia Vela", "a"},
    };
    testsupport::FakeClock m_clock;
};

TEST_F(Capturing, TwoGamesMakeTheAccountsTheTaxRowAndTheRatings)
{
    auto c = open();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->gameNumber(), 1);
    EXPECT_EQ(c->meetingNumber(), 0);
    ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}));
    ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}));

    // The entry is back to a new game numbered count + 1.
    EXPECT_EQ(c->gameNumber(), 3);
    EXPECT_EQ(c->selectedGame(), 0u);
    EXPECT_EQ(c->entry().initials[0], "    ");
    EXPECT_EQ(c->entry().points, 1);
    EXPECT_EQ(c->meetingNumber(), 1);
    ASSERT_EQ(c->games().size(), 2u);
    EXPECT_EQ(c->games()[1].number, 2);
    EXPECT_EQ(c->games()[1].winnerAmount, 10);
    EXPECT_EQ(c->games()[1].loserAmount, 15);

    const AccountRow &a = account(*c, "ANA ");
    EXPECT_EQ(a.played, 2);
    EXPECT_EQ(a.won, 2);
    EXPECT_EQ(a.gamesIncome, 20);
    EXPECT_EQ(a.balance, 20);
    EXPECT_EQ(a.ratingBefore, 500); // a first meeting
    EXPECT_GT(a.ratingAfter, 500);
    EXPECT_DOUBLE_EQ(a.ratingDiff, a.ratingAfter - 500);
    const AccountRow &carl = account(*c, "CARL");
    EXPECT_EQ(carl.played, 2);
    EXPECT_EQ(carl.lost, 2);
    EXPECT_EQ(carl.gamesExpense, 30);
    EXPECT_EQ(carl.balance, -30);
    EXPECT_EQ(carl.pointsDiff, -2);
    // Winners first: points difference descending.
    EXPECT_EQ(c->accounts().front().pointsDiff, 2);
    EXPECT_EQ(c->accounts().back().pointsDiff, -2);

    EXPECT_EQ(c->meetingTax(), 20);
    ASSERT_EQ(c->clubRows().size(), 2u);
    EXPECT_EQ(c->clubRows()[0].description, "Saldo Anterior");
    EXPECT_EQ(c->clubRows()[1].conceptKey, "@@@");
    EXPECT_EQ(c->clubRows()[1].income, 20);
    EXPECT_EQ(c->clubRows()[1].balance, 20);
    EXPECT_EQ(rows("CtasClub", {"FECH", "CONC", "CCON", "INGR", "EGRE", "SLDO"}),
              (std::vector<std::string>{"20101203 Impuestos @@@ 20 0 20"}));
    // The ratings of the meeting were computed: four players and its summary row.
    EXPECT_EQ(rows("Ratings", {"NJUG"}).size(), 5u);
    EXPECT_EQ(rows("Jugador", {"INIC", "SEAS"}, true)[0], "ANA 1");
}

TEST_F(Capturing, QuickKeysAndInitialsLookups)
{
    auto c = open();
    ASSERT_TRUE(c);
    // Players with a short key are listed before anyone played.
    ASSERT_EQ(c->participants().size(), 2u);
    EXPECT_EQ(c->participants()[0].quickKey, "5");
    EXPECT_EQ(c->participants()[1].quickKey, "a");

    m_messages.expect("ERROR", "No existe ningun participante con ese identificador rapido");
    EXPECT_FALSE(c->CAPJUEDNJ(3, "Q"));
    EXPECT_FALSE(c->lookupOk());
    // Right after a failed lookup elsewhere, quick key 5 fills initials and name.
    EXPECT_TRUE(c->CAPJUEDNJ(1, "5"));
    EXPECT_EQ(c->entry().initials[0], "PEPE");
    EXPECT_EQ(c->entry().names[0], "Pepe Mora");
    EXPECT_TRUE(c->lookupOk());

    // The fields force upper case: a lower-case short key never matches.
    m_messages.expect("ERROR", "No existe ningun participante con ese identificador rapido");
    EXPECT_FALSE(c->CAPJUEDNJ(2, "a"));

    // Known initials, lower case typed.
    EXPECT_TRUE(c->CAPJUEDNJ(2, "beto"));
    EXPECT_EQ(c->entry().initials[1], "BETO");
    EXPECT_EQ(c->entry().names[1], "Beto Diaz");

    // A blank field names an invalid player and keeps the flag as it was.
    EXPECT_TRUE(c->CAPJUEDNJ(4, ""));
    EXPECT_EQ(c->entry().names[3], "JUGADOR INVALIDO");

    // Unknown initials: refused, the question answered no, nothing added.
    std::vector<std::string> added;
    c->addPlayer = [&](const std::string &initials) {
        added.push_back(initials);
        auto alias = store::ABREARCHIVO("Jugador");
        ASSERT_TRUE(alias);
        ASSERT_TRUE(appendPlayer(*alias, initials, "Zoe Zapata", ""));
        store::CIERRA(*alias);
    };
    const std::string question
        = "No existe registrado ningun participante con estas iniciales. Se agrega?";
    m_messages.expect("NY", question, false);
    EXPECT_FALSE(c->CAPJUEDNJ(3, "ZOE"));
    EXPECT_TRUE(added.empty());
    // Answered yes: the player is added, the field still refused until validated again.
    m_messages.expect("NY", question, true);
    EXPECT_FALSE(c->CAPJUEDNJ(3, "ZOE"));
    EXPECT_EQ(added, std::vector<std::string>{"ZOE "});
    EXPECT_EQ(c->entry().names[2], " ");
    EXPECT_TRUE(c->CAPJUEDNJ(3, "ZOE"));
    EXPECT_EQ(c->entry().names[2], "Zoe Zapata");
    EXPECT_TRUE(m_messages.done());
}

TEST_F(Capturing, TemporaryQuickKeysFollowTheInitialsThenWXYKQZThenTheAlphabet)
{
    player("ABC", "Abel Bravo", "");
    // Each step gives the next holder of a short key, so the key before is taken.
    struct Case
    {
        const char *holder; // a new player holding a short key, or nullptr
        const char *key;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "A"},
        {"HA", "A", "B"},
        {"HB", "B", "C"},
        {"HC", "C", "W"},
        {"HW", "W", "X"},
    };
    {
        auto c = open();
        ASSERT_TRUE(play(*c, {"ABC", "BETO", "CARL", "DORA"}));
    }
    for (const Case &k : cases) {
        if (k.holder)
            player(k.holder, "Titular", k.key);
        auto c = open();
        ASSERT_TRUE(c);
        std::string key;
        for (const Participant &p : c->participants())
            if (p.initials == "ABC ")
                key = p.quickKey;
        EXPECT_EQ(key, k.expected) << "after the holder of " << (k.key ? k.key : "nothing");
        // The quick key types the player in.
        EXPECT_TRUE(c->CAPJUEDNJ(1, k.expected));
        EXPECT_EQ(c->entry().initials[0], "ABC ");
    }
}

// "Ñ" is one letter of two bytes: TOÑO typed in lower case is found and stored whole, and once
// T and O are taken his quick key is his Ñ, which types him in.
TEST_F(Capturing, InitialsWithAnEnyeAreWholeAndItsLetterIsAQuickKey)
{
    player("TOÑO", "Antonio Peña Núñez", "");
    player("HT", "Titular", "T");
    player("HO", "Titular", "O");
    {
        auto c = open();
        ASSERT_TRUE(play(*c, {"toño", "BETO", "CARL", "DORA"}));
    }
    EXPECT_EQ(rows("Juegos", {"JUG1", "JUG2"}), (std::vector<std::string>{"TOÑO BETO"}));
    auto c = open();
    ASSERT_TRUE(c);
    std::string key;
    for (const Participant &p : c->participants())
        if (p.initials == "TOÑO")
            key = p.quickKey;
    EXPECT_EQ(key, "Ñ");
    EXPECT_TRUE(c->CAPJUEDNJ(1, key));
    EXPECT_EQ(c->entry().initials[0], "TOÑO");
    EXPECT_EQ(c->entry().names[0], "Antonio Peña Núñez");
    EXPECT_EQ(account(*c, "TOÑO").played, 1);
}

TEST_F(Capturing, BlankRepeatedAndOutOfRangeGamesAreRefusedAndStoreNothing)
{
    auto c = open();
    ASSERT_TRUE(c);
    struct Case
    {
        std::array<std::string, 4> players;
        int points;
        std::string message;
    };
    const Case cases[] = {
        {{"ANA", "BETO", "CARL", ""}, 1, "hay un jugador en blanco"},
        {{"ANA", "ANA", "CARL", "DORA"}, 1, "hay un jugador repetido"},
        {{"ANA", "BETO", "ANA", "DORA"}, 1, "hay un jugador repetido"},
        {{"ANA", "BETO", "CARL", "ANA"}, 1, "hay un jugador repetido"},
        {{"ANA", "BETO", "BETO", "DORA"}, 1, "hay un jugador repetido"},
        {{"ANA", "BETO", "CARL", "CARL"}, 1, "hay un jugador repetido"},
        {{"ANA", "BETO", "CARL", "DORA"}, 0, "El juego fue de 1, 2 o 3 puntos"},
        {{"ANA", "BETO", "CARL", "DORA"}, 4, "El juego fue de 1, 2 o 3 puntos"},
    };
    for (const Case &k : cases) {
        m_messages.expect("ERROR", k.message);
        EXPECT_FALSE(play(*c, k.players, k.points));
        // The entry stays as typed.
        EXPECT_EQ(c->entry().points, k.points);
    }
    EXPECT_TRUE(rows("Juegos", {"JUG1"}).empty());
    EXPECT_TRUE(rows("CtasClub", {"CCON"}).empty());
}

TEST_F(Capturing, AJustinaDoublesTheStakesAndTheMeetingKeepsItsEarlierStakes)
{
    auto c = open();
    ASSERT_TRUE(c);
    ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}, 2, true));
    EXPECT_EQ(rows("Juegos", {"IMGA", "IMPE"}), std::vector<std::string>{"40 50"});
    // The stakes in force show the level undoubled.
    EXPECT_EQ(c->stakesInForce().winner(2), 20);
    EXPECT_EQ(core::Session::instance().TIG[1], 20);
    EXPECT_EQ(core::Session::instance().TIP[1], -25);
    EXPECT_EQ(core::Session::instance().TII[1], 10);
    EXPECT_EQ(c->meetingTax(), 20);
    c.reset();

    // New stakes: the meeting keeps its level-2 stakes, its other levels take the new ones.
    setStakes({{100, 200, 300}, {150, 250, 450}});
    c = open();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->stakesInForce().winner(2), 20);
    EXPECT_EQ(c->stakesInForce().winner(1), 100);
    ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}, 2));
    ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}, 1));
    EXPECT_EQ(rows("Juegos", {"IMGA", "IMPE"}),
              (std::vector<std::string>{"40 50", "20 25", "100 150"}));
    EXPECT_EQ(c->meetingTax(), 20 + 10 + 100);
}

TEST_F(Capturing, EditingAndDeletingGames)
{
    auto c = open();
    ASSERT_TRUE(c);
    ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}, 1));
    ASSERT_TRUE(play(*c, {"CARL", "DORA", "ANA", "BETO"}, 3));
    ASSERT_TRUE(play(*c, {"ANA", "CARL", "BETO", "DORA"}, 2));
    EXPECT_EQ(c->meetingTax(), 10 + 30 + 10);

    // "Eliminar" with a new game being entered deletes and locks nothing.
    const auto path = m_dir.path() / "Juegos.DBF";
    auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string before = bytes();
    auto nothing = c->deleteSelected();
    ASSERT_TRUE(nothing.isOk());
    EXPECT_FALSE(*nothing);
    EXPECT_EQ(bytes(), before);

    // Load the second game, change it, store it: the same row is rewritten.
    ASSERT_TRUE(c->CAPJUERRG(1));
    EXPECT_EQ(c->gameNumber(), 2);
    EXPECT_EQ(c->entry().initials[0], "CARL");
    EXPECT_EQ(c->entry().names[1], "Dora Gil");
    EXPECT_EQ(c->entry().points, 3);
    const std::uint32_t second = c->selectedGame();
    c->entry().points = 2;
    ASSERT_TRUE(*c->CAPJUEVGR());
    EXPECT_EQ(c->games()[1].recno, second);
    EXPECT_EQ(c->games()[1].points, 2);
    EXPECT_EQ(c->meetingTax(), 10 + 10 + 10);
    EXPECT_EQ(c->gameNumber(), 4);

    // Deleting the second of three games renumbers and lowers the tax by its tax.
    ASSERT_TRUE(c->CAPJUERRG(1));
    auto deleted = c->deleteSelected();
    ASSERT_TRUE(deleted.isOk());
    EXPECT_TRUE(*deleted);
    ASSERT_EQ(c->games().size(), 2u);
    EXPECT_EQ(c->games()[0].number, 1);
    EXPECT_EQ(c->games()[1].number, 2);
    EXPECT_EQ(c->games()[1].players[0], "ANA ");
    EXPECT_EQ(c->gameNumber(), 3);
    EXPECT_EQ(c->meetingTax(), 20);
    EXPECT_EQ(rows("CtasClub", {"CCON", "INGR"}), std::vector<std::string>{"@@@ 20"});
}

TEST_F(Capturing, PreviousAndNextMoveBetweenMeetingsAndStopAtTheEnds)
{
    const Date days[] = {Date::fromYmd(2010, 11, 5), kDay, Date::fromYmd(2010, 12, 17)};
    for (const Date &d : days) {
        auto c = open(d);
        ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}));
        ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}));
    }
    auto c = open(std::nullopt);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->date(), days[2]); // the latest meeting
    EXPECT_EQ(c->meetingNumber(), 3);
    struct Step
    {
        Navigation go;
        Date expected;
    };
    const Step steps[] = {
        {Navigation::Next, days[2]},
        {Navigation::Previous, days[1]},
        {Navigation::Previous, days[0]},
        {Navigation::Previous, days[0]},
        {Navigation::Next, days[1]},
    };
    for (const Step &s : steps) {
        ASSERT_TRUE(c->reload(s.go));
        EXPECT_EQ(c->date(), s.expected);
        EXPECT_EQ(c->games().size(), 2u);
    }
    // From a date without games both keep the date.
    const Date empty = Date::fromYmd(2010, 11, 20);
    ASSERT_TRUE(c->setDate(empty));
    for (Navigation go : {Navigation::Previous, Navigation::Next}) {
        ASSERT_TRUE(c->reload(go));
        EXPECT_EQ(c->date(), empty);
        EXPECT_TRUE(c->games().empty());
        EXPECT_EQ(c->gameNumber(), 1);
    }
}

TEST_F(Capturing, OtherIncomeAndExpenseLiveInTheirOwnRowWhileNotZero)
{
    auto c = open();
    ASSERT_TRUE(c);
    ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}));
    auto row = [&](const std::string &initials) {
        for (std::size_t i = 0; i < c->accounts().size(); ++i)
            if (c->accounts()[i].initials == initials)
                return int(i);
        return -1;
    };
    // Both zero and no row: none is made.
    ASSERT_TRUE(c->storeOtherAmounts(row("DORA"), 0, 0));
    EXPECT_TRUE(rows("IngEgrSe", {"INIC"}).empty());

    ASSERT_TRUE(c->storeOtherAmounts(row("ANA "), 50, 20));
    EXPECT_EQ(rows("IngEgrSe", {"FECH", "INIC", "OTIN", "OTEG"}),
              std::vector<std::string>{"20101203 ANA 50 20"});
    const AccountRow &a = account(*c, "ANA ");
    EXPECT_EQ(a.otherIncome, 50);
    EXPECT_EQ(a.otherExpense, 20);
    EXPECT_EQ(a.balance, 10 + 30);
    EXPECT_NE(a.otherRecno, 0u);

    const ParticipantAccount pa = c->participantAccount(row("ANA "));
    EXPECT_EQ(pa.name, "Ana Lopez");
    ASSERT_EQ(pa.games.size(), 1u);
    EXPECT_EQ(pa.games[0].amount, 10);
    EXPECT_EQ(pa.totalIncome(), 60);
    EXPECT_EQ(pa.totalExpense(), 20);
    EXPECT_EQ(pa.totalDiff(), 40);
    const ParticipantAccount loser = c->participantAccount(row("CARL"));
    EXPECT_EQ(loser.games[0].amount, -15);
    EXPECT_EQ(loser.gamesDiff(), -15);

    // Back to zero: the row is deleted.
    ASSERT_TRUE(c->storeOtherAmounts(row("ANA "), 0, 0));
    EXPECT_TRUE(rows("IngEgrSe", {"INIC"}).empty());
    EXPECT_EQ(account(*c, "ANA ").otherRecno, 0u);
    EXPECT_EQ(account(*c, "ANA ").balance, 10);
}

// A player with other income or expense at a meeting is one of its participants even
// without a game there (a tournament kept as a meeting leaves the fee and prize of one whose
// games were all dropped): listed with a temporary quick key, his amounts and balance, and
// his rating as it stood before the meeting (500 for a newcomer), unchanged by it. Amounts
// back to zero take him off; a player with a short key and no row is never listed.
TEST_F(Capturing, APlayerWithMoneyAndNoGameIsListed)
{
    player("EVA", "Eva Luna", "");
    player("FELI", "Felix Paz", "");
    const Date earlier = kDay.addDays(-7);
    double evasRating = 0;
    {
        auto c = open(earlier);
        ASSERT_TRUE(play(*c, {"EVA", "BETO", "CARL", "DORA"}));
        evasRating = account(*c, "EVA ").ratingAfter;
        ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}));
    }
    ASSERT_GT(evasRating, 500);
    {
        auto c = open();
        ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}));
    }
    for (const auto &[initials, income, expense] :
         {std::tuple{"EVA", 30, 33}, std::tuple{"FELI", 0, 12}})
        append("IngEgrSe", [&](store::Table &t) {
            set(t, "FECH", kDay);
            set(t, "INIC", initials);
            set(t, "OTIN", double(income));
            set(t, "OTEG", double(expense));
        });

    auto c = open();
    ASSERT_TRUE(c);
    std::vector<std::string> listed;
    for (const AccountRow &a : c->accounts())
        listed.push_back(a.initials);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"ANA ", "BETO", "CARL", "DORA", "EVA ", "FELI"}));
    const AccountRow &eva = account(*c, "EVA ");
    EXPECT_EQ(eva.played, 0);
    EXPECT_NE(eva.otherRecno, 0u);
    EXPECT_EQ(eva.otherIncome, 30);
    EXPECT_EQ(eva.otherExpense, 33);
    EXPECT_EQ(eva.balance, -3);
    EXPECT_DOUBLE_EQ(eva.ratingBefore, evasRating);
    EXPECT_DOUBLE_EQ(eva.ratingAfter, evasRating);
    EXPECT_EQ(eva.ratingDiff, 0);
    const AccountRow &feli = account(*c, "FELI");
    EXPECT_EQ(feli.balance, -12);
    EXPECT_EQ(feli.ratingBefore, 500);
    EXPECT_EQ(feli.ratingAfter, 500);
    const auto quickKey = [&](const std::string &initials) {
        for (const Participant &p : c->participants())
            if (p.initials == initials)
                return p.quickKey;
        return std::string("none");
    };
    EXPECT_EQ(quickKey("EVA "), "E");
    EXPECT_EQ(quickKey("FELI"), "F");

    int row = -1;
    for (std::size_t i = 0; i < c->accounts().size(); ++i)
        if (c->accounts()[i].initials == "EVA ")
            row = int(i);
    const ParticipantAccount pa = c->participantAccount(row);
    EXPECT_TRUE(pa.games.empty());
    EXPECT_EQ(pa.totalDiff(), -3);
    ASSERT_TRUE(c->storeOtherAmounts(row, 0, 0));
    EXPECT_EQ(rows("IngEgrSe", {"INIC"}), std::vector<std::string>{"FELI"});
    EXPECT_EQ(c->accounts().size(), 5u);
    EXPECT_EQ(quickKey("EVA "), "none");
}

TEST_F(Capturing, AccountsSortByPointsThenGamesThenTantosThenRating)
{
    player("EVA", "Eva Luna", "");
    player("FELI", "Felix Paz", "");
    auto c = open();
    ASSERT_TRUE(c);
    ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}, 3));
    ASSERT_TRUE(play(*c, {"CARL", "DORA", "BETO", "EVA"}, 1));
    ASSERT_TRUE(play(*c, {"FELI", "EVA", "ANA", "CARL"}, 1));
    std::vector<std::string> order;
    for (const AccountRow &a : c->accounts())
        order.push_back(a.initials + ":" + std::to_string(a.pointsDiff) + "/"
                        + std::to_string(a.gamesDiff));
    // ANA and BETO both +2 points and even in games: the rating after decides.
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(order[2], "FELI:1/1");
    EXPECT_EQ(order[3], "EVA :0/0");
    EXPECT_EQ(order[4], "DORA:-2/0");
    EXPECT_EQ(order[5], "CARL:-3/-1");
    const AccountRow &first = c->accounts()[0], &second = c->accounts()[1];
    EXPECT_EQ(first.pointsDiff, 2);
    EXPECT_EQ(second.pointsDiff, 2);
    EXPECT_GE(first.ratingAfter, second.ratingAfter);
}

TEST_F(Capturing, ClubRowsCarryTheBalanceFromBeforeTheMeeting)
{
    append("Concepto", [](store::Table &t) {
        set(t, "CLVE", "BEB");
        set(t, "DESC", "Bebidas");
    });
    append("Concepto", [](store::Table &t) {
        set(t, "CLVE", "ALQ");
        set(t, "DESC", "Alquiler");
    });
    // An earlier meeting leaves 100 in the box; a later one has its own stored balance.
    append("CtasClub", [](store::Table &t) {
        set(t, "FECH", Date::fromYmd(2010, 11, 26));
        set(t, "CONC", "Cuotas");
        set(t, "CCON", "ALQ");
        set(t, "INGR", 100.0);
        set(t, "SLDO", 100.0);
    });
    append("CtasClub", [](store::Table &t) {
        set(t, "FECH", Date::fromYmd(2011, 1, 7));
        set(t, "CONC", "Luz");
        set(t, "CCON", "ALQ");
        set(t, "EGRE", 5.0);
        set(t, "SLDO", 777.0);
    });
    auto c = open();
    ASSERT_TRUE(c);
    // The concepts in key order, without the tax key.
    ASSERT_EQ(c->concepts().size(), 2u);
    EXPECT_EQ(c->concepts()[0].key, "ALQ");

    // The dialog opened on a date without games and cancelled leaves a tax row at 0.
    ASSERT_TRUE(c->clubRowProblem(-1, true).empty());
    ASSERT_TRUE(c->finishClubRow(-1, false, c->clubRowDraft(-1)));
    ASSERT_EQ(c->clubRows().size(), 2u);
    EXPECT_EQ(c->clubRows()[0].balance, 100);
    EXPECT_EQ(c->clubRows()[1].conceptKey, "@@@");
    EXPECT_EQ(c->clubRows()[1].income, 0);

    // A blank description without amounts stores nothing, whatever the quantity.
    ClubListRow draft = c->clubRowDraft(-1);
    EXPECT_EQ(draft.conceptKey, "ALQ");
    draft.quantity = 3;
    ASSERT_TRUE(c->finishClubRow(-1, true, draft));
    EXPECT_EQ(c->clubRows().size(), 2u);

    ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}));
    draft = c->clubRowDraft(-1);
    draft.description = "Refrescos";
    draft.conceptKey = "BEB";
    draft.quantity = 2.5;
    draft.expense = 30;
    ASSERT_TRUE(c->finishClubRow(-1, true, draft));
    // "@@@" sorts before "BEB": tax 10 then the drinks.
    ASSERT_EQ(c->clubRows().size(), 3u);
    EXPECT_EQ(c->clubRows()[1].balance, 110);
    EXPECT_EQ(c->clubRows()[2].description, "Refrescos      ");
    EXPECT_EQ(c->clubRows()[2].balance, 80);
    EXPECT_EQ(rows("CtasClub", {"FECH", "CCON", "CANT", "SLDO"}, true),
              (std::vector<std::string>{"20101126 ALQ 0 100",
                                        "20101203 @@@ 0 110",
                                        "20101203 BEB 2 80",
                                        "20110107 ALQ 0 777"}));

    // The first row and the tax row cannot be edited.
    for (int r : {0, 1}) {
        m_messages.expect("ERROR", "Este renglon no puede ser editado");
        EXPECT_EQ(c->clubRowProblem(r, true), "Este renglon no puede ser editado");
    }
    // Edited to a blank description and zero amounts, the row goes.
    ASSERT_TRUE(c->clubRowProblem(2, true).empty());
    ClubListRow edit = c->clubRowDraft(2);
    edit.expense = 40;
    ASSERT_TRUE(c->finishClubRow(2, true, edit));
    EXPECT_EQ(c->clubRows()[2].balance, 70);
    edit = c->clubRowDraft(2);
    edit.description = std::string(15, ' ');
    edit.expense = 0;
    ASSERT_TRUE(c->finishClubRow(2, true, edit));
    EXPECT_EQ(c->clubRows().size(), 2u);
    EXPECT_EQ(rows("CtasClub", {"CCON"}).size(), 3u);
    EXPECT_TRUE(m_messages.done());
}

// A club row the meeting cannot take is refused in Spanish through ERROR, and nothing of it
// is stored: an addition while the catalog has no concept, an edit of a row brought in with
// a concept the catalog lacks, and any row of a meeting without a date (no game stored).
TEST_F(Capturing, AClubRowIsRefusedWithItsMessageAndNothingIsStored)
{
    const Date strangeDay = Date::fromYmd(2010, 12, 10);
    append("CtasClub", [&](store::Table &t) {
        set(t, "FECH", strangeDay);
        set(t, "CONC", "Traido");
        set(t, "CCON", "ZZZ");
        set(t, "EGRE", 25.0);
    });
    const std::string noDate = "Teclea primero la fecha de la reunion";
    struct Case
    {
        const char *name;
        std::optional<Date> day; // none: the latest meeting, and there is none
        int row;                 // -1 adds
        std::string message;
        std::vector<std::string> after; // CtasClub: FECH CCON EGRE
    };
    const Case cases[] = {
        // The tax row of the refresh is made, as after any club row dialog.
        {"adding, no concept in the catalog",
         kDay,
         -1,
         "La clave de concepto \"\" no esta en el catalogo de conceptos: elige uno de la lista",
         {"20101210 ZZZ 25", "20101203 @@@ 0"}},
        {"editing a row whose concept the catalog lacks",
         strangeDay,
         1,
         "La clave de concepto \"ZZZ\" no esta en el catalogo de conceptos: elige uno de la "
         "lista",
         {"20101210 ZZZ 25", "20101203 @@@ 0", "20101210 @@@ 0"}},
        {"adding to a meeting without a date",
         std::nullopt,
         -1,
         noDate,
         {"20101210 ZZZ 25", "20101203 @@@ 0", "20101210 @@@ 0"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto c = open(k.day);
        ASSERT_TRUE(c);
        ASSERT_EQ(c->date().isEmpty(), !k.day);
        if (k.day) {
            EXPECT_EQ(c->clubRowProblem(k.row, true), "");
        } else {
            m_messages.expect("ERROR", noDate);
            EXPECT_EQ(c->clubRowProblem(k.row, true), noDate);
        }
        ClubListRow values = c->clubRowDraft(k.row);
        values.description = "Hielo";
        values.expense = 10;
        m_messages.expect("ERROR", k.message);
        EXPECT_TRUE(c->finishClubRow(k.row, true, values));
        EXPECT_EQ(rows("CtasClub", {"FECH", "CCON", "EGRE"}), k.after);
        EXPECT_TRUE(m_messages.done());
    }
}

// A stored player whose initials are one letter ("X   ") is looked up as initials when his
// game is loaded, never as the quick key X that another participant holds, and "Aceptar"
// stores the game with him. Typed into a new game, X is still the quick key.
TEST_F(Capturing, OneLetterInitialsOfAStoredGameAreInitials)
{
    player("X", "Xochitl Paz", "");
    player("XAVI", "Xavier Rios", "X");
    append("Juegos", [](store::Table &t) {
        set(t, "FECH", kDay);
        const char *players[] = {"X", "ANA", "BETO", "CARL"};
        for (int i = 0; i < 4; ++i)
            set(t, ("JUG" + std::to_string(i + 1)).c_str(), std::string(players[i]));
        set(t, "JSDT", 1.0);
        set(t, "IMGA", 10.0);
        set(t, "IMPE", 15.0);
    });
    auto c = open();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->CAPJUERRG(0));
    EXPECT_EQ(c->entry().initials[0], "X   ");
    EXPECT_EQ(c->entry().names[0], "Xochitl Paz");
    // Validated again as it stands (the field left unchanged), it stays the same player.
    EXPECT_TRUE(c->CAPJUEDNJ(1, "X"));
    EXPECT_EQ(c->entry().initials[0], "X   ");
    c->entry().points = 2;
    auto stored = c->CAPJUEVGR();
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(rows("Juegos", {"JUG1", "JUG2", "JSDT"}), std::vector<std::string>{"X ANA 2"});
    // A new game: the one key typed is XAVI's quick key.
    EXPECT_TRUE(c->CAPJUEDNJ(1, "x"));
    EXPECT_EQ(c->entry().initials[0], "XAVI");
    EXPECT_TRUE(m_messages.done());
}

TEST_F(Capturing, ATournamentDateIsShownButNeverChanged)
{
    {
        auto c = open();
        ASSERT_TRUE(play(*c, {"ANA", "BETO", "CARL", "DORA"}));
    }
    append("TorneosR", [](store::Table &t) {
        set(t, "TORN", 7.0);
        set(t, "FECH", kDay);
    });
    append("TorParti", [](store::Table &t) {
        set(t, "TORN", 7.0);
        set(t, "NJUG", "ANA");
        set(t, "RATI", 612.5);
        set(t, "DTAN", 85.0);
    });
    auto c = open();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->tournament());
    EXPECT_TRUE(core::Session::instance().ESTORNEO);
    EXPECT_EQ(c->meetingNumber(), 7);
    const AccountRow &a = account(*c, "ANA ");
    EXPECT_EQ(a.ratingBefore, 612.5);
    EXPECT_DOUBLE_EQ(a.ratingAfter, 612.5 + a.ratingDiff);
    EXPECT_EQ(a.tantosDiff, 85);
    EXPECT_EQ(c->accounts().front().initials, "ANA "); // tantos break the tie with BETO

    const std::string text = "Los datos de un torneo aqui no pueden ser modificados";
    m_messages.expect("AL", text);
    EXPECT_FALSE(c->CAPJUERRG(0));
    EXPECT_EQ(c->entry().initials[0], "    ");
    m_messages.expect("AL", text);
    EXPECT_FALSE(*c->deleteSelected());
    m_messages.expect("AL", text);
    EXPECT_EQ(c->clubRowProblem(-1, true), text);
    EXPECT_FALSE(c->participantAccount(0).editable);
    EXPECT_EQ(rows("Juegos", {"JUG1"}).size(), 1u);
    EXPECT_TRUE(m_messages.done());
    c.reset();
    EXPECT_FALSE(core::Session::instance().ESTORNEO);
}

TEST_F(Capturing, AGameNamingAMissingPlayerIsReportedAndTheMeetingStillShows)
{
    append("Juegos", [](store::Table &t) {
        set(t, "FECH", kDay);
        set(t, "JUG1", "ANA");
        set(t, "JUG2", "BETO");
        set(t, "JUG3", "GONE");
        set(t, "JUG4", "DORA");
        set(t, "JSDT", 1.0);
        set(t, "IMGA", 10.0);
        set(t, "IMPE", 15.0);
    });
    m_messages.expect("ERRSIS",
                      "Funcion: CapJueNSe(). No se encontro al jugador con iniciales: \"GONE\"");
    auto c = open();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->games().size(), 1u);
    EXPECT_EQ(account(*c, "GONE").balance, -15);
    EXPECT_EQ(c->meetingTax(), 10);
    EXPECT_TRUE(m_messages.done());
}

} // namespace
