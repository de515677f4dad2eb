/*
 * Builds the tournament report and paints it on one page, ending with the graph of the standings.
 * tournamentReport() gathers everything printed into a TournamentReport once, and
 * TournamentReportPage only reads it from then on. paint() lays the page out from the top down:
 * each block starts at the row where the previous one ended and returns the row below its own
 * frame. Blocks are placed through Grid in character widths and line heights of their fonts, so
 * their sizes follow the fonts and not the page. The graph takes whatever height remains:
 * standingSeries() turns games and rows into values for each participant, plotStandings() maps
 * them to pixels and spreads them apart, and TLS_GRF() draws the result.
 */
#include "reports/TournamentReport.h"

#include "core/Helpers.h"
#include "core/Session.h"
#include "meeting/Text.h"
#include "reports/GameSheets.h"
#include "reports/LineGraph.h"
#include "tournament/Control.h"

#include <QTime>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

using tournament::Standing;
using tournament::TournamentGame;

const QColor kGreen(0, 128, 0);
const QColor kDarkRed(128, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kGrey(128, 128, 128);
const QColor kYellow(255, 255, 0);

// The pens of the page, in device pixels.
constexpr double kFramePen = 3, kBandPen = 10, kTickPen = 3, kGraphPen = 5;
// The corners of the rounded frames.
constexpr double kCorner = 50;
// How far apart the spreading keeps the lines of the graph.
constexpr double kLineGap = 10;
// The square the logo is scaled into, in millimetres.
constexpr double kLogoSquare = 20.37;
// Where the blocks start from the left margin and how far their frames reach from there, in
// characters of their fonts.
constexpr double kStakesOrigin = 1, kFeesOrigin = 36, kFeesRight = 61.5;
constexpr double kGamesOrigin = 2.5, kGamesRight = 95.5;
constexpr double kAccountsOrigin = 2, kAccountsRight = 121.5;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// Trimmed so that only the Grid's left or right alignment decides where the digits sit, whatever
// spacing the picture leaves around them.
QString number(double value, const char *picture)
{
    return qs(core::formatNumber(value, picture)).trimmed();
}

// The units the blocks are laid out in: characters of one width and lines of the 10-point
// bold font, from a block's origin and row.
struct Grid
{
    // Grid holds a reference, so it must not outlive the Page it draws on; ch and line are the
    // unit sizes in device pixels, and originX and row are the block's top-left corner.
    Page &page;
    double ch, line;
    double originX, row;

    // Fractional units are allowed: with ch 40 and originX 300, x(1.5) is 360.
    double x(double chars) const { return originX + chars * ch; }
    double y(double lines) const { return row + lines * line; }

    // `text` ending at character `end` (exclusive), as a number right-aligned in its field.
    void right(double end,
               double lines,
               const QString &text,
               const QFont &font,
               const QColor &colour) const
    {
        page.text(x(end), y(lines), text, font, colour, Page::Align::Right);
    }
    void left(double start,
              double lines,
              const QString &text,
              const QFont &font,
              const QColor &colour) const
    {
        page.text(x(start), y(lines), text, font, colour);
    }

    // A block's rounded frame, the white box over it and the title on that box.
    void frame(double fromChars,
               double fromLines,
               double toChars,
               double toLines,
               double titleEnd,
               const QString &title,
               const QFont &titleFont) const
    {
        page.roundedBox(
            QRectF(QPointF(x(fromChars), y(fromLines)), QPointF(x(toChars), y(toLines))),
            kCorner,
            kCorner,
            Page::pen(kGrey, kFramePen));
        page.fill(QRectF(QPointF(x(1.5), y(0)), QPointF(x(titleEnd), y(1))), Qt::white);
        page.text(x(0), y(0), title, titleFont, kGrey);
    }

    void verticalLine(double chars, double fromLines, double toLines) const
    {
        page.line({x(chars), y(fromLines)}, {x(chars), y(toLines)}, Page::pen(kGrey, kFramePen));
    }
};

} // namespace

