// The tournament's report: the standing series game after game, the spreading of the graph's
// lines and labels, and the page of a tournament generated and played on real tables, checked
// on what was drawn, on its pixels and in the PDF's text.

#include "ReportTesting.h"
#include "core/Helpers.h"
#include "meeting/Text.h"
#include "reports/LineGraph.h"
#include "reports/TournamentReport.h"
#include "support/PdfText.h"
#include "tournament/Control.h"
#include "tournament/TournamentFixture.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

using namespace reports;
using testsupport::drawn;
using testsupport::textDrawn;
using tournament::Standing;
using tournament::TournamentGame;
using Kind = reports::Drawn::Kind;

namespace {

const auto *const kGui = testing::AddGlobalTestEnvironment(new testsupport::GuiEnvironment);

constexpr int kDpi = 300;
const QColor kGreen(0, 128, 0), kDarkRed(128, 0, 0), kGrey(128, 128, 128), kYellow(255, 255, 0);

TournamentGame game(int number,
                    std::array<std::string, 4> players,
                    int points,
                    int tantosWon = 0,
                    int tantosLost = 0)
{
    TournamentGame g;
    g.number = number;
    g.table = 1;
    g.players = std::move(players);
    g.points = points;
    g.tantosWon = tantosWon;
    g.tantosLost = tantosLost;
    return g;
}

// A number as the page prints it: through its picture, without the blanks before it.
std::string shown(int value, const char *picture = "###,###")
{
    return meeting::trimmed(core::formatNumber(value, picture));
}

Standing participant(const std::string &initials, int registration, double performance)
{
    Standing r;
    r.initials = initials;
    r.registration = registration;
    r.performance = performance;
    return r;
}

} // namespace

