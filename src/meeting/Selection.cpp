/*
 * The player-selection list. proposedCutoff suggests a month from a `Ratings` date. selectionRows
 * reads every player, marks those whose last meeting falls in or after that month, and orders them
 * by last meeting. selectedRows keeps only the marked ones. Each table is opened and closed by its
 * own store::TableVisit.
 */
#include "meeting/Selection.h"

#include "core/Text.h"
#include "store/TableVisit.h"

#include <algorithm>

namespace meeting {

std::string PD_4INI(const std::string &initials)
{
    std::string s = core::textLeft(initials, 4);
    // Trailing blanks are cut before padding with underscores: "AB  " gives "AB__". Four blanks
    // leave nothing, so the result is "____".
    s.erase(s.find_last_not_of(' ') + 1);
    return core::textPadded(s, 4, '_');
}

core::Result<core::Date> proposedCutoff(const core::Date &today)
{
    store::TableVisit ratings("Ratings");
    if (!ratings.alias())
        return ratings.alias().status();
    store::Table &t = *store::area(*ratings.alias());
    STORE_RETURN_IF_ERROR(t.setOrder("FECH"));
    // Takes the last row whose FECH key matches "RatP" exactly. With no such row, the cut-off
    // falls back to today's month.
    auto found = t.seek("RatP", {.soft = false, .last = true});
    if (!found)
        return found.status();
    core::Date from = today;
    if (*found) {
        const auto date = t.getDate(t.fieldIndex("FECH"));
        // An empty date counts as no meeting, so today's month is used.
        if (date && !date->isEmpty())
            from = date->addDays(-31);
    }
    // The day is dropped, so any date in the resulting month gives the same cut-off.
    return core::Date::fromYmd(from.year(), from.month(), 1);
}

core::Result<std::vector<SelectionRow>> selectionRows(const core::Date &cutoff)
{
    store::TableVisit jugador("Jugador");
    if (!jugador.alias())
        return jugador.alias().status();
    store::Table &t = *store::area(*jugador.alias());
    // STAT order sets the starting order, which the stable sort keeps among players with equal
    // dates.
    STORE_RETURN_IF_ERROR(t.setOrder("STAT"));
    STORE_RETURN_IF_ERROR(t.goTop());
    const int inic = t.fieldIndex("INIC"), nomb = t.fieldIndex("NOMB"), rati = t.fieldIndex("RATI"),
              seas = t.fieldIndex("SEAS"), fuls = t.fieldIndex("FULS");
    // Year and month as text: an empty date is blanks, below every real month.
    const std::string cutoffMonth = cutoff.dtos().substr(0, 6);
    std::vector<SelectionRow> rows;
    while (!t.eof()) {
        SelectionRow row;
        row.lastMeeting = t.getDate(fuls).value_or(core::Date());
        // Comparing only the first six characters of dtos ignores the day, so a meeting on any day
        // of the cut-off's month is marked.
        row.marked = row.lastMeeting.dtos().substr(0, 6) >= cutoffMonth;
        row.initials = PD_4INI(t.getString(inic));
        row.name = t.getString(nomb);
        row.rating = t.getNumber(rati);
        // The meetings count is stored as a number and truncated here.
        row.meetings = int(t.getNumber(seas));
        rows.push_back(std::move(row));
        STORE_RETURN_IF_ERROR(t.skip(1));
    }
    // Stable, so players with the same last meeting stay in STAT order.
    std::stable_sort(rows.begin(), rows.end(), [](const SelectionRow &a, const SelectionRow &b) {
        return a.lastMeeting > b.lastMeeting;
    });
    return rows;
}

std::vector<SelectionRow> selectedRows(const std::vector<SelectionRow> &rows)
{
    std::vector<SelectionRow> out;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), [](const SelectionRow &r) {
        return r.marked;
    });
    return out;
}

} // namespace meeting
