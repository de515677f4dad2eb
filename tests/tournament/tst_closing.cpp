// The closing of a long tournament on real tables: its questions; the three modes with what
// each leaves in every table, as an independent reader sees them (the rows of other dates
// and tournaments untouched, no deleted row left unpacked); after each, no "Torneo.INI" and
// the rebuild run; the books of random tournaments balancing after each closing; the window's
// entry, stopped or carried through; a change by another copy between the questions and the
// closing; and a closing cut short by an injected failure at points all through its work, after
// which its backup gives the folder back byte for byte.

#include "ControlFixture.h"

#include "club/Backup.h"
#include "meeting/Capture.h"
#include "meeting/Catalogs.h"
#include "meeting/Text.h"
#include "store/io/FaultInjectingFileSystem.h"
#include "support/CapturedMessages.h"
#include "support/IndependentReader.h"
#include "tournament/Closing.h"
#include "tournament/Control.h"
#include "tournament/TournamentFile.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <set>

using namespace tournament;
using namespace testsupport;
using core::Date;
namespace fs = std::filesystem;

namespace {

const Date kEarlierTournament = Date::fromYmd(2024, 3, 1);
const Date kEarlierMeeting = Date::fromYmd(2024, 3, 8);
const std::string kRebuilt = "Procedimiento de reordenacion\r\nTERMINADO";
const std::string kFirstQuestion
    = "Al cerrar el torneo ya no podras modificar ningun dato.\r\nEstas "
      "seguro de querer cerrar el torneo?";
const std::string kErase
    = "Como se trata de un torneo inconcluso, deseas que lo elimine?\r\n(SI = Se elimina TODA la "
      "informacion relacionada con el torneo y queda como si no hubiera existido.)\r\n(NO = Se "
      "eliminan SOLO los partidos no jugados y queda como una reunion normal.)";

std::string unplayedQuestion(int count)
{
    return "Aun hay " + std::to_string(count)
           + " partidos NO jugados y si lo cierras no los podras registrar en el torneo.\r\nAun "
             "asi deseas cerrar el torneo?";
}

using Snapshot = std::map<std::string, std::string>;

// The files whose bytes differ between two snapshots, or that only one holds.
std::vector<std::string> differing(const Snapshot &a, const Snapshot &b)
{
    std::vector<std::string> names;
    for (const auto &[name, bytes] : a)
        if (auto other = b.find(name); other == b.end() || other->second != bytes)
            names.push_back(name);
    for (const auto &[name, bytes] : b)
        if (!a.count(name))
            names.push_back(name);
    return names;
}

// The installation's files with their bytes, the backups and the marker of a copy working
// alone (which holds no data) left out.
Snapshot dataFiles(const fs::path &folder)
{
    Snapshot files = folderSnapshot(folder);
    std::erase_if(files, [](const auto &f) {
        return f.first.rfind(club::kBackupsFolder, 0) == 0 || f.first == "TodFuera.DBF";
    });
    return files;
}

using Captured = testsupport::CapturedMessages;

// What the standings said of a participant when the closing began.
struct Final
{
    int place = 0, tantosDiff = 0, income = 0, expense = 0;
};

class ClosingTest : public ControlFixture
{
protected:
    void SetUp() override
    {
        TournamentFixture::SetUp();
        // An earlier tournament, an earlier meeting with a game and a player's other income,
        // and a concept for the club rows: nothing the closing may touch.
        ASSERT_TRUE(addTournament(
            1, kEarlierTournament, 4, {{"EDUA", 1}, {"FELI", 2}, {"GABY", 3}, {"HUGO", 4}}));
        ASSERT_TRUE(addGame(kEarlierMeeting, {"ANA", "BETO", "CARL", "DORA"}));
        ASSERT_TRUE(appendRow("IngEgrSe", [](store::Table &t) {
            return t.setDate(t.fieldIndex("FECH"), kEarlierMeeting)
                   && t.setString(t.fieldIndex("INIC"), "ANA")
                   && t.setNumber(t.fieldIndex("OTIN"), 7);
        }));
        auto concepts = store::ABREARCHIVO("Concepto");
        ASSERT_TRUE(concepts);
        ASSERT_TRUE(meeting::appendConcept(*concepts, "REF", "Refrescos"));
        store::CIERRA(*concepts);
    }

