/*
 * Turns a tournament's games and participant rows into standings, prizes and balances.
 * computeStandings first clears every derived column of the rows, keeping only each participant's
 * identity, performance, auction terms and registration. It then prices each played game from the
 * stakes and counts it for its four seats, adds the other amounts, fee and auction purchases,
 * sorts the rows, and hands out prizes from the two pots built by potOf. share gives every
 * percentage with one rounding rule, and splitWithBuyer and auctionSplit keep an auctioned
 * participant's two parts summing exactly to the whole amount.
 */
#include "tournament/Standings.h"

#include "core/Helpers.h"

#include <algorithm>

namespace tournament {

namespace {

// Each prize is rounded on its own, and the tax is whatever the three rounded prizes leave rather
// than a separately rounded percentage: a total of 100 at 50/30/15 gives prizes 50, 30 and 15 and
// a tax of 5.
Pot potOf(int total, const Fees &fees)
{
    Pot pot;
    pot.total = total;
    const int percents[] = {fees.first, fees.second, fees.third};
    pot.tax = total;
    for (std::size_t k = 0; k < 3; ++k) {
        pot.prizes[k] = share(total, percents[k]);
        pot.tax -= pot.prizes[k];
    }
    return pot;
}

} // namespace

int share(int amount, int percent)
{
    // The product is taken in double so nothing truncates before rounding: 25 at 50 gives 12.5,
    // which REDON takes to 13.
    return int(core::REDON(double(amount) * percent / 100.0));
}

Split splitWithBuyer(int amount, int buyerPercent)
{
    Split split;
    split.buyer = share(amount, buyerPercent);
    // Taking the participant's part as the remainder keeps the two parts summing to the amount
    // whatever the rounding did to the buyer's part.
    split.participant = amount - split.buyer;
    return split;
}

Split auctionSplit(const std::vector<Standing> &rows, const Standing &auctioned, int amount)
{
    const bool bought = std::any_of(
        rows.begin(), rows.end(), [&](const Standing &r) { return r.initials == auctioned.buyer; });
    // A buyer missing from the rows makes the percentage 0, so share gives him nothing and the
    // whole amount stays with the participant.
    return splitWithBuyer(amount, bought ? auctioned.buyerPercent : 0);
}

int pointsFromTantos(int winners, int losers)
{
    if (winners > 100) {
        if (losers <= 0)
            return 3;
        return losers <= 50 ? 2 : 1;
    }
    // Ended by the time limit: half the winners' tantos, rounded half up, is the bound.
    const int bound = (winners + 1) / 2;
    // For 75 winners' tantos the bound is 38: 37 losers' tantos give 2 points, 38 give 1.
    return losers < bound ? 2 : 1;
}

Tally computeStandings(std::vector<TournamentGame> &games,
                       std::vector<Standing> &rows,
                       const meeting::Stakes &stakes,
                       const Fees &fees,
                       const std::map<std::string, OtherAmounts> &other)
{
    Tally tally;
    for (Standing &r : rows) {
        // The copy is taken before the reset because assigning a fresh Standing wipes every
        // column; only these inputs survive, so a second call starts from the same state as the
        // first.
        const Standing kept = r;
        r = Standing();
        r.initials = kept.initials;
        r.name = kept.name;
        r.performance = kept.performance;
        r.buyer = kept.buyer;
        r.price = kept.price;
        r.buyerPercent = kept.buyerPercent;
        r.registration = kept.registration;
    }
    const auto rowOf = [&rows](const std::string &initials) -> Standing * {
        for (Standing &r : rows)
            if (r.initials == initials)
                return &r;
        return nullptr;
    };

    // The pots and their prizes.
    tally.tournament = potOf(fees.fee * int(rows.size()), fees);
    int prices = 0;
    for (const Standing &r : rows)
        prices += r.price;
    tally.auction = potOf(prices, fees);

    // The played games, priced by the stakes, counted for their four players.
    for (TournamentGame &g : games) {
        if (!g.played())
            continue;
        // Points above 3 are not priced from the stakes: the amounts already on such a game are
        // kept and counted as they stand.
        if (g.points <= 3) {
            const int factor = g.justina ? 2 : 1;
            g.winnerAmount = stakes.winner(g.points) * factor;
            g.loserAmount = stakes.loser(g.points) * factor;
        }
        // Two losers pay and two winners collect, so the club keeps the difference twice: losers
        // paying 60 and winners collecting 50 add 20.
        tally.stakesTax += (g.loserAmount - g.winnerAmount) * 2;
        for (std::size_t seat = 0; seat < 4; ++seat) {
            Standing *r = rowOf(g.players[seat]);
            if (!r)
                continue; // not registered: damaged data, counted for nobody
            r->played += 1;
            // Seats 0 and 1 are the winners and 2 and 3 the losers; a loser's tantos are counted
            // mirrored, the game's lost tantos being the ones he won.
            if (seat < 2) {
                r->pointsWon += g.points;
                r->won += 1;
                r->tantosWon += g.tantosWon;
                r->tantosLost += g.tantosLost;
                r->gameMoney += g.winnerAmount;
            } else {
                r->pointsLost += g.points;
                r->lost += 1;
                r->tantosWon += g.tantosLost;
                r->tantosLost += g.tantosWon;
                r->gameMoney -= g.loserAmount;
            }
        }
    }

    for (Standing &r : rows) {
        r.pointsDiff = r.pointsWon - r.pointsLost;
        r.gamesDiff = r.won - r.lost;
        r.tantosDiff = r.tantosWon - r.tantosLost;
        if (const auto it = other.find(r.initials); it != other.end()) {
            r.otherIncome = it->second.income;
            r.otherExpense = it->second.expense;
        }
        r.fee = fees.fee;
    }
    // Each participant pays for the part of himself his buyer did not take; the buyer pays
    // for his part.
    for (Standing &r : rows) {
        // Purchases accumulate from two sides: a participant's own part of his price, plus the
        // buyer's part of every participant he bought.
        const Split price = auctionSplit(rows, r, r.price);
        r.auctionPurchases += price.participant;
        if (Standing *buyer = rowOf(r.buyer))
            buyer->auctionPurchases += price.buyer;
    }

    // The stable sort with registration as the last key makes the order fully determined: with
    // every other key equal, the earlier registration comes first.
    std::stable_sort(rows.begin(), rows.end(), [](const Standing &a, const Standing &b) {
        if (a.pointsDiff != b.pointsDiff)
            return a.pointsDiff > b.pointsDiff;
        if (a.gamesDiff != b.gamesDiff)
            return a.gamesDiff > b.gamesDiff;
        if (a.tantosDiff != b.tantosDiff)
            return a.tantosDiff > b.tantosDiff;
        if (a.performance != b.performance)
            return a.performance > b.performance;
        return a.registration < b.registration;
    });

    // The first three places take the prizes; an auctioned participant shares his auction
    // prize with his buyer, who keeps his own prizes besides.
    for (std::size_t k = 0; k < 3 && k < rows.size(); ++k) {
        Standing &r = rows[k];
        r.tournamentPrize = tally.tournament.prizes[k];
        const Split prize = auctionSplit(rows, r, tally.auction.prizes[k]);
        r.auctionPrize += prize.participant;
        if (Standing *buyer = rowOf(r.buyer))
            buyer->auctionPrize += prize.buyer;
    }

    for (std::size_t i = 0; i < rows.size(); ++i) {
        Standing &r = rows[i];
        // Places follow the sorted position from 1, so no two rows share a place even on a full
        // tie.
        r.place = int(i) + 1;
        r.totalIncome = r.tournamentPrize + r.auctionPrize + r.otherIncome;
        r.totalExpense = r.fee + r.auctionPurchases + r.otherExpense;
        // Income 300, expense 150 and game money of -40 give a balance of 110.
        r.balance = r.totalIncome - r.totalExpense + r.gameMoney;
    }
    return tally;
}

} // namespace tournament
