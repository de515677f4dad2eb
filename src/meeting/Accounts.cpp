#include "meeting/Accounts.h"

#include "meeting/Text.h"
#include "store/TableAccess.h"

namespace meeting {

namespace {

using core::Status;
using store::LOCKR;
using store::Table;

const std::string kTaxKey = "@@@";

Status fieldsOf(Table &t, std::initializer_list<std::pair<const char *, int *>> fields)
{
    for (const auto &[name, index] : fields) {
        *index = t.fieldIndex(name);
        if (*index < 0)
            return Status::invalidArgument(t.baseName() + " has no field " + name);
    }
    return Status::ok();
}

} // namespace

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
    if (*found)
        return t->recno();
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
    if (!*found)
        return Status::ok();
    STORE_RETURN_IF_ERROR(LOCKR(1, -1, alias));
    const Status st = t->setNumber(ingr, tax);
    STORE_RETURN_IF_ERROR(LOCKR(0, -1, alias));
    return st;
}

core::Result<std::uint32_t> addClubRow(const std::string &alias, const ClubRow &row)
{
    Table *t = store::area(alias);
    if (!t)
        return Status::invalidArgument("no open table " + alias);
    const bool blank = isBlank(row.description);
    if (blank && row.income == 0 && row.expense == 0)
        return std::uint32_t(0);
    int fech, conc, ccon, cant, ingr, egre;
    STORE_RETURN_IF_ERROR(fieldsOf(*t,
                                   {{"FECH", &fech},
                                    {"CONC", &conc},
                                    {"CCON", &ccon},
                                    {"CANT", &cant},
                                    {"INGR", &ingr},
                                    {"EGRE", &egre}}));
    STORE_RETURN_IF_ERROR(LOCKR(1, 0, alias));
    STORE_RETURN_IF_ERROR(LOCKR(1, -1, alias));
    const Status st = [&]() -> Status {
        STORE_RETURN_IF_ERROR(t->setDate(fech, row.date));
        STORE_RETURN_IF_ERROR(t->setString(conc, row.description));
        STORE_RETURN_IF_ERROR(t->setString(ccon, row.conceptKey));
        STORE_RETURN_IF_ERROR(t->setNumber(cant, row.quantity));
        STORE_RETURN_IF_ERROR(t->setNumber(ingr, row.income));
        return t->setNumber(egre, row.expense);
    }();
    STORE_RETURN_IF_ERROR(LOCKR(0, -1, alias));
    STORE_RETURN_IF_ERROR(st);
    return t->recno();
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
    auto found = t->seek(date.dtos() + padded(initials, 4));
    if (!found)
        return found.status();
    const bool zero = income == 0 && expense == 0;
    if (!*found && zero)
        return Status::ok();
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
        if (zero)
            return t->deleteRecord();
        STORE_RETURN_IF_ERROR(t->setNumber(otin, income));
        return t->setNumber(oteg, expense);
    }();
    STORE_RETURN_IF_ERROR(LOCKR(0, -1, alias));
    return st;
}

} // namespace meeting
