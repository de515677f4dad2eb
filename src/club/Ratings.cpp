#include "club/Ratings.h"

#include "club/Rebuild.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "store/TableAccess.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <map>
#include <optional>
#include <source_location>
#include <unordered_map>
#include <vector>

namespace club {

// The rules over the history are written in the engine's own terms.
using namespace store;
using core::Date;
using core::Status;
using namespace rating;

namespace {

const std::string kSummary = "RatP";

// ---- the arithmetic, shared by CALRATUS and the full recomputation ------------------------
// Both must give the same bytes, so both go through these few functions in the same order.

// One player of the meeting's working list.
struct Working
{
    std::string initials;
    int games = 0;
    double accumulated = 0;       // PATO of his last row before the meeting
    double gain = 0;              // this meeting's gain
    double rating = kStartRating; // RATI of that row: his rating at the start
    int balance = 0;              // points won minus points lost
};

// Adds one game to its four players' working rows (winners first). Returns false when the
// pair or table ratings add up to zero: the transfer is undefined, so the game moves no
// rating, though it still counts as played.
bool addGame(const std::array<Working *, 4> &p, int value)
{
    const GameTransfer t
        = transfer({p[0]->rating, p[1]->rating, p[2]->rating, p[3]->rating}, value);
    for (int i = 0; i < 4; ++i) {
        p[i]->games += 1;
        p[i]->gain += t.change[i];
        p[i]->balance += i < 2 ? value : -value;
    }
    return t.defined;
}

} // namespace

// ---- the rules, which the rating explanation shares ---------------------------------------

namespace rating {

GameTransfer transfer(const std::array<double, 4> &start, int value)
{
    GameTransfer t;
    t.winners = start[0] + start[1];
    t.losers = start[2] + start[3];
    t.table = t.winners + t.losers;
    t.defined = t.winners != 0 && t.losers != 0 && t.table != 0;
    if (!t.defined)
        return t;
    t.transfer = 4.0 * value * t.losers / t.table;
    for (int i = 0; i < 2; ++i)
        t.change[i] = start[i] * t.transfer / t.winners;
    for (int j = 2; j < 4; ++j)
        t.change[j] = -(start[j] * t.transfer / t.losers);
    return t;
}

// The k-th earlier meeting's contribution and weight (PRAT, PPAR).
double contribution(double earlierGain, int k)
{
    return k == kWalkBack ? 0 : earlierGain * (100 - k) / 100;
}

int weight(int k)
{
    return k > 99 ? 1 : 100 - k;
}

double newRating(double weighted, int games)
{
    return weighted / std::max(100, games) * 100 + kStartRating;
}

} // namespace rating

namespace {

// A value as a numeric field of the table keeps it (what a later read gives back).
double stored(double value, const FieldDef &field)
{
    auto text = encodeNumeric(value, field.length, field.decimals);
    return text ? decodeNumeric(*text).value : value;
}

void reportZeroSum(const Date &date, int gameNumber)
{
    core::ERROR(zeroSumMessage(date, gameNumber));
}

// ---- table plumbing -----------------------------------------------------------------------

struct RatingsFields
{
    int njug, fech, njue, nses, pbes, pges, pato, ppar, prat, rati;
    explicit RatingsFields(const Table &t)
        : njug(t.fieldIndex("NJUG"))
        , fech(t.fieldIndex("FECH"))
        , njue(t.fieldIndex("NJUE"))
        , nses(t.fieldIndex("NSES"))
        , pbes(t.fieldIndex("PBES"))
        , pges(t.fieldIndex("PGES"))
        , pato(t.fieldIndex("PATO"))
        , ppar(t.fieldIndex("PPAR"))
        , prat(t.fieldIndex("PRAT"))
        , rati(t.fieldIndex("RATI"))
    {}
    bool complete() const
    {
        return std::min({njug, fech, njue, nses, pbes, pges, pato, ppar, prat, rati}) >= 0;
    }
};

struct PlayerFields
{
    int seas, puga, rati, fuls;
    explicit PlayerFields(const Table &t)
        : seas(t.fieldIndex("SEAS"))
        , puga(t.fieldIndex("PUGA"))
        , rati(t.fieldIndex("RATI"))
        , fuls(t.fieldIndex("FULS"))
    {}
    bool complete() const { return std::min({seas, puga, rati, fuls}) >= 0; }
};

// The values of one player's row of a meeting.
struct MeetingRow
{
    int games = 0;
    int count = 0;
    int balance = 0;
    double gain = 0;
    double accumulated = 0;
    double rating = 0;
};

// Changes the current row of `alias` under its lock: LOCKR(1), `assign`, LOCKR(0).
template<typename Assign>
Status writeLocked(const std::string &alias,
                   Assign assign,
                   std::source_location where = std::source_location::current())
{
    STORE_RETURN_IF_ERROR(LOCKR(1, -1, alias, where));
    const Status st = assign();
    const Status released = LOCKR(0, -1, alias, where);
    return st ? released : st;
}

// The row of a player's meeting: his working row, his meeting count and the weighted sum
// of the day's gain and his earlier meetings'.
MeetingRow meetingRowOf(const Working &w, int count, double weighted)
{
    MeetingRow row;
    row.games = w.games;
    row.count = count;
    row.balance = w.balance;
    row.gain = w.gain;
    row.accumulated = w.accumulated + w.gain;
    row.rating = newRating(weighted, w.games);
    return row;
}

Status assignMeetingRow(Table &t, const RatingsFields &f, const MeetingRow &r)
{
    STORE_RETURN_IF_ERROR(t.setNumber(f.njue, r.games));
    STORE_RETURN_IF_ERROR(t.setNumber(f.nses, r.count));
    STORE_RETURN_IF_ERROR(t.setNumber(f.pbes, r.balance));
    STORE_RETURN_IF_ERROR(t.setNumber(f.pges, r.gain));
    STORE_RETURN_IF_ERROR(t.setNumber(f.pato, r.accumulated));
    STORE_RETURN_IF_ERROR(t.setNumber(f.ppar, -9));
    STORE_RETURN_IF_ERROR(t.setNumber(f.prat, r.gain));
    return t.setNumber(f.rati, r.rating);
}

Status assignPlayer(
    Table &t, const PlayerFields &f, int count, double gained, double rating, const Date &date)
{
    STORE_RETURN_IF_ERROR(t.setNumber(f.seas, count));
    STORE_RETURN_IF_ERROR(t.setNumber(f.puga, gained));
    STORE_RETURN_IF_ERROR(t.setNumber(f.rati, rating));
    return t.setDate(f.fuls, date);
}

// Whether a numeric field of the current row holds `value` as the field would store it.
bool holds(const Table &t, int field, double value)
{
    const FieldDef &f = t.fields()[std::size_t(field)];
    const auto text = encodeNumeric(value, f.length, f.decimals);
    const auto raw = t.rawRecord().subspan(f.offset, f.length);
    return text && std::equal(raw.begin(), raw.end(), text->begin(), text->end());
}

// The table open under a session name, or nullptr.
Table *sessionTable(const char *name, std::string &alias)
{
    auto &aliases = core::Session::instance().aliases;
    const auto it = aliases.find(name);
    if (it == aliases.end() || it->second.empty())
        return nullptr;
    alias = it->second;
    return area(alias);
}

Status missing(const std::string &what)
{
    return Status::invalidArgument(what);
}

} // namespace

std::string zeroSumMessage(const Date &date, int gameNumber)
{
    return "La suma de desempe\u00f1os del juego " + std::to_string(gameNumber)
           + " de la reunion del " + date.display()
           + " es cero:\r\nese juego no mueve desempe\u00f1os";
}

// ---- one meeting --------------------------------------------------------------------------

Status CALRATUS(const Date &date)
{
    std::string juegosAlias, ratingsAlias, jugadorAlias;
    Table *juegos = sessionTable("JUEGOS", juegosAlias);
    Table *ratings = sessionTable("RATINGS", ratingsAlias);
    Table *jugador = sessionTable("JUGADOR", jugadorAlias);
    if (!juegos || !ratings)
        return missing("CALRATUS needs Juegos and Ratings open under JUEGOS and RATINGS");
    if (date.isEmpty())
        return missing("CALRATUS needs a meeting date");
    const RatingsFields rf(*ratings);
    if (!rf.complete())
        return missing("Ratings lacks a field of the ratings");
    int jugFields[4];
    for (int i = 0; i < 4; ++i)
        jugFields[i] = juegos->fieldIndex("JUG" + std::to_string(i + 1));
    const int fechGame = juegos->fieldIndex("FECH");
    const int jsdt = juegos->fieldIndex("JSDT");
    if (std::min({jugFields[0], jugFields[1], jugFields[2], jugFields[3], fechGame, jsdt}) < 0)
        return missing("Juegos lacks a field of the games");

    const std::string dayBefore = date.addDays(-1).dtos();
    // The player's last row dated before the meeting, current in `ratings`; false when he
    // has none.
    auto seekLastBefore = [&](const std::string &initials) -> Result<bool> {
        TableSeekOptions lastSoft;
        lastSoft.last = true;
        lastSoft.soft = true;
        auto found = ratings->seek(initials + dayBefore, lastSoft);
        if (!found)
            return found.status();
        return !ratings->eof() && ratings->getString(rf.njug) == initials;
    };

    // 1. The games of the day, on start-of-meeting ratings.
    std::vector<Working> list;
    list.reserve(24);
    auto found = juegos->seek(date.dtos());
    if (!found)
        return found.status();
    int gameNumber = 0;
    while (!juegos->eof() && juegos->getDate(fechGame) == date) {
        ++gameNumber;
        std::array<int, 4> at{};
        for (int i = 0; i < 4; ++i) {
            const std::string initials = juegos->getString(jugFields[i]);
            auto it = std::find_if(
                list.begin(), list.end(), [&](const Working &w) { return w.initials == initials; });
            if (it == list.end()) {
                Working w;
                w.initials = initials;
                auto has = seekLastBefore(initials);
                if (!has)
                    return has.status();
                if (*has) {
                    w.accumulated = ratings->getNumber(rf.pato);
                    w.rating = ratings->getNumber(rf.rati);
                }
                list.push_back(w);
                it = list.end() - 1;
            }
            at[i] = int(it - list.begin());
        }
        const int value = int(juegos->getNumber(jsdt));
        if (!addGame({&list[at[0]], &list[at[1]], &list[at[2]], &list[at[3]]}, value))
            reportZeroSum(date, gameNumber);
        STORE_RETURN_IF_ERROR(juegos->skip(1));
    }
    select(ratingsAlias);
    if (list.empty())
        return Status::ok();

    std::optional<PlayerFields> pf;
    if (jugador) {
        pf.emplace(*jugador);
        if (!pf->complete())
            return missing("Jugador lacks a field of the ratings");
    }

    // 2. Each player's row of the day, walking back over his earlier meetings.
    double sum = 0;
    for (const Working &w : list) {
        auto has = seekLastBefore(w.initials);
        if (!has)
            return has.status();
        const int count = *has ? int(ratings->getNumber(rf.nses)) + 1 : 1;
        double weighted = w.gain;
        double gained = w.gain;
        bool own = *has;
        // Each step back reads the index without its lock while no other copy has changed
        // it (see CdxIndex), so the walk holds no lock between its rows.
        for (int k = 1; own; ++k) {
            // A row that already holds its weight (a meeting computed again after another
            // of its games was saved) is left alone: no lock, no write, the same result.
            const double seen = ratings->getNumber(rf.pges);
            if (holds(*ratings, rf.prat, contribution(seen, k))
                && holds(*ratings, rf.ppar, weight(k))) {
                gained += seen;
                weighted += contribution(seen, k);
            } else {
                STORE_RETURN_IF_ERROR(writeLocked(ratingsAlias, [&]() -> Status {
                    const double earlier = ratings->getNumber(rf.pges);
                    gained += earlier;
                    const double c = contribution(earlier, k);
                    weighted += c;
                    STORE_RETURN_IF_ERROR(ratings->setNumber(rf.prat, c));
                    return ratings->setNumber(rf.ppar, weight(k));
                }));
            }
            if (k == kWalkBack)
                break;
            STORE_RETURN_IF_ERROR(ratings->skip(-1));
            own = !ratings->bof() && !ratings->eof() && ratings->getString(rf.njug) == w.initials;
        }
        const MeetingRow row = meetingRowOf(w, count, weighted);

        auto exists = ratings->seek(w.initials + date.dtos());
        if (!exists)
            return exists.status();
        const bool isNew = !*exists;
        if (isNew)
            STORE_RETURN_IF_ERROR(LOCKR(1, 0, ratingsAlias));
        STORE_RETURN_IF_ERROR(writeLocked(ratingsAlias, [&]() -> Status {
            if (isNew) {
                STORE_RETURN_IF_ERROR(ratings->setString(rf.njug, w.initials));
                STORE_RETURN_IF_ERROR(ratings->setDate(rf.fech, date));
            }
            return assignMeetingRow(*ratings, rf, row);
        }));
        sum += row.rating;

        if (jugador) {
            auto player = jugador->seek(w.initials);
            if (!player)
                return player.status();
            if (*player)
                STORE_RETURN_IF_ERROR(writeLocked(jugadorAlias, [&]() {
                    return assignPlayer(*jugador, *pf, count, gained, row.rating, date);
                }));
        }
    }

    // 3. The meeting's summary row.
    auto summary = ratings->seek(kSummary + date.dtos());
    if (!summary)
        return summary.status();
    const bool isNew = !*summary;
    int number = 0;
    if (isNew) {
        TableSeekOptions lastSoft;
        lastSoft.last = true;
        lastSoft.soft = true;
        auto previous = ratings->seek(kSummary, lastSoft);
        if (!previous)
            return previous.status();
        const bool hasPrevious = !ratings->eof() && ratings->getTrimmed(rf.njug) == kSummary;
        number = hasPrevious ? int(ratings->getNumber(rf.nses)) + 1 : 1;
        STORE_RETURN_IF_ERROR(LOCKR(1, 0, ratingsAlias));
    }
    STORE_RETURN_IF_ERROR(writeLocked(ratingsAlias, [&]() -> Status {
        if (isNew) {
            STORE_RETURN_IF_ERROR(ratings->setString(rf.njug, kSummary));
            STORE_RETURN_IF_ERROR(ratings->setDate(rf.fech, date));
            STORE_RETURN_IF_ERROR(ratings->setNumber(rf.nses, number));
        }
        return ratings->setNumber(rf.rati, sum / double(list.size()));
    }));
    select(ratingsAlias);
    return Status::ok();
}

// ---- the meetings of an import -------------------------------------------------------------

namespace {

// A date as tag "FECH" of `Ratings` orders it: its DTOS() text, blanks for no date.
std::string keyDate(const std::optional<Date> &date)
{
    return date && !date->isEmpty() ? date->dtos() : std::string(8, ' ');
}

// One of a player's `Ratings` rows: what the meetings rated here read from it, and what
// they leave in it.
struct HistoryRow
{
    std::string dtos;        // its date as the tag orders it
    std::uint32_t recno = 0; // 0: a row appended here
    int count = 0;           // NSES, PATO, RATI and PGES as stored
    double accumulated = 0;
    double rating = 0;
    double gain = 0;
    bool rated = false; // the row of a meeting rated here: every value, from `values`
    MeetingRow values;
    bool weighed = false; // a later meeting's walk set its weight
    double prat = 0;
    int ppar = 0;
};

struct MeetingGame
{
    std::uint32_t recno = 0;
    std::array<std::string, 4> players;
    int value = 0;
};

// A meeting's summary row.
struct Summary
{
    std::uint32_t recno = 0; // 0: appended here
    int number = 0;
    double rating = 0;
};

struct PlayerResult
{
    int count = 0;
    double gained = 0;
    double rating = 0;
    Date date;
};

// One meeting rated here: its games and the rows it appends, in the order the capture's
// CALRATUS after each new game would append them ("" stands for the summary row).
struct RatedMeeting
{
    NewGames meeting;
    std::vector<MeetingGame> games;
    std::vector<std::string> appends;
};

HistoryRow rowRead(const Table &t, const RatingsFields &rf)
{
    HistoryRow r;
    r.dtos = keyDate(t.getDate(rf.fech));
    r.recno = t.recno();
    r.count = int(t.getNumber(rf.nses));
    r.accumulated = t.getNumber(rf.pato);
    r.rating = t.getNumber(rf.rati);
    r.gain = t.getNumber(rf.pges);
    return r;
}

// A player's rows that the walks of meetings from `first` to `last` can reach: the 100
// before `first`, then every one up to `last`, in tag order.
Status loadHistory(Table &ratings,
                   const RatingsFields &rf,
                   const std::string &initials,
                   const Date &first,
                   const Date &last,
                   std::vector<HistoryRow> &rows)
{
    TableSeekOptions lastSoft;
    lastSoft.last = true;
    lastSoft.soft = true;
    auto found = ratings.seek(initials + first.addDays(-1).dtos(), lastSoft);
    if (!found)
        return found.status();
    std::vector<HistoryRow> before;
    while (before.size() < std::size_t(kWalkBack) && !ratings.eof() && !ratings.bof()
           && ratings.getString(rf.njug) == initials) {
        before.push_back(rowRead(ratings, rf));
        STORE_RETURN_IF_ERROR(ratings.skip(-1));
    }
    rows.assign(before.rbegin(), before.rend());
    TableSeekOptions soft;
    soft.soft = true;
    found = ratings.seek(initials + first.dtos(), soft);
    if (!found)
        return found.status();
    const std::string end = last.dtos();
    while (!ratings.eof() && ratings.getString(rf.njug) == initials) {
        HistoryRow r = rowRead(ratings, rf);
        if (r.dtos > end)
            break;
        rows.push_back(std::move(r));
        STORE_RETURN_IF_ERROR(ratings.skip(1));
    }
    return Status::ok();
}

// Where a meeting of date `dtos` stands among a player's rows: the rows before it.
std::size_t rowsBefore(const std::vector<HistoryRow> &rows, const std::string &dtos)
{
    return std::size_t(
        std::lower_bound(rows.begin(),
                         rows.end(),
                         dtos,
                         [](const HistoryRow &r, const std::string &d) { return r.dtos < d; })
        - rows.begin());
}

// Whether a numeric field of the current row already holds each value given.
bool holdsAll(const Table &t, std::initializer_list<std::pair<int, double>> values)
{
    for (const auto &[field, value] : values)
        if (!holds(t, field, value))
            return false;
    return true;
}

} // namespace

Status rateNewGames(std::vector<NewGames> meetings,
                    const std::function<void(std::size_t done, std::size_t total)> &progress)
{
    std::string juegosAlias, ratingsAlias, jugadorAlias;
    Table *juegos = sessionTable("JUEGOS", juegosAlias);
    Table *ratings = sessionTable("RATINGS", ratingsAlias);
    Table *jugador = sessionTable("JUGADOR", jugadorAlias);
    if (!juegos || !ratings)
        return missing("rating an import needs Juegos and Ratings open under JUEGOS and RATINGS");
    const RatingsFields rf(*ratings);
    if (!rf.complete())
        return missing("Ratings lacks a field of the ratings");
    const int fechGame = juegos->fieldIndex("FECH");
    const int jsdt = juegos->fieldIndex("JSDT");
    int jugFields[4];
    for (int i = 0; i < 4; ++i)
        jugFields[i] = juegos->fieldIndex("JUG" + std::to_string(i + 1));
    if (std::min({jugFields[0], jugFields[1], jugFields[2], jugFields[3], fechGame, jsdt}) < 0)
        return missing("Juegos lacks a field of the games");
    std::optional<PlayerFields> pf;
    if (jugador) {
        pf.emplace(*jugador);
        if (!pf->complete())
            return missing("Jugador lacks a field of the ratings");
    }
    const auto storedAs = [&](double value, int field) {
        return stored(value, ratings->fields()[std::size_t(field)]);
    };

    // The meetings in date order, each once, with the first of its new games.
    std::erase_if(meetings, [](const NewGames &m) { return m.date.isEmpty(); });
    std::sort(meetings.begin(), meetings.end(), [](const NewGames &a, const NewGames &b) {
        return a.date != b.date ? a.date < b.date : a.firstNewGame < b.firstNewGame;
    });
    meetings.erase(
        std::unique(meetings.begin(),
                    meetings.end(),
                    [](const NewGames &a, const NewGames &b) { return a.date == b.date; }),
        meetings.end());
    if (meetings.empty())
        return Status::ok();

    // Their games, and every player met.
    std::vector<RatedMeeting> rated;
    std::map<std::string, std::vector<HistoryRow>> history;
    for (const NewGames &m : meetings) {
        RatedMeeting r;
        r.meeting = m;
        auto found = juegos->seek(m.date.dtos());
        if (!found)
            return found.status();
        while (!juegos->eof() && juegos->getDate(fechGame) == m.date) {
            MeetingGame g;
            g.recno = juegos->recno();
            for (std::size_t i = 0; i < 4; ++i) {
                g.players[i] = juegos->getString(jugFields[i]);
                history.try_emplace(g.players[i]);
            }
            g.value = int(juegos->getNumber(jsdt));
            r.games.push_back(std::move(g));
            STORE_RETURN_IF_ERROR(juegos->skip(1));
        }
        if (!r.games.empty())
            rated.push_back(std::move(r));
    }
    for (auto &[initials, rows] : history)
        STORE_RETURN_IF_ERROR(
            loadHistory(*ratings, rf, initials, meetings.front().date, meetings.back().date, rows));

    // The summary rows there are, and the last of all, whose number the next new one follows.
    std::map<std::string, Summary> summaries;
    std::string lastSummaryDtos;
    int lastSummaryNumber = 0;
    bool anySummary = false;
    {
        TableSeekOptions lastSoft;
        lastSoft.last = true;
        lastSoft.soft = true;
        auto found = ratings->seek(kSummary, lastSoft);
        if (!found)
            return found.status();
        if (!ratings->eof() && ratings->getTrimmed(rf.njug) == kSummary) {
            anySummary = true;
            lastSummaryDtos = keyDate(ratings->getDate(rf.fech));
            lastSummaryNumber = int(ratings->getNumber(rf.nses));
        }
        for (const RatedMeeting &r : rated) {
            auto own = ratings->seek(kSummary + r.meeting.date.dtos());
            if (!own)
                return own.status();
            if (*own)
                summaries[r.meeting.date.dtos()]
                    = {ratings->recno(), int(ratings->getNumber(rf.nses)), 0};
        }
    }

    // Each meeting as CALRATUS computes it, on the rows as the meetings before left them.
    std::map<std::string, PlayerResult> players;
    std::size_t done = 0;
    for (RatedMeeting &r : rated) {
        const Date &date = r.meeting.date;
        const std::string dtos = date.dtos();
        std::vector<Working> list;
        std::vector<std::size_t> appearsIn; // the game where each player first appears
        int gameNumber = 0;
        for (std::size_t g = 0; g < r.games.size(); ++g) {
            ++gameNumber;
            std::array<int, 4> at{};
            for (std::size_t i = 0; i < 4; ++i) {
                const std::string &initials = r.games[g].players[i];
                auto it = std::find_if(list.begin(), list.end(), [&](const Working &w) {
                    return w.initials == initials;
                });
                if (it == list.end()) {
                    Working w;
                    w.initials = initials;
                    const auto &rows = history[initials];
                    const std::size_t before = rowsBefore(rows, dtos);
                    if (before > 0) {
                        w.accumulated = rows[before - 1].accumulated;
                        w.rating = rows[before - 1].rating;
                    }
                    list.push_back(w);
                    appearsIn.push_back(g);
                    it = list.end() - 1;
                }
                at[i] = int(it - list.begin());
            }
            if (!addGame({&list[at[0]], &list[at[1]], &list[at[2]], &list[at[3]]},
                         r.games[g].value))
                reportZeroSum(date, gameNumber);
        }

        // The capture stores one game at a time and computes the meeting after each: the
        // first of the new games finds the players so far (and the summary row, when the
        // meeting is new); every later one, its own new players.
        std::size_t firstNew = 0;
        while (firstNew + 1 < r.games.size() && r.games[firstNew].recno < r.meeting.firstNewGame)
            ++firstNew;
        const bool summaryNew = !summaries.count(dtos);
        std::vector<std::string> lacking; // in list order: no row of this date yet
        double sum = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Working &w = list[i];
            auto &rows = history[w.initials];
            const std::size_t before = rowsBefore(rows, dtos);
            const int count = before > 0 ? rows[before - 1].count + 1 : 1;
            double weighted = w.gain;
            double gained = w.gain;
            for (int k = 1; k <= kWalkBack && std::size_t(k) <= before; ++k) {
                HistoryRow &earlier = rows[before - std::size_t(k)];
                gained += earlier.gain;
                const double c = contribution(earlier.gain, k);
                weighted += c;
                earlier.weighed = true;
                earlier.prat = c;
                earlier.ppar = weight(k);
            }
            const MeetingRow row = meetingRowOf(w, count, weighted);
            // The row CALRATUS rewrites is the first of this date; a new one goes right
            // after the rows before the meeting.
            if (before >= rows.size() || rows[before].dtos != dtos) {
                HistoryRow fresh;
                fresh.dtos = dtos;
                rows.insert(rows.begin() + std::ptrdiff_t(before), fresh);
                lacking.push_back(w.initials);
            }
            HistoryRow &mine = rows[before];
            mine.rated = true;
            mine.weighed = false;
            mine.values = row;
            mine.count = count;
            mine.accumulated = storedAs(row.accumulated, rf.pato);
            mine.rating = storedAs(row.rating, rf.rati);
            mine.gain = storedAs(row.gain, rf.pges);
            sum += row.rating;
            players[w.initials] = {count, gained, row.rating, date};
        }

        Summary &summary = summaries[dtos];
        if (summaryNew) {
            summary.number = anySummary ? lastSummaryNumber + 1 : 1;
            if (!anySummary || dtos > lastSummaryDtos) {
                anySummary = true;
                lastSummaryDtos = dtos;
                lastSummaryNumber = summary.number;
            }
        }
        summary.rating = sum / double(list.size());

        for (std::size_t i = 0; i < list.size(); ++i)
            if (appearsIn[i] <= firstNew
                && std::count(lacking.begin(), lacking.end(), list[i].initials))
                r.appends.push_back(list[i].initials);
        if (summaryNew)
            r.appends.push_back({});
        for (std::size_t i = 0; i < list.size(); ++i)
            if (appearsIn[i] > firstNew
                && std::count(lacking.begin(), lacking.end(), list[i].initials))
                r.appends.push_back(list[i].initials);
        if (progress)
            progress(++done, rated.size());
    }

