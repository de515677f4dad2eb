#pragma once

#include "core/Date.h"
#include "core/Status.h"
#include "meeting/Games.h"

#include <cstdint>
#include <string>

namespace meeting {

// The club's tax on one stored game: the two losers pay, the two winners receive.
inline int gameTax(const GameAmounts &amounts)
{
    return 2 * (amounts.loser - amounts.winner);
}

// A row of the club's account as the club row dialog enters it.
struct ClubRow
{
    core::Date date;
    std::string description; // `CONC`, up to 15 characters
    std::string conceptKey;  // `CCON`, a key of the concepts catalog
    double quantity = 0;     // informative only
    int income = 0;
    int expense = 0;
};

// The tax row refresh: the meeting's "@@@" row ("Impuestos") is appended when the date has
// none. Returns its row number.
// REQUIRES: `CtasClub` open under `ctasClubAlias` with its tag "FECH" current.
core::Result<std::uint32_t> refreshTaxRow(const std::string &ctasClubAlias, const core::Date &date);

// Writes the meeting's tax income into its tax row, when it has one (the reload does it
// after every stored game). REQUIRES: as refreshTaxRow.
core::Status setMeetingTax(const std::string &ctasClubAlias, const core::Date &date, int tax);

// Adds a row as the club row dialog does: appended, then written under its lock. A blank
// description with no income and no expense stores nothing (returns 0).
core::Result<std::uint32_t> addClubRow(const std::string &ctasClubAlias, const ClubRow &row);

// A player's other income and expenses at a meeting, as his account dialog stores them: the
// `IngEgrSe` row is made when an amount first is not zero, rewritten afterwards, and
// deleted when both come back to zero.
// REQUIRES: `IngEgrSe` open under `ingEgrSeAlias` with its tag "FECH" current.
core::Status storeOtherAmounts(const std::string &ingEgrSeAlias,
                               const core::Date &date,
                               const std::string &initials,
                               int income,
                               int expense);

} // namespace meeting
