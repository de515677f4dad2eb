// The line-graph page: frame, zero level, date axis with month bands and crosses, the series
// in the palette, their labels, the background text, and the message instead of an empty
// frame. Checked on what the page recorded and on the rendered pixels.

#include "ReportTesting.h"
#include "reports/LineGraph.h"

#include <QPainter>

using namespace reports;
using core::Date;
using testsupport::drawn;
using testsupport::textDrawn;
using testsupport::texts;
using Cells = std::vector<std::optional<double>>;

namespace {

const auto *const kGui = testing::AddGlobalTestEnvironment(new testsupport::GuiEnvironment);
constexpr int kDpi = 100;

// Weekly dates from 6 January 2024.
std::vector<Date> weeks(int count, Date from = Date::fromYmd(2024, 1, 6))
{
    std::vector<Date> dates;
    for (int i = 0; i < count; ++i)
        dates.push_back(from.addDays(7 * i));
    return dates;
}

LineGraph matrix(std::vector<std::string> names, std::vector<Cells> rows)
{
    LineGraph g;
    g.club = "Club de prueba";
    g.today = Date::fromYmd(2024, 6, 1);
    g.title = "Desempeño en las ultimas ";
    g.title.append(std::to_string(rows.size())).append(" reuniones");
    g.seriesNames = std::move(names);
    g.dates = weeks(int(rows.size()));
    g.values = std::move(rows);
    g.matrixMode = true;
    return g;
}

struct Rendered
{
    QImage image;
    DrawingLog log;
    LineGraphGeometry geometry;
};

Rendered render(const LineGraph &graph)
{
    Rendered r;
    const LineGraphPage page(graph);
    auto images = renderPages(page, kDpi, &r.log);
    EXPECT_EQ(images.size(), 1u);
    r.image = images.front();
    QPainter painter(&r.image);
    Canvas canvas{painter};
    const Page measure(canvas);
    r.geometry = page.geometry(measure);
    return r;
}

// The 5-pixel segments of a series colour.
std::vector<QLineF> segments(const Rendered &r, const QColor &colour)
{
    std::vector<QLineF> out;
    for (const Drawn &d : drawn(r.log, Drawn::Kind::Line, colour))
        if (d.penWidth == 5)
            out.push_back(d.line);
    return out;
}

} // namespace

TEST(LineGraph, FechatextoReadsThePatternCharacterByCharacter)
{
    const Date d = Date::fromYmd(2010, 12, 15);
    const std::pair<std::string, std::string> cases[] = {
        {"MA", "Dic10"},
        {"DMA", "15Dic10"},
        {"D/M/A", "15Dic10"}, // other characters add nothing
        {"AAD", "101015"},
        {"", ""},
    };
    for (const auto &[pattern, shown] : cases)
        EXPECT_EQ(FECHATEXTO(d, pattern), shown) << pattern;
    EXPECT_EQ(FECHATEXTO(Date::fromYmd(2003, 1, 5), "DMA"), "05Ene03");
    EXPECT_EQ(shortDate(d), "15/12/10");
}

TEST(LineGraph, TheHeadingAndTheFrameOfValuesAllAboveZero)
{
    // Every player above 500: one green box, the zero level not marked.
    const Rendered r = render(matrix({"ANA ", "BETO"}, {{12.5, 40}, {20, 41}, {33, 38}}));
    const LineGraphGeometry &g = r.geometry;
    EXPECT_EQ(*g.hi, 50); // 10 x the whole part of (41 + 10) / 10
    EXPECT_EQ(*g.lo, 0);  // 10 x the whole part of (12.5 - 10) / 10
    const auto boxes = drawn(r.log, Drawn::Kind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].colour, kGraphGreen);
    EXPECT_EQ(boxes[0].rect, g.plot);
    EXPECT_EQ(r.image.pixelColor(int(g.plot.center().x()), int(g.plot.top())), kGraphGreen);
    // The axis labels add 500 back: green above 0, red at or below; no black zero label.
    EXPECT_EQ(textDrawn(r.log, "  550").colour, kGraphGreen);
    EXPECT_EQ(textDrawn(r.log, "  500").colour, kGraphRed);

    EXPECT_EQ(textDrawn(r.log, "Club de prueba").bold, true);
    EXPECT_NEAR(textDrawn(r.log, "Club de prueba").rect.center().x(), r.image.width() / 2.0, 1);
    EXPECT_EQ(textDrawn(r.log, "[01/06/2024]").rect.left(), g.leftMargin);
    EXPECT_EQ(textDrawn(r.log, "Desempeño en las ultimas 3 reuniones").rect.top(),
              g.topMargin + 1.5 * g.h12);
    EXPECT_EQ(g.plot.top(), g.topMargin + 3 * g.h12);
}

