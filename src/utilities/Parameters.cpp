/*
 * Reads and rewrites single records of the Parametr table's PARA field, opening the table and
 * closing it again on each call. Both public functions start with openOn, which opens the table,
 * moves to the record and checks that the record exists and has a PARA field. On any failure
 * openOn reports the fault under the caller's tag and closes the table itself, so its callers
 * close the table only after it has succeeded.
 */
#include "utilities/Parameters.h"

#include "core/Fault.h"
#include "store/TableAccess.h"

namespace utilities {

namespace {

// Parametr open on record `recno`: its alias, or nullopt after the fault is reported (and the
// table closed).
std::optional<std::string> openOn(int recno, const char *where)
{
    auto alias = store::ABREARCHIVO("PARAMETR");
    if (!alias) {
        core::reportFault(where, alias.status().toString());
        return std::nullopt;
    }
    store::Table *table = store::area(*alias);
    core::Status st = table->goTo(std::uint32_t(recno));
    // goTo can succeed yet leave the table at its end, and a table without PARA has nothing to
    // read; both become the same notFound fault.
    if (st && (table->eof() || table->fieldIndex("PARA") < 0))
        st = core::Status::notFound("PARAMETR.DBF no tiene el registro " + std::to_string(recno));
    if (!st) {
        core::reportFault(where, st.toString());
        // Closed here because the caller gets no alias to close it with.
        store::CIERRA(*alias);
        return std::nullopt;
    }
    return *alias;
}

} // namespace

std::optional<std::string> readParameter(int recno, const char *where)
{
    const std::optional<std::string> alias = openOn(recno, where);
    if (!alias)
        return std::nullopt;
    store::Table *table = store::area(*alias);
    std::string value = table->getString(table->fieldIndex("PARA"));
    store::CIERRA(*alias);
    return value;
}

void editParameter(int recno,
                   const char *where,
                   const std::function<std::string(const std::string &stored)> &edit)
{
    const std::optional<std::string> alias = openOn(recno, where);
    if (!alias)
        return;
    store::Table *table = store::area(*alias);
    const int field = table->fieldIndex("PARA");
    // The record is read and edited before the lock is taken; the lock covers only the write and
    // the flush.
    const std::string value = edit(table->getString(field));
    if (store::LOCKR(1, -1, *alias)) {
        core::Status st = table->setString(field, value);
        if (st)
            st = table->flush();
        if (!st)
            core::reportFault(where, st.toString());
        // Released whether or not the write succeeded; when LOCKR(1, …) fails, nothing is written
        // and the table is still closed below.
        store::LOCKR(0, -1, *alias);
    }
    store::CIERRA(*alias);
}

} // namespace utilities