    // The new rows, meeting by meeting in the order the capture appends them, each with
    // what it holds in the end.
    const auto assignRow = [&](const HistoryRow &row) -> Status {
        STORE_RETURN_IF_ERROR(assignMeetingRow(*ratings, rf, row.values));
        if (!row.weighed)
            return Status::ok();
        STORE_RETURN_IF_ERROR(ratings->setNumber(rf.prat, row.prat));
        return ratings->setNumber(rf.ppar, row.ppar);
    };
    for (const RatedMeeting &r : rated) {
        const Date &date = r.meeting.date;
        const std::string dtos = date.dtos();
        for (const std::string &initials : r.appends) {
            STORE_RETURN_IF_ERROR(LOCKR(1, 0, ratingsAlias));
            if (initials.empty()) {
                Summary &summary = summaries[dtos];
                STORE_RETURN_IF_ERROR(writeLocked(ratingsAlias, [&]() -> Status {
                    STORE_RETURN_IF_ERROR(ratings->setString(rf.njug, kSummary));
                    STORE_RETURN_IF_ERROR(ratings->setDate(rf.fech, date));
                    STORE_RETURN_IF_ERROR(ratings->setNumber(rf.nses, summary.number));
                    return ratings->setNumber(rf.rati, summary.rating);
                }));
                summary.recno = ratings->recno();
                continue;
            }
            auto &rows = history[initials];
            auto row = std::find_if(rows.begin(), rows.end(), [&](const HistoryRow &h) {
                return h.dtos == dtos && h.recno == 0;
            });
            assert(row != rows.end());
            STORE_RETURN_IF_ERROR(writeLocked(ratingsAlias, [&]() -> Status {
                STORE_RETURN_IF_ERROR(ratings->setString(rf.njug, initials));
                STORE_RETURN_IF_ERROR(ratings->setDate(rf.fech, date));
                return assignRow(*row);
            }));
            row->recno = ratings->recno();
        }
    }