// Integer arithmetic rounds down: 10 games of four seats among 8 participants give 40 / 8 = 5, and
// the zero check avoids a division by zero.
int gamesPerParticipant(std::size_t games, std::size_t participants)
{
    return participants == 0 ? 0 : int(games * 4 / participants);
}

double standingValue(int pointsDiff, int gamesDiff, int tantosDiff, double performance)
{
    // Each weight lies far above what the lower terms reach, so one point of difference outranks
    // any games or tantos difference: pointsDiff 1 gives 1e10, while gamesDiff 2 and tantosDiff
    // -150 give only 2e8 - 1.5e6; a performance of 620 adds 120.
    return 10000000000.0 * pointsDiff + 100000000.0 * gamesDiff + 10000.0 * tantosDiff
           + (performance - 500);
}

std::vector<StandingSeries> standingSeries(const std::vector<TournamentGame> &games,
                                           const std::vector<Standing> &rows)
{
    // One value for the start plus one per game the participant plays, e.g. 6 values for 5 games
    // each.
    const std::size_t length = std::size_t(gamesPerParticipant(games.size(), rows.size())) + 1;
    std::vector<StandingSeries> all;
    for (const Standing &r : rows) {
        // The series starts at the value with every difference zero, that is performance - 500.
        StandingSeries s{r.initials, r.registration, {standingValue(0, 0, 0, r.performance)}};
        int points = 0, won = 0, tantos = 0;
        for (const TournamentGame &g : games) {
            // Further games of this participant are ignored, so no series grows past `length`
            // before the padding below.
            if (s.values.size() == length)
                break;
            // Participants are matched by initials as stored, without trimming; a game they don't
            // sit in is skipped and adds no value.
            const auto seat = std::find(g.players.begin(), g.players.end(), r.initials);
            if (seat == g.players.end())
                continue;
            if (g.played()) {
                // Seats 0 and 1 are the winning pair and seats 2 and 3 the losing pair, as
                // paintGames colours them. A loser of a 2-point game with tantos 30 won and 20
                // lost gets -2 points, -1 game and -10 tantos.
                const bool winner = seat - g.players.begin() < 2;
                const int sign = winner ? 1 : -1;
                points += sign * g.points;
                won += sign;
                tantos += sign * (g.tantosWon - g.tantosLost);
            }
            // An unplayed game still pushes a value equal to the running totals, so each column
            // keeps its game's position in the schedule.
            s.values.push_back(standingValue(points, won, tantos, r.performance));
        }
        // Pads with the last value; values is never empty here, since it starts with one element.
        s.values.resize(length, s.values.back());
        all.push_back(std::move(s));
    }
    // Highest final value first, equal values by ascending registration, so the result doesn't
    // depend on the order of rows.
    std::stable_sort(all.begin(), all.end(), [](const StandingSeries &a, const StandingSeries &b) {
        if (a.values.back() != b.values.back())
            return a.values.back() > b.values.back();
        return a.registration < b.registration;
    });
    return all;
}

void spreadColumn(std::vector<SpreadPoint> &points, double top, double bottom, double gap)
{
    if (points.empty())
        return;
    // From the bottom up: nothing on the bottom edge, no two points at one height.
    std::stable_sort(points.begin(), points.end(), [](const SpreadPoint &a, const SpreadPoint &b) {
        if (a.y != b.y)
            return a.y > b.y;
        return a.registration > b.registration;
    });
    // Device y grows downward, so the first pass starts with the largest y. With bottom 500 and
    // gap 10, points at 500, 500 and 495 become 490, 480 and 470.
    if (points.front().y >= bottom)
        points.front().y = bottom - gap;
    // Only points at or below their predecessor move here, so a point above it but closer than gap
    // stays put; the second pass widens such gaps.
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].y >= points[i - 1].y)
            points[i].y = points[i - 1].y - gap;
    // From the top down: nothing on the top edge, every point `gap` below the one before.
    std::stable_sort(points.begin(), points.end(), [](const SpreadPoint &a, const SpreadPoint &b) {
        if (a.y != b.y)
            return a.y < b.y;
        return a.registration < b.registration;
    });
    // With top 100 and gap 10, points at 95, 112 and 115 become 110, 120 and 130.
    if (points.front().y <= top)
        points.front().y = top + gap;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].y < points[i - 1].y + gap)
            points[i].y = points[i - 1].y + gap;
}