// Four players, three games: a Doble, an unplayed game (a flat step for all four) and a
// Sencillo. Each value folds the points, games and tantos differences and the performance
// above 500; the series come ordered by their last value, equal ones by registration.
TEST(StandingSeriesTest, EachGameMovesTheStandingOfItsFourPlayers)
{
    const std::vector<Standing> rows = {participant("ANA ", 1, 520),
                                        participant("BETO", 2, 480),
                                        participant("CARL", 3, 500),
                                        participant("DORA", 4, 500)};
    const std::vector<TournamentGame> games
        = {game(1, {"ANA ", "BETO", "CARL", "DORA"}, 2, 120, 40),
           game(2, {"ANA ", "CARL", "BETO", "DORA"}, 0),
           game(3, {"BETO", "CARL", "ANA ", "DORA"}, 1, 110, 60)};
    EXPECT_EQ(gamesPerParticipant(games.size(), rows.size()), 3);
    const double e10 = 1e10, e8 = 1e8, e4 = 1e4;
    const std::vector<StandingSeries> expected = {
        {"BETO",
         2,
         {-20,
          2 * e10 + e8 + 80 * e4 - 20,
          2 * e10 + e8 + 80 * e4 - 20,
          3 * e10 + 2 * e8 + 130 * e4 - 20}},
        {"ANA ",
         1,
         {20, 2 * e10 + e8 + 80 * e4 + 20, 2 * e10 + e8 + 80 * e4 + 20, e10 + 30 * e4 + 20}},
        {"CARL", 3, {0, -2 * e10 - e8 - 80 * e4, -2 * e10 - e8 - 80 * e4, -e10 - 30 * e4}},
        {"DORA",
         4,
         {0, -2 * e10 - e8 - 80 * e4, -2 * e10 - e8 - 80 * e4, -3 * e10 - 2 * e8 - 130 * e4}},
    };
    EXPECT_EQ(standingSeries(games, rows), expected);

    // Nothing played: the performances alone, CARL before DORA by registration.
    std::vector<TournamentGame> unplayed = games;
    for (TournamentGame &g : unplayed)
        g.points = 0;
    std::vector<std::string> order;
    for (const StandingSeries &s : standingSeries(unplayed, rows)) {
        order.push_back(s.initials);
        EXPECT_EQ(s.values, std::vector<double>(4, s.values.front())) << s.initials;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ANA ", "CARL", "DORA", "BETO"}));
}

// One column between 100 (top) and 200 (bottom), 10 apart: equal heights stacked upwards by
// registration, a point on the bottom edge lifted, points too close pushed down, points on
// the top edge pushed below it; always ordered from the top down.
TEST(SpreadingTest, EveryColumnKeepsItsPointsTenPixelsApart)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<double, int>> in;  // y, registration
        std::vector<std::pair<double, int>> out; // from the top down
    } cases[] = {
        {"equal", {{150, 1}, {150, 2}, {150, 3}}, {{130, 1}, {140, 2}, {150, 3}}},
        {"on the bottom", {{200, 1}, {195, 2}}, {{180, 2}, {190, 1}}},
        {"close", {{150, 1}, {155, 2}}, {{150, 1}, {160, 2}}},
        {"on the top", {{100, 2}, {100, 1}, {104, 3}}, {{110, 1}, {120, 2}, {130, 3}}},
        {"apart", {{170, 1}, {120, 2}}, {{120, 2}, {170, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SpreadPoint> points;
        for (const auto &[y, registration] : c.in)
            points.push_back({y, registration, points.size()});
        spreadColumn(points, 100, 200, 10);
        std::vector<std::pair<double, int>> out;
        for (const SpreadPoint &p : points)
            out.emplace_back(p.y, p.registration);
        EXPECT_EQ(out, c.out);
    }
}

// Labels 20 high between 100 and 200, given from the top down: each kept clear of the one
// before and inside the room, moved no more than that asks; evenly closer only when the room
// cannot hold them all.
TEST(SpreadingTest, LabelsAreKeptApartByTheirHeightInsideTheirRoom)
{
    const struct
    {
        const char *what;
        std::vector<double> in, out;
    } cases[] = {
        {"apart", {120, 150, 180}, {120, 150, 180}},
        {"close", {120, 125, 170}, {120, 140, 170}},
        {"over the top", {100, 105}, {110, 130}},
        {"under the bottom", {150, 185, 195}, {150, 170, 190}},
        {"all at one height", {150, 150, 150, 150}, {130, 150, 170, 190}},
        {"more than the room holds",
         {150, 150, 150, 150, 150, 150},
         {110, 126, 142, 158, 174, 190}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> ys = c.in;
        spreadLabels(ys, 100, 200, 20);
        ASSERT_EQ(ys.size(), c.out.size());
        for (std::size_t i = 0; i < ys.size(); ++i)
            EXPECT_NEAR(ys[i], c.out[i], 1e-9) << i;
    }
}

// Three series over three columns on an area from 100 to 300: the zero line in the middle,
// the columns 150 apart, each column spread, the colours given in the order of the last
// column from the top down, the labels a gap apart.
TEST(SpreadingTest, TheGraphPlacesSpreadsAndColoursTheLines)
{
    const GraphArea area{100, 50, 350, 300, 320, 360};
    const std::vector<StandingSeries> series
        = {{"UNO ", 1, {0, 10, 20}}, {"DOS ", 2, {0, -10, -20}}, {"TRES", 3, {0, 0, 20}}};
    const StandingsGraph g = plotStandings(series, area, 20);
    EXPECT_EQ(g.columns, 3);
    EXPECT_EQ(g.most, 20);
    EXPECT_EQ(g.least, -20);
    EXPECT_EQ(g.scale, 5);
    EXPECT_EQ(g.step, 150);
    ASSERT_TRUE(g.zeroLine);
    EXPECT_EQ(*g.zeroLine, 200);
    ASSERT_EQ(g.lines.size(), 3u);
    const struct
    {
        const char *initials;
        std::vector<double> ys;
        double label;
    } expected[] = {{"UNO", {180, 150, 110}, 110},
                    {"TRES", {200, 200, 120}, 130},
                    {"DOS", {190, 250, 290}, 290}};
    for (std::size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const GraphLine &l = g.lines[n];
        EXPECT_EQ(l.initials, expected[n].initials);
        EXPECT_EQ(l.colour, kSeriesPalette[n]);
        ASSERT_EQ(l.points.size(), 3u);
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(l.points[j].x(), 50 + 150 * double(j));
            EXPECT_EQ(l.points[j].y(), expected[n].ys[j]);
        }
        EXPECT_EQ(l.labelY, expected[n].label);
    }

    // All equal (nobody has played, the same performance): no scale, one below the other
    // from 10 pixels under the top; no zero line.
    std::vector<StandingSeries> equal;
    for (int i = 1; i <= 13; ++i)
        equal.push_back({"P" + std::to_string(i), i, {0, 0}});
    const StandingsGraph flat = plotStandings(equal, area, 20);
    EXPECT_EQ(flat.scale, 0);
    EXPECT_FALSE(flat.zeroLine);
    ASSERT_EQ(flat.lines.size(), 13u);
    for (std::size_t n = 0; n < 13; ++n) {
        EXPECT_EQ(flat.lines[n].initials, "P" + std::to_string(n + 1));
        EXPECT_EQ(flat.lines[n].points[1].y(), 110 + 10 * double(n));
        EXPECT_EQ(flat.lines[n].colour, kSeriesPalette[n % 12]); // the 13th takes the 1st again
    }
}

namespace {

class TournamentReportTest : public testsupport::TournamentFixture
{
protected:
    void SetUp() override
    {
        TournamentFixture::SetUp();
        core::Session::instance().EMPRESA[0] = "Club de prueba";
    }

    // Tournament 1 of the first `players` players with `fee`, generated from a fixed seed;
    // `performances` replaces the performance some of them registered with.
    std::unique_ptr<tournament::Control>
    start(int players, int fee, const std::map<std::string, double> &performances = {})
    {
        {
            auto def = openDefinition();
            if (!def)
                return nullptr;
            const std::vector<std::string> initials = firstPlayers(players);
            registerAll(*def, initials);
            for (const auto &[who, performance] : performances) {
                const auto row = std::find(initials.begin(), initials.end(), who);
                EXPECT_NE(row, initials.end()) << who;
                if (row != initials.end())
                    def->choose(int(row - initials.begin()), choiceOf(*def, who), performance);
            }
            def->fees().fee = fee;
            const core::Status generated = def->TORL_GJ(1, 11);
            EXPECT_TRUE(generated) << generated.toString();
        }
        auto control = tournament::Control::open("0001");
        EXPECT_TRUE(control) << control.status().toString();
        return control ? std::move(*control) : nullptr;
    }

    // The result of `game` as the window captures it: the pair of `winner` wins (the pairs
    // swapped when he sits in the second), by the tantos given (winners above 100).
    static void
    result(tournament::Control &c, int game, const std::string &winner, int winners, int losers)
    {
        ASSERT_TRUE(*c.TLS_CJ(1, game));
        const auto &players = c.JUETOR()[std::size_t(game - 1)].players;
        if (players[2] == winner || players[3] == winner) {
            ASSERT_TRUE(*c.TLS_CJ(2));
        }
        c.entry().TANPGA = winners;
        ASSERT_TRUE(*c.TLS_CJ(3));
        c.entry().TANPPE = losers;
        ASSERT_TRUE(*c.TLS_CJ(4));
        auto saved = c.TLS_CJ(7);
        ASSERT_TRUE(saved) << saved.status().toString();
        ASSERT_TRUE(*saved);
    }

    static TournamentReport reportOf(const tournament::Control &c)
    {
        auto report = tournamentReport(c);
        EXPECT_TRUE(report) << report.status().toString();
        return report ? *report : TournamentReport();
    }
};

// The report's layout as the page drew it: character width and line height of a block,
// found from its headings.
struct Layout
{
    double ch = 0, line = 0, left = 0, top = 0;
    double x(double chars) const { return left + chars * ch; }
    double y(double lines) const { return top + lines * line; }
};

Layout layoutFrom(const DrawingLog &log, const std::string &heading)
{
    const reports::Drawn d = textDrawn(log, heading);
    Layout l;
    l.ch = d.rect.width() / double(QString::fromStdString(heading).size());
    l.left = d.rect.left();
    return l;
}

// The texts drawn between two heights (their boxes inside), left to right.
std::vector<reports::Drawn> textsBetween(const DrawingLog &log, double top, double bottom)
{
    std::vector<reports::Drawn> out;
    for (const reports::Drawn &d : drawn(log, Kind::Text))
        if (d.rect.top() >= top && d.rect.bottom() <= bottom)
            out.push_back(d);
    std::sort(out.begin(), out.end(), [](const reports::Drawn &a, const reports::Drawn &b) {
        return a.rect.left() < b.rect.left();
    });
    return out;
}

const std::string kAccountsHeading
    = "Lu Inic DP DJ DTan Desem -SALDO- PG PP JJ JG JP TanG TanP Comp Import %Ad PreTor PreSub "
      "OtrIng Inscri ComSub OtrEgr XJgos";
const std::string kGamesHeading
    = "NJ Me Gan1 Gan2 Per1 Per2 P J TaG TaP ImGa ImPe NJ Me Gan1 Gan2 Per1 Per2 P J TaG TaP "
      "ImGa ImPe";

} // namespace

// Eight participants, fee 100, the first six of 14 games played: the pair of the first game's
// first player wins each of his games by a Zapato, the other games go to their first pair by
// a Sencillo. The page: 7 games each ("Inicio", "Jue01".."Jue07" under the columns), the
// first three places between the yellow bands, balances by sign, played games in the pairs'
// colours and unplayed ones in grey, the lines and labels spread apart, the leader's line on
// top.
TEST_F(TournamentReportTest, EightParticipantsHalfwayThrough)
{
    auto c = start(8, 100);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->JUETOR().size(), 14u);
    const std::string leader = c->JUETOR()[0].players[0];
    for (int g = 1; g <= 6; ++g) {
        const auto &players = c->JUETOR()[std::size_t(g - 1)].players;
        const bool his = std::find(players.begin(), players.end(), leader) != players.end();
        ASSERT_NO_FATAL_FAILURE(
            result(*c, g, his ? leader : players[0], his ? 101 : 120, his ? 0 : 60));
    }
    ASSERT_EQ(c->DATPAR().front().initials, leader);

    const TournamentReport report = reportOf(*c);
    EXPECT_EQ(report.rows, c->DATPAR());
    EXPECT_EQ(report.margins.top, 0.5); // a blank record: the half centimetre proposed
    EXPECT_EQ(report.margins.left, 0.5);
    EXPECT_TRUE(report.logo.isNull()); // no "LogoClub.JPG" here
    EXPECT_TRUE(QRegularExpression("^15/03/2024 \\d\\d:\\d\\d:\\d\\d$")
                    .match(QString::fromStdString(report.printedAt))
                    .hasMatch())
        << report.printedAt;

    DrawingLog log;
    const TournamentReportPage page(report);
    const std::vector<QImage> images = renderPages(page, kDpi, &log);
    ASSERT_EQ(images.size(), 1u);
    const QImage &image = images.front();

    // The heading.
    const double margin = 0.5 * kDpi / 2.54;
    const reports::Drawn when = textDrawn(log, report.printedAt);
    EXPECT_NEAR(when.rect.left(), margin + 20.37 * kDpi / 25.4, 0.01);
    EXPECT_NEAR(when.rect.top(), margin, 0.01);
    EXPECT_EQ(when.points, 10);
    EXPECT_NEAR(textDrawn(log, "Pag: 1 ").rect.right(), image.width(), 0.01);
    const reports::Drawn club = textDrawn(log, "Club de prueba");
    EXPECT_EQ(club.colour, QColor(0, 0, 128));
    EXPECT_TRUE(club.bold);
    EXPECT_EQ(club.points, 18);
    EXPECT_NEAR(club.rect.center().x(), (when.rect.left() + image.width()) / 2, 0.01);
    EXPECT_NEAR(textDrawn(log, "Torneo de Vododi No.: 1").rect.top(), club.rect.bottom(), 0.01);

    // The games: played ones in the pairs' colours, unplayed ones all grey.
    Layout games = layoutFrom(log, kGamesHeading);
    games.line = textDrawn(log, kGamesHeading).rect.height();
    games.top = textDrawn(log, kGamesHeading).rect.top() - games.line;
    for (std::size_t i = 0; i < 14; ++i) {
        const TournamentGame &g = c->JUETOR()[i];
        SCOPED_TRACE(i);
        const double half = i < 7 ? 0 : 48;
        const auto line = textsBetween(log, games.y(2 + double(i % 7)), games.y(3 + double(i % 7)));
        std::vector<reports::Drawn> cells;
        for (const reports::Drawn &d : line)
            if (d.rect.left() >= games.x(half) - 1 && d.rect.right() <= games.x(half + 47) + 1)
                cells.push_back(d);
        ASSERT_EQ(cells.size(), 11u); // no Justina
        EXPECT_EQ(cells[0].text.toStdString(), std::to_string(g.number));
        EXPECT_NEAR(cells[2].rect.left(), games.x(half + 6), 0.01);
        EXPECT_EQ(cells[2].text.toStdString(), meeting::trimmed(g.players[0]));
        EXPECT_EQ(cells[4].text.toStdString(), meeting::trimmed(g.players[2]));
        if (g.played()) {
            EXPECT_EQ(cells[1].colour, QColor(Qt::black));
            EXPECT_EQ(cells[2].colour, kGreen);
            EXPECT_EQ(cells[5].colour, kDarkRed);
            EXPECT_EQ(cells[6].text.toStdString(), std::to_string(g.points));
            EXPECT_EQ(cells[9].text.toStdString(), std::to_string(g.winnerAmount));
            EXPECT_EQ(cells[9].colour, kGreen);
            EXPECT_EQ(cells[10].colour, kDarkRed);
        } else {
            for (const reports::Drawn &d : cells)
                EXPECT_EQ(d.colour, kGrey) << d.text.toStdString();
        }
    }

    // The accounts: the first three places between the yellow bands, the others below them;
    // each balance dark red when negative, green otherwise.
    Layout accounts = layoutFrom(log, kAccountsHeading);
    accounts.line = games.line;
    accounts.top = textDrawn(log, kAccountsHeading).rect.top() - 2 * accounts.line;
    const auto bands = drawn(log, Kind::Box, kYellow);
    ASSERT_EQ(bands.size(), 2u);
    for (const reports::Drawn &b : bands) {
        EXPECT_EQ(b.penWidth, 10);
        EXPECT_NEAR(b.rect.left(), accounts.x(-0.3), 0.01);
        EXPECT_NEAR(b.rect.right(), accounts.x(121.3), 0.01);
    }
    const std::vector<double> edges = {
        bands[0].rect.top(), bands[1].rect.top(), bands[1].rect.bottom(), bands[0].rect.bottom()};
    bool negative = false;
    for (std::size_t i = 0; i < 8; ++i) {
        const Standing &r = c->DATPAR()[i];
        SCOPED_TRACE(r.initials);
        const auto row = textsBetween(log, accounts.y(3 + double(i)), accounts.y(4 + double(i)));
        ASSERT_GE(row.size(), 2u);
        EXPECT_EQ(row[0].text.toStdString(), std::to_string(i + 1));
        EXPECT_EQ(row[1].text.toStdString(), meeting::trimmed(r.initials));
        // Inside its band, or below them all.
        const double top = row[0].rect.top(), bottom = row[0].rect.bottom();
        if (i < 3) {
            EXPECT_GT(top, edges[i]);
            EXPECT_LT(bottom, edges[i + 1]);
        } else {
            EXPECT_GT(top, edges[3]);
        }
        int balances = 0;
        for (const reports::Drawn &d : row)
            if (std::abs(d.rect.right() - accounts.x(32)) < 0.5) {
                EXPECT_EQ(d.text.toStdString(), shown(r.balance));
                EXPECT_EQ(d.colour, r.balance < 0 ? kDarkRed : kGreen);
                negative = negative || r.balance < 0;
                ++balances;
            }
        EXPECT_EQ(balances, 1);
    }
    EXPECT_TRUE(negative);
    // The bands are yellow on the page, across the table.
    EXPECT_EQ(image.pixelColor(int(accounts.x(60)), int(std::lround(edges[0]))), kYellow);
    EXPECT_EQ(image.pixelColor(int(accounts.x(60)), int(std::lround(edges[2]))), kYellow);

    // The graph: a column for the start and each of the 7 games, labelled under the frame.
    std::vector<reports::Drawn> labels;
    for (const reports::Drawn &d : drawn(log, Kind::Text))
        if (d.text == "Inicio" || d.text.startsWith("Jue"))
            labels.push_back(d);
    ASSERT_EQ(labels.size(), 8u);
    EXPECT_EQ(labels[0].text, "Inicio");
    for (std::size_t j = 1; j < 8; ++j)
        EXPECT_EQ(labels[j].text, QString::asprintf("Jue%02d", int(j)));
    const double step = labels[1].rect.center().x() - labels[0].rect.center().x();
    EXPECT_GT(step, 0);
    for (std::size_t j = 1; j < 8; ++j)
        EXPECT_NEAR(labels[j].rect.center().x() - labels[j - 1].rect.center().x(), step, 0.01);
    EXPECT_NEAR(labels[0].rect.bottom(), image.height() - 1.3 * labels[0].rect.height(), 0.5);

    // The lines: 7 strokes each in its colour, 5 pixels wide; at every column at least 10
    // pixels apart; the leader's line on top at the end, in the first colour.
    std::map<QRgb, std::vector<QLineF>> strokes;
    for (const reports::Drawn &d : drawn(log, Kind::Line))
        if (d.penWidth == 5)
            strokes[d.colour.rgb()].push_back(d.line);
    ASSERT_EQ(strokes.size(), 8u);
    std::vector<std::vector<double>> ys(8);
    for (std::size_t n = 0; n < 8; ++n) {
        const auto &l = strokes[kSeriesPalette[n].rgb()];
        ASSERT_EQ(l.size(), 8u); // 7 strokes and the one to the label
        for (std::size_t j = 0; j < 7; ++j) {
            if (j == 0)
                ys[n].push_back(l[j].p1().y());
            ys[n].push_back(l[j].p2().y());
        }
    }
    for (std::size_t j = 0; j < 8; ++j) {
        std::vector<double> column;
        for (const auto &y : ys)
            column.push_back(y[j]);
        std::sort(column.begin(), column.end());
        for (std::size_t k = 1; k < column.size(); ++k)
            EXPECT_GE(column[k] - column[k - 1], 10) << "column " << j;
    }
    for (std::size_t n = 1; n < 8; ++n)
        EXPECT_LT(ys[0][7], ys[n][7]);
    // The initials at the lines' ends: below the accounts, right of the last column, above the
    // columns' labels.
    std::vector<reports::Drawn> graphLabels;
    for (const reports::Drawn &d : drawn(log, Kind::Text))
        if (d.rect.top() > accounts.y(11) && d.rect.left() > labels.back().rect.center().x()
            && d.rect.top() < labels[0].rect.top())
            graphLabels.push_back(d);
    ASSERT_EQ(graphLabels.size(), 8u);
    EXPECT_EQ(graphLabels.front().text.toStdString(), meeting::trimmed(leader));
    EXPECT_EQ(graphLabels.front().colour, kSeriesPalette[0]);
}

// Nobody has played yet: each line flat at its performance; where two end close together
// (CARL 500 and FELI 501) their labels are moved apart, by their own height at least, each
// joined to its line by a stroke.
TEST_F(TournamentReportTest, BeforeAnyGameTheLabelsAreSpreadApart)
{
    auto c = start(8, 0, {{"FELI", 501}});
    ASSERT_TRUE(c);
    const TournamentReport report = reportOf(*c);
    DrawingLog log;
    renderPages(TournamentReportPage(report), kDpi, &log);

    std::vector<std::pair<double, double>> ends; // the line's end and its label's centre
    std::map<QRgb, std::vector<QLineF>> strokes;
    for (const reports::Drawn &d : drawn(log, Kind::Line))
        if (d.penWidth == 5)
            strokes[d.colour.rgb()].push_back(d.line);
    ASSERT_EQ(strokes.size(), 8u);
    for (std::size_t n = 0; n < 8; ++n) {
        const auto &l = strokes[kSeriesPalette[n].rgb()];
        ASSERT_EQ(l.size(), 8u);
        for (std::size_t j = 0; j < 7; ++j)
            EXPECT_EQ(l[j].p1().y(), l[j].p2().y()); // flat
        ends.emplace_back(l.back().p1().y(), l.back().p2().y());
    }
    const auto labels = drawn(log, Kind::Text, kSeriesPalette[0]);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].points, 8);
    const double labelHeight = labels[0].rect.height();
    bool moved = false;
    for (std::size_t n = 1; n < 8; ++n) {
        EXPECT_GE(ends[n].second - ends[n - 1].second, labelHeight - 1e-9);
        moved = moved || ends[n].second != ends[n].first;
    }
    EXPECT_TRUE(moved);
    // The order follows the performances: DORA 610 first, EDUA 450 last.
    std::vector<std::string> order;
    for (const reports::Drawn &d : drawn(log, Kind::Text))
        for (std::size_t n = 0; n < 8; ++n)
            if (d.colour == kSeriesPalette[n] && d.kind == Kind::Text)
                order.push_back(d.text.toStdString());
    EXPECT_EQ(
        order,
        (std::vector<std::string>{"DORA", "GABY", "ANA", "FELI", "CARL", "BETO", "HUGO", "EDUA"}));
    // Every game grey.
    const double gamesTop = textDrawn(log, kGamesHeading).rect.bottom();
    const double gamesBottom
        = textDrawn(log, "  Cuentas de los participantes en este torneo: ").rect.top();
    int cells = 0;
    for (const reports::Drawn &d : drawn(log, Kind::Text))
        if (!d.bold && d.rect.top() >= gamesTop && d.rect.bottom() <= gamesBottom) {
            EXPECT_EQ(d.colour, kGrey) << d.text.toStdString();
            ++cells;
        }
    EXPECT_EQ(cells, 14 * 11);
}

