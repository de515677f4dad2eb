#include "reports/Summary.h"

#include "core/Helpers.h"
#include "core/Session.h"
#include "reports/HeadedLines.h"
#include "store/RowScan.h"
#include "store/TableFields.h"
#include "store/TableVisit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace reports {

namespace {

// The weight of a meeting in percent as `PPAR` holds it: -9 marks the latest (100 %).
constexpr int kLatestMark = -9;
// The weight of the meeting that closes a window.
constexpr int kOldestWeight = 1;

std::string blanks(std::string initials)
{
    std::replace(initials.begin(), initials.end(), '_', ' ');
    return initials;
}

// Initials through PD_4INI as their four stored bytes, one number to compare and look up.
using Key = std::uint32_t;

// PD_4INI over the four stored bytes of a seat: trailing blanks (and NULs) become "_".
Key formatted(const char *stored)
{
    char out[4];
    std::memcpy(out, stored, 4);
    for (int i = 3; i >= 0 && (out[i] == ' ' || out[i] == '\0'); --i)
        out[i] = '_';
    Key key;
    std::memcpy(&key, out, 4);
    return key;
}

std::string initialsOf(Key key)
{
    char bytes[4];
    std::memcpy(bytes, &key, 4);
    return store::decodeCharacter({bytes, 4});
}

// A game of the chosen players, as the walk needs it.
struct ChosenGame
{
    std::int32_t day = 0; // Julian day; 0 for an empty date
    std::uint32_t recno = 0;
    std::array<Key, 4> seats{};
    std::int32_t value = 0;
};

// The played games in which any chosen player sits, newest first in the order of tag "FECH"
// (date, then entry order), read in one pass over the table; and how many played games each
// chosen player has in the whole table.
core::Status chosenGames(store::Table &t,
                         const std::vector<Key> &chosen,
                         std::vector<ChosenGame> &games,
                         std::vector<int> &allGames)
{
    auto fields = store::gameFields(t);
    if (!fields)
        return fields.status();
    const auto &[fech, jsdt, seat] = *fields;
    const auto &f = t.fields();
    allGames.assign(chosen.size(), 0);
    STORE_RETURN_IF_ERROR(store::scanRows(t, [&](const store::StoredRow &row) {
        const double points = store::decodeNumeric(row.field(f[jsdt])).value;
        if (!store::playedGame(points))
            return;
        ChosenGame g;
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            g.seats[i] = formatted(row.field(f[seat[i]]).data());
            for (std::size_t c = 0; c < chosen.size(); ++c)
                if (g.seats[i] == chosen[c]) {
                    ++allGames[c];
                    any = true;
                }
        }
        if (!any)
            return;
        const auto date = store::decodeDate(row.field(f[fech]));
        g.day = date ? std::int32_t(date->julianDay()) : 0;
        g.recno = row.recno;
        g.value = std::int32_t(points);
        games.push_back(g);
    }));
    std::sort(games.begin(), games.end(), [](const ChosenGame &a, const ChosenGame &b) {
        return a.day != b.day ? a.day > b.day : a.recno > b.recno;
    });
    return core::Status::ok();
}

// One row of the partner matrix: a player, and for each chosen player JJ, JG and PR.
struct MatrixRow
{
    std::string initials; // through PD_4INI
    struct Cell
    {
        int played = 0;
        int won = 0;
        double points = 0; // PR, then PtsDes
    };
    std::vector<Cell> cells;
};

// What the walk keeps of each chosen player.
struct Walk
{
    // The ratings row where his window starts: negative while its date is still being read,
    // positive once the window is closed, 0 until found.
    std::int64_t windowStart = 0;
    core::Date lastSeen = core::Date::fromYmd(1900, 1, 1);
    // The date whose ratings row was read last, and that row's weight (0 when there is none).
    std::optional<core::Date> weighed;
    int weight = 0;
};

} // namespace

