#pragma once

// The standings and the money of an open long tournament, derived from its games, its stakes,
// fee and prize percentages, the auction and the participants' other amounts. Plain
// computation: the tables are read and written by Control.

#include "meeting/Stakes.h"
#include "tournament/Definition.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tournament {

// The points of a game from the tantos of the two pairs. Winners above 100: 3 ("Zapato")
// when the losers made none, 2 ("Doble") up to 50, 1 ("Sencillo") from 51 on. Winners at
// most 100 (a game ended by the time limit): 2 when the losers made fewer than half the
// winners' tantos rounded half up (45 for 90, 38 for 75), 1 otherwise.
int pointsFromTantos(int winners, int losers);

// `percent` of `amount`, rounded half up (`REDON`): the prize of a place.
int share(int amount, int percent);

// An amount of an auctioned participant (his price, an auction prize) split with his buyer:
// the buyer's part is `buyerPercent` of it rounded half up, the participant's part what is
// left, so that the two always add up to the amount (25 at 50 %: 13 and 12).
struct Split
{
    int participant = 0;
    int buyer = 0;
};
Split splitWithBuyer(int amount, int buyerPercent);

// A game of the schedule (a `JUETOR` row).
struct TournamentGame
{
    int number = 0;                     // NJ: 1..n, the order of the date's `Juegos` rows
    int table = 0;                      // M
    std::array<std::string, 4> players; // Gan1, Gan2, Per1, Per2 (`JUG1`..`JUG4`, as stored)
    int points = 0;                     // Pts (`JSDT`): 0 = not played yet
    bool justina = false;               // Js (`JUST`)
    int tantosWon = 0;                  // TanG, kept in "Torneo.INI"
    int tantosLost = 0;                 // TanP
    int winnerAmount = 0;               // ImGa (`IMGA`): each winner collects
    int loserAmount = 0;                // ImPe (`IMPE`): each loser pays
    std::uint32_t recno = 0;            // its `Juegos` row

    bool played() const { return points > 0; }
    friend bool operator==(const TournamentGame &, const TournamentGame &) = default;
};

// A participant's row of the standings and accounts (a `DATPAR` row; the numbers are its
// columns).
struct Standing
{
    int place = 0;            // 1 Lug
    std::string initials;     // 2 Inic (`NJUG`, as stored)
    std::string name;         // 3 from `Jugador`
    int pointsDiff = 0;       // 4 DifPts = 11 - 12
    int gamesDiff = 0;        // 5 DifJue = 14 - 15
    int tantosDiff = 0;       // 6 DifTan = 16 - 17
    double performance = 0;   // 7 Desempe (`RATI` of `TorParti`)
    int balance = 0;          // 9 SALDO = 26 - 31 + 33
    int pointsWon = 0;        // 11 PtsG
    int pointsLost = 0;       // 12 PtsP
    int played = 0;           // 13 JuJu
    int won = 0;              // 14 JuGa
    int lost = 0;             // 15 JuPe
    int tantosWon = 0;        // 16 TanG
    int tantosLost = 0;       // 17 TanP
    std::string buyer;        // 19 SComp (`COMP`)
    int price = 0;            // 20 SImpo (`ISUB`)
    int buyerPercent = 50;    // 21 $%Ad (`PADC`)
    int tournamentPrize = 0;  // 23 PremTor
    int auctionPrize = 0;     // 24 PremSub
    int otherIncome = 0;      // 25 OtrIng (`OTIN`)
    int totalIncome = 0;      // 26 TotIng = 23 + 24 + 25
    int fee = 0;              // 28 Insc
    int auctionPurchases = 0; // 29 ComSub
    int otherExpense = 0;     // 30 OtrEgr (`OTEG`)
    int totalExpense = 0;     // 31 TotEgr = 28 + 29 + 30
    int gameMoney = 0;        // 33 XJgos: collected - paid in played games
    int registration = 0;     // 34: position of the `TorParti` row, the last tie-break

    friend bool operator==(const Standing &, const Standing &) = default;
};

// A pot shared among the first three places by the prize percentages; the rest is the
// club's tax.
struct Pot
{
    int total = 0;               // BOLTOR, BOLSUB
    std::array<int, 3> prizes{}; // PRETOR, PRESUB
    int tax = 0;                 // IMPTOR, IMPSUB
    friend bool operator==(const Pot &, const Pot &) = default;
};

// A participant's other income and expense of the date (his `IngEgrSe` row).
struct OtherAmounts
{
    int income = 0;
    int expense = 0;
};

// `amount` of participant `auctioned` split with his buyer among `rows`: by the buyer's
// percentage, or all of it his own when his buyer is not one of `rows` (damaged data: the
// buyer's part would stand on nobody's books).
Split auctionSplit(const std::vector<Standing> &rows, const Standing &auctioned, int amount);

// What the recompute derives besides the rows.
struct Tally
{
    Pot tournament;    // the fees
    Pot auction;       // the auction prices
    int stakesTax = 0; // the club's tax on the played games: the date's "Impuestos"
    friend bool operator==(const Tally &, const Tally &) = default;
};

// Derives everything again from scratch, nothing carried over from an earlier call:
// - `games`: every played game re-priced from `stakes` (doubled for a Justina); unplayed
//   games keep their amounts;
// - `rows`: every derived column cleared and counted again from the played games, the
//   other amounts of `other` (by initials), the fee, the auction purchases and prizes
//   (the price and auction prize of an auctioned participant split with his buyer by
//   auctionSplit); then sorted into the standings (points, games and tantos differences,
//   performance, all descending, then registration) with places 1..N, and the prizes of
//   the first three places given.
// `fees.tax` is not read: the tax percentage is what the three prizes leave.
Tally computeStandings(std::vector<TournamentGame> &games,
                       std::vector<Standing> &rows,
                       const meeting::Stakes &stakes,
                       const Fees &fees,
                       const std::map<std::string, OtherAmounts> &other);

} // namespace tournament
