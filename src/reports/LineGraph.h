#pragma once

#include "core/Date.h"
#include "reports/Report.h"

#include <QColor>
#include <QRectF>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace reports {

// `FECHATEXTO`: the pattern read character by character: "D" the day in 2 digits, "M" the
// month's 3-letter name ("Ene" .. "Dic"), "A" the year's last 2 digits; any other character
// adds nothing. FECHATEXTO(15/12/2010, "MA") is "Dic10".
std::string FECHATEXTO(const core::Date &date, const std::string &pattern);

// "dd/mm/yy", as the reports' background texts write dates.
std::string shortDate(const core::Date &date);

// The centres of labels `height` high, given from the top down, moved apart as little as
// keeps each one clear of the one before and all of them between `top` and `bottom`: first
// down, each below the one before, then up from the last. Only when `bottom` - `top` cannot
// hold them all are they closer together, evenly. Their order is kept.
void spreadLabels(std::vector<double> &ys, double top, double bottom, double height);

// The colours of the series, used in turn: the 13th takes the 1st again.
inline const std::array<QColor, 12> kSeriesPalette = {QColor(0, 0, 255),
                                                      QColor(255, 0, 255),
                                                      QColor(51, 153, 102),
                                                      QColor(0, 255, 255),
                                                      QColor(255, 153, 0),
                                                      QColor(131, 32, 119),
                                                      QColor(0, 128, 128),
                                                      QColor(152, 72, 7),
                                                      QColor(255, 0, 0),
                                                      QColor(112, 48, 160),
                                                      QColor(128, 128, 128),
                                                      QColor(0, 102, 0)};
inline const QColor kGraphGreen(38, 171, 78);
inline const QColor kGraphRed(203, 24, 24);
inline const QColor kGraphGrey(128, 128, 128);
inline const QColor kBandGrey(200, 200, 200);

// What the line-graph page draws; the page keeps nothing else.
struct LineGraph
{
    // The heading: the club's name and today.
    std::string club;
    core::Date today;
    // Printed centred under the club's name.
    std::string title;
    // One name per series: a player's initials, or the single "Saldos".
    std::vector<std::string> seriesNames;
    // One x point per date, oldest first, equally spaced.
    std::vector<core::Date> dates;
    // One row per date with one cell per series (empty: no value of that series there). In
    // flat mode each row holds the one value of the single series.
    std::vector<std::vector<std::optional<double>>> values;
    // Matrix mode: values are ratings less 500, and the axis labels add 500 back; the series
    // get labels at the right when there are two or more.
    bool matrixMode = false;
    // Printed in grey behind the plot, the first a heading; 62 at most are printed, and no
    // more than fit above the plot's bottom.
    std::vector<std::string> textLines;
};

inline constexpr std::size_t kMostTextLines = 62;

// Where the parts of the page lie on a given device, in its units.
struct LineGraphGeometry
{
    double h8 = 0, h12 = 0;
    double leftMargin = 0, topMargin = 0;
    QRectF plot;
    // Right end of the x range, where the series labels stand in matrix mode.
    double xEnd = 0;
    double upperDayRow = 0, lowerDayRow = 0, monthRow = 0;
    // The vertical range over every present value; empty when there is none.
    std::optional<double> hi, lo;

    // x of point i (from 0), and y of a value.
    double x(std::size_t i, std::size_t count) const;
    double y(double value) const;
    // y of the zero level when it lies strictly inside the plot.
    std::optional<double> zeroLevel() const;
};

// `ESTADGRF`'s page: one landscape page with the date axis and one coloured line per series,
// or, when there is nothing to draw (no date, a single date, no value at all), the heading,
// the background text and a message saying why.
class LineGraphPage : public Report
{
public:
    explicit LineGraphPage(LineGraph graph);

    PageSetup setup() const override;
    void paint(Canvas &canvas) const override;

    const LineGraph &graph() const { return m_graph; }
    LineGraphGeometry geometry(const Page &page) const;
    // The message printed instead of the plot; empty when the plot is drawn.
    std::string message() const;

private:
    void paintFrame(Page &page, const LineGraphGeometry &g) const;
    void paintText(Page &page, const LineGraphGeometry &g) const;
    void paintAxis(Page &page, const LineGraphGeometry &g) const;
    void paintSeries(Page &page, const LineGraphGeometry &g) const;

    LineGraph m_graph;
};

} // namespace reports