StandingsGraph
plotStandings(std::vector<StandingSeries> series, const GraphArea &area, double labelHeight)
{
    StandingsGraph g;
    g.area = area;
    // With no series the graph keeps zero columns and no lines.
    if (series.empty())
        return g;
    // Every series has the same length, as standingSeries() pads them, so the first one gives the
    // column count.
    g.columns = int(series.front().values.size());
    bool first = true;
    for (const StandingSeries &s : series)
        for (const double v : s.values) {
            // The first flag seeds most and least with the first value instead of with a sentinel.
            g.most = first ? v : std::max(g.most, v);
            g.least = first ? v : std::min(g.least, v);
            first = false;
        }
    // scale is pixels per unit of standing value; when every value is equal it is 0, which puts
    // every point on the area's top. Example: top 100, bottom 600, most 3e10 and least -1e10 give
    // 500 / 4e10 = 1.25e-8.
    g.scale = g.most == g.least ? 0 : (area.bottom - area.top) / (g.most - g.least);
    g.step = g.columns > 1 ? (area.right - area.left) / (g.columns - 1) : 0;
    // Value 0 maps to top + most * scale, in that example 100 + 375 = 475, inside the area. When
    // every value has one sign, the zero line falls on or outside an edge and stays unset.
    const double y0 = area.top + g.most * g.scale;
    if (y0 > area.top && y0 < area.bottom)
        g.zeroLine = y0;

    // Every value on the scale, each column spread; the series end in the order of the last
    // column's spreading.
    std::vector<std::vector<double>> ys(series.size());
    for (std::size_t s = 0; s < series.size(); ++s)
        for (const double v : series[s].values)
            ys[s].push_back(std::round(area.top + (g.most - v) * g.scale));
    std::vector<std::size_t> order(series.size());
    for (std::size_t s = 0; s < series.size(); ++s)
        order[s] = s;
    for (int column = 0; column < g.columns; ++column) {
        std::vector<SpreadPoint> points;
        // Each column is fed in the order the previous column's spreading left. After the last
        // column, order is therefore the top-down order of the lines' ends.
        for (const std::size_t s : order)
            points.push_back({ys[s][std::size_t(column)], series[s].registration, s});
        spreadColumn(points, area.top, area.bottom, kLineGap);
        for (std::size_t i = 0; i < points.size(); ++i) {
            ys[points[i].series][std::size_t(column)] = points[i].y;
            // order[i] becomes the series at position i from the top, because spreadColumn leaves
            // the points sorted from the top down.
            order[i] = points[i].series;
        }
    }

    std::vector<double> labels;
    for (std::size_t n = 0; n < order.size(); ++n) {
        const std::size_t s = order[n];
        GraphLine line;
        line.initials = meeting::trimmed(series[s].initials);
        // Colours go by position in that final order, and the palette repeats when there are more
        // lines than colours.
        line.colour = kSeriesPalette[n % kSeriesPalette.size()];
        for (int column = 0; column < g.columns; ++column)
            line.points.emplace_back(g.x(column), ys[s][std::size_t(column)]);
        // A label starts at its line's last height, and spreadLabels() then moves it apart from
        // the others; labels[n] belongs to g.lines[n] by index.
        labels.push_back(line.points.back().y());
        g.lines.push_back(std::move(line));
    }
    spreadLabels(labels, area.top, area.labelRow, labelHeight);
    for (std::size_t n = 0; n < g.lines.size(); ++n)
        g.lines[n].labelY = labels[n];
    return g;
}