TEST(LineGraph, AZeroLevelInsideThePlotSplitsTheFrameGreenAboveRedBelow)
{
    const Rendered r = render(matrix({"ANA ", "BETO"}, {{-12, 30}, {-25, 18}, {5, 3}}));
    const LineGraphGeometry &g = r.geometry;
    EXPECT_EQ(*g.hi, 40);
    EXPECT_EQ(*g.lo, -30);
    const double y0 = *g.zeroLevel();
    EXPECT_NEAR(y0, g.plot.top() + g.plot.height() * 40 / 70, 1e-6);
    const auto boxes = drawn(r.log, Drawn::Kind::Box);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].colour, kGraphGreen);
    EXPECT_EQ(boxes[0].rect,
              QRectF(QPointF(g.plot.left(), g.plot.top()), QPointF(g.plot.right(), y0 - 5)));
    EXPECT_EQ(boxes[1].colour, kGraphRed);
    EXPECT_EQ(boxes[1].rect, QRectF(QPointF(g.plot.left(), y0), g.plot.bottomRight()));
    const Drawn zero = textDrawn(r.log, "  500");
    EXPECT_EQ(zero.colour, QColor(Qt::black));
    EXPECT_EQ(zero.rect.top(), y0 - g.h8 / 2);
    EXPECT_EQ(textDrawn(r.log, "  540").colour, kGraphGreen);
    EXPECT_EQ(textDrawn(r.log, "  470").colour, kGraphRed);
    // On the page: the left edge green above the zero level, red below.
    const int x = int(g.plot.left());
    EXPECT_EQ(r.image.pixelColor(x, int(g.plot.top() + 40)), kGraphGreen);
    EXPECT_EQ(r.image.pixelColor(x, int(g.plot.bottom() - 20)), kGraphRed);
    // Zero-level ticks: even points green above it, odd points red below.
    int above = 0, below = 0;
    for (const Drawn &d : drawn(r.log, Drawn::Kind::Line))
        if (d.penWidth == 3 && d.line.y1() == y0 - 50 && d.line.y2() == y0 - 5
            && d.colour == kGraphGreen)
            ++above;
        else if (d.penWidth == 3 && d.line.y1() == y0 && d.line.y2() == y0 + 50
                 && d.colour == kGraphRed)
            ++below;
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 2);
}

TEST(LineGraph, OneSeriesIsDrawnWithoutALabel)
{
    const Rendered r = render(matrix({"ANA "}, {{10}, {20}, {15}}));
    const LineGraphGeometry &g = r.geometry;
    const auto lines = segments(r, kSeriesPalette[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], QLineF(g.x(0, 3), g.y(10), g.x(1, 3), g.y(20)));
    EXPECT_EQ(lines[1], QLineF(g.x(1, 3), g.y(20), g.x(2, 3), g.y(15)));
    EXPECT_EQ(g.x(2, 3), g.plot.right());
    const auto shown = texts(r.log);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "ANA "), 0);
    // The line is on the page in its colour.
    const QPointF middle = lines[0].center();
    EXPECT_EQ(r.image.pixelColor(middle.toPoint()), kSeriesPalette[0]);
}

