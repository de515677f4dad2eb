/*
 * Reads and writes the club's account rows, the concept catalog and the players' other amounts of
 * a meeting date. The catalog is opened and closed here; the other tables must already be open and
 * ordered by date. Rows are found by seeking a key that starts with the date's dtos() text. Each
 * write follows one pattern: lock the current row, set fields inside a lambda, unlock, and only
 * then return the lambda's status, so a failed write still releases the lock. Where a row is
 * missing, LOCKR(1, 0, ...) is called first, and the fields go into the row that is then current.
 */
#include "meeting/Accounts.h"

#include "meeting/Catalogs.h"
#include "meeting/Text.h"
#include "store/TableAccess.h"

#include <algorithm>
#include <cmath>

namespace meeting {

namespace {

using core::Status;
using store::LOCKR;
using store::Table;

// Concept key of the meeting's tax row. refreshTaxRow and setMeetingTax find that row by seeking
// the date text followed by these three characters.
const std::string kTaxKey = "@@@";

// Resolves each named field into its int, in order, and stops at the first field the table lacks,
// naming it in the error. Indexes resolved before that field stay written.
Status fieldsOf(Table &t, std::initializer_list<std::pair<const char *, int *>> fields)
{
    for (const auto &[name, index] : fields) {
        *index = t.fieldIndex(name);
        if (*index < 0)
            return Status::invalidArgument(t.baseName() + " has no field " + name);
    }
    return Status::ok();
}

// Amounts are stored as doubles but handled as whole units. lround rounds halves away from zero,
// so 2.5 gives 3 and -2.5 gives -3.
int whole(double value)
{
    return int(std::lround(value));
}

// Writes `value` into `field` of the current row under its lock, unless it holds it already.
Status writeNumber(Table &t, const std::string &alias, int field, double value)
{
    // When the value is already equal, no lock is taken and nothing is written, so recomputing
    // unchanged balances touches no row.
    if (t.getNumber(field) == value)
        return Status::ok();
    STORE_RETURN_IF_ERROR(LOCKR(1, -1, alias));
    const Status st = t.setNumber(field, value);
    STORE_RETURN_IF_ERROR(LOCKR(0, -1, alias));
    return st;
}

} // namespace

core::Result<std::vector<Concept>> readConcepts()
{
    // Remembered so that CIERRA can make the caller's area current again after the catalog is
    // closed.
    const int caller = store::currentArea();
    auto alias = store::ABREARCHIVO("Concepto");
    if (!alias)
        return alias.status();
    Table &t = *store::area(*alias);
    std::vector<Concept> concepts;
    int clve = -1, desc = -1;
    Status st = fieldsOf(t, {{"CLVE", &clve}, {"DESC", &desc}});
    if (st)
        st = t.goTop();
    // A goTop or skip error ends the loop, and the table is still closed below before that error
    // is returned.
    while (st && !t.eof()) {
        const std::string key = t.getString(clve);
        // The reserved tax concept is left out, so a club row can never be given it from the list.
        if (key != kTaxConcept)
            concepts.push_back({key, t.getTrimmed(desc)});
        st = t.skip(1);
    }
    store::CIERRA(*alias, caller);
    STORE_RETURN_IF_ERROR(st);
    return concepts;
}

std::string conceptProblem(const std::vector<Concept> &concepts, const std::string &key)
{
    // Catalog keys are three characters wide, so "A" is compared as "A  ". The message shows the
    // key trimmed.
    const std::string padded3 = padded(key, 3);
    const bool known = std::any_of(
        concepts.begin(), concepts.end(), [&](const Concept &c) { return c.key == padded3; });
    if (known)
        return {};
    return "La clave de concepto \"" + trimmed(padded3)
           + "\" no esta en el catalogo de conceptos: elige uno de la lista";
}

core::Result<std::vector<ClubListRow>>
readClubRows(const std::string &alias, const core::Date &date, bool writeBalances, bool *wrote)
{
    Table *t = store::area(alias);
    if (!t)
        return Status::invalidArgument("no open table " + alias);
    // The first row is the carried balance: record number 0 and a three-blank key, which mark it
    // as not stored.
    std::vector<ClubListRow> rows(1);
    rows.front().description = "Saldo Anterior";
    rows.front().conceptKey = "   ";
    if (date.isEmpty())
        return rows;
    int fech, conc, ccon, cant, ingr, egre, sldo;
    STORE_RETURN_IF_ERROR(fieldsOf(*t,
                                   {{"FECH", &fech},
                                    {"CONC", &conc},
                                    {"CCON", &ccon},
                                    {"CANT", &cant},
                                    {"INGR", &ingr},
                                    {"EGRE", &egre},
                                    {"SLDO", &sldo}}));
    const std::string day = date.dtos();

    // The balance carried into the date: the last row dated before it.
    auto found = t->seek(day, {.soft = true});
    if (!found)
        return found.status();
    if (t->eof())
        STORE_RETURN_IF_ERROR(t->goBottom());
    else
        STORE_RETURN_IF_ERROR(t->skip(-1));
    int balance = 0;
    // The date check guards against a row of the date itself, reached for example when no row
    // precedes it. With rows of the 1st (SLDO 100) and of the 5th, the 5th carries 100.
    if (!t->eof() && !t->bof() && t->getDate(fech).value_or(core::Date()) < date)
        balance = whole(t->getNumber(sldo));
    rows.front().balance = balance;

    // Exact seek to the first row of the date. The loop then walks the rows in tag order while
    // FECH stays on that date.
    found = t->seek(day);
    if (!found)
        return found.status();
    while (*found && !t->eof() && t->getDate(fech) == date) {
        ClubListRow row;
        row.recno = t->recno();
        row.date = date;
        row.description = t->getString(conc);
        row.conceptKey = t->getString(ccon);
        row.quantity = t->getNumber(cant);
        row.income = whole(t->getNumber(ingr));
        row.expense = whole(t->getNumber(egre));
        // A carried balance of 100 with income 30 and expense 10 gives 120 for this row, and the
        // next row starts from 120.
        balance += row.income - row.expense;
        row.balance = balance;
        // SLDO is compared before writing, so only changed rows are locked, and wrote tells the
        // caller whether any row was written.
        if (writeBalances && t->getNumber(sldo) != balance) {
            STORE_RETURN_IF_ERROR(writeNumber(*t, alias, sldo, balance));
            if (wrote)
                *wrote = true;
        }
        rows.push_back(std::move(row));
        STORE_RETURN_IF_ERROR(t->skip(1));
    }
    return rows;
}

core::Result<std::uint32_t> refreshTaxRow(const std::string &alias, const core::Date &date)
{
    Table *t = store::area(alias);
    if (!t)
        return Status::invalidArgument("no open table " + alias);
    int fech, conc, ccon;
    STORE_RETURN_IF_ERROR(fieldsOf(*t, {{"FECH", &fech}, {"CONC", &conc}, {"CCON", &ccon}}));
    auto found = t->seek(date.dtos() + kTaxKey);
    if (!found)
        return found.status();
    // An existing tax row is returned as it is, so repeated refreshes never make a second tax row
    // for the date.
    if (*found)
        return t->recno();
    // LOCKR(1, 0) comes first. The row then current receives the date, "Impuestos" and the tax key
    // under its own lock.
    STORE_RETURN_IF_ERROR(LOCKR(1, 0, alias));
    STORE_RETURN_IF_ERROR(LOCKR(1, -1, alias));
    const Status st = [&]() -> Status {
        STORE_RETURN_IF_ERROR(t->setDate(fech, date));
        STORE_RETURN_IF_ERROR(t->setString(conc, "Impuestos"));
        return t->setString(ccon, kTaxKey);
    }();
    STORE_RETURN_IF_ERROR(LOCKR(0, -1, alias));
    STORE_RETURN_IF_ERROR(st);
    return t->recno();
}

Status setMeetingTax(const std::string &alias, const core::Date &date, int tax)
{
    Table *t = store::area(alias);
    if (!t)
        return Status::invalidArgument("no open table " + alias);
    int ingr;
    STORE_RETURN_IF_ERROR(fieldsOf(*t, {{"INGR", &ingr}}));
    auto found = t->seek(date.dtos() + kTaxKey);
    if (!found)
        return found.status();
    // Without a tax row the tax is not stored; refreshTaxRow has to make that row first.
    if (!*found)
        return Status::ok();
    STORE_RETURN_IF_ERROR(LOCKR(1, -1, alias));
    const Status st = t->setNumber(ingr, tax);
    STORE_RETURN_IF_ERROR(LOCKR(0, -1, alias));
    return st;
}

namespace {

// Writes `row` into the current row of the club's account under the row's lock, and deletes
// it afterwards when `erase`.
Status writeClubRow(const std::string &alias, Table &t, const ClubRow &row, bool erase)
{
    int fech, conc, ccon, cant, ingr, egre;
    STORE_RETURN_IF_ERROR(fieldsOf(t,
                                   {{"FECH", &fech},
                                    {"CONC", &conc},
                                    {"CCON", &ccon},
                                    {"CANT", &cant},
                                    {"INGR", &ingr},
                                    {"EGRE", &egre}}));
    STORE_RETURN_IF_ERROR(LOCKR(1, -1, alias));
    const Status st = [&]() -> Status {
        STORE_RETURN_IF_ERROR(t.setDate(fech, row.date));
        STORE_RETURN_IF_ERROR(t.setString(conc, row.description));
        STORE_RETURN_IF_ERROR(t.setString(ccon, row.conceptKey));
        STORE_RETURN_IF_ERROR(t.setNumber(cant, row.quantity));
        STORE_RETURN_IF_ERROR(t.setNumber(ingr, row.income));
        STORE_RETURN_IF_ERROR(t.setNumber(egre, row.expense));
        // Deletion happens after the fields are written, inside the same lock.
        return erase ? t.deleteRecord() : Status::ok();
    }();
    STORE_RETURN_IF_ERROR(LOCKR(0, -1, alias));
    return st;
}

} // namespace

core::Result<std::uint32_t> addClubRow(const std::string &alias, const ClubRow &row)
{
    Table *t = store::area(alias);
    if (!t)
        return Status::invalidArgument("no open table " + alias);
    // An empty row is refused before anything is locked or appended.
    if (isBlank(row.description) && row.income == 0 && row.expense == 0)
        return std::uint32_t(0);
    STORE_RETURN_IF_ERROR(LOCKR(1, 0, alias));
    STORE_RETURN_IF_ERROR(writeClubRow(alias, *t, row, false));
    // The result is the number of the row current after LOCKR(1, 0), which is the row just
    // written.
    return t->recno();
}

core::Result<std::uint32_t>
storeClubRow(const std::string &alias, std::uint32_t recno, const ClubRow &row)
{
    if (recno == 0)
        return addClubRow(alias, row);
    Table *t = store::area(alias);
    if (!t)
        return Status::invalidArgument("no open table " + alias);
    STORE_RETURN_IF_ERROR(t->goTo(recno));
    // A row gone since it was listed (past the end or deleted) is not written again, and 0 tells
    // the caller nothing was stored.
    if (t->eof() || t->deleted())
        return std::uint32_t(0);
    // Clearing the description and both amounts of a stored row deletes it. The values are still
    // written first, then the row is marked deleted.
    const bool erase = isBlank(row.description) && row.income == 0 && row.expense == 0;
    STORE_RETURN_IF_ERROR(writeClubRow(alias, *t, row, erase));
    return erase ? std::uint32_t(0) : recno;
}

Status storeOtherAmounts(const std::string &alias,
                         const core::Date &date,
                         const std::string &initials,
                         int income,
                         int expense)
{
    Table *t = store::area(alias);
    if (!t)
        return Status::invalidArgument("no open table " + alias);
    int fech, inic, otin, oteg;
    STORE_RETURN_IF_ERROR(
        fieldsOf(*t, {{"FECH", &fech}, {"INIC", &inic}, {"OTIN", &otin}, {"OTEG", &oteg}}));
    // IngEgrSe rows are keyed by the date text plus the initials padded to four characters, so
    // "JLM" is sought as "JLM ".
    auto found = t->seek(date.dtos() + padded(initials, 4));
    if (!found)
        return found.status();
    const bool zero = income == 0 && expense == 0;
    // With no row and nothing to store, no row is made.
    if (!*found && zero)
        return Status::ok();
    // On the first non-zero amounts the row is created with date and initials under one lock, and
    // then filled under a second lock below.
    if (!*found) {
        STORE_RETURN_IF_ERROR(LOCKR(1, 0, alias));
        STORE_RETURN_IF_ERROR(LOCKR(1, -1, alias));
        const Status st = [&]() -> Status {
            STORE_RETURN_IF_ERROR(t->setDate(fech, date));
            return t->setString(inic, initials);
        }();
        STORE_RETURN_IF_ERROR(LOCKR(0, -1, alias));
        STORE_RETURN_IF_ERROR(st);
    }
    STORE_RETURN_IF_ERROR(LOCKR(1, -1, alias));
    const Status st = [&]() -> Status {
        // When both amounts come back to zero, the existing row is deleted instead of holding
        // zeros.
        if (zero)
            return t->deleteRecord();
        STORE_RETURN_IF_ERROR(t->setNumber(otin, income));
        return t->setNumber(oteg, expense);
    }();
    STORE_RETURN_IF_ERROR(LOCKR(0, -1, alias));
    return st;
}

} // namespace meeting
