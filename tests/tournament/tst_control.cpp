// The control of an open tournament on real tables: results captured by their tantos with
// the questions and refusals of each field, the swap that holds after "Cancelar", a game
// marked as not played, the stakes, fee and prizes written and every game re-priced, the
// club rows of the date, a participant's account, a recompute that leaves every file as it
// was, and two copies working on one tournament.

#include "ControlFixture.h"

#include "meeting/Catalogs.h"
#include "meeting/Text.h"
#include "tournament/Control.h"
#include "tournament/TournamentFile.h"

using namespace tournament;
using namespace testsupport;
using core::Date;

namespace {

const std::string kLosersAbove
    = "Los tantos que los perdedores ganaron no pueden ser mas que los de los ganadores";
const std::vector<std::string> kGameFields
    = {"JUG1", "JUG2", "JUG3", "JUG4", "JSDT", "JUST", "IMGA", "IMPE"};
const std::vector<std::string> kClubFields = {"FECH", "CONC", "CCON", "INGR", "EGRE", "SLDO"};

std::string joined(const std::array<std::string, 4> &players)
{
    std::string s = meeting::trimmed(players[0]);
    for (std::size_t i = 1; i < 4; ++i) {
        s += '|';
        s += meeting::trimmed(players[i]);
    }
    return s;
}

class ControlTest : public ControlFixture
{
protected:
    std::map<std::string, std::string> files() const { return folderSnapshot(m_dir.path()); }

    static std::vector<std::string> games() { return tableRows("Juegos", kGameFields); }
    static std::vector<std::string> clubRows() { return tableRows("CtasClub", kClubFields); }
};

} // namespace

// 101/0 is a Zapato, 120/50 a Doble, 120/51 a Sencillo; 90 by time (confirmed) with 44 is a
// Doble (the bound is 45) and with 45 a Sencillo; 0/0 confirmed is a played game of one
// point. Each result is written to its `Juegos` row with the stakes' amounts, and its tantos
// to "Torneo.INI".
TEST_F(ControlTest, ResultsArePricedByThePointsTheirTantosGive)
{
    auto c = start(firstPlayers(4));
    ASSERT_TRUE(c);
    struct Case
    {
        int winners, losers, points;
    };
    const Case cases[] = {
        {101, 0, 3},
        {120, 50, 2},
        {120, 51, 1},
        {90, 44, 2},
        {90, 45, 1},
        {0, 0, 1},
    };
    const int winner[] = {10, 20, 30}, loser[] = {15, 25, 45};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.winners) + "/" + std::to_string(k.losers));
        ASSERT_NO_FATAL_FAILURE(result(*c, 2, k.winners, k.losers));
        const TournamentGame &g = c->JUETOR()[1];
        EXPECT_EQ(g.points, k.points);
        EXPECT_EQ(games()[1],
                  joined(g.players) + "|" + std::to_string(k.points) + "|F|"
                      + std::to_string(winner[k.points - 1]) + "|"
                      + std::to_string(loser[k.points - 1]));
        auto file = readTournamentFile(3);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->tantos[1], (GameTantos{k.winners, k.losers}));
        EXPECT_EQ(c->entry().JUESEL, 0); // the capture is cleared
        EXPECT_EQ(c->entry().PARGAN, " / ");
    }
    EXPECT_TRUE(m_messages.done());
}