core::Result<TournamentReport> tournamentReport(const tournament::Control &control)
{
    TournamentReport r;
    auto margins = readMargins();
    // When the margins can't be read, their status is returned and no report is built.
    if (!margins)
        return margins.status();
    r.margins = *margins;
    // The printer definition proposes half a centimetre for a margin left at 0.
    if (r.margins.top == 0)
        r.margins.top = 0.5;
    if (r.margins.left == 0)
        r.margins.left = 0.5;
    const core::Session &session = core::Session::instance();
    // The club name is the first entry of the session's EMPRESA.
    r.club = session.EMPRESA[0];
    // The time of day comes from the clock when the report is built, not when it is painted.
    r.printedAt
        = session.FHOY.display() + " " + QTime::currentTime().toString("hh:mm:ss").toStdString();
    r.logo = clubLogo();
    r.number = control.NUMTOR();
    r.stakes = control.stakes();
    r.fees = control.fees();
    r.tally = control.tally();
    r.games = control.JUETOR();
    r.rows = control.DATPAR();
    return r;
}

TournamentReportPage::TournamentReportPage(TournamentReport report)
    : m_report(std::move(report))
{}

PageSetup TournamentReportPage::setup() const
{
    PageSetup s;
    s.orientation = QPageLayout::Portrait;
    s.jobTitle = "Imprimiendo reporte del torneo...";
    s.documentTitle
        = "Reporte del torneo No. " + qs(tournament::withoutLeadingZeros(m_report.number));
    return s;
}

void TournamentReportPage::paint(Canvas &canvas) const
{
    Page page(canvas);
    // The blocks are as wide as their fonts make them: on a printable area narrower than that,
    // the whole page shrinks to fit, the margins kept.
    const QPointF margin(page.cmX(m_report.margins.left), page.cmY(m_report.margins.top));
    // The width of "M" in the bold font is the character unit each block's Grid uses, so these
    // widths match the ones the blocks are drawn with.
    const double ch10 = page.textWidth("M", reportFont(10, true));
    const double ch8 = page.textWidth("M", reportFont(8, true));
    // reach is the rightmost device x that a block's frame reaches: the fees frame's end counted
    // from the stakes origin, the games frame's end, or the accounts frame's end in 8-point
    // characters, each plus half the frame pen that sticks out past the line.
    const double reach = margin.x()
                         + std::max({(kStakesOrigin + kFeesOrigin + kFeesRight) * ch10,
                                     (kGamesOrigin + kGamesRight) * ch10,
                                     (kAccountsOrigin + kAccountsRight) * ch8})
                         + kFramePen / 2;
    // Width 4800, margin.x 236 and reach 5000 give a factor of 4564 / 4764, about 0.958, around
    // the margin corner, so the top-left margin stays in place.
    if (reach > page.width())
        page.scale((page.width() - margin.x()) / (reach - margin.x()), margin);
    // Each step returns the row below what it drew, so the order of these calls is the order down
    // the page, and the graph gets the height that is left.
    double row = TLS_IRTE(page);
    row = paintStakes(page, row);
    row = paintGames(page, row);
    row = paintAccounts(page, row);
    TLS_GRF(page, row, standingSeries(m_report.games, m_report.rows));
}

