#pragma once

#include "core/Status.h"
#include "meeting/Stakes.h"
#include "reports/Report.h"
#include "tournament/Definition.h"
#include "tournament/Standings.h"

#include <QColor>
#include <QImage>
#include <QPointF>

#include <optional>
#include <string>
#include <vector>

namespace tournament {
class Control;
}

namespace reports {

// The tournament's report: one portrait page with the club's heading, the stakes, the fee and
// prizes, every game in two columns, the participants' accounts in standings order and the
// graph of every participant's standing game after game.

// Games each participant plays (`MJU`): games x 4 / participants, rounded down; 0 without
// participants.
int gamesPerParticipant(std::size_t games, std::size_t participants);

// A participant's standing value: points, games and tantos differences and his performance
// folded into one number that orders as the standings do (the differences never reach the
// next weight).
double standingValue(int pointsDiff, int gamesDiff, int tantosDiff, double performance);

// A participant's standing at the start and after each of his games, in schedule order (an
// unplayed game repeats the value before it): `MJU` + 1 values.
struct StandingSeries
{
    std::string initials; // as stored
    int registration = 0;
    std::vector<double> values;
    friend bool operator==(const StandingSeries &, const StandingSeries &) = default;
};

// The series of every participant of `rows`, ordered by their last value, highest first,
// equal values by registration. A participant with fewer games than `MJU` (damaged data)
// keeps his last value to the end.
std::vector<StandingSeries> standingSeries(const std::vector<tournament::TournamentGame> &games,
                                           const std::vector<tournament::Standing> &rows);

// A point of one column of the graph, in device pixels, as the spreading moves it.
struct SpreadPoint
{
    double y = 0;
    int registration = 0;
    std::size_t series = 0; // where it came from
};

// Moves the points of one column apart, and leaves them ordered from the top down:
// first from the bottom up (lowest first, equal heights by registration from the last), a
// point at or below `bottom` going to `bottom` - `gap` and each point at or below the one
// before going `gap` above it; then from the top down (equal heights by registration), a
// point at or above `top` going to `top` + `gap` and each point less than `gap` below the one
// before going `gap` below it. Afterwards no two points are closer than `gap`.
void spreadColumn(std::vector<SpreadPoint> &points, double top, double bottom, double gap);

// Where the graph of the standings goes on the page, in device units.
struct GraphArea
{
    double top = 0, left = 0, right = 0, bottom = 0;
    double labelRow = 0;    // the columns' labels
    double labelColumn = 0; // the series' initials
};

// One line of the graph: its colour, its points (one per column) and where its initials go.
struct GraphLine
{
    std::string initials;
    QColor colour;
    std::vector<QPointF> points;
    double labelY = 0;
};

// The graph worked out on an area: the scale, the zero line when it lies inside the area,
// and the lines in the order of their last points from the top down (their colours taken in
// that order).
struct StandingsGraph
{
    GraphArea area;
    int columns = 0; // `MJU` + 1
    double most = 0, least = 0;
    double scale = 0, step = 0;
    std::optional<double> zeroLine;
    std::vector<GraphLine> lines;

    double x(int column) const { return area.left + column * step; }
};

// The graph of `series` (as standingSeries() orders them) on `area`: every value placed on the
// scale and rounded to a pixel, each column spread 10 pixels apart, the labels (`labelHeight`
// high) kept apart between the area's top and its label row (spreadLabels()).
StandingsGraph
plotStandings(std::vector<StandingSeries> series, const GraphArea &area, double labelHeight);

// What the tournament's report prints.
struct TournamentReport
{
    std::string club;
    // When it was printed: "dd/mm/yyyy hh:mm:ss".
    std::string printedAt;
    QImage logo; // null when the club has none
    Margins margins;
    std::string number; // "0007"
    meeting::Stakes stakes;
    tournament::Fees fees;
    tournament::Tally tally;
    std::vector<tournament::TournamentGame> games; // schedule order
    std::vector<tournament::Standing> rows;        // standings order
};

// The report of the tournament `control` holds, as it stands now: the session's club name and
// today with the time of day, the club logo, the margins of `Parametr` record 5 (one stored
// as 0 stands for 0.5 cm, as the printer definition shows it).
core::Result<TournamentReport> tournamentReport(const tournament::Control &control);

// `TLS_IRT`'s page.
class TournamentReportPage : public Report
{
public:
    explicit TournamentReportPage(TournamentReport report);

    PageSetup setup() const override;
    void paint(Canvas &canvas) const override;

    const TournamentReport &report() const { return m_report; }

    // `TLS_IRTE`: the heading of the page; returns the first row of the body.
    double TLS_IRTE(Page &page) const;
    // `TLS_GRF`: the graph of the standings from `top` to the bottom of the page; nothing
    // when the page has no room left for it.
    void TLS_GRF(Page &page, double top, std::vector<StandingSeries> series) const;
    // The area the graph takes from `top` down on `page`.
    GraphArea graphArea(const Page &page, double top) const;

private:
    double paintStakes(Page &page, double row) const;
    double paintGames(Page &page, double row) const;
    double paintAccounts(Page &page, double row) const;

    TournamentReport m_report;
};

} // namespace reports
