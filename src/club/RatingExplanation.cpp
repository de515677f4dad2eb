/*
 * Works out again, for one player and one meeting, the rating that CALRATUS stores, without
 * writing anything. explainRating reads the day's games from Juegos and keeps only those he sat
 * in. It gives every seat its start rating, read once from Ratings and cached per player, and
 * applies rating::transfer. It then walks back over his earlier Ratings rows for their weighted
 * contributions and sets the result beside the row already stored for that date. ratedMeetings
 * lists his meeting dates by walking his Ratings rows backwards from the newest.
 */
#include "club/RatingExplanation.h"

#include "core/Text.h"
#include "store/TableFields.h"
#include "store/TableVisit.h"

#include <algorithm>
#include <map>

namespace club {

namespace {

using core::Date;
using core::Status;

Status missingField(const store::Table &t, const char *fields)
{
    return Status::invalidArgument(t.baseName() + " no tiene el campo " + fields);
}

// Stored initials are four characters wide, so keys and seat comparisons use this padded form.
std::string padded(const std::string &initials)
{
    return core::textPadded(initials, 4);
}

struct RatingsFields
{
    int njug, fech, pges, rati;
    explicit RatingsFields(const store::Table &t)
        : njug(t.fieldIndex("NJUG"))
        , fech(t.fieldIndex("FECH"))
        , pges(t.fieldIndex("PGES"))
        , rati(t.fieldIndex("RATI"))
    {}
    // fieldIndex gives a negative index for a missing field, so this is true only when all four
    // exist.
    bool complete() const { return std::min({njug, fech, pges, rati}) >= 0; }
};

// Puts `ratings` on the player's last row dated before `date`; false when he has none.
core::Result<bool> lastRowBefore(store::Table &ratings,
                                 const RatingsFields &f,
                                 const std::string &initials,
                                 const Date &date)
{
    // The key is the initials followed by the DTOS of the day before. The NJUG check rejects a
    // seek that lands past the end or on another player's rows.
    auto found = ratings.seek(initials + date.addDays(-1).dtos(), {.soft = true, .last = true});
    if (!found)
        return found.status();
    return !ratings.eof() && ratings.getString(f.njug) == initials;
}

} // namespace

core::Result<RatingExplanation> explainRating(const std::string &initials, const Date &date)
{
    RatingExplanation out;
    out.initials = padded(initials);
    out.date = date;
    // With no date, the result is just the padded initials: no games and the default start rating.
    if (date.isEmpty())
        return out;
    store::TableVisit ratingsVisit("Ratings");
    STORE_RETURN_IF_ERROR(ratingsVisit.status());
    store::Table &ratings = ratingsVisit.table();
    const RatingsFields rf(ratings);
    if (!rf.complete())
        return missingField(ratings, "NJUG, FECH, PGES o RATI");

    // The start-of-meeting ratings, as CALRATUS reads them: each player's last row before.
    std::map<std::string, double> startOf;
    // Caches each player's start rating, because a player appears in many games. Each uncached
    // lookup moves the Ratings cursor.
    auto start = [&](const std::string &who) -> core::Result<double> {
        const auto it = startOf.find(who);
        if (it != startOf.end())
            return it->second;
        auto has = lastRowBefore(ratings, rf, who, date);
        if (!has)
            return has.status();
        const double r = *has ? ratings.getNumber(rf.rati) : double(rating::kStartRating);
        startOf.emplace(who, r);
        return r;
    };

    {
        store::TableVisit juegos("Juegos");
        STORE_RETURN_IF_ERROR(juegos.status());
        store::Table &t = juegos.table();
        auto fields = store::gameFields(t);
        if (!fields)
            return fields.status();
        const auto &[fech, jsdt, seat] = *fields;
        auto found = t.seek(date.dtos());
        if (!found)
            return found.status();
        // Every game of the day is counted, so a game's number is its place in the meeting even
        // though games without him are dropped below.
        int number = 0;
        while (!t.eof() && t.getDate(fech) == date) {
            ++number;
            ExplainedGame g;
            g.number = number;
            g.seat = -1;
            for (int i = 0; i < 4; ++i) {
                g.seats[std::size_t(i)] = t.getString(seat[i]);
                // Only the first seat holding his initials is taken.
                if (g.seat < 0 && g.seats[std::size_t(i)] == out.initials)
                    g.seat = i;
            }
            g.value = int(t.getNumber(jsdt));
            if (g.seat >= 0)
                out.games.push_back(std::move(g));
            STORE_RETURN_IF_ERROR(t.skip(1));
        }
    }
    // Juegos is closed by now. Start ratings come only from rows dated before the meeting, so
    // results do not depend on game order.
    for (ExplainedGame &g : out.games) {
        for (std::size_t i = 0; i < 4; ++i) {
            auto r = start(g.seats[i]);
            if (!r)
                return r.status();
            g.start[i] = *r;
        }
        g.transfer = rating::transfer(g.start, g.value);
        out.gain += g.change();
    }
    auto before = start(out.initials);
    if (!before)
        return before.status();
    out.startRating = *before;

    // His earlier meetings, newest first, with their weights.
    out.weighted = out.gain;
    // Seeks again because the start() calls above left the cursor on other players' rows.
    auto has = lastRowBefore(ratings, rf, out.initials, date);
    if (!has)
        return has.status();
    // k runs from 1 to kWalkBack. At k == kWalkBack, contribution() gives 0, so that meeting is
    // listed but adds nothing.
    for (int k = 1; *has && k <= rating::kWalkBack; ++k) {
        EarlierMeeting m;
        m.k = k;
        m.date = ratings.getDate(rf.fech).value_or(Date());
        m.gain = ratings.getNumber(rf.pges);
        m.weight = rating::weight(k);
        m.contribution = rating::contribution(m.gain, k);
        out.weighted += m.contribution;
        out.earlier.push_back(m);
        STORE_RETURN_IF_ERROR(ratings.skip(-1));
        // The walk stops at either end of the table or at another player's row.
        has = !ratings.bof() && !ratings.eof() && ratings.getString(rf.njug) == out.initials;
    }
    out.rating = rating::newRating(out.weighted, int(out.games.size()));

    // An exact seek for his row of this date. The stored PGES and RATI stay empty when he has no
    // such row.
    auto own = ratings.seek(out.initials + date.dtos());
    if (!own)
        return own.status();
    if (*own) {
        out.storedGain = ratings.getNumber(rf.pges);
        out.storedRating = ratings.getNumber(rf.rati);
    }
    return out;
}

core::Result<std::vector<Date>> ratedMeetings(const std::string &initials)
{
    store::TableVisit ratingsVisit("Ratings");
    STORE_RETURN_IF_ERROR(ratingsVisit.status());
    store::Table &ratings = ratingsVisit.table();
    const RatingsFields rf(ratings);
    if (!rf.complete())
        return missingField(ratings, "NJUG, FECH, PGES o RATI");
    const std::string key = padded(initials);
    std::vector<Date> dates;
    // Keys are the initials followed by the date, so a seek with last set lands on his newest row.
    // No row at all gives an empty list.
    auto found = ratings.seek(key, {.soft = false, .last = true});
    if (!found)
        return found.status();
    while (*found && !ratings.eof() && !ratings.bof() && ratings.getString(rf.njug) == key) {
        dates.push_back(ratings.getDate(rf.fech).value_or(Date()));
        STORE_RETURN_IF_ERROR(ratings.skip(-1));
    }
    return dates;
}

} // namespace club