    // The rows that were there: each written once, and only when something changes.
    struct Rewrite
    {
        std::uint32_t recno;
        const HistoryRow *row;
        const Summary *summary;
    };
    std::vector<Rewrite> rewrites;
    for (const auto &[initials, rows] : history)
        for (const HistoryRow &row : rows)
            if (row.recno != 0 && (row.rated || row.weighed))
                rewrites.push_back({row.recno, &row, nullptr});
    for (const RatedMeeting &r : rated) {
        const Summary &summary = summaries[r.meeting.date.dtos()];
        rewrites.push_back({summary.recno, nullptr, &summary});
    }
    std::sort(rewrites.begin(), rewrites.end(), [](const Rewrite &a, const Rewrite &b) {
        return a.recno < b.recno;
    });
    for (const Rewrite &w : rewrites) {
        STORE_RETURN_IF_ERROR(ratings->goTo(w.recno));
        if (ratings->eof())
            continue;
        if (w.summary) {
            if (holds(*ratings, rf.rati, w.summary->rating))
                continue;
            STORE_RETURN_IF_ERROR(writeLocked(
                ratingsAlias, [&]() { return ratings->setNumber(rf.rati, w.summary->rating); }));
            continue;
        }
        const HistoryRow &row = *w.row;
        const double prat = row.weighed ? row.prat : row.values.gain;
        const int ppar = row.weighed ? row.ppar : -9;
        if (row.rated ? holdsAll(*ratings,
                                 {{rf.njue, row.values.games},
                                  {rf.nses, row.values.count},
                                  {rf.pbes, row.values.balance},
                                  {rf.pges, row.values.gain},
                                  {rf.pato, row.values.accumulated},
                                  {rf.prat, prat},
                                  {rf.ppar, ppar},
                                  {rf.rati, row.values.rating}})
                      : holdsAll(*ratings, {{rf.prat, row.prat}, {rf.ppar, row.ppar}}))
            continue;
        STORE_RETURN_IF_ERROR(writeLocked(ratingsAlias, [&]() -> Status {
            if (row.rated)
                return assignRow(row);
            STORE_RETURN_IF_ERROR(ratings->setNumber(rf.prat, row.prat));
            return ratings->setNumber(rf.ppar, row.ppar);
        }));
    }