double TournamentReportPage::TLS_IRTE(Page &page) const
{
    const QFont f10 = reportFont(10), f18b = reportFont(18, true);
    const double top = page.cmY(m_report.margins.top);
    const double left = page.cmX(m_report.margins.left);
    // The logo in its square, whatever its shape, so that the texts beside it stay clear.
    const double logoHeight = page.mmY(kLogoSquare);
    page.picture(m_report.logo, QRectF(left, top, page.mmX(kLogoSquare), logoHeight));
    const double column = left + page.mmX(kLogoSquare);
    page.text(column, top, qs(m_report.printedAt), f10);
    // The page number is right-aligned at the page's right edge.
    page.text(page.width(),
              top,
              QString("Pag: %1 ").arg(page.number()),
              f10,
              Qt::black,
              Page::Align::Right);
    // The titles are centred over the space between the logo and the right edge, not over the
    // whole page.
    const double centre = (column + page.width()) / 2;
    // Under the date's line when that is taller than the usual 3.5 mm.
    const double titleTop = top + std::max(page.mmY(3.5), page.textHeight(f10));
    const double h18 = page.textHeight(f18b);
    page.text(centre, titleTop, qs(m_report.club), f18b, kNavy, Page::Align::Centre);
    page.text(centre,
              titleTop + h18,
              "Torneo de Vododi No.: " + qs(tournament::withoutLeadingZeros(m_report.number)),
              f18b,
              Qt::black,
              Page::Align::Centre);
    // Below the logo and the two title lines, with half a line to spare.
    const double line = page.textHeight(reportFont(10, true));
    // With the logo ending at 500, the titles at 480 and a line of 40, the body starts at 520.
    return std::max(top + logoHeight, titleTop + 2 * h18) + line / 2;
}

double TournamentReportPage::paintStakes(Page &page, double row) const
{
    const QFont f10 = reportFont(10), f10b = reportFont(10, true);
    const double ch = page.textWidth("M", f10b), line = page.textHeight(f10b);
    const double left = page.cmX(m_report.margins.left);

    // "Cuotas por juego:"
    const Grid stakes{page, ch, line, left + kStakesOrigin * ch, row};
    stakes.frame(0.5, 0.6, 34.5, 6, 19, "  Cuotas por juego: ", f10b);
    stakes.left(0, 1.5, "           Gana: Pierde: Impuesto:", f10b, Qt::black);
    const char *const levels[] = {" Sencillo: ", "    Doble: ", "   Zapato: "};
    const meeting::Stakes &s = m_report.stakes;
    for (int level = 1; level <= 3; ++level) {
        const double at = 1.5 + level;
        stakes.left(0, at, levels[level - 1], f10b, Qt::black);
        stakes.right(16, at, number(s.winner(level), "#,###"), f10, kGreen);
        stakes.right(24, at, number(s.loser(level), "#,###"), f10, kDarkRed);
        // The tax is the loser's amount less the winner's: loser 110 and winner 100 give 10.
        stakes.right(34, at, number(s.loser(level) - s.winner(level), "#,###"), f10, Qt::black);
    }

    // "Inscripcion y Premios del Torneo:"
    const Grid fees{page, ch, line, stakes.x(kFeesOrigin), row};
    fees.frame(0.5, 0.6, kFeesRight, 6, 35, "  Inscripcion y Premios del Torneo: ", f10b);
    page.roundedBox(QRectF(QPointF(fees.x(1.5), fees.y(1)), QPointF(fees.x(10.5), fees.y(3))),
                    kCorner,
                    kCorner,
                    Page::pen(kGrey, kFramePen));
    fees.left(
        0, 1, "  Inscrip:  1erLugar  2doLugar  3erLugar  Impuestos  Totales:", f10b, Qt::black);
    const tournament::Fees &f = m_report.fees;
    // The tax percentage is what the three prizes leave of 100: 50, 30 and 10 leave 10.
    const int tax = 100 - f.first - f.second - f.third;
    fees.right(10, 1.95, number(f.fee, "###,###"), f10, kDarkRed);
    fees.left(
        14,
        1.95,
        QString::asprintf(
            "%3d%%      %3d%%      %3d%%       %3d%%      100%%", f.first, f.second, f.third, tax),
        f10,
        Qt::black);
    const tournament::Pot &tour = m_report.tally.tournament, &auction = m_report.tally.auction;
    // The totals row is summed here from the tournament and auction pots, prize by prize.
    tournament::Pot sum;
    for (std::size_t k = 0; k < 3; ++k)
        sum.prizes[k] = tour.prizes[k] + auction.prizes[k];
    sum.tax = tour.tax + auction.tax;
    sum.total = tour.total + auction.total;
    // The entries hold references to tour, auction, sum and the fonts, all locals that live until
    // the function returns.
    const struct
    {
        const char *label;
        const tournament::Pot &pot;
        double at;
        const QFont &font;
    } pots[] = {{"  Torneo:", tour, 2.9, f10},
                {" Subasta:", auction, 3.85, f10},
                {" Totales:", sum, 4.8, f10b}};
    for (const auto &p : pots) {
        fees.left(0, p.at, p.label, f10b, Qt::black);
        for (std::size_t k = 0; k < 3; ++k)
            fees.right(
                20 + 10.0 * double(k), p.at, number(p.pot.prizes[k], "###,###"), p.font, kGreen);
        fees.right(51, p.at, number(p.pot.tax, "###,###"), p.font, Qt::black);
        fees.right(61, p.at, number(p.pot.total, "###,###"), p.font, Qt::black);
    }
    // The next block two lines below these.
    return row + 7 * line;
}