// Losers above the winners are refused in their field and at "Aceptar"; an abnormal end
// denied in the winners' field or at "Aceptar" is refused: nothing is written.
TEST_F(ControlTest, RefusedResultsWriteNothing)
{
    auto c = start(firstPlayers(4));
    ASSERT_TRUE(c);
    const auto before = files();

    ASSERT_TRUE(*c->TLS_CJ(1, 1));
    EXPECT_EQ(c->entry().PARGAN,
              meeting::trimmed(c->JUETOR()[0].players[0]) + "/"
                  + meeting::trimmed(c->JUETOR()[0].players[1]));
    c->entry().TANPGA = 120;
    EXPECT_TRUE(*c->TLS_CJ(3));
    c->entry().TANPPE = 130;
    m_messages.expect("ERROR", kLosersAbove).expect("ERROR", kLosersAbove);
    EXPECT_FALSE(*c->TLS_CJ(4));
    EXPECT_FALSE(*c->TLS_CJ(7));
    // The winners' field refuses them as well once the losers' holds more.
    m_messages.expect("ERROR", kLosersAbove);
    EXPECT_FALSE(*c->TLS_CJ(3));

    c->entry().TANPGA = 80;
    c->entry().TANPPE = 10;
    m_messages.expect("NY", kAbnormal, false).expect("NY", kAbnormal, false);
    EXPECT_FALSE(*c->TLS_CJ(3));
    EXPECT_FALSE(*c->TLS_CJ(7));
    ASSERT_GE(m_messages.shown.size(), 2u);
    EXPECT_EQ(m_messages.shown[m_messages.shown.size() - 2].caption,
              "Finalizacion anormal del juego");
    EXPECT_EQ(m_messages.shown.back().caption, "CONFIRMA la finalizacion anormal del juego");
    EXPECT_EQ(c->entry().JUESEL, 1); // still being captured

    // Confirmed in the winners' field, "Aceptar" asks no more.
    m_messages.expect("NY", kAbnormal, true);
    EXPECT_TRUE(*c->TLS_CJ(3));
    EXPECT_TRUE(c->entry().FINANO);
    EXPECT_EQ(c->entry().PTSPAR, 2);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(*c->TLS_CJ(7));
    EXPECT_EQ(c->JUETOR()[0].points, 2);
    EXPECT_TRUE(m_messages.done());
}

// A swap is written by whatever ends the capture, "Cancelar" included; "Eliminar" takes a
// played game back to not played, with no amounts and no tantos.
TEST_F(ControlTest, ASwapHoldsAfterCancelAndEliminarUnplaysTheGame)
{
    auto c = start(firstPlayers(4));
    ASSERT_TRUE(c);
    const auto players = c->JUETOR()[0].players;
    const std::array<std::string, 4> swapped = {players[2], players[3], players[0], players[1]};
    ASSERT_TRUE(*c->TLS_CJ(1, 1));
    ASSERT_TRUE(*c->TLS_CJ(2));
    EXPECT_EQ(c->JUETOR()[0].players, swapped); // shown at once
    EXPECT_EQ(c->entry().PARGAN, meeting::trimmed(players[2]) + "/" + meeting::trimmed(players[3]));
    c->entry().TANPGA = 130; // typed, then dropped
    m_messages.expect("IN", "De acuerdo a tus instrucciones, este juego NO se ha modificado");
    ASSERT_TRUE(*c->TLS_CJ(9));
    EXPECT_EQ(games()[0], joined(swapped) + "|0|F|0|0");
    EXPECT_EQ(readTournamentFile(3)->tantos[0], (GameTantos{0, 0}));

    ASSERT_NO_FATAL_FAILURE(result(*c, 1, 150, 20, true));
    EXPECT_EQ(games()[0], joined(swapped) + "|2|T|40|50");
    EXPECT_EQ(c->tally().stakesTax, 20);
    ASSERT_TRUE(*c->TLS_CJ(1, 1));
    EXPECT_TRUE(c->entry().JUEJUS);
    EXPECT_EQ(c->entry().TANPGA, 150);
    m_messages.expect("IN",
                      "De acuerdo a tus instrucciones, este juego se ha definido como NO JUGADO");
    ASSERT_TRUE(*c->TLS_CJ(8));
    EXPECT_EQ(games()[0], joined(swapped) + "|0|F|0|0");
    EXPECT_EQ(readTournamentFile(3)->tantos[0], (GameTantos{0, 0}));
    EXPECT_EQ(c->tally().stakesTax, 0);
    for (const Standing &r : c->DATPAR())
        EXPECT_EQ(r.played, 0) << r.initials;
    EXPECT_EQ(m_messages.shown.back().caption, "Juego NO JUGADO");

    // A game swapped and left for another one: the swap is written with the other's result.
    const auto third = c->JUETOR()[2].players;
    ASSERT_TRUE(*c->TLS_CJ(1, 3));
    ASSERT_TRUE(*c->TLS_CJ(2));
    ASSERT_NO_FATAL_FAILURE(result(*c, 2, 120, 0));
    EXPECT_EQ(games()[2], joined({third[2], third[3], third[0], third[1]}) + "|0|F|0|0");
    EXPECT_TRUE(m_messages.done());
}