    // The players' rows, as their last meeting here leaves them.
    if (jugador)
        for (const auto &[initials, result] : players) {
            auto player = jugador->seek(initials);
            if (!player)
                return player.status();
            if (*player)
                STORE_RETURN_IF_ERROR(writeLocked(jugadorAlias, [&]() {
                    return assignPlayer(
                        *jugador, *pf, result.count, result.gained, result.rating, result.date);
                }));
        }
    select(ratingsAlias);
    return Status::ok();
}

// ---- every meeting ------------------------------------------------------------------------

namespace {

// The games of the club in date order, with their players as numbers.
struct Game
{
    std::int32_t day = 0; // Julian day
    std::uint32_t recno = 0;
    std::array<std::uint32_t, 4> players{};
    int value = 0;
};

// One row of `Ratings` as the recomputation will write it.
struct OutRow
{
    std::uint32_t player = 0; // kSummaryPlayer on a meeting's summary row
    std::int32_t day = 0;
    std::int32_t games = 0;
    std::int32_t count = 0; // NSES: the player's meeting count, or the meeting number
    std::int32_t balance = 0;
    std::int32_t later = 0; // the player's meetings after this one
    double gain = 0;
    double accumulated = 0;
    double rating = 0;
    double storedGain = 0; // the gain as PGES keeps it: what later walks read
};
constexpr std::uint32_t kSummaryPlayer = 0xFFFFFFFF;

// What a player carries from meeting to meeting.
struct History
{
    std::vector<std::uint32_t> rows; // his rows in `OutRow` order
    double accumulated = 0;          // PATO and RATI of his last row, as stored
    double rating = kStartRating;
    int count = 0;
    double gained = 0; // PUGA after his last meeting
    double lastRating = kStartRating;
    std::int64_t lastDay = 0;
};

// The fields whose stored values later meetings read back.
struct StoredWidths
{
    FieldDef gain, accumulated, rating;
};

struct Recomputation
{
    std::vector<std::string> initials;
    std::vector<History> history;
    std::vector<OutRow> rows;
    // First row and first game of each meeting, for the progress of the writing pass.
    struct Meeting
    {
        std::size_t firstRow;
        std::uint32_t firstGameRecno;
        std::int64_t day;
    };
    std::vector<Meeting> meetings;
};

// The games in date order (entry order within a date, as tag "FECH" gives them), read in
// large slices straight from the table file: the table is held exclusively and has nothing
// pending, and one read per row would cost more than the whole computation.
Status readGames(Table &juegos, std::vector<Game> &games, std::vector<std::string> &initials)
{
    const int fech = juegos.fieldIndex("FECH");
    const int jsdt = juegos.fieldIndex("JSDT");
    int jug[4];
    for (int i = 0; i < 4; ++i)
        jug[i] = juegos.fieldIndex("JUG" + std::to_string(i + 1));
    if (std::min({fech, jsdt, jug[0], jug[1], jug[2], jug[3]}) < 0)
        return missing("Juegos lacks a field of the games");
    assert(!juegos.isShared());
    STORE_RETURN_IF_ERROR(juegos.flush());
    auto count = juegos.recordCount();
    if (!count)
        return count.status();
    const DbfHeader &h = juegos.header();
    const auto &f = h.fields;
    auto file = fileSystem().open(juegos.path(), FileSystem::OpenMode::ReadOnly);
    if (!file)
        return file.status();

    std::unordered_map<std::string, std::uint32_t> numbers; // by the initials' stored bytes
    games.reserve(*count);
    const std::uint32_t perSlice = std::max<std::uint32_t>(1, (1u << 20) / h.recordLength);
    std::vector<std::uint8_t> slice;
    for (std::uint32_t first = 1; first <= *count; first += perSlice) {
        const std::uint32_t n = std::min(perSlice, *count - first + 1);
        const std::uint64_t offset = h.headerLength + std::uint64_t(first - 1) * h.recordLength;
        slice.resize(std::size_t(n) * h.recordLength);
        STORE_RETURN_IF_ERROR((*file)->readExact(offset, slice.data(), slice.size()));
        for (std::uint32_t i = 0; i < n; ++i) {
            const char *row
                = reinterpret_cast<const char *>(slice.data()) + std::size_t(i) * h.recordLength;
            auto field = [&](int at) { return std::string_view(row + f[at].offset, f[at].length); };
            if (std::uint8_t(row[0]) == kRecordDeleted)
                continue;
            const auto date = decodeDate(field(fech));
            if (!date || date->isEmpty())
                continue;
            Game g;
            g.day = std::int32_t(date->julianDay());
            g.recno = first + i;
            g.value = std::uint8_t(decodeNumeric(field(jsdt)).value);
            for (int p = 0; p < 4; ++p) {
                const auto [it, added] = numbers.try_emplace(std::string(field(jug[p])),
                                                             std::uint32_t(initials.size()));
                if (added)
                    initials.push_back(decodeCharacter(field(jug[p])));
                g.players[p] = it->second;
            }
            games.push_back(g);
        }
    }
    std::sort(games.begin(), games.end(), [](const Game &a, const Game &b) {
        return a.day != b.day ? a.day < b.day : a.recno < b.recno;
    });
    return Status::ok();
}

// Every meeting in date order, as CALRATUS computes one, with the players' earlier rows held
// here instead of read back from the table.
// The rows the recomputation writes: one per player and meeting, and one per meeting.
std::size_t rowsToWrite(const std::vector<Game> &games, std::size_t players)
{
    std::vector<std::int32_t> lastDay(players, 0);
    std::size_t rows = 0;
    for (std::size_t g = 0; g < games.size(); ++g) {
        rows += g == 0 || games[g].day != games[g - 1].day;
        for (const std::uint32_t who : games[g].players)
            if (lastDay[who] != games[g].day) {
                lastDay[who] = games[g].day;
                ++rows;
            }
    }
    return rows;
}

void recompute(const std::vector<Game> &games, const StoredWidths &widths, Recomputation &out)
{
    // Reserved exactly: the rows are most of the memory the rebuild needs.
    out.rows.reserve(rowsToWrite(games, out.initials.size()));
    out.history.assign(out.initials.size(), History{});
    std::vector<Working> list;
    std::vector<std::uint32_t> listPlayers;
    std::vector<int> slot(out.initials.size(), -1);
    int meetingNumber = 0;
    for (std::size_t first = 0; first < games.size();) {
        const std::int32_t day = games[first].day;
        std::size_t end = first;
        while (end < games.size() && games[end].day == day)
            ++end;
        list.clear();
        listPlayers.clear();
        int gameNumber = 0;
        for (std::size_t g = first; g < end; ++g) {
            ++gameNumber;
            std::array<Working *, 4> p{};
            for (int i = 0; i < 4; ++i) {
                const std::uint32_t who = games[g].players[i];
                if (slot[who] < 0) {
                    Working w;
                    const History &h = out.history[who];
                    if (h.count > 0) {
                        w.accumulated = h.accumulated;
                        w.rating = h.rating;
                    }
                    slot[who] = int(list.size());
                    list.push_back(w);
                    listPlayers.push_back(who);
                }
            }
            for (int i = 0; i < 4; ++i)
                p[i] = &list[slot[games[g].players[i]]];
            if (!addGame(p, games[g].value))
                reportZeroSum(Date::fromJulianDay(day), gameNumber);
        }
        out.meetings.push_back({out.rows.size(), games[first].recno, day});
        double sum = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Working &w = list[i];
            const std::uint32_t who = listPlayers[i];
            History &h = out.history[who];
            double weighted = w.gain;
            double gained = w.gain;
            const std::size_t n = h.rows.size();
            for (int k = 1; k <= kWalkBack && std::size_t(k) <= n; ++k) {
                OutRow &earlier = out.rows[h.rows[n - k]];
                gained += earlier.storedGain;
                weighted += contribution(earlier.storedGain, k);
                earlier.later = k;
            }
            OutRow row;
            row.player = who;
            row.day = day;
            row.games = w.games;
            row.count = h.count + 1;
            row.balance = w.balance;
            row.gain = w.gain;
            row.accumulated = w.accumulated + w.gain;
            row.rating = newRating(weighted, w.games);
            row.storedGain = stored(row.gain, widths.gain);
            h.accumulated = stored(row.accumulated, widths.accumulated);
            h.rating = stored(row.rating, widths.rating);
            h.count = row.count;
            h.gained = gained;
            h.lastRating = row.rating;
            h.lastDay = day;
            h.rows.push_back(std::uint32_t(out.rows.size()));
            out.rows.push_back(row);
            sum += row.rating;
            slot[who] = -1;
        }
        OutRow summary;
        summary.player = kSummaryPlayer;
        summary.day = day;
        summary.count = ++meetingNumber;
        summary.rating = sum / double(list.size());
        out.rows.push_back(summary);
        first = end;
    }
}