TEST(LineGraph, ANewcomerStartsWithAFlatStrokeAndALeaverCarriesFlatToHisLabel)
{
    // NUEV joins at the third date; VIEJ stopped after the second and carries his rating.
    const Rendered r = render(
        matrix({"VIEJ", "NUEV"}, {{30, std::nullopt}, {35, std::nullopt}, {35, 10}, {35, 22}}));
    const LineGraphGeometry &g = r.geometry;
    const auto newcomer = segments(r, kSeriesPalette[1]);
    const auto leaderAndLines = newcomer.size();
    ASSERT_EQ(leaderAndLines, 3u); // two segments and the leader
    EXPECT_EQ(newcomer[0], QLineF(g.x(1, 4), g.y(10), g.x(2, 4), g.y(10)));
    EXPECT_EQ(newcomer[1], QLineF(g.x(2, 4), g.y(10), g.x(3, 4), g.y(22)));
    const auto leaver = segments(r, kSeriesPalette[0]);
    ASSERT_EQ(leaver.size(), 4u);
    EXPECT_EQ(leaver[2], QLineF(g.x(2, 4), g.y(35), g.x(3, 4), g.y(35)));
    // Leader from the last date to the label at the right end, name centred on it.
    EXPECT_EQ(leaver[3], QLineF(g.plot.right(), g.y(35), g.xEnd, g.y(35)));
    const Drawn label = textDrawn(r.log, "VIEJ");
    EXPECT_EQ(label.colour, kSeriesPalette[0]);
    EXPECT_EQ(label.rect.left(), g.xEnd);
    EXPECT_NEAR(label.rect.center().y(), g.y(35), 1e-9);
    EXPECT_EQ(label.points, 8);
}

TEST(LineGraph, ThirteenSeriesTakeThePaletteAgainAndCloseLabelsMoveApart)
{
    std::vector<std::string> names;
    std::vector<Cells> rows(3);
    for (int s = 0; s < 13; ++s) {
        names.push_back(std::string("J").append(std::to_string(s + 10)).append(" "));
        for (int i = 0; i < 3; ++i)
            rows[std::size_t(i)].push_back(double(100 - 5 * s + i));
    }
    // The second series ends where the first does: its label moves a label's height down.
    rows[2][1] = rows[2][0];
    const Rendered r = render(matrix(names, rows));
    const LineGraphGeometry &g = r.geometry;
    // Series 1 and 13 share the first colour: 2 + 2 segments and two leaders.
    EXPECT_EQ(segments(r, kSeriesPalette[0]).size(), 6u);
    EXPECT_EQ(textDrawn(r.log, "J22 ").colour, kSeriesPalette[0]);
    EXPECT_EQ(textDrawn(r.log, "J21 ").colour, kSeriesPalette[11]);
    const double end = g.y(rows[2][0].value());
    EXPECT_NEAR(textDrawn(r.log, "J10 ").rect.center().y(), end, 1e-9);
    EXPECT_NEAR(textDrawn(r.log, "J11 ").rect.top(), end + g.h8 / 2, 1e-9);
    EXPECT_EQ(segments(r, kSeriesPalette[1]).back(),
              QLineF(g.plot.right(), end, g.xEnd, end + g.h8));
    // From the top down as the lines end, none over another, beside the plot.
    std::vector<Drawn> labels;
    for (const Drawn &d : drawn(r.log, Drawn::Kind::Text))
        if (d.rect.left() == g.xEnd)
            labels.push_back(d);
    ASSERT_EQ(labels.size(), 13u);
    std::sort(labels.begin(), labels.end(), [](const Drawn &a, const Drawn &b) {
        return a.rect.top() < b.rect.top();
    });
    for (std::size_t k = 0; k < labels.size(); ++k) {
        EXPECT_EQ(labels[k].text.toStdString(), names[k]);
        EXPECT_GE(labels[k].rect.top(), g.plot.top());
        EXPECT_LE(labels[k].rect.bottom(), g.upperDayRow);
        if (k > 0) {
            EXPECT_GE(labels[k].rect.top(), labels[k - 1].rect.bottom() - 1e-9);
        }
    }
}