// New stakes re-price every played game and the day's tax; they are kept in "Torneo.INI".
// With 10/12, 20/24, 30/36 a Doble Justina gives 40 and takes 48, 16 for the club.
TEST_F(ControlTest, StakesRepriceEveryPlayedGame)
{
    auto c = start(firstPlayers(4));
    ASSERT_TRUE(c);
    ASSERT_NO_FATAL_FAILURE(result(*c, 1, 120, 40, true));
    ASSERT_NO_FATAL_FAILURE(result(*c, 3, 101, 0));
    const int stakes[3][2] = {{10, 12}, {20, 24}, {30, 36}};
    for (int points = 1; points <= 3; ++points) {
        ASSERT_TRUE(*c->setStake(points, false, stakes[points - 1][0]));
        ASSERT_TRUE(*c->setStake(points, true, stakes[points - 1][1]));
    }
    const auto rows = games();
    EXPECT_EQ(rows[0].substr(rows[0].size() - 10), "|2|T|40|48");
    EXPECT_EQ(rows[2].substr(rows[2].size() - 10), "|3|F|30|36");
    EXPECT_EQ(c->tally().stakesTax, 16 + 12);
    const auto club = clubRows();
    ASSERT_GE(club.size(), 1u);
    EXPECT_EQ(club[0], kToday.dtos() + "|Impuestos|@@@|28|0|28");
    auto file = readTournamentFile(3);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->stakes, (meeting::Stakes{{10, 20, 30}, {12, 24, 36}}));
    // The stakes of the club stay as they were.
    EXPECT_EQ(*meeting::loadStakes(), (meeting::Stakes{{10, 20, 30}, {15, 25, 45}}));
}

// The fee and the percentages go to the tournament's row; 8 participants at 100 with
// 45/25/15 make 360/200/120 and 120 for the club, in the "ImpuestosTorneo" row after the
// "Impuestos" row. Percentages whose tax the table cannot hold are refused.
TEST_F(ControlTest, FeeAndPrizesAreWrittenAndTheClubKeepsTheRest)
{
    auto c = start(firstPlayers(8));
    ASSERT_TRUE(c);
    EXPECT_EQ(clubRows(),
              (std::vector<std::string>{kToday.dtos() + "|Impuestos|@@@|0|0|0",
                                        kToday.dtos() + "|ImpuestosTorneo|@@@|0|0|0"}));
    ASSERT_TRUE(*c->setFee(100));
    EXPECT_EQ(c->tally().tournament.prizes, (std::array<int, 3>{360, 200, 120}));
    EXPECT_EQ(clubRows()[1], kToday.dtos() + "|ImpuestosTorneo|@@@|120|0|120");
    ASSERT_TRUE(*c->setShare(1, 50));
    EXPECT_EQ(c->fees().tax, 10);
    EXPECT_EQ(tableRows("TorneosR", {"INSC", "PRE1", "PRE2", "PRE3", "IMPU"}),
              (std::vector<std::string>{"100|50|25|15|10"}));
    EXPECT_EQ(clubRows()[1], kToday.dtos() + "|ImpuestosTorneo|@@@|80|0|80");
    // 150 + 25 + 15 leaves -90, which the row holds; 180 would leave -120, which it cannot.
    ASSERT_TRUE(*c->setShare(1, 150));
    EXPECT_EQ(c->fees().tax, -90);
    const auto before = files();
    m_messages.expect("ERROR", "La suma de los porcentajes de premios no puede pasar de 199");
    EXPECT_FALSE(*c->setShare(1, 180));
    EXPECT_EQ(files(), before);
    EXPECT_EQ(c->fees().first, 150);
    for (const Standing &r : c->DATPAR())
        EXPECT_EQ(r.fee, 100);
    EXPECT_TRUE(m_messages.done());
}