double TournamentReportPage::paintGames(Page &page, double row) const
{
    const QFont f10 = reportFont(10), f10b = reportFont(10, true);
    const double ch = page.textWidth("M", f10b), line = page.textHeight(f10b);
    const Grid block{page, ch, line, page.cmX(m_report.margins.left) + kGamesOrigin * ch, row};
    const std::size_t count = m_report.games.size();
    // Two games share a line, plus the heading lines; integer division makes 7 games give 3 + 3 =
    // 6.
    const double bottom = double(count / 2 + 3);
    block.frame(-0.5, 0.6, kGamesRight, bottom, 20, "  Juegos del torneo: ", f10b);
    block.verticalLine(47.5, 1, bottom);
    block.left(0,
               1,
               "NJ Me Gan1 Gan2 Per1 Per2 P J TaG TaP ImGa ImPe NJ Me Gan1 Gan2 Per1 Per2 P J TaG "
               "TaP ImGa ImPe",
               f10b,
               Qt::black);
    const std::size_t half = (count + 1) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const TournamentGame &g = m_report.games[i];
        // Each game gets its own Grid at its column's origin, so the same field positions serve
        // both columns.
        const Grid at{page, ch, line, block.x(i < half ? 0 : 48), row};
        const double y = 2 + double(i % half);
        const bool played = g.played();
        // Unplayed games are all grey; played ones show the winners green and the losers red.
        const QColor black = played ? QColor(Qt::black) : kGrey;
        const QColor won = played ? kGreen : kGrey, lost = played ? kDarkRed : kGrey;
        at.right(2, y, number(g.number, "##"), f10, black);
        at.right(5, y, number(g.table, "###"), f10, black);
        at.left(6, y, qs(meeting::trimmed(g.players[0])), f10, won);
        at.left(11, y, qs(meeting::trimmed(g.players[1])), f10, won);
        at.left(16, y, qs(meeting::trimmed(g.players[2])), f10, lost);
        at.left(21, y, qs(meeting::trimmed(g.players[3])), f10, lost);
        at.right(27, y, number(g.points, "##"), f10, black);
        if (g.justina)
            at.left(28, y, "S", f10, black);
        at.right(33, y, number(g.tantosWon, "####"), f10, won);
        at.right(37, y, number(g.tantosLost, "####"), f10, lost);
        at.right(42, y, number(g.winnerAmount, "#####"), f10, won);
        at.right(47, y, number(g.loserAmount, "#####"), f10, lost);
    }
    return row + (bottom + 1) * line;
}

