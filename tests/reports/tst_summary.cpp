// The summary by player and pair: what it gathers from the games and the ratings (each
// player's window, his partners, PtsDes), and the page it paints (blocks, boxes, band,
// entries, bars, labels, rating line, page breaks).

#include "ReportTables.h"
#include "ReportTesting.h"
#include "reports/Summary.h"

#include <algorithm>
#include <set>

using namespace reports;
using core::Date;
using testsupport::drawn;
using testsupport::textDrawn;

namespace {

const auto *const kGui = testing::AddGlobalTestEnvironment(new testsupport::GuiEnvironment);

Date day(int d)
{
    return Date::fromYmd(2024, 3, d);
}

constexpr int kDpi = 300;
const double kPageWidth = 8.5 * kDpi;

class SummaryTest : public testsupport::ReportTables
{
protected:
    // ANA's window starts on the 9th (weight 1): her game with BETO on the 2nd lies outside it,
    // those of the 9th on count with weight 1, 99 and 100. BETO has fewer than 100 meetings:
    // his window is all his games. They partnered each other.
    void twoPartners()
    {
        rating("ANA ", day(2), 505, 2);
        rating("ANA ", day(9), 510, 1);
        rating("ANA ", day(16), 515, 99);
        rating("ANA ", day(23), 520, -9);
        rating("BETO", day(2), 499, 97);
        rating("BETO", day(9), 495, 98);
        rating("BETO", day(16), 490, 99);
        rating("BETO", day(23), 480, -9);
        game(day(2), {"ANA ", "BETO", "CARL", "DORA"}, 1);
        game(day(9), {"CARL", "DORA", "ANA ", "BETO"}, 2);
        game(day(9), {"ANA ", "CARL", "BETO", "DORA"}, 1);
        game(day(16), {"BETO", "ANA ", "CARL", "DORA"}, 3);
        game(day(23), {"BETO", "DORA", "ANA ", "CARL"}, 1);
    }

    static Summary gathered(std::vector<meeting::SelectionRow> players)
    {
        auto summary = playerSummary(std::move(players));
        EXPECT_TRUE(summary) << summary.status().toString();
        return summary ? *summary : Summary{};
    }

    static std::vector<QImage> rendered(const Summary &summary, DrawingLog &log)
    {
        return renderPages(SummaryPage(summary), kDpi, &log);
    }
};

// The fills of the bars, in drawing order.
std::vector<Drawn> bars(const DrawingLog &log)
{
    std::vector<Drawn> out;
    for (const Drawn &d : drawn(log, Drawn::Kind::Fill))
        if (d.colour != kBandColour)
            out.push_back(d);
    return out;
}

// The drawn texts in a font of `points`.
std::vector<Drawn> textsOfSize(const DrawingLog &log, double points)
{
    std::vector<Drawn> out;
    for (const Drawn &d : drawn(log, Drawn::Kind::Text))
        if (std::abs(d.points - points) < 1e-6)
            out.push_back(d);
    return out;
}

// The line height of the page: the height of the bold 12-point font.
double lineHeight(const DrawingLog &log)
{
    return textDrawn(log, "Estadisticas de: ").rect.height();
}

} // namespace