core::Result<Summary> playerSummary(std::vector<meeting::SelectionRow> players)
{
    std::stable_sort(players.begin(),
                     players.end(),
                     [](const meeting::SelectionRow &a, const meeting::SelectionRow &b) {
                         return a.rating > b.rating;
                     });
    const core::Session &session = core::Session::instance();
    Summary summary;
    summary.club = session.EMPRESA[0];
    summary.today = session.FHOY;
    if (players.empty())
        return summary;
    const std::size_t n = players.size();

    // The matrix: the chosen players' rows first, in their order; every other player met gets
    // a row of zeros when first met.
    std::vector<MatrixRow> matrix;
    std::unordered_map<Key, std::size_t> rowOf;
    auto row = [&](Key key) {
        const auto [it, added] = rowOf.try_emplace(key, matrix.size());
        if (added)
            matrix.push_back({initialsOf(key), std::vector<MatrixRow::Cell>(n)});
        return it->second;
    };
    std::vector<Key> chosen;
    for (const meeting::SelectionRow &p : players) {
        const std::string stored = store::encodeCharacter(p.initials, 4);
        const Key key = formatted(stored.data());
        chosen.push_back(key);
        row(key);
    }

    store::TableVisit ratingsVisit("Ratings");
    STORE_RETURN_IF_ERROR(ratingsVisit.status());
    store::Table &ratings = ratingsVisit.table();
    auto ratingFields = store::fieldIndexes(ratings, {"NJUG", "FECH", "PPAR", "RATI"});
    if (!ratingFields)
        return ratingFields.status();
    const int njug = (*ratingFields)[0], rfech = (*ratingFields)[1], ppar = (*ratingFields)[2],
              rati = (*ratingFields)[3];
    std::vector<ChosenGame> games;
    std::vector<int> allGames;
    {
        store::TableVisit juegos("Juegos");
        STORE_RETURN_IF_ERROR(juegos.status());
        STORE_RETURN_IF_ERROR(chosenGames(juegos.table(), chosen, games, allGames));
    }

    // Newest first: each chosen player's games with each partner while his window is open.
    // Once every window is closed the older games change nothing.
    std::vector<Walk> walks(n);
    std::size_t closed = 0;
    for (auto g = games.begin(); g != games.end() && closed < n; ++g) {
        const core::Date date = core::Date::fromJulianDay(g->day);
        for (int s = 0; s < 4; ++s) {
            const std::size_t c = row(g->seats[s]);
            if (c >= n)
                continue;
            Walk &w = walks[c];
            if (date != w.lastSeen) {
                if (w.windowStart < 0) {
                    w.windowStart = -w.windowStart;
                    ++closed;
                }
                w.lastSeen = date;
            }
            // His ratings row of this date, read once for all his games of the date.
            if (w.windowStart < 1 && w.weighed != date) {
                auto found = ratings.seek(blanks(matrix[c].initials) + date.dtos());
                if (!found)
                    return found.status();
                w.weighed = date;
                w.weight = *found ? int(ratings.getNumber(ppar)) : 0;
                if (*found && w.weight == kOldestWeight)
                    w.windowStart = -std::int64_t(ratings.recno());
            }
            const std::size_t partner = row(g->seats[s ^ 1]);
            const bool win = s < 2;
            if (w.windowStart < 1) {
                MatrixRow::Cell &cell = matrix[partner].cells[c];
                ++cell.played;
                cell.won += win ? 1 : 0;
                const int weight = w.weight == kLatestMark ? 100 : w.weight;
                cell.points += (win ? g->value : -g->value) * weight / 100.0;
            }
        }
    }

    // PR shared out over each player's distance from 500 (PtsDes).
    for (std::size_t c = 0; c < n; ++c) {
        double total = 0;
        for (const MatrixRow &r : matrix)
            total += r.cells[c].points;
        const double r = players[c].rating;
        for (MatrixRow &m : matrix)
            m.cells[c].points
                = core::DIV0((r - 500) * m.cells[c].points, std::fabs(total) * (r < 500 ? -1 : 1));
    }

    // The blocks, each sorting the matrix by its own PtsDes (ties keep the order before).
    std::vector<std::size_t> order(matrix.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    for (std::size_t c = 0; c < n; ++c) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return matrix[a].cells[c].points > matrix[b].cells[c].points;
        });
        PlayerSummary p;
        p.initials = players[c].initials;
        p.name = players[c].name;
        p.rating = players[c].rating;
        p.allGames = allGames[c];
        for (const std::size_t i : order) {
            const MatrixRow::Cell &cell = matrix[i].cells[c];
            p.played += cell.played;
            p.won += cell.won;
            if (cell.played != 0)
                p.entries.push_back(
                    {blanks(matrix[i].initials), cell.played, cell.won, cell.points});
        }

        // Where the window starts: without a row of weight 1, at his first ratings row.
        const std::string key = blanks(p.initials);
        std::int64_t start = walks[c].windowStart;
        if (start == 0) {
            auto first = ratings.seek(key);
            if (!first)
                return first.status();
            start = *first ? std::int64_t(ratings.recno()) : 0;
        }
        if (start != 0) {
            STORE_RETURN_IF_ERROR(ratings.goTo(std::uint32_t(std::llabs(start))));
            if (!ratings.eof())
                p.since = ratings.getDate(rfech).value_or(core::Date());
        }
        if (!p.since.isEmpty()) {
            auto at = ratings.seek(key + p.since.dtos());
            if (!at)
                return at.status();
            while (*at && !ratings.eof() && ratings.getString(njug) == key) {
                p.ratings.push_back(ratings.getNumber(rati));
                STORE_RETURN_IF_ERROR(ratings.skip(1));
            }
        }
        summary.players.push_back(std::move(p));
    }
    return summary;
}

