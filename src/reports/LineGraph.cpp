/*
 * Formats dates for the graphs and draws a LineGraph on a landscape page. geometry measures the
 * plot rectangle, the rows beneath it and a value range rounded to tens. paint draws the heading,
 * then either a message over the text lines when there is nothing to plot, or the frame, text
 * lines, date axis and series, in that order. x spreads the dates evenly across the plot and y
 * maps a value into it, with hi at the top. In matrix mode, series names sit at the right, kept
 * apart by spreadLabels.
 */
#include "reports/LineGraph.h"

#include "core/Helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace reports {

std::string FECHATEXTO(const core::Date &date, const std::string &pattern)
{
    static const char *const kMonths[]
        = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
    std::string out;
    // An empty date gives an empty string.
    if (date.isEmpty())
        return out;
    char two[8];
    // Only D, M and A are replaced; any other pattern character is dropped. March 2024 with "MA"
    // gives "Mar24".
    for (const char c : pattern) {
        if (c == 'D') {
            std::snprintf(two, sizeof two, "%02d", date.day());
            out += two;
        } else if (c == 'M') {
            // Expects a month from 1 to 12.
            out += kMonths[date.month() - 1];
        } else if (c == 'A') {
            std::snprintf(two, sizeof two, "%02d", date.year() % 100);
            out += two;
        }
    }
    return out;
}

std::string shortDate(const core::Date &date)
{
    const std::string full = date.display(); // dd/mm/yyyy
    // "05/03/2024" becomes "05/03/" plus "24": "05/03/24".
    return full.substr(0, 6) + full.substr(8, 2);
}

void spreadLabels(std::vector<double> &ys, double top, double bottom, double height)
{
    const std::size_t n = ys.size();
    if (n == 0)
        return;
    // Label centres must stay between half a label below `top` and half a label above `bottom`.
    // Their spacing shrinks below `height` when n labels do not fit.
    const double first = top + height / 2, last = std::max(first, bottom - height / 2);
    const double gap = n > 1 ? std::min(height, (last - first) / double(n - 1)) : height;
    // The forward pass pushes each label down to at least `gap` below the one above it; the
    // backward pass, after the last is clamped, pulls labels up. With top 0, bottom 100, height
    // 10, [2, 4, 90] becomes [5, 15, 90].
    ys[0] = std::max(ys[0], first);
    for (std::size_t i = 1; i < n; ++i)
        ys[i] = std::max(ys[i], ys[i - 1] + gap);
    ys[n - 1] = std::min(ys[n - 1], last);
    for (std::size_t i = n - 1; i > 0; --i)
        ys[i - 1] = std::min(ys[i - 1], ys[i] - gap);
}

double LineGraphGeometry::x(std::size_t i, std::size_t count) const
{
    // A single date has a step of zero and sits at the plot's left edge.
    const double step = count > 1 ? (plot.right() - plot.left()) / double(count - 1) : 0.0;
    return plot.left() + double(i) * step;
}

double LineGraphGeometry::y(double value) const
{
    // Needs hi and lo, which geometry sets only when some cell holds a value; paint reaches this
    // only then. With hi 50, lo -30 and height 800, the scale is 10 and 0 maps to top plus 500.
    const double scale = core::DIV0(plot.height(), *hi - *lo);
    return plot.top() + (*hi - value) * scale;
}

std::optional<double> LineGraphGeometry::zeroLevel() const
{
    if (!hi)
        return std::nullopt;
    const double y0 = y(0);
    // Zero on an edge or outside the plot gives no level.
    if (y0 > plot.top() && y0 < plot.bottom())
        return y0;
    return std::nullopt;
}

namespace {

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

QString twoDigits(int n)
{
    return QString("%1").arg(n, 2, 10, QChar('0'));
}

bool monthChanges(const std::vector<core::Date> &dates, std::size_t i)
{
    // The first date always counts as the start of a month.
    return i == 0 || dates[i].year() != dates[i - 1].year()
           || dates[i].month() != dates[i - 1].month();
}

} // namespace

LineGraphPage::LineGraphPage(LineGraph graph)
    : m_graph(std::move(graph))
{}

PageSetup LineGraphPage::setup() const
{
    PageSetup s;
    s.orientation = QPageLayout::Landscape;
    s.documentTitle = text(m_graph.title);
    return s;
}