Status writeRatings(Table &ratings,
                    const std::string &alias,
                    const Recomputation &rc,
                    RebuildProgress &progress,
                    std::uint32_t gamesCounted)
{
    const RatingsFields rf(ratings);
    std::size_t nextMeeting = 0;
    for (std::size_t i = 0; i < rc.rows.size(); ++i) {
        if (nextMeeting < rc.meetings.size() && rc.meetings[nextMeeting].firstRow == i) {
            const auto &m = rc.meetings[nextMeeting];
            progress.ratingsDetail(Date::fromJulianDay(m.day).display());
            const std::uint32_t at = nextMeeting == 0 ? 0 : m.firstGameRecno;
            progress.ratingsMeter(at, gamesCounted);
            followAnimation(progress, at, gamesCounted);
            progress.processEvents();
            ++nextMeeting;
        }
        const OutRow &r = rc.rows[i];
        STORE_RETURN_IF_ERROR(LOCKR(1, 0, alias));
        STORE_RETURN_IF_ERROR(writeLocked(alias, [&]() -> Status {
            const Date date = Date::fromJulianDay(r.day);
            STORE_RETURN_IF_ERROR(ratings.setDate(rf.fech, date));
            if (r.player == kSummaryPlayer) {
                STORE_RETURN_IF_ERROR(ratings.setString(rf.njug, kSummary));
                STORE_RETURN_IF_ERROR(ratings.setNumber(rf.nses, r.count));
                return ratings.setNumber(rf.rati, r.rating);
            }
            STORE_RETURN_IF_ERROR(ratings.setString(rf.njug, rc.initials[r.player]));
            MeetingRow m;
            m.games = r.games;
            m.count = r.count;
            m.balance = r.balance;
            m.gain = r.gain;
            m.accumulated = r.accumulated;
            m.rating = r.rating;
            STORE_RETURN_IF_ERROR(assignMeetingRow(ratings, rf, m));
            // Where the walks of his later meetings left the weights.
            if (r.later > 0) {
                STORE_RETURN_IF_ERROR(
                    ratings.setNumber(rf.prat, contribution(r.storedGain, r.later)));
                STORE_RETURN_IF_ERROR(ratings.setNumber(rf.ppar, weight(r.later)));
            }
            return Status::ok();
        }));
    }
    return Status::ok();
}