    // Tournament 2 of ANA, BETO, CARL and DORA with a fee of 100 (a pot of 400: 180, 100
    // and 60 for the first three, 60 for the club), `played` of its 3 games played, a club
    // row of the date and 20 of other income for ANA; the standings noted and the tables
    // let go.
    void startTournament(int played)
    {
        {
            auto def = openDefinition();
            ASSERT_TRUE(def);
            registerAll(*def, firstPlayers(4));
            def->fees().fee = 100;
            ASSERT_TRUE(def->TORL_GJ(1, 11));
            EXPECT_EQ(def->NUMTOR(), "0002");
        }
        auto control = Control::open("0002");
        ASSERT_TRUE(control) << control.status().toString();
        Control &c = **control;
        const int tantos[][2] = {{120, 50}, {101, 0}, {130, 70}};
        for (int game = 1; game <= played; ++game) {
            ASSERT_TRUE(*c.TLS_CJ(1, game));
            c.entry().TANPGA = tantos[game - 1][0];
            ASSERT_TRUE(*c.TLS_CJ(3));
            c.entry().TANPPE = tantos[game - 1][1];
            ASSERT_TRUE(*c.TLS_CJ(4));
            ASSERT_TRUE(*c.TLS_CJ(7));
        }
        meeting::ClubListRow drinks = c.clubRowDraft(-1);
        drinks.description = "Refrescos";
        drinks.conceptKey = "REF";
        drinks.income = 50;
        ASSERT_TRUE(c.finishClubRow(-1, true, drinks));
        for (std::size_t row = 0; row < c.DATPAR().size(); ++row)
            if (meeting::trimmed(c.DATPAR()[row].initials) == "ANA") {
                ASSERT_TRUE(c.storeOtherAmounts(int(row), 20, 0));
            }
        for (const Standing &r : c.DATPAR())
            m_final[meeting::trimmed(r.initials)]
                = {r.place, r.tantosWon - r.tantosLost, r.totalIncome, r.totalExpense};
        m_unplayed = c.unplayedGames();
    }

