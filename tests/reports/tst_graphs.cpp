// What the performance graph and the club accounts graph gather from the tables: dates,
// cells, series order and the texts behind the plot; and the pages they make.

#include "ReportTables.h"
#include "ReportTesting.h"
#include "core/Session.h"
#include "reports/Graphs.h"
#include "store/TableAccess.h"

using namespace reports;
using core::Date;
using testsupport::drawn;
using testsupport::textDrawn;

namespace {

// Registers the GUI environment with the test framework once for the whole program, so it is set
// up before any test draws a page.
const auto *const kGui = testing::AddGlobalTestEnvironment(new testsupport::GuiEnvironment);

class Graphs : public testsupport::ReportTables
{
protected:
    // Holds the fields of one CtasClub row.
    struct Movement
    {
        Date date;
        std::string ccon, conc;
        double cant, ingr, egre, sldo;
    };
    // Appends one CtasClub row per movement, in vector order; the callback's index picks the
    // movement.
    void movements(const std::vector<Movement> &rows)
    {
        append("CtasClub", int(rows.size()), [&](int i, store::Table &t) {
            const Movement &m = rows[std::size_t(i)];
            set(t, "FECH", m.date);
            set(t, "CCON", m.ccon);
            set(t, "CONC", m.conc);
            set(t, "CANT", m.cant);
            set(t, "INGR", m.ingr);
            set(t, "EGRE", m.egre);
            set(t, "SLDO", m.sldo);
        });
    }
};

Date day(int d, int m = 3)
{
    return Date::fromYmd(2024, m, d);
}

} // namespace

// The RatP rows on the 2nd, 9th, 16th and 23rd give the four meeting dates. Each cell holds the
// player's latest rating up to that date minus 500, the RatP rating here. ANA gives 20 on the 2nd
// and 9th and 40.25 from the 16th. NEW gives -20 and then -30, with no value before joining.
TEST_F(Graphs, PerformanceCellsCarryEachPlayersLatestRatingInRatingOrder)
{
    for (int d : {2, 9, 16, 23})
        rating("RatP", day(d), 500);
    // ANA stopped after the 16th; NEW joined on the 16th; "G" never played.
    rating("ANA ", day(2), 520);
    rating("ANA ", day(16), 540.25);
    rating("NEW ", day(16), 480);
    rating("NEW ", day(23), 470);
    rating("ZED ", day(30), 900); // after the club's last meeting: never seen here

    auto graph = performanceGraph(
        {chosen("G___", 500), chosen("ANA_", 540.25), chosen("NEW_", 470), chosen("ZED_", 600)});
    ASSERT_TRUE(graph) << graph.status().toString();
    EXPECT_EQ(graph->title, "Desempeño en las ultimas 4 reuniones");
    EXPECT_EQ(graph->club, "Club de prueba");
    EXPECT_EQ(graph->today, Date::fromYmd(2024, 6, 1));
    EXPECT_TRUE(graph->matrixMode);
    // Series run by chosen rating, highest first (600, 540.25, 500, 470), and underscores in the
    // chosen codes become spaces. Each row of values follows this column order.
    EXPECT_EQ(graph->seriesNames, (std::vector<std::string>{"ZED ", "ANA ", "G   ", "NEW "}));
    EXPECT_EQ(graph->dates, (std::vector<Date>{day(2), day(9), day(16), day(23)}));
    using Cells = std::vector<std::optional<double>>;
    const auto none = std::nullopt;
    EXPECT_EQ(graph->values,
              (std::vector<Cells>{{none, 20, none, none},
                                  {none, 20, none, none},
                                  {none, 40.25, none, -20},
                                  {none, 40.25, none, -30}}));

    // On the page: no label for the players without values; the leaver's at his rating.
    DrawingLog log;
    renderPages(LineGraphPage(*graph), 100, &log);
    const auto shown = testsupport::texts(log);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "ZED "), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "G   "), 0);
    // A label takes the palette colour at its series' position.
    EXPECT_EQ(textDrawn(log, "ANA ").colour, kSeriesPalette[1]);
    EXPECT_EQ(textDrawn(log, "NEW ").colour, kSeriesPalette[3]);
}

