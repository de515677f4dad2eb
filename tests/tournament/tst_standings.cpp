// The standings and money of a tournament computed from its games (no tables): the points a
// game is worth by its tantos, the stakes doubled for a Justina, the pots and their prizes
// rounded half up, the auction shares split with the buyer so that no unit is made or lost,
// the order of the standings.

#include "tournament/Standings.h"

#include <gtest/gtest.h>

#include <random>

using namespace tournament;

namespace {

const meeting::Stakes kStakes{{10, 20, 30}, {12, 24, 36}};

Standing participant(const std::string &initials,
                     int registration,
                     double performance = 500,
                     const std::string &buyer = "    ",
                     int price = 0,
                     int percent = 50)
{
    Standing s;
    s.initials = initials;
    s.registration = registration;
    s.performance = performance;
    s.buyer = buyer;
    s.price = price;
    s.buyerPercent = percent;
    return s;
}

std::vector<Standing> participants(int count)
{
    static const char *const kInitials[]
        = {"P10 ", "P11 ", "P12 ", "P13 ", "P14 ", "P15 ", "P16 ", "P17 ", "P18 ", "P19 "};
    std::vector<Standing> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(participant(kInitials[i], i + 1));
    return rows;
}

TournamentGame game(const std::array<std::string, 4> &players,
                    int points,
                    bool justina = false,
                    int won = 0,
                    int lost = 0)
{
    TournamentGame g;
    g.players = players;
    g.points = points;
    g.justina = justina;
    g.tantosWon = won;
    g.tantosLost = lost;
    return g;
}

const Standing &rowOf(const std::vector<Standing> &rows, const std::string &initials)
{
    for (const Standing &r : rows)
        if (r.initials == initials)
            return r;
    static const Standing none;
    ADD_FAILURE() << "no row " << initials;
    return none;
}

} // namespace

TEST(Standings, PointsFollowFromTheTantos)
{
    struct Case
    {
        int winners, losers, points;
    };
    const Case cases[] = {
        {101, 0, 3},
        {120, 0, 3},
        {101, 1, 2},
        {120, 50, 2},
        {120, 51, 1},
        {150, 149, 1},
        {90, 44, 2},
        {90, 45, 1},
        {75, 37, 2},
        {75, 38, 1},
        {100, 0, 2},
        {100, 50, 1},
        {0, 0, 1},
        {1, 0, 2},
        {100, 49, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pointsFromTantos(c.winners, c.losers), c.points)
            << c.winners << " / " << c.losers;
}

// The stakes Sencillo 10/12, Doble 20/24, Zapato 30/36: a Doble Justina gives 40 to each
// winner, takes 48 from each loser and 16 to the club; a game not played keeps its amounts
// and counts for nobody.
TEST(Standings, ADobleJustinaDoublesTheStakes)
{
    auto rows = participants(4);
    std::vector<TournamentGame> games = {
        game({"P10 ", "P11 ", "P12 ", "P13 "}, 2, true, 110, 30),
        game({"P12 ", "P13 ", "P10 ", "P11 "}, 0),
    };
    games[1].winnerAmount = 7; // left from an earlier capture: not the stakes' business
    const Tally t = computeStandings(games, rows, kStakes, Fees{}, {});
    EXPECT_EQ(games[0].winnerAmount, 40);
    EXPECT_EQ(games[0].loserAmount, 48);
    EXPECT_EQ(games[1].winnerAmount, 7);
    EXPECT_EQ(t.stakesTax, 16);
    const Standing &winner = rowOf(rows, "P10 ");
    EXPECT_EQ(winner.gameMoney, 40);
    EXPECT_EQ(winner.balance, 40);
    EXPECT_EQ(winner.pointsWon, 2);
    EXPECT_EQ(winner.played, 1);
    EXPECT_EQ(winner.tantosDiff, 80);
    const Standing &loser = rowOf(rows, "P13 ");
    EXPECT_EQ(loser.gameMoney, -48);
    EXPECT_EQ(loser.pointsDiff, -2);
    EXPECT_EQ(loser.gamesDiff, -1);
    EXPECT_EQ(loser.tantosWon, 30);
    EXPECT_EQ(loser.tantosLost, 110);
}

TEST(Standings, PotsArePaidToTheFirstThreePlaces)
{
    struct Case
    {
        int participants, fee, first, second, third;
        std::array<int, 3> prizes;
        int tax;
    };
    const Case cases[] = {
        {8, 100, 45, 25, 15, {360, 200, 120}, 120},
        // 33 x 350 / 100 = 115.5, rounded half up.
        {7, 50, 33, 25, 15, {116, 88, 53}, 93},
        // Prizes above the whole: this window refuses nothing, the tax goes negative.
        {4, 100, 60, 30, 20, {240, 120, 80}, -40},
    };
    for (const Case &c : cases) {
        auto rows = participants(c.participants);
        std::vector<TournamentGame> games;
        Fees fees;
        fees.fee = c.fee;
        fees.first = c.first;
        fees.second = c.second;
        fees.third = c.third;
        const Tally t = computeStandings(games, rows, kStakes, fees, {});
        EXPECT_EQ(t.tournament.total, c.participants * c.fee);
        EXPECT_EQ(t.tournament.prizes, c.prizes) << c.participants << " x " << c.fee;
        EXPECT_EQ(t.tournament.tax, c.tax);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(rows[k].tournamentPrize, k < 3 ? c.prizes[k] : 0);
            EXPECT_EQ(rows[k].fee, c.fee);
            EXPECT_EQ(rows[k].totalExpense, c.fee);
            EXPECT_EQ(rows[k].balance, rows[k].tournamentPrize - c.fee);
        }
    }
}

