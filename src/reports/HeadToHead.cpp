/*
 * Gathers and prints the games two players shared over a date range. headToHead scans `Juegos`
 * once and keeps played games in range where both players sit. It sorts them newest first and adds
 * each to one or two sets of figures, judged from the first player's side, with seats 0 and 1 as
 * winners. The free line functions turn figures and games into fixed-width text. HeadToHeadPage
 * prints that text through HeadedLines, which draws the headings and breaks the pages.
 */
#include "reports/HeadToHead.h"

#include "core/Session.h"
#include "reports/HeadedLines.h"
#include "store/RowScan.h"
#include "store/TableFields.h"
#include "store/TableVisit.h"

#include <algorithm>

namespace reports {

namespace {

std::string trimmed(std::string s)
{
    // For all blanks, find_last_not_of gives npos and npos + 1 wraps to 0, so the string becomes
    // empty.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

// The width of the figures' labels, "Juntos (WWWW y WWWW)" and two blanks: the lines fit
// the printable width of a portrait page.
constexpr int kFiguresLabel = 22;

// `games` always equals `won` plus `lost`. A win adds what the player collected; a loss takes away
// what he paid.
void count(HeadToHeadFigures &f, bool won, const HeadToHeadGame &g)
{
    ++f.games;
    if (won) {
        ++f.won;
        f.pointsWon += g.points;
        f.money += g.collected;
    } else {
        ++f.lost;
        f.pointsLost += g.points;
        f.money -= g.paid;
    }
}

QString figuresLine(const QString &label, const HeadToHeadFigures &f)
{
    // Labels longer than 22 characters are cut to 22. The six figures then take nine columns each,
    // 76 characters in all.
    QString line = label.leftJustified(kFiguresLabel, ' ', true);
    for (const int n : {f.games, f.won, f.lost, f.pointsWon, f.pointsLost, f.money})
        line += QString::number(n).rightJustified(9);
    return line;
}

} // namespace

core::Result<HeadToHead> headToHead(const std::string &first,
                                    const std::string &second,
                                    const core::Date &from,
                                    const core::Date &to)
{
    const core::Session &session = core::Session::instance();
    HeadToHead h;
    h.club = session.EMPRESA[0];
    h.today = session.FHOY;
    h.first = first;
    h.second = second;
    h.from = from;
    h.to = to;
    // The same player twice returns empty figures without opening the table.
    if (first == second)
        return h;

    store::TableVisit juegos("Juegos");
    STORE_RETURN_IF_ERROR(juegos.status());
    store::Table &t = juegos.table();
    auto fields = store::gameFields(t);
    auto money = store::fieldIndexes(t, {"JUST", "IMGA", "IMPE"});
    // Reports the game fields' failure first when both fail.
    if (!fields || !money)
        return fields ? money.status() : fields.status();
    const auto &[fech, jsdt, seat] = *fields;
    const int just = (*money)[0], imga = (*money)[1], impe = (*money)[2];
    const auto &f = t.fields();
    // The initials are put in their stored four-character form so each row's raw seat text can be
    // compared without decoding it.
    const std::string a = store::encodeCharacter(first, 4), b = store::encodeCharacter(second, 4);
    // The range test below compares the raw date text with these texts, so both ends are included.
    const std::string fromText = from.dtos(), toText = to.dtos();
    std::vector<std::pair<std::uint32_t, HeadToHeadGame>> found;
    STORE_RETURN_IF_ERROR(store::scanRows(t, [&](const store::StoredRow &row) {
        int at = -1, bt = -1;
        for (int i = 0; i < 4; ++i) {
            const std::string_view who = row.field(f[seat[i]]);
            at = who == a ? i : at;
            bt = who == b ? i : bt;
        }
        if (at < 0 || bt < 0)
            return;
        const std::string_view date = row.field(f[fech]);
        const double points = store::decodeNumeric(row.field(f[jsdt])).value;
        // Dates and points are decoded only for rows where both players were found.
        if (date < fromText || date > toText || !store::playedGame(points))
            return;
        HeadToHeadGame g;
        g.date = store::decodeDate(date).value_or(core::Date());
        for (int i = 0; i < 4; ++i)
            g.seats[std::size_t(i)] = store::decodeCharacter(row.field(f[seat[i]]));
        g.points = int(points);
        g.justina = store::decodeLogical(row.field(f[just])).value_or(false);
        g.collected = int(store::decodeNumeric(row.field(f[imga])).value);
        g.paid = int(store::decodeNumeric(row.field(f[impe])).value);
        // The pair are partners when both sit in winner seats (0, 1) or both in loser seats (2,
        // 3). At 0 and 3 they play against each other.
        g.together = (at < 2) == (bt < 2);
        // The record number is kept to order the games of one date.
        found.emplace_back(row.recno, std::move(g));
    }));
    // Newest first, as the games table's date order has them backwards.
    std::sort(found.begin(), found.end(), [](const auto &x, const auto &y) {
        // Games on the same date go from the highest record number down.
        return x.second.date != y.second.date ? x.second.date > y.second.date : x.first > y.first;
    });
    for (auto &[recno, g] : found) {
        // In a game against each other, the second player is counted with the opposite outcome.
        // firstAgainst.won therefore always equals secondAgainst.lost.
        const bool firstWon = g.seats[0] == first || g.seats[1] == first;
        if (g.together) {
            count(h.together, firstWon, g);
        } else {
            count(h.firstAgainst, firstWon, g);
            count(h.secondAgainst, !firstWon, g);
        }
        h.games.push_back(std::move(g));
    }
    return h;
}

QString headToHeadFiguresHeading()
{
    // Starts with the label's 22 blanks so each heading sits over its column in figuresLine.
    QString line(kFiguresLabel, ' ');
    for (const char *heading : {"Juegos", "Ganados", "Perdidos", "PtsGan", "PtsPer", "Dinero"})
        line += QString(heading).rightJustified(9);
    return line;
}

std::vector<QString> headToHeadFiguresLines(const HeadToHead &h)
{
    // Trailing blanks are trimmed so "Juntos (AB y CD)" does not carry the padding of stored
    // initials.
    const QString a = qs(trimmed(h.first)), b = qs(trimmed(h.second));
    return {figuresLine("Juntos (" + a + " y " + b + ")", h.together),
            figuresLine(a + " contra " + b, h.firstAgainst),
            figuresLine(b + " contra " + a, h.secondAgainst)};
}

QString headToHeadGamesHeading()
{
    // Its columns match headToHeadGameLine: date, four seats four wide, points four wide, "Just"
    // five wide, then seven-wide amounts.
    return "FechaJuego Gan1 Gan2 Per1 Per2 Pts Just  Cobra   Paga  Como";
}

QString headToHeadGameLine(const HeadToHeadGame &g)
{
    QString line = qs(g.date.display());
    for (const std::string &s : g.seats)
        line += " " + qs(s).leftJustified(4, ' ', true);
    line += QString::number(g.points).rightJustified(4);
    // "Si" and the blanks are both five wide, so the amounts stay in their columns.
    line += QString(g.justina ? "   Si" : "     ");
    line += QString::number(g.collected).rightJustified(7);
    line += QString::number(g.paid).rightJustified(7);
    return line + (g.together ? "  Juntos" : "  Contra");
}

HeadToHeadPage::HeadToHeadPage(HeadToHead data)
    : m_data(std::move(data))
{}

QString HeadToHeadPage::title() const
{
    return "JUEGOS DE " + qs(trimmed(m_data.first)) + " Y " + qs(trimmed(m_data.second));
}

PageSetup HeadToHeadPage::setup() const
{
    PageSetup s;
    s.orientation = QPageLayout::Portrait;
    s.documentTitle = title();
    return s;
}

void HeadToHeadPage::paint(Canvas &canvas) const
{
    Page page(canvas);
    // Nothing is drawn until the first next(), which opens the first page with its heading.
    HeadedLines lines(page, m_data.club, m_data.today, title());
    const QFont regular = reportFont(12), bold = reportFont(12, true);
    const double left = lines.left();
    lines.next();
    page.text(left,
              lines.y(),
              "Del " + qs(m_data.from.display()) + " al " + qs(m_data.to.display()),
              regular);
    lines.next();
    lines.next();
    page.text(left, lines.y(), headToHeadFiguresHeading(), bold);
    const auto figures = headToHeadFiguresLines(m_data);
    const std::array<const HeadToHeadFigures *, 3> sources
        = {&m_data.together, &m_data.firstAgainst, &m_data.secondAgainst};
    for (std::size_t i = 0; i < figures.size(); ++i) {
        lines.next();
        // Negative money prints dark red; zero or more prints green.
        page.text(left,
                  lines.y(),
                  figures[i],
                  regular,
                  sources[i]->money < 0 ? QColor(128, 0, 0) : QColor(0, 128, 0));
    }
    lines.next();
    lines.next();
    page.text(left, lines.y(), headToHeadGamesHeading(), bold);
    // The games' heading is still printed, followed by this line in place of any game.
    if (m_data.games.empty()) {
        lines.next();
        page.text(left, lines.y(), "No jugaron juntos ni en contra en estas fechas.", regular);
    }
    for (const HeadToHeadGame &g : m_data.games) {
        lines.next();
        page.text(left, lines.y(), headToHeadGameLine(g), regular);
    }
}

} // namespace reports