// The text lists only games with a chosen player, newest first. The 9th's games appear in reverse
// entry order, and a date is shown only on its first line, with a two-digit year. The newest game
// has no chosen player and is left out.
TEST_F(Graphs, TheGamesBehindThePerformanceGraphAreTheLatestOfAnyChosenPlayer)
{
    rating("RatP", day(2), 500);
    rating("RatP", day(9), 500);
    game(day(2), {"ANA ", "BETO", "CARL", "DAVI"}, 1);
    game(day(2), {"CARL", "DAVI", "EVA ", "FER "}, 2); // none of them chosen
    game(day(9), {"EVA ", "FER ", "ANA ", "CARL"}, 3);
    game(day(9), {"BETO", "EVA ", "FER ", "GUS "}, 2);
    game(day(9), {"FER ", "GUS ", "HUGO", "IVAN"}, 1); // none chosen, the newest
    auto graph = performanceGraph({chosen("ANA_", 510), chosen("BETO", 490)});
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->textLines,
              (std::vector<std::string>{"-Fecha:- Gan1 Gan2 Per1 Per2 Pts",
                                        "09/03/24 BETO EVA  FER  GUS   2",
                                        "         EVA  FER  ANA  CARL  3",
                                        "02/03/24 ANA  BETO CARL DAVI  1"}));
}

// There are 101 weekly RatP rows, and the first is dropped, leaving dates 7 to 700 days after 1
// January. The 120 games fall ten a week over 12 weeks, and only 99 game lines are kept. The first
// line is from the newest week, 77 days in, since i / 10 is 11 for the last ten games.
TEST_F(Graphs, AtMostTheLast100MeetingsAnd99Games)
{
    append("Ratings", 101, [&](int i, store::Table &t) {
        set(t, "NJUG", "RatP");
        set(t, "FECH", day(1, 1).addDays(7 * i));
    });
    append("Juegos", 120, [&](int i, store::Table &t) {
        set(t, "FECH", day(1, 1).addDays(i / 10 * 7));
        set(t, "JUG1", "ANA ");
        set(t, "JSDT", double(1 + i % 3));
    });
    auto graph = performanceGraph({chosen("ANA_", 500)});
    ASSERT_TRUE(graph);
    ASSERT_EQ(graph->dates.size(), 100u);
    EXPECT_EQ(graph->dates.front(), day(1, 1).addDays(7));
    EXPECT_EQ(graph->dates.back(), day(1, 1).addDays(700));
    EXPECT_EQ(graph->title, "Desempeño en las ultimas 100 reuniones");
    EXPECT_EQ(graph->textLines.size(), 1u + 99u);
    EXPECT_EQ(graph->textLines[1].substr(0, 8),
              day(1, 1).addDays(77).display().substr(0, 6) + "24");
}