// A (price 200, bought by B for 50 %) finishes 1st and B (price 800, bought by C for 50 %)
// 2nd; the auction pot of 1000 pays 450/250/150. A's share of his prize is 225 and B's 225
// for A plus 125 of his own; C takes the other 125. A pays 100 for himself, B 100 for A and
// 400 for himself, C 400 for B.
TEST(Standings, AuctionSharesGoToTheParticipantAndHisBuyer)
{
    std::vector<Standing> rows = {
        participant("C   ", 1, 500, "D   ", 0),
        participant("B   ", 2, 600, "C   ", 800),
        participant("D   ", 3, 450, "A   ", 0, 30),
        participant("A   ", 4, 700, "B   ", 200),
    };
    std::vector<TournamentGame> games;
    const Tally t = computeStandings(games, rows, kStakes, Fees{}, {});
    EXPECT_EQ(t.auction.total, 1000);
    EXPECT_EQ(t.auction.prizes, (std::array<int, 3>{450, 250, 150}));
    EXPECT_EQ(t.auction.tax, 150);
    ASSERT_EQ(rows[0].initials, "A   ");
    ASSERT_EQ(rows[1].initials, "B   ");
    ASSERT_EQ(rows[2].initials, "C   ");
    EXPECT_EQ(rowOf(rows, "A   ").auctionPrize, 225);
    EXPECT_EQ(rowOf(rows, "B   ").auctionPrize, 225 + 125);
    // C, 3rd and bought by D for 50 %: half of 150 for him, 125 from B.
    EXPECT_EQ(rowOf(rows, "C   ").auctionPrize, 125 + 75);
    EXPECT_EQ(rowOf(rows, "D   ").auctionPrize, 75);
    EXPECT_EQ(rowOf(rows, "A   ").auctionPurchases, 100);
    EXPECT_EQ(rowOf(rows, "B   ").auctionPurchases, 100 + 400);
    EXPECT_EQ(rowOf(rows, "C   ").auctionPurchases, 400);
    EXPECT_EQ(rowOf(rows, "D   ").auctionPurchases, 0);
    EXPECT_EQ(rowOf(rows, "B   ").balance, 350 - 500);
}

// Equal differences of points, games and tantos go by performance, and equal performance
// by the order of registration; the places follow the order.
TEST(Standings, TiesGoByPerformanceThenRegistration)
{
    std::vector<Standing> rows = {
        participant("R1  ", 1, 500),
        participant("R2  ", 2, 520),
        participant("R3  ", 3, 500),
        participant("R4  ", 4, 480),
        participant("R5  ", 5, 500),
    };
    // R4 and R5 won one game each by the same tantos; R1 and R3 lost one each.
    std::vector<TournamentGame> games = {
        game({"R5  ", "R4  ", "R1  ", "R3  "}, 1, false, 120, 60),
    };
    computeStandings(games, rows, kStakes, Fees{}, {});
    std::vector<std::string> order;
    std::vector<int> places;
    for (const Standing &r : rows) {
        order.push_back(r.initials);
        places.push_back(r.place);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"R5  ", "R4  ", "R2  ", "R1  ", "R3  "}));
    EXPECT_EQ(places, (std::vector<int>{1, 2, 3, 4, 5}));
}