// The page in a PDF file, read back by pdftotext: its title, the heading, the stakes, fee
// and prizes with their pots, the games, the accounts and the graph's columns.
TEST_F(TournamentReportTest, ThePdfReadsBackAsThePage)
{
    auto c = start(8, 100);
    ASSERT_TRUE(c);
    ASSERT_NO_FATAL_FAILURE(result(*c, 1, c->JUETOR()[0].players[0], 120, 40));
    TournamentReport report = reportOf(*c);
    report.printedAt = "15/03/2024 21:05:09";
    const std::string file = (m_dir.path() / "torneo.pdf").string();
    ASSERT_TRUE(writePdf(TournamentReportPage(report), file));
    EXPECT_EQ(testsupport::pdfInfo(file, "Title"), "Reporte del torneo No. 1");
    EXPECT_EQ(testsupport::pdfInfo(file, "Pages"), "1");
    EXPECT_NE(testsupport::pdfInfo(file, "Page size").find("612 x 792"), std::string::npos);
    const std::string text = testsupport::squeezedPdfText(file);
    const auto &g = c->JUETOR()[0];
    const auto t = [](const std::string &s) { return meeting::trimmed(s); };
    for (const std::string &expected :
         {std::string("15/03/2024 21:05:09"),
          std::string("Pag: 1"),
          std::string("Club de prueba"),
          std::string("Torneo de Vododi No.: 1"),
          std::string("Cuotas por juego:"),
          std::string("Gana: Pierde: Impuesto:"),
          std::string("Sencillo: 10 15 5"),
          std::string("Doble: 20 25 5"),
          std::string("Zapato: 30 45 15"),
          std::string("Inscripcion y Premios del Torneo:"),
          std::string("Inscrip: 1erLugar 2doLugar 3erLugar Impuestos Totales:"),
          std::string("100 45% 25% 15% 15% 100%"),
          std::string("Torneo: 360 200 120 120 800"),
          std::string("Subasta: 0 0 0 0 0"),
          std::string("Totales: 360 200 120 120 800"),
          std::string("Juegos del torneo:"),
          kGamesHeading,
          "1 1 " + t(g.players[0]) + " " + t(g.players[1]) + " " + t(g.players[2]) + " "
              + t(g.players[3]) + " 2 120 40 20 25",
          std::string("Cuentas de los participantes en este torneo:"),
          std::string("Criterios P/Lug. Puntos, Juegos y Tantos: Subasta Ingresos Egresos: In/Eg"),
          kAccountsHeading,
          std::string("Inicio Jue01 Jue02 Jue03 Jue04 Jue05 Jue06 Jue07")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// A logo in the pictures folder heads the page at the margins, scaled into its square of
// 20.37 mm in its own proportions, the date beside it; the margins of `Parametr` record 5
// move everything.
TEST_F(TournamentReportTest, TheLogoAndTheMargins)
{
    auto c = start(4, 0);
    ASSERT_TRUE(c);
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(
        QString::fromStdString((m_dir.path() / "RECURSOS" / "LogoClub.JPG").string()), "JPG"));
    ASSERT_NO_FATAL_FAILURE(testsupport::storeParameter(5, " 10 15"));

    const TournamentReport report = reportOf(*c);
    EXPECT_EQ(report.margins.top, 1.0);
    EXPECT_EQ(report.margins.left, 1.5);
    ASSERT_FALSE(report.logo.isNull());
    DrawingLog log;
    const double width = renderPages(TournamentReportPage(report), kDpi, &log).front().width();
    const auto pictures = drawn(log, Kind::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    const double cm = kDpi / 2.54;
    const QRectF drawnLogo = pictures[0].rect;
    EXPECT_NEAR(drawnLogo.left(), 1.5 * cm, 0.01);
    EXPECT_NEAR(drawnLogo.top(), 1.0 * cm, 0.01);
    // Twice as wide as high, it fills its square's width and the date starts beside it.
    EXPECT_NEAR(drawnLogo.width(), 2 * drawnLogo.height(), 0.01);
    EXPECT_LE(drawnLogo.width(), 2.037 * cm + 0.01);
    EXPECT_NEAR(textDrawn(log, report.printedAt).rect.left(), drawnLogo.right(), 0.01);
    EXPECT_NEAR(textDrawn(log, "  Cuotas por juego: ").rect.left(),
                1.5 * cm + textDrawn(log, "  Cuotas por juego: ").rect.width() / 20,
                0.01);
    // The wider margin leaves the blocks less room: the page shrinks to keep them on it.
    EXPECT_LT(drawnLogo.width(), 2.037 * cm - 1);
    for (const reports::Drawn &d : log)
        EXPECT_LE(std::max(d.rect.right(), std::max(d.line.x1(), d.line.x2())), width + 0.01)
            << d.text.toStdString();
}

// The auction's columns: price and buyer's percentage apart, the percentage under "%Ad";
// nothing there for a participant nobody bought.
TEST_F(TournamentReportTest, ThePriceAndTheBuyersPercentageStandApart)
{
    auto c = start(4, 0);
    ASSERT_TRUE(c);
    TournamentReport report = reportOf(*c);
    ASSERT_EQ(report.rows.size(), 4u);
    report.rows[0].buyer = "AJG ";
    report.rows[0].price = 150;
    report.rows[0].buyerPercent = 100;
    report.rows[1].buyerPercent = 50; // nobody bought him
    DrawingLog log;
    renderPages(TournamentReportPage(report), kDpi, &log);
    Layout accounts = layoutFrom(log, kAccountsHeading);
    accounts.line = textDrawn(log, kGamesHeading).rect.height();
    accounts.top = textDrawn(log, kAccountsHeading).rect.top() - 2 * accounts.line;
    auto at = [&](std::size_t row, double end) {
        std::vector<std::string> out;
        for (const reports::Drawn &d :
             textsBetween(log, accounts.y(3 + double(row)), accounts.y(4 + double(row))))
            if (std::abs(d.rect.right() - accounts.x(end)) < 0.5)
                out.push_back(d.text.toStdString());
        return out;
    };
    EXPECT_EQ(at(0, 69), std::vector<std::string>{"150"});
    EXPECT_EQ(at(0, 73), std::vector<std::string>{"100"});
    EXPECT_EQ(at(1, 69), std::vector<std::string>{"0"});
    EXPECT_TRUE(at(1, 73).empty());

    const std::string file = (m_dir.path() / "subasta.pdf").string();
    ASSERT_TRUE(writePdf(TournamentReportPage(report), file));
    const std::string text = testsupport::squeezedPdfText(file);
    EXPECT_NE(text.find("AJG 150 100 "), std::string::npos) << text;
    EXPECT_EQ(text.find("50%"), std::string::npos) << text;
}