QString entryText(const PartnerEntry &e)
{
    const long percent = std::lround(core::DIV0(e.won * 100.0, e.played));
    return QString::fromStdString(e.partner).leftJustified(4, ' ', true)
           + QString::number(e.played).rightJustified(7)
           + QString::number(percent).rightJustified(4)
           + QString::number(e.share, 'f', 2).rightJustified(7);
}

// ---- the page ---------------------------------------------------------------------------

const QString SummaryPage::kTitle = QStringLiteral("RESUMEN DEL DESEMPEÑO POR JUGADOR Y PAREJA");
const QString SummaryPage::kHeadings
    = QStringLiteral("Con: JueJug %JG PtsDes Con: JueJug %JG PtsDes Con: JueJug %JG PtsDes");

SummaryPage::SummaryPage(Summary summary)
    : m_summary(std::move(summary))
{}

PageSetup SummaryPage::setup() const
{
    PageSetup s;
    s.orientation = QPageLayout::Portrait;
    s.documentTitle = kTitle;
    return s;
}

namespace {

const QColor kRatingRed(203, 24, 24);
const QColor kRatingGreen(38, 171, 78);
const QColor kEntryGreen(0, 128, 0);
const QColor kEntryRed(128, 0, 0);
constexpr double kFramePen = 3;
constexpr double kRatingPen = 3;

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

void paintBars(Page &page, const PlayerSummary &p, const QRectF &box, double labelPoints)
{
    const auto &e = p.entries;
    const std::size_t n = e.size();
    const double right = box.right();
    const double most = e.front().share >= 0 ? e.front().share : 0;
    const double least = e.back().share <= 0 ? -e.back().share : 0;
    const double span = most + least;
    double scale = 0, axis = box.left() + 3;
    if (span > 0) {
        scale = (right - box.left() - 4) / span;
        axis = e.front().share >= 0 ? right - 2 - most * scale : right - 3;
    }
    const double height = (box.height() - 2) / double(n);
    // No taller than its bar, so that the labels one above the other stay apart.
    const double fits = labelPoints * height / page.textHeight(reportFont(labelPoints));
    const QFont font = reportFont(std::min(labelPoints, fits));
    for (std::size_t i = 0; i < n; ++i) {
        const double top = box.top() + 2 + double(i) * height;
        const double length = e[i].share * scale;
        const bool even = (i + 1) % 2 == 0;
        const QColor colour
            = e[i].share >= 0 ? (even ? kBarGreen : kBarDarkGreen) : (even ? kBarRed : kBarDarkRed);
        page.fill(QRectF(QPointF(std::min(axis, axis + length), top),
                         QPointF(std::max(axis, axis + length), top + height)),
                  colour);

        const QString label = qs(e[i].partner).trimmed();
        const double width = page.textWidth(label, font);
        const double bar = std::fabs(length);
        const double y = top - 1;
        if (e[i].share < 0 && width + 3 < bar)
            page.text(axis - bar + 3, y, label, font, Qt::yellow);
        else if (e[i].share > 0 && bar + 3 > width)
            page.text(axis + bar - 3, y, label, font, Qt::yellow, Page::Align::Right);
        else if (axis + width > right)
            page.text(axis, y, label, font, Qt::black, Page::Align::Right);
        else
            page.text(axis, y, label, font, Qt::black);
    }
}

void paintRatingLine(Page &page, const std::vector<double> &values, const QRectF &box, double left)
{
    const std::size_t count = values.size();
    if (count < 2)
        return;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const double scale = core::DIV0(box.height(), *hi - *lo);
    const double step = (box.right() - left - 5) / double(count - 1);
    auto y = [&](double v) { return box.top() + (*hi - v) * scale; };
    for (std::size_t k = 1; k < count; ++k)
        page.line({box.left() + double(k - 1) * step, y(values[k - 1])},
                  {box.left() + double(k) * step, y(values[k])},
                  Page::pen(values[k] < 500 ? kRatingRed : kRatingGreen, kRatingPen));
}

} // namespace