TEST_F(SummaryTest, EachWindowRunsBackToTheMeetingOfWeightOneAndSharesTheDistanceFrom500)
{
    twoPartners();
    // Sorted by rating: ANA (520) before BETO (480).
    auto named = chosen("ANA_", 520);
    named.name = "Ana Lopez";
    const Summary s = gathered({chosen("BETO", 480), named});
    EXPECT_EQ(s.club, "Club de prueba");
    EXPECT_EQ(s.today, Date::fromYmd(2024, 6, 1));
    ASSERT_EQ(s.players.size(), 2u);

    const PlayerSummary &ana = s.players[0];
    EXPECT_EQ(ana.initials, "ANA_");
    // The 2nd lies outside: 4 of her 5 games count, 2 of them won.
    EXPECT_EQ(ana.played, 4);
    EXPECT_EQ(ana.won, 2);
    EXPECT_EQ(ana.allGames, 5);
    EXPECT_EQ(ana.since, day(9));
    EXPECT_EQ(ana.ratings, (std::vector<double>{510, 515, 520}));
    // PR: BETO -2 x 1% + 3 x 99% = 2.95; CARL 1 x 1% - 1 x 100% = -0.99; of 20 points.
    ASSERT_EQ(ana.entries.size(), 2u);
    EXPECT_EQ(ana.entries[0].partner, "BETO");
    EXPECT_EQ(ana.entries[0].played, 2);
    EXPECT_EQ(ana.entries[0].won, 1);
    EXPECT_NEAR(ana.entries[0].share, 20 * 2.95 / 1.96, 1e-9);
    EXPECT_EQ(ana.entries[1].partner, "CARL");
    EXPECT_NEAR(ana.entries[1].share, 20 * -0.99 / 1.96, 1e-9);

    // BETO has no meeting of weight 1: all his games, from his first ratings row.
    const PlayerSummary &beto = s.players[1];
    EXPECT_EQ(beto.played, 5);
    EXPECT_EQ(beto.allGames, 5);
    EXPECT_EQ(beto.won, 3);
    EXPECT_EQ(beto.since, day(2));
    EXPECT_EQ(beto.ratings.size(), 4u);
    // Below 500, the shares still add up to |480 - 500| with the sign of his points:
    // ANA 0.97 - 1.96 + 2.97 = 1.98, DORA -0.98 + 1 = 0.02.
    ASSERT_EQ(beto.entries.size(), 2u);
    EXPECT_EQ(beto.entries[0].partner, "ANA ");
    EXPECT_EQ(beto.entries[0].played, 3);
    EXPECT_EQ(beto.entries[0].won, 2);
    EXPECT_NEAR(beto.entries[0].share, 19.8, 1e-9);
    EXPECT_EQ(beto.entries[1].partner, "DORA");
    EXPECT_NEAR(beto.entries[1].share, 0.2, 1e-9);
    EXPECT_EQ(store::currentArea(), 0);

    // On the page.
    DrawingLog log;
    ASSERT_EQ(rendered(s, log).size(), 1u);
    const auto shown = testsupport::texts(log);
    auto follows = [&](const std::string &label, const std::string &value) {
        for (std::size_t i = 0; i + 1 < shown.size(); ++i)
            if (shown[i] == label && shown[i + 1] == value)
                return true;
        return false;
    };
    EXPECT_TRUE(follows("Estadisticas de: ", "ANA  - Ana Lopez"));
    EXPECT_TRUE(follows("JueJug: ", "4/5"));
    EXPECT_TRUE(follows("JueJug: ", "5"));
    EXPECT_TRUE(follows("  JueGan: ", "50%"));
    EXPECT_TRUE(follows("  JueGan: ", "60%"));
    EXPECT_TRUE(follows("Desempeño: ", "520.000"));
    EXPECT_TRUE(follows(" desde el ", "09/03/2024"));
    EXPECT_TRUE(follows(" desde el ", "02/03/2024"));
    EXPECT_EQ(textDrawn(log, "BETO      2  50  30.10").colour, QColor(0, 128, 0));
    EXPECT_EQ(textDrawn(log, "CARL      2  50 -10.10").colour, QColor(128, 0, 0));
    EXPECT_EQ(textDrawn(log, "ANA       3  67  19.80").colour, QColor(0, 128, 0));
    EXPECT_EQ(textDrawn(log, "DORA      2  50   0.20").colour, QColor(0, 128, 0));
}