TEST(LineGraph, AMonthChangeGetsACrossAndANewBandUnderTheAxis)
{
    // 20 and 27 January, 3 and 10 February.
    LineGraph graph = matrix({"ANA "}, {{10}, {12}, {14}, {16}});
    graph.dates = weeks(4, Date::fromYmd(2024, 1, 20));
    const Rendered r = render(graph);
    const LineGraphGeometry &g = r.geometry;
    const double middle = g.plot.center().y();
    std::vector<double> crossesAt;
    for (const Drawn &d : drawn(r.log, Drawn::Kind::Line, Qt::black))
        if (d.penWidth == 3 && d.line.dy() == 0) {
            EXPECT_NEAR(d.line.y1(), middle, 1e-9);
            EXPECT_EQ(d.line.length(), 50);
            crossesAt.push_back(d.line.center().x());
        }
    EXPECT_EQ(crossesAt, (std::vector<double>{g.x(0, 4), g.x(2, 4)}));

    const double dayHalf = textDrawn(r.log, "03").rect.width() / 2;
    const auto bands = drawn(r.log, Drawn::Kind::Fill, kBandGrey);
    ASSERT_EQ(bands.size(), 2u); // under the axis, and the month row again
    EXPECT_EQ(bands[0].rect,
              QRectF(QPointF(g.x(2, 4) - dayHalf, g.plot.bottom() + 3),
                     QPointF(g.plot.right(), g.monthRow + g.h8)));
    EXPECT_EQ(textDrawn(r.log, "Ene24").rect.left(), g.x(0, 4) - dayHalf);
    EXPECT_EQ(textDrawn(r.log, "Feb24").rect.left(), g.x(2, 4) - dayHalf);
    EXPECT_EQ(textDrawn(r.log, "Feb24").rect.top(), g.monthRow);
    // Odd points in the lower day row, even points in the upper.
    EXPECT_EQ(textDrawn(r.log, "20").rect.top(), g.lowerDayRow);
    EXPECT_EQ(textDrawn(r.log, "27").rect.top(), g.upperDayRow);
    EXPECT_EQ(textDrawn(r.log, "27").rect.center().x(), g.x(1, 4));
    // On the page: white under January, grey under February.
    const int y = int(g.lowerDayRow - 2);
    EXPECT_EQ(r.image.pixelColor(int(g.x(1, 4)) + 15, y), QColor(Qt::white));
    EXPECT_EQ(r.image.pixelColor(int(g.x(2, 4)) + 15, y), kBandGrey);
    // Top ticks: green and 50 long at even points, red and 25 long at odd ones.
    for (const Drawn &d : drawn(r.log, Drawn::Kind::Line)) {
        if (d.penWidth == 3 && d.line.y1() == g.plot.top()) {
            EXPECT_EQ(d.line.length(), d.colour == kGraphGreen ? 50 : 25);
        }
    }

    // Forty weeks from 25 May: May's one point leaves its name no room before June's, so only
    // the months that fit are named, each ending before the next begins.
    graph = matrix({"ANA "}, std::vector<Cells>(40, Cells{10}));
    graph.dates = weeks(40, Date::fromYmd(2024, 5, 25));
    const Rendered many = render(graph);
    std::vector<Drawn> months;
    for (const Drawn &d : drawn(many.log, Drawn::Kind::Text))
        if (d.rect.top() == many.geometry.monthRow)
            months.push_back(d);
    ASSERT_FALSE(months.empty());
    EXPECT_EQ(months.front().text, "Jun24");
    for (std::size_t k = 1; k < months.size(); ++k)
        EXPECT_LE(months[k - 1].rect.right(), months[k].rect.left());
    EXPECT_LE(months.back().rect.right(), many.image.width());
}

