#pragma once

#include "club/RebuildProgress.h"
#include "tournament/Control.h"

#include <optional>
#include <string>

namespace tournament {

// The closing's questions for a tournament with `unplayed` games not played: whether to
// close at all, and with unplayed games whether to close all the same and whether to erase
// the tournament or keep it as a meeting. The mode, or nothing when the user stops.
std::optional<ClosingMode> closingQuestions(int unplayed);

struct ClosingResult
{
    bool closed = false;
    // The backup taken before anything changed ("" when none could be taken).
    std::string backup;
    // A failure after the changes began put the backup back (the tournament is open
    // again); false with a backup and not closed: the files may be half changed, and the
    // user has been told to restore the backup.
    bool restored = false;
};

// Closes tournament `number` in `mode`: a backup of the whole installation first (the
// rebuild that ends the closing rewrites every file), then its tables held alone and
// written (Control::writeClosing), "Torneo.INI" deleted and the full rebuild run with
// `progress`. Nothing changes when the backup cannot be taken, when the tournament, read
// again alone, does not have `unplayed` games not played (another copy changed it; -1
// checks nothing), or when a value does not fit. A failure once the changes have begun
// puts the backup back. Every failure is reported to the user.
// REQUIRES: the session's installation folder is set; this copy has no table open.
ClosingResult closeTournament(const std::string &number,
                              ClosingMode mode,
                              club::RebuildProgress &progress,
                              int unplayed = -1);

// `TLS_CT`, the control window's closing: the questions over what the window shows (after
// reading what other copies wrote), then closeTournament() with the window's tables let
// go. True when the tournament was closed, or when it can no longer be shown (the window
// ends); false when the user stopped or the closing changed nothing, with `control` open
// again.
bool TLS_CT(Control &control, club::RebuildProgress &progress);

} // namespace tournament