TEST_F(SummaryTest, TheBlockLaysOutItsBoxesBandEntriesBarsAndRatingLine)
{
    twoPartners();
    DrawingLog log;
    rendered(gathered({chosen("ANA_", 520)}), log);
    const double L = lineHeight(log);
    const double top = 0.5 / 2.54 * kDpi, left = 0.7 / 2.54 * kDpi;

    // The heading: club centred, today at the left, the page number ending at the right edge,
    // the title 1.5 lines lower; the first line 2.5 lines below the title.
    const Drawn club = textDrawn(log, "Club de prueba");
    EXPECT_NEAR(club.rect.center().x(), kPageWidth / 2, 1e-6);
    EXPECT_NEAR(club.rect.top(), top, 1e-6);
    EXPECT_TRUE(club.bold);
    EXPECT_EQ(club.points, 13);
    EXPECT_NEAR(textDrawn(log, "[01/06/2024]").rect.left(), left, 1e-6);
    EXPECT_NEAR(textDrawn(log, "Pag.: 1").rect.right(), kPageWidth, 1e-6);
    EXPECT_NEAR(textDrawn(log, SummaryPage::kTitle.toStdString()).rect.top(), top + 1.5 * L, 1e-6);
    const double first = textDrawn(log, "Estadisticas de: ").rect.top();
    EXPECT_NEAR(first, top + 4 * L, 1e-6);

    // Two entries: 5 lines.
    const auto boxes = drawn(log, Drawn::Kind::Box);
    ASSERT_EQ(boxes.size(), 2u);
    const QRectF leftBox = boxes[0].rect, rightBox = boxes[1].rect;
    const Drawn headings = textDrawn(log, SummaryPage::kHeadings.toStdString());
    const double M = headings.rect.width() / SummaryPage::kHeadings.size();
    EXPECT_NEAR(leftBox.top(), first - 0.2 * L, 1e-6);
    EXPECT_NEAR(leftBox.bottom(), first + 5 * L - 0.8 * L, 1e-6);
    EXPECT_NEAR(leftBox.left(), left - 5, 1e-6);
    // It holds the headings, half a character to spare; the right box reaches the page's edge
    // with its frame.
    EXPECT_NEAR(leftBox.right(), headings.rect.right() + 0.5 * M, 1e-6);
    EXPECT_NEAR(rightBox.left(), leftBox.right() + 0.5 * M, 1e-6);
    EXPECT_NEAR(rightBox.right() + boxes[1].penWidth / 2, kPageWidth, 1e-6);
    EXPECT_EQ(rightBox.top(), leftBox.top());
    EXPECT_EQ(rightBox.bottom(), leftBox.bottom());

    // The grey band two lines and a tenth down, with the blue headings and the column lines.
    const auto band = drawn(log, Drawn::Kind::Fill, kBandColour);
    ASSERT_EQ(band.size(), 1u);
    EXPECT_NEAR(band[0].rect.top(), first + 2.1 * L, 1e-6);
    EXPECT_NEAR(band[0].rect.height(), L, 1e-6);
    EXPECT_NEAR(band[0].rect.left(), leftBox.left() + 5, 1e-6);
    EXPECT_NEAR(band[0].rect.right(), leftBox.right(), 1e-6);
    EXPECT_EQ(headings.colour, kHeadingBlue);
    EXPECT_TRUE(headings.bold);
    EXPECT_NEAR(headings.rect.left(), left, 1e-6);
    EXPECT_NEAR(headings.rect.top(), band[0].rect.top(), 1e-6);
    const double c = 23 * M;
    std::vector<double> columns;
    for (const Drawn &d : drawn(log, Drawn::Kind::Line, Qt::black))
        if (d.line.x1() == d.line.x2()) {
            columns.push_back(d.line.x1() - left);
            EXPECT_NEAR(d.line.y1(), band[0].rect.top(), 1e-6);
            EXPECT_NEAR(d.line.y2(), leftBox.bottom(), 1e-6);
        }
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_NEAR(columns[0], c, 1e-6);
    EXPECT_NEAR(columns[1], 2 * c, 1e-6);

    // The entries on the line after the band, the second after the first and a blank.
    const Drawn beto = textDrawn(log, "BETO      2  50  30.10");
    const Drawn carl = textDrawn(log, "CARL      2  50 -10.10");
    EXPECT_NEAR(beto.rect.top(), first + 3.1 * L, 1e-6);
    EXPECT_NEAR(beto.rect.left(), left, 1e-6);
    EXPECT_NEAR(carl.rect.left(), left + c, 1e-6);
    EXPECT_FALSE(beto.bold);

    // Bars: BETO's from the axis to 2 pixels short of the box's edge, CARL's to the left of it.
    const auto b = bars(log);
    ASSERT_EQ(b.size(), 2u);
    const double p = 20 * 2.95 / 1.96, n = 20 * 0.99 / 1.96;
    const double scale = (rightBox.right() - rightBox.left() - 4) / (p + n);
    const double axis = rightBox.right() - 2 - p * scale;
    const double height = (rightBox.height() - 2) / 2;
    EXPECT_EQ(b[0].colour, kBarDarkGreen);
    EXPECT_NEAR(b[0].rect.left(), axis, 1e-6);
    EXPECT_NEAR(b[0].rect.right(), rightBox.right() - 2, 1e-6);
    EXPECT_NEAR(b[0].rect.top(), rightBox.top() + 2, 1e-6);
    EXPECT_NEAR(b[0].rect.height(), height, 1e-6);
    EXPECT_EQ(b[1].colour, kBarRed);
    EXPECT_NEAR(b[1].rect.left(), axis - n * scale, 1e-6);
    EXPECT_NEAR(b[1].rect.right(), axis, 1e-6);
    EXPECT_NEAR(b[1].rect.top(), rightBox.top() + 2 + height, 1e-6);

    // Labels one pixel above each bar's top: inside BETO's long bar in yellow, ending 3 pixels
    // short of its end; CARL's outside, black, from the axis.
    const Drawn betoLabel = textDrawn(log, "BETO");
    EXPECT_EQ(betoLabel.colour, QColor(Qt::yellow));
    EXPECT_NEAR(betoLabel.rect.right(), rightBox.right() - 2 - 3, 1e-6);
    EXPECT_NEAR(betoLabel.rect.top(), b[0].rect.top() - 1, 1e-6);
    const Drawn carlLabel = textDrawn(log, "CARL");
    ASSERT_GE(carlLabel.rect.width() + 3, n * scale) << "the test expects CARL's bar short";
    EXPECT_EQ(carlLabel.colour, QColor(Qt::black));
    EXPECT_NEAR(carlLabel.rect.left(), axis, 1e-6);
    EXPECT_EQ(carlLabel.points, 12);

    // The rating line over the left box: 510, 515, 520 from its bottom to its top, green.
    std::vector<Drawn> segments;
    for (const Drawn &d : drawn(log, Drawn::Kind::Line))
        if (d.colour == QColor(38, 171, 78) || d.colour == QColor(203, 24, 24))
            segments.push_back(d);
    ASSERT_EQ(segments.size(), 2u);
    const double step = (leftBox.right() - left - 5) / 2;
    EXPECT_EQ(segments[0].colour, QColor(38, 171, 78));
    EXPECT_EQ(segments[0].penWidth, 3);
    EXPECT_NEAR(segments[0].line.x1(), leftBox.left(), 1e-6);
    EXPECT_NEAR(segments[0].line.y1(), leftBox.bottom(), 1e-6);
    EXPECT_NEAR(segments[0].line.x2(), leftBox.left() + step, 1e-6);
    EXPECT_NEAR(segments[0].line.y2(), leftBox.center().y(), 1e-6);
    EXPECT_NEAR(segments[1].line.y2(), leftBox.top(), 1e-6);
}