LineGraphGeometry LineGraphPage::geometry(const Page &page) const
{
    LineGraphGeometry g;
    const QFont f8 = reportFont(8), f12 = reportFont(12);
    g.h8 = page.textHeight(f8);
    g.h12 = page.textHeight(f12);
    // The graphs keep fixed margins of their own.
    g.topMargin = page.cmY(0.5);
    g.leftMargin = page.cmX(0.7);
    const double top = g.topMargin + 3 * g.h12;
    const double left = g.leftMargin + page.textWidth("9999", f8);
    g.monthRow = page.height() - 2.3 * g.h8;
    g.lowerDayRow = g.monthRow - 1.3 * g.h8;
    g.upperDayRow = g.lowerDayRow - 1.3 * g.h8;
    const double bottom = g.upperDayRow - 0.3 * g.h8;
    const double m = page.textWidth("M", f8);
    // Matrix mode keeps 4.3 "M" widths at the right for the series names.
    g.xEnd = m_graph.matrixMode ? page.width() - 4.3 * m : page.width();
    // The last day's number, centred under the last point, stays on the page.
    const double right = std::min(g.xEnd - 0.3 * m, page.width() - page.textWidth("00", f8) / 2);
    g.plot = QRectF(QPointF(left, top), QPointF(right, bottom));

    std::optional<double> most, least;
    for (const auto &row : m_graph.values)
        for (const auto &cell : row)
            if (cell) {
                most = most ? std::max(*most, *cell) : *cell;
                least = least ? std::min(*least, *cell) : *cell;
            }
    if (most) {
        // Each bound moves at least one ten beyond the data. A most of 37 gives 40 and 40 gives
        // 50; a least of -23 gives -30 and 3 gives 0.
        g.hi = 10 * std::trunc((*most + 10) / 10);
        g.lo = 10 * std::trunc((*least - 10) / 10);
    }
    return g;
}

std::string LineGraphPage::message() const
{
    // The checks run in order: no dates, one date, then no value at all; an empty result means the
    // graph can be drawn.
    if (m_graph.dates.empty())
        return "No hay fechas que graficar.";
    if (m_graph.dates.size() == 1)
        return "Solo hay una fecha (" + m_graph.dates.front().display()
               + "): se necesitan al menos dos para trazar la grafica.";
    for (const auto &row : m_graph.values)
        for (const auto &cell : row)
            if (cell)
                return {};
    return "No hay ningun valor que graficar en estas fechas.";
}

void LineGraphPage::paint(Canvas &canvas) const
{
    Page page(canvas);
    const LineGraphGeometry g = geometry(page);

    // The heading.
    const QFont f12 = reportFont(12), f13b = reportFont(13, true);
    page.text(
        page.width() / 2, g.topMargin, text(m_graph.club), f13b, Qt::black, Page::Align::Centre);
    page.text(g.leftMargin, g.topMargin, text(bracketedDate(m_graph.today)), f12);
    page.text(page.width() / 2,
              g.topMargin + 1.5 * g.h12,
              text(m_graph.title),
              f13b,
              Qt::black,
              Page::Align::Centre);

    const std::string why = message();
    if (!why.empty()) {
        // Even with nothing to plot, the text lines behind the plot are printed, and the message
        // is boxed over them.
        paintText(page, g);
        // Over the background text, on white, in the middle of the plot.
        const double width = page.textWidth(text(why), f13b) + 2 * page.textWidth("M", f13b);
        const double h13 = page.textHeight(f13b);
        const double middle = g.plot.center().y();
        page.fill(QRectF(page.width() / 2 - width / 2, middle - h13, width, 2 * h13), Qt::white);
        page.text(
            page.width() / 2, middle - h13 / 2, text(why), f13b, Qt::black, Page::Align::Centre);
        return;
    }
    paintFrame(page, g);
    paintText(page, g);
    paintAxis(page, g);
    paintSeries(page, g);
}