struct TagDefinition
{
    std::string name, key, condition;
    bool descending = false;
};

// Drops the tags of a table opened exclusively, keeping their definitions.
Status setTagsAside(Table &t, std::vector<TagDefinition> &tags)
{
    if (!t.index())
        return Status::ok();
    for (int i = 0; i < t.index()->tagCount(); ++i) {
        const auto &tag = t.index()->tag(i);
        tags.push_back(
            {tag.name, tag.header.keyExpression, tag.header.forExpression, tag.header.descending});
    }
    for (const auto &tag : tags)
        STORE_RETURN_IF_ERROR(t.deleteTag(tag.name));
    return Status::ok();
}

Status restoreTags(Table &t, const std::vector<TagDefinition> &tags)
{
    for (const auto &tag : tags)
        STORE_RETURN_IF_ERROR(t.createTag(tag.name, tag.key, tag.condition, tag.descending));
    return tags.empty() ? Status::ok() : t.setOrder(tags.front().name);
}

Status writePlayers(Table &jugador, const std::string &alias, const Recomputation &rc)
{
    const PlayerFields pf(jugador);
    if (!pf.complete())
        return missing("Jugador lacks a field of the ratings");
    for (std::size_t who = 0; who < rc.initials.size(); ++who) {
        const History &h = rc.history[who];
        if (h.count == 0)
            continue;
        auto found = jugador.seek(rc.initials[who]);
        if (!found)
            return found.status();
        if (!*found)
            continue;
        STORE_RETURN_IF_ERROR(writeLocked(alias, [&]() {
            return assignPlayer(
                jugador, pf, h.count, h.gained, h.lastRating, Date::fromJulianDay(h.lastDay));
        }));
    }
    return Status::ok();
}

} // namespace