// The club rows of the first tournament date start from 0; "Agregar" then "Aceptar" with
// nothing typed stores nothing; a row added counts in the balances, which are written; the
// opening row and the tax rows cannot be edited; a row emptied is deleted.
TEST_F(ControlTest, ClubRowsOfTheDate)
{
    ASSERT_NO_FATAL_FAILURE(addConcept());
    auto c = start(firstPlayers(4), 50);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->CUETOR().size(), 3u);
    EXPECT_EQ(c->CUETOR()[0].description, "Saldo Anterior");
    EXPECT_EQ(c->CUETOR()[0].balance, 0);
    EXPECT_EQ(c->CUETOR()[2].balance, 30); // 15 % of 200

    const auto before = files();
    meeting::ClubListRow draft = c->clubRowDraft(-1);
    EXPECT_EQ(draft.conceptKey, "REF");
    EXPECT_EQ(draft.date, kToday);
    ASSERT_TRUE(c->finishClubRow(-1, true, draft));
    EXPECT_EQ(c->CUETOR().size(), 3u);
    EXPECT_EQ(files(), before);

    draft.description = "Botanas";
    draft.expense = 45;
    ASSERT_TRUE(c->finishClubRow(-1, true, draft));
    ASSERT_EQ(c->CUETOR().size(), 4u);
    EXPECT_EQ(c->CUETOR()[3].balance, -15);
    EXPECT_EQ(clubRows().back(), kToday.dtos() + "|Botanas|REF|0|45|-15");

    for (int row : {0, 1, 2}) {
        m_messages.expect("ERROR", "Este renglon no puede ser editado");
        EXPECT_EQ(c->clubRowProblem(row, true), "Este renglon no puede ser editado");
    }
    EXPECT_EQ(c->clubRowProblem(3, true), "");
    meeting::ClubListRow edit = c->clubRowDraft(3);
    edit.expense = 60;
    ASSERT_TRUE(c->finishClubRow(3, false, edit)); // cancelled
    EXPECT_EQ(c->CUETOR()[3].expense, 45);
    edit.description = "";
    edit.expense = 0;
    ASSERT_TRUE(c->finishClubRow(3, true, edit));
    EXPECT_EQ(c->CUETOR().size(), 3u);
    EXPECT_EQ(clubRows().size(), 2u);
    EXPECT_TRUE(m_messages.done());
}

// The opening balance is the balance of the last row before the date.
TEST_F(ControlTest, TheOpeningBalanceComesFromTheDateBefore)
{
    ASSERT_TRUE(appendRow("CtasClub", [](store::Table &t) {
        return t.setDate(t.fieldIndex("FECH"), kToday.addDays(-7))
               && t.setString(t.fieldIndex("CONC"), "Impuestos")
               && t.setString(t.fieldIndex("CCON"), "@@@") && t.setNumber(t.fieldIndex("INGR"), 500)
               && t.setNumber(t.fieldIndex("SLDO"), 500);
    }));
    auto c = start(firstPlayers(4));
    ASSERT_TRUE(c);
    ASSERT_NO_FATAL_FAILURE(result(*c, 1, 101, 0));
    EXPECT_EQ(c->CUETOR()[0].balance, 500);
    EXPECT_EQ(c->CUETOR()[1].balance, 530);
    EXPECT_EQ(clubRows()[1], kToday.dtos() + "|Impuestos|@@@|30|0|530");
}