TEST_F(SummaryTest, ARatingOfExactly500LeavesEveryBarEmptyWithTheAxisThreePixelsIn)
{
    rating("CARL", day(2), 500, 99);
    rating("CARL", day(9), 500, -9);
    game(day(2), {"CARL", "DORA", "ANA ", "BETO"}, 1);
    game(day(9), {"ANA ", "BETO", "CARL", "DORA"}, 2);
    game(day(9), {"ANA ", "CARL", "BETO", "DORA"}, 3);
    const Summary s = gathered({chosen("CARL", 500)});
    ASSERT_EQ(s.players.size(), 1u);
    ASSERT_EQ(s.players[0].entries.size(), 2u);
    for (const PartnerEntry &e : s.players[0].entries)
        EXPECT_EQ(e.share, 0);

    DrawingLog log;
    rendered(s, log);
    const QRectF rightBox = drawn(log, Drawn::Kind::Box)[1].rect;
    const auto b = bars(log);
    ASSERT_EQ(b.size(), 2u);
    for (const Drawn &bar : b) {
        EXPECT_EQ(bar.rect.width(), 0);
        EXPECT_NEAR(bar.rect.left(), rightBox.left() + 3, 1e-6);
    }
    // Zero counts as positive: bright green on the even bar, dark green on the odd.
    EXPECT_EQ(b[0].colour, kBarDarkGreen);
    EXPECT_EQ(b[1].colour, kBarGreen);
    for (const char *label : {"DORA", "ANA"}) {
        EXPECT_EQ(textDrawn(log, label).colour, QColor(Qt::black));
        EXPECT_NEAR(textDrawn(log, label).rect.left(), rightBox.left() + 3, 1e-6);
    }
    // Equal ratings: the line runs along the box's top.
    const QRectF leftBox = drawn(log, Drawn::Kind::Box)[0].rect;
    const auto line = drawn(log, Drawn::Kind::Line, QColor(38, 171, 78));
    ASSERT_EQ(line.size(), 1u);
    EXPECT_NEAR(line[0].line.y1(), leftBox.top(), 1e-6);
    EXPECT_NEAR(line[0].line.y2(), leftBox.top(), 1e-6);
}