void LineGraphPage::paintFrame(Page &page, const LineGraphGeometry &g) const
{
    const QFont f7 = reportFont(7);
    const double labelX = g.leftMargin - 15;
    // Matrix-mode values are ratings less 500, so the labels add it back: the zero level reads
    // 500.
    const double offset = m_graph.matrixMode ? 500 : 0;
    auto label = [&](double y, double value, const QColor &colour) {
        // Five characters; a larger figure (the club's balances) is shown whole, ending where
        // the five would, rather than as asterisks.
        std::string shown = core::formatNumber(value + offset, "#####");
        if (shown.find('*') != std::string::npos)
            shown = core::formatNumber(value + offset, "");
        page.text(labelX + page.textWidth("00000", f7),
                  y - g.h8 / 2,
                  text(shown),
                  f7,
                  colour,
                  Page::Align::Right);
    };
    const auto y0 = g.zeroLevel();
    if (y0) {
        // Green above the zero level, stopping 5 short of it, and red from it down.
        page.box(QRectF(QPointF(g.plot.left(), g.plot.top()), QPointF(g.plot.right(), *y0 - 5)),
                 Page::pen(kGraphGreen, 5));
        page.box(QRectF(QPointF(g.plot.left(), *y0), QPointF(g.plot.right(), g.plot.bottom())),
                 Page::pen(kGraphRed, 5));
        label(*y0, 0, Qt::black);
    } else {
        page.box(g.plot, Page::pen(*g.hi > 0 ? kGraphGreen : kGraphRed, 5));
    }
    // The top and bottom figures, where they would not print over the zero level's.
    const double h7 = page.textHeight(f7);
    // A top or bottom label within one 7-point line of the zero level's label is skipped.
    auto clear = [&](double y) { return !y0 || std::fabs(y - *y0) >= h7; };
    if (clear(g.plot.top()))
        label(g.plot.top(), *g.hi, *g.hi > 0 ? kGraphGreen : kGraphRed);
    if (clear(g.plot.bottom()))
        label(g.plot.bottom(), *g.lo, *g.lo > 0 ? kGraphGreen : kGraphRed);
}

void LineGraphPage::paintText(Page &page, const LineGraphGeometry &g) const
{
    const QFont f7 = reportFont(7);
    // At most kMostTextLines lines, starting one 8-point line below the plot's top.
    const std::size_t count = std::min(m_graph.textLines.size(), kMostTextLines);
    for (std::size_t i = 0; i < count; ++i) {
        const double y = g.plot.top() + double(i + 1) * g.h8;
        // Within the plot: lines past its bottom would run over the date axis.
        if (y + g.h8 > g.plot.bottom())
            break;
        page.text(g.plot.left(), y, text(" " + m_graph.textLines[i]), f7, kGraphGrey);
    }
}

void LineGraphPage::paintAxis(Page &page, const LineGraphGeometry &g) const
{
    const QFont f8 = reportFont(8);
    const auto &dates = m_graph.dates;
    const std::size_t n = dates.size();
    const QPen black = Page::pen(Qt::black, 3);
    const double middle = (g.plot.top() + g.plot.bottom()) / 2;
    auto dayText = [&](std::size_t i) { return twoDigits(dates[i].day()); };

    // Month bands under the axis and a cross where a month begins.
    bool grey = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!monthChanges(dates, i))
            continue;
        // Bands alternate at each month change: the first month is left white, the second is grey,
        // the third white, and so on.
        grey = i > 0 && !grey;
        const double x = g.x(i, n);
        if (i > 0)
            page.fill(QRectF(QPointF(x - page.textWidth(dayText(i), f8) / 2, g.plot.bottom() + 3),
                             QPointF(g.plot.right(), g.monthRow + g.h8)),
                      grey ? kBandGrey : QColor(Qt::white));
        // A small cross at mid-height marks each month's first date.
        page.line({x - 25, middle}, {x + 25, middle}, black);
        page.line({x, middle - 25}, {x, middle + 25}, black);
    }

    // The days, alternating between two rows, and the months' names, each only where it fits
    // before the next month's (or the page's edge).
    std::vector<double> monthStarts;
    for (std::size_t i = 0; i < n; ++i)
        if (monthChanges(dates, i))
            monthStarts.push_back(g.x(i, n) - page.textWidth(dayText(i), f8) / 2);
    // The page width closes the list, so the last month's name is measured against the edge.
    monthStarts.push_back(page.width());
    std::size_t month = 0;
    grey = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = g.x(i, n);
        // Counting from one, even positions print on the upper row and odd on the lower, so
        // neighbouring days do not overlap.
        const bool even = (i + 1) % 2 == 0;
        page.text(x,
                  even ? g.upperDayRow : g.lowerDayRow,
                  dayText(i),
                  f8,
                  Qt::black,
                  Page::Align::Centre);
        if (monthChanges(dates, i)) {
            grey = i > 0 && !grey;
            const double from = x - page.textWidth(dayText(i), f8) / 2;
            page.fill(QRectF(QPointF(from, g.monthRow), QPointF(g.plot.right(), g.monthRow + g.h8)),
                      grey ? kBandGrey : QColor(Qt::white));
            const QString name = text(FECHATEXTO(dates[i], "MA"));
            // monthStarts[0] is this first month's own start, so ++month points at the next
            // month's start.
            if (from + page.textWidth(name, f8) <= monthStarts[++month])
                page.text(from, g.monthRow, name, f8);
        }
    }

    // Ticks: even points green, odd points red.
    const std::optional<double> y0 = g.zeroLevel();
    for (std::size_t i = 0; i < n; ++i) {
        const double x = g.x(i, n);
        const bool even = (i + 1) % 2 == 0;
        const QPen tick = Page::pen(even ? kGraphGreen : kGraphRed, 3);
        // Even points get the longer top tick. Every tick runs down to its own day row; at the
        // zero level, even ticks rise above it and odd ticks drop below.
        page.line({x, g.plot.top()}, {x, g.plot.top() + (even ? 50 : 25)}, tick);
        page.line({x, g.plot.bottom()}, {x, even ? g.upperDayRow : g.lowerDayRow}, tick);
        if (y0) {
            if (even)
                page.line({x, *y0 - 50}, {x, *y0 - 5}, tick);
            else
                page.line({x, *y0}, {x, *y0 + 50}, tick);
        }
    }
}