// A participant without games has an account all the same; his other amounts make his
// `IngEgrSe` row and count in his balance; both back to 0 delete the row.
TEST_F(ControlTest, AParticipantsAccount)
{
    auto c = start(
        firstPlayers(5),
        0,
        {{"BETO", 200, 50}, {"CARL", 100, 40}, {"ANA", 0, 50}, {"ANA", 0, 50}, {"ANA", 0, 50}});
    ASSERT_TRUE(c);
    const auto rowOf = [&](const std::string &initials) {
        for (std::size_t i = 0; i < c->DATPAR().size(); ++i)
            if (c->DATPAR()[i].initials == initials)
                return int(i);
        return -1;
    };
    // No game played: the standings go by performance, DORA, ANA, CARL, BETO, EDUA. Of the
    // 2nd auction prize (75) her buyer takes half rounded up (38) and she the 37 left; she
    // takes half rounded up of DORA's (135) and CARL's (45), whom she bought.
    TournamentAccount a = c->account(rowOf("ANA "));
    EXPECT_EQ(a.initials, "ANA ");
    EXPECT_EQ(a.name, "Ana Lopez");
    EXPECT_TRUE(a.games.empty());
    EXPECT_EQ(a.gamesWon, 0);
    EXPECT_EQ(a.gamesLost, 0);
    ASSERT_EQ(a.auction.size(), 4u); // her own row, then the three she bought
    EXPECT_EQ(a.auction[0].initials, "ANA ");
    EXPECT_EQ(a.auction[0].price, 200);
    EXPECT_EQ(a.auction[0].percent, 50);
    EXPECT_EQ(a.auction[0].cost, 100);
    EXPECT_EQ(a.auction[0].prize, 37);
    int prizes = 0;
    for (const auto &line : a.auction)
        prizes += line.prize;
    EXPECT_EQ(prizes, 37 + 68 + 23);
    EXPECT_EQ(a.totalExpense(), 100);
    // Every account's lines are the parts its row counts, and together they are the whole
    // auction: the prices paid and the prizes given.
    int allCosts = 0, allPrizes = 0;
    for (std::size_t row = 0; row < c->DATPAR().size(); ++row) {
        const TournamentAccount each = c->account(int(row));
        int rowCosts = 0, rowPrizes = 0;
        for (const auto &line : each.auction) {
            rowCosts += line.cost;
            rowPrizes += line.prize;
        }
        EXPECT_EQ(rowCosts, each.auctionPurchases) << each.initials;
        EXPECT_EQ(rowPrizes, each.auctionPrize) << each.initials;
        EXPECT_EQ(each.auctionPurchases, c->DATPAR()[row].auctionPurchases);
        EXPECT_EQ(each.auctionPrize, c->DATPAR()[row].auctionPrize);
        allCosts += rowCosts;
        allPrizes += rowPrizes;
    }
    EXPECT_EQ(allCosts, c->tally().auction.total);
    EXPECT_EQ(allPrizes, c->tally().auction.total - c->tally().auction.tax);

    ASSERT_TRUE(c->storeOtherAmounts(rowOf("ANA "), 25, 10));
    EXPECT_EQ(tableRows("IngEgrSe", {"FECH", "INIC", "OTIN", "OTEG"}),
              (std::vector<std::string>{kToday.dtos() + "|ANA|25|10"}));
    const Standing ana = c->DATPAR()[std::size_t(rowOf("ANA "))];
    EXPECT_EQ(ana.otherIncome, 25);
    EXPECT_EQ(ana.totalIncome, prizes + 25);
    EXPECT_EQ(ana.totalExpense, 100 + 10);
    EXPECT_EQ(ana.balance, prizes + 25 - 110);
    ASSERT_TRUE(c->storeOtherAmounts(rowOf("ANA "), 0, 0));
    EXPECT_TRUE(tableRows("IngEgrSe", {"INIC"}).empty());

    ASSERT_NO_FATAL_FAILURE(result(*c, 1, 120, 60));
    const TournamentGame &g = c->JUETOR()[0];
    const auto at = std::find(g.players.begin(), g.players.end(), "ANA ");
    a = c->account(rowOf("ANA "));
    if (at == g.players.end()) {
        EXPECT_TRUE(a.games.empty());
    } else {
        ASSERT_EQ(a.games.size(), 1u);
        const bool won = at - g.players.begin() < 2;
        EXPECT_EQ(a.games[0].collected, won ? 10 : 0);
        EXPECT_EQ(a.games[0].paid, won ? 0 : 15);
        EXPECT_EQ(a.gamesWon - a.gamesLost, c->DATPAR()[std::size_t(rowOf("ANA "))].gameMoney);
    }
}

