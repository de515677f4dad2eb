#pragma once

#include "core/Date.h"
#include "core/Status.h"

#include <string>
#include <vector>

namespace meeting {

// Initials as the reports show them: trailing blanks become underscores, always four
// characters ("AB  " -> "AB__").
std::string PD_4INI(const std::string &initials);

// One player of the selection list (`PD_SELJUG`).
struct SelectionRow
{
    bool marked = false;
    std::string initials; // through PD_4INI
    std::string name;
    double rating = 0;
    int meetings = 0;
    core::Date lastMeeting; // empty: never attended
};

// The cut-off date proposed to the user: the first day of the month of the latest
// meeting's date less 31 days; with no meeting recorded yet, the first day of `today`'s
// month. Opens and closes `Ratings`.
core::Result<core::Date> proposedCutoff(const core::Date &today);

// Every player, those who attended in the cut-off's month or later marked (the day is
// ignored), by last attendance, the latest first and those who never attended last.
// Opens and closes `Jugador`.
core::Result<std::vector<SelectionRow>> selectionRows(const core::Date &cutoff);

// The marked rows, in list order.
std::vector<SelectionRow> selectedRows(const std::vector<SelectionRow> &rows);

} // namespace meeting