void SummaryPage::paint(Canvas &canvas) const
{
    Page page(canvas);
    HeadedLines lines(page, m_summary.club, m_summary.today, kTitle);
    const QFont regular = reportFont(12), bold = reportFont(12, true);
    const double L = lines.line();
    const double M = page.textWidth("M", regular);
    const double left = lines.left();
    const QString column = kHeadings.left(kHeadings.size() / 3);
    const double c = page.textWidth(column, bold) + M;

    // A label in the regular font with its value in bold right after it; the next pair
    // starts where the whole text ends in the regular font.
    auto pair = [&](double &x, const QString &label, const QString &value) {
        page.text(x, lines.y(), label, regular);
        page.text(x + page.textWidth(label, regular), lines.y(), value, bold);
        x += page.textWidth(label + value, regular);
    };

    for (const PlayerSummary &p : m_summary.players) {
        const std::size_t n = p.entries.size();
        if (n == 0)
            continue;
        const int blockLines = int(double(n) / 3 + 4.9);
        const double labelPoints = std::min(12.0, 12.0 * blockLines / double(n));
        if (lines.y() + (blockLines + 1) * L > lines.usable())
            lines.forcePageChange();

        lines.next();
        const double top = lines.y() - 0.2 * L;
        const double bottom = lines.y() + blockLines * L - 0.8 * L;
        // The left box holds the headings and the entries under them, the right one the bars
        // up to the page's edge.
        const double held = std::max(page.textWidth(kHeadings, bold),
                                     2 * c + page.textWidth(entryText({}), regular));
        const QRectF leftBox(QPointF(left - 5, top), QPointF(left + held + 0.5 * M, bottom));
        const QRectF rightBox(QPointF(leftBox.right() + 0.5 * M, top),
                              QPointF(page.width() - kFramePen / 2, bottom));
        page.box(leftBox, Page::pen(Qt::black, kFramePen));
        page.box(rightBox, Page::pen(Qt::black, kFramePen));

        double x = left;
        pair(x, "Estadisticas de: ", qs(blanks(p.initials + " - " + p.name)));
        lines.next();
        x = left;
        QString games = QString::number(p.played);
        if (p.allGames > p.played)
            games += "/" + QString::number(p.allGames);
        pair(x, "JueJug: ", games);
        pair(x,
             "  JueGan: ",
             QString::number(std::lround(core::DIV0(p.won * 100.0, p.played))) + "%");
        pair(x, "Desempeño: ", QString::number(p.rating, 'f', 3));
        pair(x, " desde el ", qs(p.since.display()));

        lines.next();
        lines.down(0.1 * L);
        const double band = lines.y();
        page.fill(QRectF(QPointF(leftBox.left() + 5, band), QPointF(leftBox.right(), band + L)),
                  kBandColour);
        page.line(
            {leftBox.left() + 5, band}, {leftBox.right(), band}, Page::pen(Qt::black, kFramePen));
        page.text(left, band, kHeadings, bold, kHeadingBlue);
        for (int k = 1; k <= 2; ++k)
            page.line(
                {left + k * c, band}, {left + k * c, bottom}, Page::pen(Qt::black, kFramePen));

        for (std::size_t i = 0; i < n; ++i) {
            if (i % 3 == 0) {
                lines.next();
                x = left;
            }
            const QString text = entryText(p.entries[i]);
            page.text(
                x, lines.y(), text, regular, p.entries[i].share < 0 ? kEntryRed : kEntryGreen);
            x += page.textWidth(text + " ", regular);
        }

        paintBars(page, p, rightBox, labelPoints);
        paintRatingLine(page, p.ratings, leftBox, left);
        lines.next();
    }
}

} // namespace reports