void LineGraphPage::paintSeries(Page &page, const LineGraphGeometry &g) const
{
    const QFont f8 = reportFont(8);
    const std::size_t n = m_graph.dates.size();
    // Flat mode always draws one series, the first cell of each row.
    const std::size_t seriesCount = m_graph.matrixMode ? m_graph.seriesNames.size() : 1;
    auto cell = [&](std::size_t row, std::size_t series) -> std::optional<double> {
        // Rows shorter than the series count leave empty cells.
        if (row >= m_graph.values.size() || series >= m_graph.values[row].size())
            return std::nullopt;
        return m_graph.values[row][series];
    };

    // The height each series was last drawn at; none for a series without values.
    std::vector<std::optional<double>> last(seriesCount);
    for (std::size_t s = 0; s < seriesCount; ++s) {
        const QPen pen = Page::pen(kSeriesPalette[s % kSeriesPalette.size()], 5);
        if (const auto first = cell(0, s))
            last[s] = g.y(*first);
        for (std::size_t i = 1; i < n; ++i) {
            const auto value = cell(i, s);
            // A stroke always starts one step back at the height last drawn. A value at row 5
            // after one at row 2 draws only from x(4), at row 2's height, to x(5).
            if (!value)
                continue;
            const double y = g.y(*value);
            // A series that starts here begins with a flat stroke of one step.
            page.line({g.x(i - 1, n), last[s].value_or(y)}, {g.x(i, n), y}, pen);
            last[s] = y;
        }
    }
    // Names are placed only when there are two or more series.
    if (seriesCount < 2)
        return;

    // The names at the right, from the top down as the lines end, kept apart by their own
    // height beside the plot and above the days' numbers; in a smaller type when there are
    // more than that room holds in 8 points.
    std::vector<std::size_t> labelled;
    for (std::size_t s = 0; s < seriesCount; ++s)
        if (last[s])
            labelled.push_back(s);
    // Sorted by final height, topmost first; equal heights keep series order.
    std::stable_sort(labelled.begin(), labelled.end(), [&](std::size_t a, std::size_t b) {
        return *last[a] < *last[b];
    });
    const double room = g.upperDayRow - g.plot.top();
    const double needed = double(labelled.size()) * g.h8;
    // Thirty names needing 300 in a room of 200 take 8 × 200 / 300, about 5.3 points.
    const QFont font = needed > room ? reportFont(8 * room / needed) : f8;
    const double height = page.textHeight(font);
    std::vector<double> ys;
    for (const std::size_t s : labelled)
        ys.push_back(*last[s]);
    spreadLabels(ys, g.plot.top(), g.upperDayRow, height);
    for (std::size_t k = 0; k < labelled.size(); ++k) {
        const std::size_t s = labelled[k];
        const QColor colour = kSeriesPalette[s % kSeriesPalette.size()];
        // A leader runs from each series' last drawn height at the last date to its spread label
        // beyond xEnd.
        page.line({g.x(n - 1, n), *last[s]}, {g.xEnd, ys[k]}, Page::pen(colour, 5));
        page.text(g.xEnd, ys[k] - height / 2, text(m_graph.seriesNames[s]), font, colour);
    }
}

} // namespace reports