TEST_F(SummaryTest, APlayerWithoutRatingsRowsShowsNoDateAndNoRatingLine)
{
    game(day(9), {"ANA ", "DORA", "BETO", "CARL"}, 2);
    const Summary s = gathered({chosen("DORA", 510)});
    ASSERT_EQ(s.players.size(), 1u);
    EXPECT_TRUE(s.players[0].since.isEmpty());
    EXPECT_TRUE(s.players[0].ratings.empty());
    DrawingLog log;
    rendered(s, log);
    const auto shown = testsupport::texts(log);
    const auto since = std::find(shown.begin(), shown.end(), " desde el ");
    ASSERT_NE(since, shown.end());
    EXPECT_EQ(*(since + 1), Date().display());
    EXPECT_TRUE(drawn(log, Drawn::Kind::Line, QColor(38, 171, 78)).empty());
    EXPECT_TRUE(drawn(log, Drawn::Kind::Line, QColor(203, 24, 24)).empty());
}

TEST_F(SummaryTest, ThirtyOneEntriesTakeFifteenLinesAndBlocksThatDoNotFitGoToTheNextPage)
{
    // Four players with the same 31 partners each, one game with each.
    const std::vector<std::string> chosenOnes = {"MUCH", "MOST", "MANY", "MORE"};
    append("Juegos", 4 * 31, [&](int i, store::Table &t) {
        set(t, "FECH", day(2));
        set(t, "JUG1", chosenOnes[std::size_t(i / 31)]);
        set(t, "JUG2", QString("P%1").arg(10 + i % 31).toStdString());
        set(t, "JUG3", "ZZZ1");
        set(t, "JUG4", "ZZZ2");
        set(t, "JSDT", double(1 + i % 3));
    });
    std::vector<meeting::SelectionRow> players;
    for (const std::string &c : chosenOnes) {
        rating(c, day(2), 530, -9);
        players.push_back(chosen(c, 530));
    }
    const Summary s = gathered(players);
    ASSERT_EQ(s.players.size(), 4u);
    for (const PlayerSummary &p : s.players)
        ASSERT_EQ(p.entries.size(), 31u);

    DrawingLog log;
    const auto pages = rendered(s, log);
    ASSERT_EQ(pages.size(), 2u);
    const double L = lineHeight(log);
    const double usable = pages[0].height() - 2 * L;
    const auto boxes = drawn(log, Drawn::Kind::Box);
    ASSERT_EQ(boxes.size(), 8u);
    int onSecond = 0;
    for (const Drawn &box : boxes) {
        // 31 / 3 + 4.9 = 15.23: 15 lines.
        EXPECT_NEAR(box.rect.height(), 15 * L - 0.6 * L, 1e-6);
        EXPECT_LT(box.rect.bottom(), usable);
        onSecond += box.page == 2;
    }
    EXPECT_GE(onSecond, 2);
    EXPECT_EQ(textDrawn(log, "Pag.: 2").page, 2);
    EXPECT_EQ(textDrawn(log, "Club de prueba").page, 1);

    // The bar labels at most 12 x 15 / 31 points and no taller than their bars, one a bar,
    // none over the next; the entries on 11 lines a block, inside the left box.
    const auto b = bars(log);
    ASSERT_EQ(b.size(), 4u * 31u);
    std::vector<Drawn> labels;
    for (const Drawn &d : drawn(log, Drawn::Kind::Text))
        if (d.points < 12.0 * 15 / 31 + 1e-9)
            labels.push_back(d);
    ASSERT_EQ(labels.size(), 4u * 31u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_LE(labels[i].rect.height(), b[i].rect.height() + 1e-6);
        if (i % 31 != 0) {
            EXPECT_GE(labels[i].rect.top(), labels[i - 1].rect.bottom() - 1e-6);
        }
    }
    std::set<double> entryLines;
    for (const Drawn &d : textsOfSize(log, 12))
        if (d.page == 1 && d.rect.top() < boxes[0].rect.bottom() && d.text.size() == 22) {
            entryLines.insert(d.rect.top());
            EXPECT_LT(d.rect.right(), boxes[0].rect.right()) << d.text.toStdString();
        }
    EXPECT_EQ(entryLines.size(), 11u);
}

TEST_F(SummaryTest, NobodyChosenOrNoGameInTheWindowLeavesOneEmptyPage)
{
    game(day(9), {"ANA ", "DORA", "BETO", "CARL"}, 2);
    for (const auto &players :
         {std::vector<meeting::SelectionRow>{}, std::vector{chosen("EVA_", 520)}}) {
        DrawingLog log;
        EXPECT_EQ(rendered(gathered(players), log).size(), 1u);
        EXPECT_TRUE(log.empty());
    }
}