double TournamentReportPage::paintAccounts(Page &page, double row) const
{
    const QFont f8 = reportFont(8), f8b = reportFont(8, true);
    const double ch = page.textWidth("M", f8b);
    // Characters come from the 8-point font but the line height from the 10-point bold one, as in
    // the other blocks.
    const double line = page.textHeight(reportFont(10, true));
    const Grid block{page, ch, line, page.cmX(m_report.margins.left) + kAccountsOrigin * ch, row};
    const double bottom = double(m_report.rows.size()) + 3.5;
    block.frame(-0.5,
                0.5,
                kAccountsRight,
                bottom,
                46,
                "  Cuentas de los participantes en este torneo: ",
                f8b);
    // The rows of the first three places between yellow bands.
    const QPen yellow = Page::pen(kYellow, kBandPen);
    page.box(QRectF(QPointF(block.x(-0.3), block.y(2.9)), QPointF(block.x(121.3), block.y(5.9))),
             yellow);
    page.box(QRectF(QPointF(block.x(-0.3), block.y(3.9)), QPointF(block.x(121.3), block.y(4.9))),
             yellow);
    for (const double at : {7.0, 24.5, 32.5, 57.5, 73.5, 94.5, 115.5})
        block.verticalLine(at, 1, bottom);
    block.left(0,
               1,
               "        Criterios P/Lug.         Puntos, Juegos y Tantos:     Subasta           "
               "Ingresos             Egresos:       In/Eg",
               f8b,
               Qt::black);
    block.left(0,
               2,
               "Lu Inic DP DJ DTan Desem -SALDO- PG PP JJ JG JP TanG TanP Comp Import %Ad PreTor "
               "PreSub OtrIng Inscri ComSub OtrEgr XJgos",
               f8b,
               Qt::black);
    // Zero counts as green.
    const auto bySign = [](int value) { return value < 0 ? kDarkRed : kGreen; };
    for (std::size_t i = 0; i < m_report.rows.size(); ++i) {
        const Standing &r = m_report.rows[i];
        const double y = 3 + double(i);
        const auto money = [](int value) { return number(value, "###,###"); };
        block.right(2, y, number(r.place, "##"), f8, Qt::black);
        block.left(3, y, qs(meeting::trimmed(r.initials)), f8, Qt::black);
        block.right(10, y, number(r.pointsDiff, "###"), f8, Qt::black);
        block.right(13, y, number(r.gamesDiff, "###"), f8, Qt::black);
        block.right(18, y, number(r.tantosDiff, "#####"), f8, Qt::black);
        // This column prints performance plus the points difference, not the stored performance
        // alone.
        block.right(24, y, number(r.performance + r.pointsDiff, "####.#"), f8, Qt::black);
        block.right(32, y, money(r.balance), f8, bySign(r.balance));
        block.right(35, y, number(r.pointsWon, "###"), f8, kGreen);
        block.right(38, y, number(r.pointsLost, "###"), f8, kDarkRed);
        block.right(41, y, number(r.played, "###"), f8, Qt::black);
        block.right(44, y, number(r.won, "###"), f8, kGreen);
        block.right(47, y, number(r.lost, "###"), f8, kDarkRed);
        block.right(52, y, number(r.tantosWon, "#####"), f8, kGreen);
        block.right(57, y, number(r.tantosLost, "#####"), f8, kDarkRed);
        block.left(58, y, qs(meeting::trimmed(r.buyer)), f8, Qt::black);
        block.right(69, y, money(r.price), f8, Qt::black);
        // Under "%Ad", apart from the price; nothing for a participant nobody bought.
        if (!meeting::trimmed(r.buyer).empty())
            block.right(73, y, number(r.buyerPercent, "###"), f8, Qt::black);
        block.right(80, y, money(r.tournamentPrize), f8, kGreen);
        block.right(87, y, money(r.auctionPrize), f8, kGreen);
        block.right(94, y, money(r.otherIncome), f8, kGreen);
        block.right(101, y, money(r.fee), f8, kDarkRed);
        block.right(108, y, money(r.auctionPurchases), f8, kDarkRed);
        block.right(115, y, money(r.otherExpense), f8, kDarkRed);
        block.right(121, y, money(r.gameMoney), f8, bySign(r.gameMoney));
    }
    return row + (bottom + 1) * line;
}

