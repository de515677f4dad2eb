#pragma once

#include "core/Date.h"
#include "meeting/Accounts.h"
#include "meeting/Selection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace meeting {

class Capture;

// The players list over `Jugador` in `STAT` order; adds and edits, never deletes.
void JUGADORLIST();
// Adds (`recno` 0, initials pre-filled from `initials`) or edits a player. Returns the row
// of the player saved or shown; a cancelled addition returns the first player by initials.
std::uint32_t JUGADOREDIT(std::uint32_t recno, const std::string &initials = {});

// The concepts list, the reserved tax concept hidden.
void CONCEPTOLIST();
// Adds (0) or edits a concept; returns as JUGADOREDIT does, by key order.
std::uint32_t CONCEPTOEDIT(std::uint32_t recno);

// The stakes dialog `CUOTAS`: true when cancelled (nothing stored), false when stored.
bool CAPJUEMICU();

// The game capture window `CAP_JUE` on the meeting of `date` (the latest meeting when none).
// Returns the row of `Juegos` selected when it closes, 0 when none.
std::uint32_t CAPJUEGOS(std::optional<core::Date> date = {});
// The participant's account dialog `CTA_PART` for row `row` of capture.accounts(); stores
// the other amounts when it closes.
void CAPJUECXP(Capture &capture, int row);
// The club row dialog `CTA_SES` for row `row` of capture.clubRows(), -1 to add a row.
void CAPJUECXS(Capture &capture, int row);

// What the club row dialog was left with: the values as typed, and whether they were
// accepted (the dialog closed otherwise than by its cancel button).
struct ClubRowAnswer
{
    bool accepted = false;
    ClubListRow values;
};
// The club row dialog `CTA_SES` ("Cuentas de la reunion") over `draft`, offering `concepts`
// (a row being added starts on the first one); F1 opens `help`. Nothing is stored here.
// nullopt when the session ended under it.
std::optional<ClubRowAnswer> clubRowDialog(const ClubListRow &draft,
                                           const std::vector<Concept> &concepts,
                                           bool adding,
                                           const std::string &help);

// Lets the user pick players, the recently active ones marked; the marked rows in list order.
std::vector<SelectionRow> PD_SELJUG(const std::string &helpTopic = {});

// Why a rating is what it is: the window over the player of `initials` (as stored) at the
// meeting of `date` (his latest when none), the other `players` offered to choose from. It
// only reads.
void showRatingExplanation(const std::vector<std::string> &players,
                           const std::string &initials,
                           std::optional<core::Date> date = {});

} // namespace meeting