// Every derived column is counted afresh: computing again over the same games and amounts
// gives the same rows, whatever order they come in.
TEST(Standings, NothingAccumulatesAcrossRecomputes)
{
    auto rows = participants(4);
    std::vector<TournamentGame> games = {
        game({"P10 ", "P11 ", "P12 ", "P13 "}, 3, false, 101, 0),
        game({"P10 ", "P12 ", "P11 ", "P13 "}, 1, true, 120, 80),
    };
    Fees fees;
    fees.fee = 100;
    const std::map<std::string, OtherAmounts> other = {{"P11 ", {30, 5}}};
    const Tally first = computeStandings(games, rows, kStakes, fees, other);
    const auto once = rows;
    std::reverse(rows.begin(), rows.end());
    const Tally second = computeStandings(games, rows, kStakes, fees, other);
    EXPECT_EQ(rows, once);
    EXPECT_EQ(first, second);
    EXPECT_EQ(rowOf(rows, "P11 ").otherIncome, 30);
    EXPECT_EQ(rowOf(rows, "P11 ").totalExpense, 105);
}

// The buyer's part is his percentage rounded half up, the participant's what is left: the
// two parts are always the whole, odd amounts at 50 % included.
TEST(Standings, AnAuctionSplitAddsUpToTheWhole)
{
    struct Case
    {
        int amount, percent, participant, buyer;
    };
    const Case cases[] = {
        {25, 50, 12, 13},
        {41, 50, 20, 21},
        {200, 50, 100, 100},
        {47, 33, 31, 16}, // 15.51
        {61, 70, 18, 43}, // 42.7
        {35, 0, 35, 0},
        {35, 100, 0, 35},
        {0, 50, 0, 0},
        {10, 150, -5, 15}, // above 100 the participant's own part goes negative
    };
    for (const Case &c : cases) {
        const Split split = splitWithBuyer(c.amount, c.percent);
        EXPECT_EQ(split.participant, c.participant) << c.amount << " at " << c.percent;
        EXPECT_EQ(split.buyer, c.buyer) << c.amount << " at " << c.percent;
    }

    // A buyer who is not a participant (damaged data) takes nothing: the whole stays with
    // the participant instead of standing on nobody's books.
    const std::vector<Standing> rows
        = {participant("A   ", 1, 500, "ZZZZ", 25), participant("B   ", 2, 500, "B   ", 25)};
    EXPECT_EQ(auctionSplit(rows, rows[0], 25).participant, 25);
    EXPECT_EQ(auctionSplit(rows, rows[0], 25).buyer, 0);
    EXPECT_EQ(auctionSplit(rows, rows[1], 25).participant, 12);
    EXPECT_EQ(auctionSplit(rows, rows[1], 25).buyer, 13);
}

// What the participants collect and pay (games, fees, auction prices, prizes) and what the
// club keeps (the stakes' tax and the taxes of both pots) add up to exactly zero, for odd
// prices, odd pots and any percentages; first the 8 participants bought at 50 % for
// 25/35/47/61/40/15/20/33, then tournaments drawn at random.
TEST(Standings, TheParticipantsAndTheClubAddUpToZero)
{
    std::mt19937 random(31);
    const auto draw = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool example = round == 0;
        const int count = example ? 8 : draw(4, 10);
        std::vector<Standing> rows = participants(count);
        const int prices[] = {25, 35, 47, 61, 40, 15, 20, 33};
        for (int i = 0; i < count; ++i) {
            Standing &r = rows[std::size_t(i)];
            r.buyer = rows[std::size_t(example ? (i + 1) % count : draw(0, count - 1))].initials;
            r.price = example ? prices[i] : draw(0, 99);
            r.buyerPercent = example || draw(0, 1) ? 50 : draw(0, 100);
            r.performance = draw(400, 600);
        }
        Fees fees;
        fees.fee = example ? 33 : draw(0, 77);
        if (!example) {
            fees.first = draw(0, 60);
            fees.second = draw(0, 30);
            fees.third = draw(0, 20);
        }
        std::vector<TournamentGame> games;
        for (int g = draw(0, 20); g > 0; --g) {
            std::vector<std::string> seats;
            for (const Standing &r : rows)
                seats.push_back(r.initials);
            std::shuffle(seats.begin(), seats.end(), random);
            games.push_back(game({seats[0], seats[1], seats[2], seats[3]},
                                 draw(0, 3),
                                 draw(0, 4) == 0,
                                 draw(101, 150),
                                 draw(0, 100)));
        }
        const Tally t = computeStandings(games, rows, kStakes, fees, {});
        long long participants = 0, auction = 0;
        for (const Standing &r : rows) {
            participants += r.balance;
            auction += r.auctionPrize - r.auctionPurchases;
        }
        EXPECT_EQ(auction + t.auction.tax, 0);
        EXPECT_EQ(participants + t.stakesTax + t.tournament.tax + t.auction.tax, 0);
    }
}