Status CALRATINGS(RebuildProgress &progress, std::uint32_t gamesCounted)
{
    auto &aliases = core::Session::instance().aliases;
    progress.ratingsText("Calculando Desempe\u00f1os");
    progress.ratingsMeter(0, gamesCounted);

    std::vector<std::string> opened;
    auto open = [&](const char *table, const char *sessionName, bool shared) -> Status {
        auto alias = ABREARCHIVO(table, shared);
        if (!alias)
            return alias.status();
        aliases[sessionName] = *alias;
        opened.push_back(sessionName);
        return Status::ok();
    };
    Status st = [&]() -> Status {
        STORE_RETURN_IF_ERROR(open("Jugador", "JUGADOR", true));
        STORE_RETURN_IF_ERROR(open("Ratings", "RATINGS", false));
        Table &ratings = *area(aliases["RATINGS"]);
        STORE_RETURN_IF_ERROR(ratings.zap());
        STORE_RETURN_IF_ERROR(open("Juegos", "JUEGOS", false));
        Table &juegos = *area(aliases["JUEGOS"]);

        const RatingsFields rf(ratings);
        if (!rf.complete())
            return missing("Ratings lacks a field of the ratings");
        const StoredWidths widths{
            ratings.fields()[rf.pges], ratings.fields()[rf.pato], ratings.fields()[rf.rati]};
        Recomputation rc;
        std::vector<Game> games;
        STORE_RETURN_IF_ERROR(readGames(juegos, games, rc.initials));
        recompute(games, widths, rc);
        std::vector<Game>().swap(games);
        // The rows go in without their tags, which are built once over all of them after.
        std::vector<TagDefinition> tags;
        STORE_RETURN_IF_ERROR(setTagsAside(ratings, tags));
        STORE_RETURN_IF_ERROR(
            writeRatings(ratings, aliases["RATINGS"], rc, progress, gamesCounted));
        STORE_RETURN_IF_ERROR(restoreTags(ratings, tags));
        STORE_RETURN_IF_ERROR(writePlayers(*area(aliases["JUGADOR"]), aliases["JUGADOR"], rc));
        opened.push_back("CTASCLUB");
        return CALCTASCLUB(true);
    }();
    for (const std::string &name : opened) {
        const auto it = aliases.find(name);
        if (it == aliases.end())
            continue;
        if (!it->second.empty())
            CIERRA(it->second);
        aliases.erase(it);
    }
    if (st)
        progress.ratingsDetail("TERMINADO");
    return st;
}

} // namespace club