// Running the recompute again, or entering the tournament again, leaves every file of the
// installation as it was, byte for byte: nothing accumulates.
TEST_F(ControlTest, RecomputingAgainChangesNoByte)
{
    ASSERT_NO_FATAL_FAILURE(addConcept());
    auto c = start(firstPlayers(4),
                   100,
                   {{"BETO", 300, 50}, {"ANA", 200, 60}, {"DORA", 150, 50}, {"CARL", 50, 50}});
    ASSERT_TRUE(c);
    ASSERT_NO_FATAL_FAILURE(result(*c, 1, 120, 50, true));
    ASSERT_NO_FATAL_FAILURE(result(*c, 2, 90, 20));
    ASSERT_TRUE(*c->setStake(2, true, 27));
    ASSERT_TRUE(c->storeOtherAmounts(1, 40, 5));
    meeting::ClubListRow row = c->clubRowDraft(-1);
    row.description = "Refrescos";
    row.income = 12;
    ASSERT_TRUE(c->finishClubRow(-1, true, row));

    const auto once = files();
    const auto shown = c->DATPAR();
    ASSERT_TRUE(*c->TLS_RCT(true));
    EXPECT_EQ(files(), once);
    ASSERT_TRUE(*c->TLS_RCT(true));
    EXPECT_EQ(files(), once);
    EXPECT_EQ(c->DATPAR(), shown);
    c.reset();
    c = enter();
    ASSERT_TRUE(c);
    EXPECT_EQ(files(), once);
    EXPECT_EQ(c->DATPAR(), shown);
}

// Two copies in one tournament, each with the lists it read: a result entered by one is
// kept when the other enters another from its older lists, and the other sees it at its
// next refresh; a copy capturing a game does not refresh under the user's hands.
TEST_F(ControlTest, TwoCopiesNeverLoseAResult)
{
    auto first = start(firstPlayers(4));
    ASSERT_TRUE(first);
    auto second = enter();
    ASSERT_TRUE(second);
    ASSERT_NO_FATAL_FAILURE(result(*first, 1, 120, 30));
    ASSERT_NO_FATAL_FAILURE(result(*second, 2, 101, 0));
    EXPECT_EQ(second->JUETOR()[0].points, 2);
    EXPECT_EQ(games()[0].substr(games()[0].size() - 10), "|2|F|20|25");
    EXPECT_EQ(games()[1].substr(games()[1].size() - 10), "|3|F|30|45");

    ASSERT_TRUE(*first->TLS_CJ(1, 3));
    EXPECT_FALSE(*first->refresh());
    EXPECT_EQ(first->JUETOR()[1].points, 0); // not yet
    m_messages.expect("IN", "De acuerdo a tus instrucciones, este juego NO se ha modificado");
    ASSERT_TRUE(*first->TLS_CJ(9));
    EXPECT_EQ(first->JUETOR()[1].points, 3);
    EXPECT_EQ(first->DATPAR(), second->DATPAR());

    ASSERT_TRUE(*second->setFee(20));
    EXPECT_TRUE(*first->refresh());
    EXPECT_EQ(first->fees().fee, 20);
    EXPECT_EQ(first->DATPAR(), second->DATPAR());
    EXPECT_EQ(first->CUETOR(), second->CUETOR());
    EXPECT_FALSE(*first->refresh());
}