TEST(LineGraph, FlatModeJoinsEveryPointAndLabelsTheZeroLevelWithZero)
{
    LineGraph graph;
    graph.club = "Club";
    graph.title = "Saldos en las Cuentas del Club";
    graph.seriesNames = {"Saldos"};
    graph.dates = weeks(5);
    graph.values = {{1200}, {-300}, {-450}, {800}, {2500}};
    const Rendered r = render(graph);
    const LineGraphGeometry &g = r.geometry;
    EXPECT_EQ(g.xEnd, r.image.width()); // no room kept for labels
    // Only what the last day's number needs, centred under the last point.
    const Drawn lastDay = textDrawn(r.log, "03");
    EXPECT_NEAR(lastDay.rect.center().x(), g.plot.right(), 1e-9);
    EXPECT_NEAR(lastDay.rect.right(), r.image.width(), 1e-9);
    EXPECT_EQ(segments(r, kSeriesPalette[0]).size(), 4u);
    EXPECT_EQ(drawn(r.log, Drawn::Kind::Box).size(), 2u);
    EXPECT_EQ(textDrawn(r.log, "    0").colour, QColor(Qt::black));
    EXPECT_EQ(textDrawn(r.log, " 2510").colour, kGraphGreen);
    EXPECT_EQ(textDrawn(r.log, " -460").colour, kGraphRed);
    const auto shown = texts(r.log);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Saldos"), 0);

    // Balances too wide for five characters are shown whole.
    graph.values = {{236400}, {236900}};
    graph.dates = weeks(2);
    const Rendered wide = render(graph);
    EXPECT_EQ(textDrawn(wide.log, "236910").rect.right(),
              textDrawn(wide.log, "236390").rect.right());
}

TEST(LineGraph, TheBackgroundTextIsGreyAndStaysWithinThePlot)
{
    LineGraph graph = matrix({"ANA "}, {{10}, {20}});
    graph.textLines.push_back("-Fecha:- Gan1 Gan2 Per1 Per2 Pts");
    for (int i = 0; i < 120; ++i)
        graph.textLines.push_back(std::string("linea ").append(std::to_string(i)));
    const Rendered r = render(graph);
    const LineGraphGeometry &g = r.geometry;
    const auto grey = drawn(r.log, Drawn::Kind::Text, kGraphGrey);
    ASSERT_FALSE(grey.empty());
    EXPECT_LE(grey.size(), kMostTextLines);
    EXPECT_EQ(grey[0].text, " -Fecha:- Gan1 Gan2 Per1 Per2 Pts");
    EXPECT_EQ(grey[0].rect.topLeft(), QPointF(g.plot.left(), g.plot.top() + g.h8));
    EXPECT_EQ(grey[0].points, 7);
    EXPECT_EQ(grey[1].rect.top() - grey[0].rect.top(), g.h8);
    EXPECT_LE(grey.back().rect.top() + g.h8, g.plot.bottom());
    EXPECT_GT(grey.back().rect.top() + 2 * g.h8, g.plot.bottom());

    // A short page keeps the limit of 62 lines.
    QImage tall(800, 4000, QImage::Format_RGB32);
    tall.setDotsPerMeterX(int(kDpi / 0.0254));
    tall.setDotsPerMeterY(int(kDpi / 0.0254));
    DrawingLog log;
    QPainter painter(&tall);
    Canvas canvas{painter, {}, &log};
    LineGraphPage(graph).paint(canvas);
    EXPECT_EQ(drawn(log, Drawn::Kind::Text, kGraphGrey).size(), kMostTextLines);
}

TEST(LineGraph, NoDateOneDateOrNoValueShowAMessageInsteadOfAnEmptyFrame)
{
    struct Case
    {
        int dates;
        std::vector<Cells> values;
        std::string message;
    } cases[] = {
        {0, {}, "No hay fechas que graficar."},
        {1,
         {{30}},
         "Solo hay una fecha (06/01/2024): se necesitan al menos dos para trazar la grafica."},
        {3,
         {{std::nullopt}, {std::nullopt}, {std::nullopt}},
         "No hay ningun valor que graficar en estas fechas."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        LineGraph graph = matrix({"ANA "}, c.values);
        graph.dates = weeks(c.dates);
        graph.textLines = {"-Fecha:- Gan1 Gan2 Per1 Per2 Pts"};
        const Rendered r = render(graph);
        EXPECT_EQ(LineGraphPage(graph).message(), c.message);
        const Drawn shown = textDrawn(r.log, c.message);
        EXPECT_TRUE(shown.bold);
        EXPECT_TRUE(r.geometry.plot.contains(shown.rect.center()));
        EXPECT_TRUE(drawn(r.log, Drawn::Kind::Box).empty());
        EXPECT_TRUE(drawn(r.log, Drawn::Kind::Line).empty());
        textDrawn(r.log, "Club de prueba");
        textDrawn(r.log, " -Fecha:- Gan1 Gan2 Per1 Per2 Pts");
    }
}
