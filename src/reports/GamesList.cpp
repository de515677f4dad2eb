/*
 * Lists the played games in Juegos that match a chosen player P, partner Q and opponents R and S
 * within a date range, with running totals of games, wins and game kinds. GamesList::open loads
 * the player choices and opens Juegos; rebuild scans the raw rows, filters them through
 * passesSides on the stored four-character seat texts, sorts them oldest first to accumulate the
 * totals, then reverses them. number and text read the cells of the 20 columns, and writeCsv
 * exports them. rows always holds at least one row, so a blank row stands in for an empty
 * selection.
 */
#include "reports/GamesList.h"

#include "core/Helpers.h"
#include "store/RowScan.h"
#include "store/TableAccess.h"
#include "store/TableFields.h"
#include "store/TableVisit.h"

#include <algorithm>
#include <cstring>

namespace reports {

namespace {

// The choices as the text they are looked for: empty for "Todos".
struct Patterns
{
    // P, Q, R and S are the player, partner, opponent and second opponent choices.
    std::string p, q, r, s;
};

// Whether the game passes, given the sides' texts: winners "JUG1|JUG2", losers "JUG3|JUG4" and
// any seat, all four.
bool passesSides(const Patterns &c,
                 std::string_view winners,
                 std::string_view losers,
                 std::string_view any)
{
    // With no player P chosen, every game passes, whatever Q, R and S are.
    if (c.p.empty())
        return true;
    // Membership is a substring search, so initials match wherever they occur in the side's text.
    auto in = [](const std::string &who, std::string_view side) {
        return side.find(who) != std::string_view::npos;
    };
    auto same = [&](const std::string &a, const std::string &b) {
        return (in(a, winners) && in(b, winners)) || (in(a, losers) && in(b, losers));
    };
    auto opposite = [&](const std::string &a, const std::string &b) {
        return (in(a, winners) && in(b, losers)) || (in(a, losers) && in(b, winners));
    };
    const bool q = !c.q.empty(), r = !c.r.empty(), s = !c.s.empty();
    if (q) {
        if (!same(c.p, c.q))
            return false;
        // With Q on P's side, R and S must only share a side with each other; a single R or S only
        // has to be seated somewhere.
        if (r && s)
            return same(c.r, c.s);
        if (r)
            return in(c.r, any);
        if (s)
            return in(c.s, any);
        return true;
    }
    // With no partner chosen, both opponents must sit on the side opposite P.
    if (r && s)
        return (in(c.p, winners) && in(c.r, losers) && in(c.s, losers))
               || (in(c.p, losers) && in(c.r, winners) && in(c.s, winners));
    if (r)
        return opposite(c.p, c.r);
    if (s)
        return opposite(c.p, c.s);
    return in(c.p, any);
}

Patterns patterns(const GamesFilter &f, bool stored)
{
    auto pattern = [stored](const std::string &choice) {
        if (choice == kEverybody)
            return std::string();
        // For the raw scan the choices are encoded to the four stored characters; passes compares
        // plain texts instead.
        return stored ? store::encodeCharacter(choice, 4) : choice;
    };
    return {pattern(f.player), pattern(f.partner), pattern(f.opponent), pattern(f.secondOpponent)};
}

} // namespace

bool passes(const GamesFilter &filter, const Seats &seats)
{
    const std::string winners = seats[0] + "|" + seats[1];
    const std::string losers = seats[2] + "|" + seats[3];
    return passesSides(patterns(filter, false), winners, losers, winners + "|" + losers);
}

std::string ListedGame::seat(int i) const
{
    return store::decodeCharacter({seats[std::size_t(i)].data(), 4});
}

const std::array<const char *, 20> GamesList::kHeadings
    = {"FechaJuego", "Gana1",   "Gana2",   "Perd1",   "Perd2",   "Pts",     "  ",
       "JuegJuga",   "JueGana", "JuePerd", "JueSenc", "SencGan", "SencPer", "JueDobl",
       "DoblGan",    "DoblPer", "JueZapa", "ZapaGan", "ZapaPer", "  "};

core::Result<std::vector<std::string>> listedPlayers()
{
    std::vector<std::string> players = {kEverybody};
    store::TableVisit jugador("Jugador");
    STORE_RETURN_IF_ERROR(jugador.status());
    store::Table &t = jugador.table();
    auto inic = store::fieldIndexes(t, {"INIC"});
    if (!inic)
        return inic.status();
    STORE_RETURN_IF_ERROR(t.setOrder("STAT"));
    STORE_RETURN_IF_ERROR(t.goTop());
    while (!t.eof()) {
        players.push_back(t.getString(inic->front()));
        STORE_RETURN_IF_ERROR(t.skip(1));
    }
    return players;
}

core::Result<std::unique_ptr<GamesList>> GamesList::open()
{
    auto players = listedPlayers();
    if (!players)
        return players.status();
    std::unique_ptr<GamesList> list(new GamesList);
    list->m_players = std::move(*players);
    auto alias = store::ABREARCHIVO("Juegos", false);
    if (!alias)
        return alias.status();
    list->m_alias = *alias;
    // One blank row exists even before the first rebuild, so row 0 can always be read.
    list->m_rows.resize(1);
    return list;
}

GamesList::~GamesList()
{
    if (!m_alias.empty())
        store::CIERRA(m_alias);
}

core::Status GamesList::rebuild(const GamesFilter &filter)
{
    m_filter = filter;
    m_rows.clear();
    m_empty = true;
    store::Table &t = *store::area(m_alias);
    auto fields = store::gameFields(t);
    if (!fields)
        return fields.status();
    const auto &[fech, jsdt, seat] = *fields;
    const auto &f = t.fields();
    const Patterns chosen = patterns(filter, true);
    // Dates compare as their yyyymmdd text, as stored.
    const std::string from = filter.from.dtos(), to = filter.to.dtos();
    // Rows that fail the date range or are not played return early and never become list entries.
    const core::Status st = store::scanRows(t, [&](const store::StoredRow &row) {
        const std::string_view date = row.field(f[fech]);
        const double points = store::decodeNumeric(row.field(f[jsdt])).value;
        if (date < from || date > to || !store::playedGame(points))
            return;
        // "JUG1|JUG2|JUG3|JUG4"
        char sides[19];
        // The buffer gets 4 seats of 4 characters and 3 separators, 19 in all: winners are
        // characters 0 to 8 and losers 10 to 18.
        for (int i = 0; i < 4; ++i) {
            std::memcpy(sides + 5 * i, row.field(f[seat[i]]).data(), 4);
            if (i < 3)
                sides[5 * i + 4] = '|';
        }
        const std::string_view all(sides, sizeof sides);
        if (!passesSides(chosen, all.substr(0, 9), all.substr(10, 9), all))
            return;
        ListedGame g;
        g.date = store::decodeDate(date).value_or(core::Date());
        g.recno = row.recno;
        for (int i = 0; i < 4; ++i)
            std::memcpy(g.seats[std::size_t(i)].data(), sides + 5 * i, 4);
        g.points = std::uint8_t(points);
        // Marks P's win until the totals are counted.
        g.won = !chosen.p.empty() && all.substr(0, 9).find(chosen.p) != std::string_view::npos;
        m_rows.push_back(g);
    });
    if (!st) {
        // On a scan failure the list falls back to a single blank row, and m_empty stays true.
        m_rows.assign(1, ListedGame{});
        return st;
    }
    // Oldest first, as tag "FECH" has them: by date, then in the order they were stored.
    std::sort(m_rows.begin(), m_rows.end(), [](const ListedGame &a, const ListedGame &b) {
        return a.date != b.date ? a.date < b.date : a.recno < b.recno;
    });
    // Running totals, oldest first; a game is P's win when he is on the winners' side.
    std::int32_t games = 0, won = 0;
    std::array<std::int32_t, 3> kinds{}, kindsWon{};
    for (ListedGame &g : m_rows) {
        const bool win = g.won != 0;
        ++games;
        won += win;
        // points is 1, 2 or 3, and picks the kind slot 0, 1 or 2.
        ++kinds[g.points - 1];
        kindsWon[g.points - 1] += win;
        g.games = games;
        g.won = won;
        g.kinds = kinds;
        g.kindsWon = kindsWon;
    }
    std::reverse(m_rows.begin(), m_rows.end());
    m_empty = m_rows.empty();
    // An empty selection still gets one blank row, and empty() tells the callers it stands for
    // nothing.
    if (m_empty)
        m_rows.resize(1);
    return core::Status::ok();
}

std::int32_t GamesList::number(std::size_t row, int column) const
{
    const ListedGame &g = m_rows[row];
    const bool judged = m_filter.player != kEverybody;
    // Columns 9 and 10 and the won and lost kind columns mean something only when a player P is
    // chosen; otherwise they read 0.
    if (column == 6)
        return g.points;
    if (column == 8)
        return g.games;
    if (column == 9)
        return judged ? g.won : 0;
    if (column == 10)
        return judged ? g.games - g.won : 0;
    if (column >= 11 && column <= 19) {
        // Columns 11 to 19 come in threes per kind: column 14 is kind 1 (2-point games) with which
        // = 0, its game count.
        const std::size_t kind = std::size_t(column - 11) / 3;
        const int which = (column - 11) % 3; // games, won, lost
        if (which == 0)
            return g.kinds[kind];
        if (!judged)
            return 0;
        return which == 1 ? g.kindsWon[kind] : g.kinds[kind] - g.kindsWon[kind];
    }
    return 0;
}

std::string GamesList::text(std::size_t row, int column) const
{
    const ListedGame &g = m_rows[row];
    if (column == 1)
        return g.date.isEmpty() ? std::string() : g.date.display();
    if (column >= 2 && column <= 5)
        return g.seat(column - 2);
    // Columns 7 and 20 are spacer columns, and writeCsv leaves them out.
    if (column == 7 || column == 20)
        return " ";
    return std::to_string(number(row, column));
}

void GamesList::writeCsv(std::ostream &out) const
{
    // The CSV header takes kHeadings[c - 1] for each shown column c, so it lines up with the data
    // columns.
    auto shown = [](int column) { return column != 7 && column != 20; };
    bool first = true;
    for (int c = 1; c <= 20; ++c)
        if (shown(c)) {
            out << (first ? "" : ",") << kHeadings[std::size_t(c - 1)];
            first = false;
        }
    out << "\n";
    if (m_empty)
        return;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        first = true;
        for (int c = 1; c <= 20; ++c)
            if (shown(c)) {
                std::string value = text(r, c);
                // The padding from display widths is trimmed before quoting; for example, amounts
                // and initials lose their trailing blanks.
                value.erase(value.find_last_not_of(' ') + 1);
                out << (first ? "" : ",") << core::csvField(value);
                first = false;
            }
        out << "\n";
    }
}

} // namespace reports