// Each date's value is the SLDO of its last row, so the 9th closes at 50 from the ZZZ row. Lines
// run newest first, and within a date in reverse entry order. Import is INGR minus EGRE. The
// quantity is blank when zero and shown with two decimals otherwise.
TEST_F(Graphs, ClubAccountsCloseEachDateOnItsLastRowAndListTheMovementsNewestFirst)
{
    movements({
        {day(2), "@@@", "Impuestos", 0, 120, 0, 120},
        {day(9), "@@@", "Impuestos", 0, 80, 0, 200},
        {day(9), "REF", "Refrescos", 12, 0, 150, 50},
        {day(9), "ZZZ", "Conteo", 3, 0, 0, 50}, // quantity only: balance, no line
        {day(16), "REN", "Renta local", 1, 0, 1500, -1450},
        {day(23), "@@@", "Impuestos", 0, 1500, 0, 50},
    });
    auto graph = clubAccountsGraph();
    ASSERT_TRUE(graph) << graph.status().toString();
    EXPECT_EQ(graph->title, "Saldos en las Cuentas del Club");
    EXPECT_EQ(graph->seriesNames, std::vector<std::string>{"Saldos"});
    EXPECT_FALSE(graph->matrixMode);
    EXPECT_EQ(graph->dates, (std::vector<Date>{day(2), day(9), day(16), day(23)}));
    using Cells = std::vector<std::optional<double>>;
    EXPECT_EQ(graph->values, (std::vector<Cells>{{120}, {50}, {-1450}, {50}}));
    EXPECT_EQ(graph->textLines,
              (std::vector<std::string>{"-Fecha:- ---Concepto:--- Canti Import -Saldo-",
                                        "23/03/24 Impuestos              1,500      50",
                                        "16/03/24 Renta local      1.00 -1,500  -1,450",
                                        "09/03/24 Refrescos       12.00   -150      50",
                                        "         Impuestos                 80     200",
                                        "02/03/24 Impuestos                120     120"}));

    // Negative balances: the zero level inside, green above and red below.
    DrawingLog log;
    renderPages(LineGraphPage(*graph), 100, &log);
    // Balances both above and below zero give two boxes: green first, then red.
    const auto boxes = drawn(log, Drawn::Kind::Box);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].colour, kGraphGreen);
    EXPECT_EQ(boxes[1].colour, kGraphRed);
    EXPECT_EQ(textDrawn(log, "    0").colour, QColor(Qt::black));
    // One point per date: three segments.
    std::size_t segments = 0;
    for (const Drawn &d : drawn(log, Drawn::Kind::Line, kSeriesPalette[0]))
        segments += d.penWidth == 5;
    EXPECT_EQ(segments, 3u);
}

TEST_F(Graphs, ClubAccountsDrawTheLast100Dates)
{
    // Each count gets its own blank installation, so the 101 case does not see the 100 case's
    // rows.
    for (const int count : {100, 101}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(store::createBlankInstallation((m_dir / std::to_string(count)).string(), {}));
        core::Session::instance().setInstallationFolder((m_dir / std::to_string(count)).string());
        std::vector<Movement> rows;
        for (int i = 0; i < count; ++i) {
            // Two rows a date: the closing balance is the second's.
            rows.push_back({day(1, 1).addDays(7 * i), "@@@", "Impuestos", 0, 10, 0, 10.0 * i});
            rows.push_back({day(1, 1).addDays(7 * i), "REF", "Refrescos", 1, 0, 5, 10.0 * i - 5});
        }
        movements(rows);
        auto graph = clubAccountsGraph();
        ASSERT_TRUE(graph);
        ASSERT_EQ(graph->dates.size(), 100u);
        // With 101 dates, the first week drops out, and the first value is that date's second-row
        // balance, 10 × 1 − 5 = 5. The text keeps only the two movements of each of the 100 dates
        // shown.
        EXPECT_EQ(graph->dates.front(), day(1, 1).addDays(7 * (count - 100)));
        EXPECT_EQ(graph->values.front().front(), 10.0 * (count - 100) - 5);
        EXPECT_EQ(graph->textLines.size(), 1u + 200u);
    }
}

TEST_F(Graphs, EmptyTablesLeaveNoDateAndThePageSaysSo)
{
    auto accounts = clubAccountsGraph();
    ASSERT_TRUE(accounts);
    EXPECT_TRUE(accounts->dates.empty());
    EXPECT_EQ(LineGraphPage(*accounts).message(), "No hay fechas que graficar.");
    auto performance = performanceGraph({chosen("XXXX", 500)});
    ASSERT_TRUE(performance);
    EXPECT_TRUE(performance->dates.empty());
    EXPECT_EQ(performance->title, "Desempeño en las ultimas 0 reuniones");
    // Building both graphs leaves the store's current area at 0.
    EXPECT_EQ(store::currentArea(), 0);
}
