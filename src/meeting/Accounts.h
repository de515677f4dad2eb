#pragma once

#include "core/Date.h"
#include "core/Status.h"
#include "meeting/Games.h"

#include <cstdint>
#include <string>
#include <vector>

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

// A row of the club's account of a date as its list shows it. The first row is always "Saldo
// Anterior" (record 0, concept key three blanks) carrying the previous balance; it is never
// stored.
struct ClubListRow
{
    std::uint32_t recno = 0;
    core::Date date;
    std::string description; // `CONC`
    std::string conceptKey;  // `CCON`
    double quantity = 0;     // `CANT`
    int income = 0;          // `INGR`
    int expense = 0;         // `EGRE`
    int balance = 0;         // running balance, written into `SLDO`
    friend bool operator==(const ClubListRow &, const ClubListRow &) = default;
};

// A concept the club rows may use (the reserved tax key left out).
struct Concept
{
    std::string key; // three characters
    std::string description;
};

// Every concept of `Concepto` but the reserved tax key, in key order. Opens the table and
// closes it again; the caller's area stays current.
core::Result<std::vector<Concept>> readConcepts();

// Why a club row with concept key `key` cannot be stored: the key is not among `concepts`
// (a row brought in with a key the catalog lacks); empty when it can.
std::string conceptProblem(const std::vector<Concept> &concepts, const std::string &key);

// The club rows of `date` as its list shows them: "Saldo Anterior" with the balance of the
// last row dated before it (0 when there is none), then the rows of the date in key order,
// each with the running balance. Unless `writeBalances` is false, each row's `SLDO` takes
// its balance (under the row's lock, only when it differs; `wrote`, when given, is set when
// one did). An empty date has only the first row.
// REQUIRES: `CtasClub` open under `ctasClubAlias` with its tag "FECH" current.
core::Result<std::vector<ClubListRow>> readClubRows(const std::string &ctasClubAlias,
                                                    const core::Date &date,
                                                    bool writeBalances,
                                                    bool *wrote = nullptr);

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

// Stores a club row as its dialog does: `recno` 0 adds it (as addClubRow), otherwise row
// `recno` is rewritten, or deleted when it is left with a blank description and no amounts.
// Returns the row's number; 0 when nothing was stored or the row was deleted.
// REQUIRES: as addClubRow.
core::Result<std::uint32_t>
storeClubRow(const std::string &ctasClubAlias, std::uint32_t recno, const ClubRow &row);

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