    // Table `file` as the independent reader sees it: per row the deleted mark and the
    // fields at `columns`, joined by '|'.
    std::vector<std::string> read(const char *file, const std::vector<int> &columns) const
    {
        std::vector<std::string> out;
        for (const QString &line : readTable(m_dir.path(), file)) {
            const QStringList head = line.section('|', 0, 0).split(' ');
            QStringList fields = line.section(' ', 2).split('|');
            std::string row = head.value(1).toStdString();
            for (int c : columns) {
                row += '|';
                row += fields.value(c).toStdString();
            }
            out.push_back(row);
        }
        return out;
    }
    static std::vector<std::string> only(std::vector<std::string> rows, const std::string &part)
    {
        std::erase_if(rows,
                      [&](const std::string &r) { return r.find(part) == std::string::npos; });
        return rows;
    }
    static std::vector<std::string> sorted(std::vector<std::string> rows)
    {
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    ClosingResult close(ClosingMode mode)
    {
        club::RebuildProgress quiet;
        return closeTournament("0002", mode, quiet, m_unplayed);
    }

    // What the rebuild leaves: the ratings of the tournament's date (the control never
    // computes them), every index consistent with its table.
    void expectRebuilt(bool dateKept)
    {
        EXPECT_FALSE(tournamentIsOpen());
        const auto ratings = only(read("RATINGS.DBF", {1}), "20240315");
        EXPECT_EQ(ratings.empty(), !dateKept) << ratings.size();
        std::vector<std::string> problems;
        for (const char *table : {"Juegos", "CtasClub", "IngEgrSe"}) {
            auto alias = store::ABREARCHIVO(table, true);
            ASSERT_TRUE(alias) << table;
            ASSERT_TRUE(store::area(*alias)->verify(problems));
            store::CIERRA(*alias);
        }
        EXPECT_TRUE(problems.empty()) << problems.front();
    }

    // The `IngEgrSe` rows the closing leaves for the tournament's participants: each one's
    // total income and expense.
    std::vector<std::string> moneyRows() const
    {
        std::vector<std::string> rows;
        for (const auto &[initials, f] : m_final)
            if (f.income != 0 || f.expense != 0)
                rows.push_back("-|20240315|" + initials + "|" + std::to_string(f.income) + "|"
                               + std::to_string(f.expense));
        return rows;
    }

    std::map<std::string, Final> m_final;
    int m_unplayed = -1;
};

} // namespace

TEST_F(ClosingTest, TheQuestionsChooseTheMode)
{
    struct Case
    {
        const char *what;
        int unplayed;
        std::vector<bool> answers;
        std::optional<ClosingMode> mode;
    };
    const Case cases[] = {
        {"all played, yes", 0, {true}, ClosingMode::Complete},
        {"all played, no", 0, {false}, std::nullopt},
        {"unplayed, no", 3, {true, false}, std::nullopt},
        {"unplayed, erase", 3, {true, true, true}, ClosingMode::Erase},
        {"unplayed, keep as a meeting", 3, {true, true, false}, ClosingMode::Meeting},
        {"stopped at once", 3, {false}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_messages.shown.clear();
        const std::string texts[] = {kFirstQuestion, unplayedQuestion(c.unplayed), kErase};
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            m_messages.expect(i == 2 ? "YN" : "NY", texts[i], c.answers[i]);
        EXPECT_EQ(closingQuestions(c.unplayed), c.mode);
        EXPECT_TRUE(m_messages.done());
        const char *captions[]
            = {"CIERRE DEL TORNEO", "CONFIRMAR CIERRE DE TORNEO", "ANULAR TORNEO"};
        for (std::size_t i = 0; i < m_messages.shown.size(); ++i) {
            EXPECT_EQ(m_messages.shown[i].caption, captions[i]);
            EXPECT_EQ(m_messages.shown[i].help, "Torn_Lar_Ca_CT");
        }
    }
}

// Every game played: the places 1..4 and the tantos differences written to the
// participants' rows, each one's tournament money in his `IngEgrSe` row of the date; the
// games, the tournament's row and the club rows stay.
TEST_F(ClosingTest, ACompleteTournamentKeepsItsPlacesAndMoney)
{
    ASSERT_NO_FATAL_FAILURE(startTournament(3));
    ASSERT_EQ(m_unplayed, 0);
    const auto gamesBefore = read("JUEGOS.DBF", {0, 1, 2, 3, 4, 5, 7, 8});
    const auto earlier = only(read("TORPARTI.DBF", {0, 1, 6, 7}), "-|1|");
    m_messages.expect("IN", kRebuilt);
    const ClosingResult result = close(ClosingMode::Complete);
    EXPECT_TRUE(result.closed);
    EXPECT_TRUE(m_messages.done());

    std::vector<std::string> places;
    for (const auto &[initials, f] : m_final)
        places.push_back("-|2|" + initials + "|" + std::to_string(f.place) + "|"
                         + std::to_string(f.tantosDiff));
    EXPECT_EQ(sorted(only(read("TORPARTI.DBF", {0, 1, 6, 7}), "-|2|")), sorted(places));
    std::set<int> placeSet;
    for (const auto &[initials, f] : m_final)
        placeSet.insert(f.place);
    EXPECT_EQ(placeSet, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(only(read("TORPARTI.DBF", {0, 1, 6, 7}), "-|1|"), earlier);

    EXPECT_EQ(read("JUEGOS.DBF", {0, 1, 2, 3, 4, 5, 7, 8}), gamesBefore);
    EXPECT_EQ(read("TORNEOSR.DBF", {0, 1}),
              (std::vector<std::string>{"-|1|20240301", "-|2|20240315"}));
    EXPECT_EQ(only(read("CTASCLUB.DBF", {0, 1, 2}), "20240315"),
              (std::vector<std::string>{"-|20240315|Impuestos|@@@",
                                        "-|20240315|ImpuestosTorneo|@@@",
                                        "-|20240315|Refrescos|REF"}));
    // 180 + 100 + 60 of prizes and ANA's 20; 100 of fee each.
    EXPECT_EQ(sorted(only(read("INGEGRSE.DBF", {0, 1, 2, 3}), "20240315")), sorted(moneyRows()));
    int income = 0, expense = 0;
    for (const auto &[initials, f] : m_final) {
        income += f.income;
        expense += f.expense;
    }
    EXPECT_EQ(income, 360);
    EXPECT_EQ(expense, 400);
    EXPECT_EQ(read("INGEGRSE.DBF", {0, 1, 2}).front(), "-|20240308|ANA|7");
    ASSERT_NO_FATAL_FAILURE(expectRebuilt(true));

    // The backup taken first holds the tournament open.
    const auto listed = club::backups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, result.backup);
    EXPECT_EQ(listed[0].reason, "Cierre del torneo No. 2");
    EXPECT_TRUE(listed[0].whole);
    EXPECT_TRUE(fs::exists(fs::path(listed[0].folder) / "Torneo.INI"));
}

// Games left unplayed, kept as a meeting: the unplayed game, the tournament's row and its
// participants' rows go; the played games, the club's "Impuestos" and "ImpuestosTorneo"
// rows (the fees the participants paid stay paid) and the other club rows of the date stay,
// and each participant's money is in `IngEgrSe`.
TEST_F(ClosingTest, MeetingModeKeepsThePlayedGamesAndTheImpuestosRow)
{
    ASSERT_NO_FATAL_FAILURE(startTournament(2));
    ASSERT_EQ(m_unplayed, 1);
    auto played = only(read("JUEGOS.DBF", {0, 1, 2, 3, 4, 5}), "20240315");
    ASSERT_EQ(played.size(), 3u);
    played.pop_back(); // the third game was not played
    const auto earlier = only(read("TORPARTI.DBF", {0, 1, 6}), "-|1|");
    m_messages.expect("IN", kRebuilt);
    EXPECT_TRUE(close(ClosingMode::Meeting).closed);
    EXPECT_TRUE(m_messages.done());

    EXPECT_EQ(only(read("JUEGOS.DBF", {0, 1, 2, 3, 4, 5}), "20240315"), played);
    EXPECT_EQ(read("JUEGOS.DBF", {0}).front(), "-|20240308");
    EXPECT_EQ(read("TORNEOSR.DBF", {0, 1}), (std::vector<std::string>{"-|1|20240301"}));
    EXPECT_EQ(read("TORPARTI.DBF", {0, 1, 6}), earlier);
    // The Doble and the Zapato played leave 10 and 30; 400 of fees less 340 of prizes.
    EXPECT_EQ(only(read("CTASCLUB.DBF", {0, 1, 2, 4}), "20240315"),
              (std::vector<std::string>{"-|20240315|Impuestos|@@@|40",
                                        "-|20240315|ImpuestosTorneo|@@@|60",
                                        "-|20240315|Refrescos|REF|50"}));
    EXPECT_EQ(sorted(only(read("INGEGRSE.DBF", {0, 1, 2, 3}), "20240315")), sorted(moneyRows()));
    ASSERT_NO_FATAL_FAILURE(expectRebuilt(true));
}

// Tournaments drawn at random (4 to 8 of the players, stakes, fee, prize percentages, an
// auction with odd prices and 50 % among its percentages, results, games left unplayed, all
// of one participant's among them), closed in each mode. Read back from the tables alone, the
// participants' game money and `IngEgrSe` amounts of the date and the club's rows of the date add
// up to exactly zero, and the meeting capture of the date lists every player with money there and
// adds up to zero as well; erased, nothing of the date is left.
TEST_F(ClosingTest, TheBooksBalanceAfterEveryClosing)
{
    std::mt19937 random(31);
    const auto draw = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const ClosingMode modes[] = {ClosingMode::Complete, ClosingMode::Meeting, ClosingMode::Erase};
    for (int round = 0; round < 9; ++round) {
        const ClosingMode mode = modes[round % 3];
        const Date date = kToday.addDays(7 * round);
        const std::string day = date.dtos();
        SCOPED_TRACE("round " + std::to_string(round) + " on " + day);

        std::string number;
        {
            auto def = openDefinition();
            ASSERT_TRUE(def);
            def->setDate(date);
            std::vector<std::string> players = firstPlayers(12);
            std::shuffle(players.begin(), players.end(), random);
            players.resize(std::size_t(draw(4, 8)));
            registerAll(*def, players);
            Fees &fees = def->fees();
            fees.fee = draw(1, 99);
            fees.first = draw(20, 60);
            fees.second = draw(0, 25);
            fees.third = draw(0, 15);
            fees.tax = 100 - fees.first - fees.second - fees.third;
            const int count = def->participants();
            for (int row = 0; row < count; ++row)
                def->setAuction(row,
                                def->LISPAR()[std::size_t(draw(0, count - 1))].initials,
                                draw(0, 99),
                                draw(0, 1) ? 50 : draw(0, 100));
            ASSERT_TRUE(def->TORL_GJ(1, std::uint64_t(round)));
            number = def->NUMTOR();
        }
        int unplayed = 0;
        {
            auto control = Control::open(number);
            ASSERT_TRUE(control) << control.status().toString();
            Control &c = **control;
            for (int points = 1; points <= 3; ++points) {
                const int winner = draw(1, 40);
                ASSERT_TRUE(*c.setStake(points, false, winner));
                ASSERT_TRUE(*c.setStake(points, true, winner + draw(0, 15)));
            }
            std::vector<int> order(c.JUETOR().size());
            std::iota(order.begin(), order.end(), 1);
            std::shuffle(order.begin(), order.end(), random);
            if (mode != ClosingMode::Complete) {
                // Some of the games, none of one participant's: his fee stays without a game.
                const std::string &absent
                    = c.DATPAR()[std::size_t(draw(0, int(c.DATPAR().size()) - 1))].initials;
                std::erase_if(order, [&](int game) {
                    const auto &seats = c.JUETOR()[std::size_t(game - 1)].players;
                    return std::find(seats.begin(), seats.end(), absent) != seats.end();
                });
                order.resize(std::size_t(draw(0, int(order.size()))));
            }
            for (const int game : order) {
                const int winners = draw(0, 4) == 0 ? draw(0, 100) : draw(101, 160);
                ASSERT_NO_FATAL_FAILURE(
                    result(c, game, winners, draw(0, winners), draw(0, 5) == 0));
            }
            unplayed = c.unplayedGames();
        }
        club::RebuildProgress quiet;
        m_messages.expect("IN", kRebuilt);
        ASSERT_TRUE(closeTournament(number, mode, quiet, unplayed).closed);
        ASSERT_TRUE(m_messages.done());

        // The rows of the date, as the independent reader sees them: their fields at
        // `columns`, the date first.
        const auto ofDate = [&](const char *file, std::vector<int> columns) {
            columns.insert(columns.begin(), 0);
            std::vector<QStringList> rows;
            for (const std::string &row : read(file, columns)) {
                const QStringList fields = QString::fromStdString(row).split('|');
                if (fields.value(0) == "-" && fields.value(1).toStdString() == day)
                    rows.push_back(fields.mid(2));
            }
            return rows;
        };
        const auto games = ofDate("JUEGOS.DBF", {1, 2, 3, 4, 7, 8});
        const auto other = ofDate("INGEGRSE.DBF", {1, 2, 3});
        const auto club = ofDate("CTASCLUB.DBF", {1, 4, 5});
        if (mode == ClosingMode::Erase) {
            EXPECT_TRUE(games.empty() && other.empty() && club.empty());
            continue;
        }
        std::map<std::string, long long> money;
        for (const QStringList &g : games) {
            for (int seat = 0; seat < 4; ++seat)
                money[g[seat].toStdString()] += seat < 2 ? g[4].toLongLong() : -g[5].toLongLong();
        }
        for (const QStringList &o : other)
            money[o[0].toStdString()] += o[1].toLongLong() - o[2].toLongLong();
        long long books = 0;
        for (const auto &[initials, amount] : money)
            books += amount;
        std::vector<std::string> clubRows;
        for (const QStringList &row : club) {
            clubRows.push_back(row[0].toStdString());
            books += row[1].toLongLong() - row[2].toLongLong();
        }
        EXPECT_EQ(clubRows, (std::vector<std::string>{"Impuestos", "ImpuestosTorneo"}));
        EXPECT_EQ(books, 0);

        auto capture = meeting::Capture::open(date);
        ASSERT_TRUE(capture) << capture.status().toString();
        std::set<std::string> listed;
        long long shown = 0;
        for (const meeting::AccountRow &a : (*capture)->accounts()) {
            listed.insert(meeting::trimmed(a.initials));
            shown += a.balance;
        }
        for (const meeting::ClubListRow &row : (*capture)->clubRows())
            shown += row.income - row.expense;
        std::set<std::string> withMoney;
        for (const auto &[initials, amount] : money)
            withMoney.insert(initials);
        EXPECT_EQ(listed, withMoney);
        EXPECT_EQ(shown, 0);
    }
}

// Erased: every row of the tournament and of its date goes from `TorneosR`, `TorParti`,
// `CtasClub`, `IngEgrSe` and `Juegos`; other dates and tournaments stay.
TEST_F(ClosingTest, EraseModeRemovesEverythingOfTheDate)
{
    ASSERT_NO_FATAL_FAILURE(startTournament(2));
    const auto earlierPlayers = only(read("TORPARTI.DBF", {0, 1, 6}), "-|1|");
    m_messages.expect("IN", kRebuilt);
    EXPECT_TRUE(close(ClosingMode::Erase).closed);
    EXPECT_TRUE(m_messages.done());

    EXPECT_EQ(read("JUEGOS.DBF", {0, 1}), (std::vector<std::string>{"-|20240308|ANA"}));
    EXPECT_EQ(read("TORNEOSR.DBF", {0, 1}), (std::vector<std::string>{"-|1|20240301"}));
    EXPECT_EQ(read("TORPARTI.DBF", {0, 1, 6}), earlierPlayers);
    EXPECT_EQ(read("CTASCLUB.DBF", {0}), std::vector<std::string>{});
    EXPECT_EQ(read("INGEGRSE.DBF", {0, 1, 2}), (std::vector<std::string>{"-|20240308|ANA|7"}));
    ASSERT_NO_FATAL_FAILURE(expectRebuilt(false));
}

// The window's entry: stopped at its first question nothing changes and the control goes
// on; carried through, the control's tables are let go and the tournament is closed.
TEST_F(ClosingTest, TheWindowsEntryAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(startTournament(2));
    auto control = Control::open("0002");
    ASSERT_TRUE(control);
    Control &c = **control;
    club::RebuildProgress quiet;
    const Snapshot before = dataFiles(m_dir.path());
    m_messages.expect("NY", kFirstQuestion, false);
    EXPECT_FALSE(TLS_CT(c, quiet));
    EXPECT_EQ(dataFiles(m_dir.path()), before);
    EXPECT_TRUE(club::backups().empty());
    EXPECT_TRUE(c.refresh());

    m_messages.expect("NY", kFirstQuestion, true)
        .expect("NY", unplayedQuestion(1), true)
        .expect("YN", kErase, false)
        .expect("IN", kRebuilt);
    EXPECT_TRUE(TLS_CT(c, quiet));
    EXPECT_TRUE(m_messages.done());
    EXPECT_FALSE(tournamentIsOpen());
    EXPECT_EQ(only(read("JUEGOS.DBF", {0}), "20240315").size(), 2u);
    for (int n = 1; n <= store::kWorkAreas; ++n)
        EXPECT_EQ(store::area(n), nullptr) << "area " << n; // every table closed
}

// Another copy enters the last result between the questions (one game unplayed) and the
// closing: the closing stops before changing anything, and the tournament stays open.
TEST_F(ClosingTest, AChangeByAnotherCopyMeanwhileStopsTheClosing)
{
    ASSERT_NO_FATAL_FAILURE(startTournament(2));
    {
        auto control = Control::open("0002");
        ASSERT_TRUE(control);
        Control &c = **control;
        ASSERT_TRUE(*c.TLS_CJ(1, 3));
        c.entry().TANPGA = 110;
        ASSERT_TRUE(*c.TLS_CJ(3));
        ASSERT_TRUE(*c.TLS_CJ(7));
    }
    const Snapshot before = dataFiles(m_dir.path());
    m_messages.expect("ERROR",
                      "Otra copia del programa cambio los juegos del torneo mientras se preparaba "
                      "el cierre.\r\nRevisa los juegos y vuelve a cerrarlo");
    const ClosingResult result = close(ClosingMode::Meeting);
    EXPECT_FALSE(result.closed);
    EXPECT_TRUE(m_messages.done());
    EXPECT_EQ(dataFiles(m_dir.path()), before);
    EXPECT_TRUE(tournamentIsOpen());
}

// A failure injected at points all through the closing (its backup, its table writes and
// packs, the rebuild): a single failed write is undone at once by the closing itself, which
// puts its backup back; a crash (every write failing from there on) leaves the files half
// changed, and restoring the backup afterwards gives the folder back byte for byte.
TEST_F(ClosingTest, AClosingCutShortIsGivenBackByItsBackup)
{
    using store::FaultInjectingFileSystem;
    ASSERT_NO_FATAL_FAILURE(startTournament(2));
    store::CIERRA();
    const Snapshot original = dataFiles(m_dir.path());
    FaultInjectingFileSystem faulty(store::FileSystem::native());
    store::setFileSystem(&faulty);
    const auto use = [](const fs::path &folder) {
        core::Session::instance().setInstallationFolder(folder.string());
        core::Session::instance().aliases.clear();
    };

    // Counted on copies: the backup alone, then the whole closing.
    std::uint64_t backupWrites = 0, allWrites = 0;
    {
        TempDir first, second;
        first.copyFrom(m_dir.path());
        second.copyFrom(m_dir.path());
        Captured messages;
        use(first.path());
        faulty.resetCounts();
        ASSERT_TRUE(club::backup({}, "Cuenta").isOk());
        backupWrites = faulty.count(FaultInjectingFileSystem::Operation::Write);
        use(second.path());
        faulty.resetCounts();
        ASSERT_TRUE(close(ClosingMode::Meeting).closed);
        allWrites = faulty.count(FaultInjectingFileSystem::Operation::Write);
        ASSERT_GT(allWrites, backupWrites + 20);
    }
    std::vector<std::uint64_t> points = {backupWrites / 2, backupWrites + 1, backupWrites + 2};
    for (int k = 1; k < 10; ++k)
        points.push_back(backupWrites + (allWrites - backupWrites) * std::uint64_t(k) / 10);

    for (const bool crash : {false, true}) {
        for (const std::uint64_t nth : points) {
            SCOPED_TRACE((crash ? "crash at write " : "failed write ") + std::to_string(nth));
            TempDir copy;
            copy.copyFrom(m_dir.path());
            use(copy.path());
            ClosingResult result;
            {
                Captured messages;
                faulty.resetCounts();
                faulty.inject({FaultInjectingFileSystem::Operation::Write, nth, crash});
                result = close(ClosingMode::Meeting);
                EXPECT_TRUE(faulty.fired());
                EXPECT_FALSE(messages.shown.empty());
                // A single failed write may fall where the work goes on without it (the
                // marker of working alone); after a crash nothing can be finished.
                if (crash) {
                    EXPECT_FALSE(result.closed);
                }
                if (crash && nth > backupWrites) {
                    EXPECT_FALSE(result.restored);
                    EXPECT_NE(messages.shown.back().find("Regresa el respaldo " + result.backup),
                              std::string::npos)
                        << messages.shown.back();
                }
            }
            faulty.clearFault();
            store::CIERRA();
            if (!result.restored && !result.backup.empty()) {
                // The organiser restores it from the list of backups.
                Captured messages;
                const core::Status restored = club::restore(result.backup);
                ASSERT_TRUE(restored) << restored.toString();
            }
            EXPECT_EQ(differing(dataFiles(copy.path()), original), std::vector<std::string>{});
        }
    }
    store::setFileSystem(nullptr);
    use(m_dir.path());
}