GraphArea TournamentReportPage::graphArea(const Page &page, double top) const
{
    const QFont f8 = reportFont(8);
    const double h8 = page.textHeight(f8), m = page.textWidth("M", f8);
    GraphArea a;
    a.top = top;
    // Room is kept left of the graph for four digits in 8 points.
    a.left = page.cmX(m_report.margins.left) + page.textWidth("9999", f8);
    // The column labels sit 2.3 lines of 8 points above the page bottom and the graph ends 0.3
    // line above them. The initials sit 4.3 "M" widths from the right edge and the graph ends 0.3
    // before them.
    a.labelRow = page.height() - 2.3 * h8;
    a.bottom = a.labelRow - 0.3 * h8;
    a.labelColumn = page.width() - 4.3 * m;
    a.right = a.labelColumn - 0.3 * m;
    return a;
}

void TournamentReportPage::TLS_GRF(Page &page, double top, std::vector<StandingSeries> series) const
{
    const GraphArea area = graphArea(page, top);
    if (area.bottom <= area.top || area.right <= area.left || series.empty())
        return; // no room left on the page
    const QFont f8 = reportFont(8);
    // The initials one under the other between the graph's top and the columns' labels; in a
    // smaller type when there are more than that room holds in 8 points.
    const double room = area.labelRow - area.top;
    const double labels = double(series.size()) * page.textHeight(f8);
    // A room of 600 with 30 series of 25-pixel lines needs 750, so the type goes down to 8 * 600 /
    // 750 = 6.4 points.
    const QFont labelFont = reportFont(labels > room ? 8 * room / labels : 8);
    const double labelHeight = page.textHeight(labelFont);
    const StandingsGraph g = plotStandings(std::move(series), area, labelHeight);

    // The frame: green above the zero line, red below it.
    const QRectF whole(QPointF(area.left, area.top), QPointF(area.right, area.bottom));
    if (g.zeroLine) {
        // The green part stops 5 pixels above the zero line, so the two outlines don't overlap.
        page.box(QRectF(QPointF(area.left, area.top), QPointF(area.right, *g.zeroLine - 5)),
                 Page::pen(kGraphGreen, kGraphPen));
        page.box(QRectF(QPointF(area.left, *g.zeroLine), QPointF(area.right, area.bottom)),
                 Page::pen(kGraphRed, kGraphPen));
    } else {
        // Without a zero line inside the area, every value lies on one side of zero. The frame is
        // green when the highest value is above zero and red otherwise, including when every value
        // is 0 or less.
        page.box(whole, Page::pen(g.most > 0 ? kGraphGreen : kGraphRed, kGraphPen));
    }

    // The columns: the start and each game, with their ticks.
    for (int j = 0; j < g.columns; ++j) {
        const double x = g.x(j);
        const bool odd = j % 2 == 1;
        page.text(x,
                  area.labelRow,
                  j == 0 ? QString("Inicio") : QString::asprintf("Jue%02d", j),
                  f8,
                  Qt::black,
                  Page::Align::Centre);
        const QPen tick = Page::pen(odd ? kGraphGreen : kGraphRed, kTickPen);
        // Ticks alternate: odd columns are green above the zero line and even ones red below it.
        // At the top, odd ticks are 50 pixels long and even ones 25.
        if (g.zeroLine) {
            const double y0 = *g.zeroLine;
            if (odd)
                page.line({x, y0 - 50}, {x, y0 - 5}, tick);
            else
                page.line({x, y0}, {x, y0 + 50}, tick);
        }
        page.line({x, area.top}, {x, area.top + (odd ? 50 : 25)}, tick);
        page.line({x, area.bottom}, {x, area.labelRow}, tick);
    }

    // The lines, each ending at its initials.
    for (const GraphLine &l : g.lines) {
        const QPen pen = Page::pen(l.colour, kGraphPen);
        for (std::size_t i = 1; i < l.points.size(); ++i)
            page.line(l.points[i - 1], l.points[i], pen);
        // A last segment joins the line's end to its initials at labelColumn, whose height
        // spreadLabels() may have moved away from the end point's.
        page.line(l.points.back(), {area.labelColumn, l.labelY}, pen);
        page.text(
            area.labelColumn, l.labelY - labelHeight / 2, qs(l.initials), labelFont, l.colour);
    }
}

} // namespace reports
