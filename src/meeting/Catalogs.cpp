#include "meeting/Catalogs.h"

#include "store/TableAccess.h"

#include <functional>

namespace meeting {

namespace {

// Appends a row and fills it under its lock.
store::Status appendRow(const std::string &alias,
                        const std::function<store::Status(store::Table &)> &fill)
{
    store::Table *t = store::area(alias);
    if (!t)
        return store::Status::invalidArgument("no open table " + alias);
    STORE_RETURN_IF_ERROR(store::LOCKR(1, 0, alias));
    STORE_RETURN_IF_ERROR(store::LOCKR(1, -1, alias));
    const store::Status st = fill(*t);
    STORE_RETURN_IF_ERROR(store::LOCKR(0, -1, alias));
    return st;
}

store::Status set(store::Table &t, const char *field, const std::string &value)
{
    const int f = t.fieldIndex(field);
    return f < 0 ? store::Status::invalidArgument(t.baseName() + " has no field " + field)
                 : t.setString(f, value);
}

} // namespace

store::Status appendPlayer(const std::string &jugadorAlias,
                           const std::string &initials,
                           const std::string &name,
                           const std::string &shortKey)
{
    return appendRow(jugadorAlias, [&](store::Table &t) -> store::Status {
        STORE_RETURN_IF_ERROR(set(t, "INIC", initials));
        STORE_RETURN_IF_ERROR(set(t, "NOMB", name));
        const bool blank = shortKey.find_first_not_of(' ') == std::string::npos;
        STORE_RETURN_IF_ERROR(set(t, "STAT", blank ? "|" : shortKey));
        const int rati = t.fieldIndex("RATI");
        return rati < 0 ? store::Status::invalidArgument("Jugador has no field RATI")
                        : t.setNumber(rati, 500);
    });
}

store::Status appendConcept(const std::string &conceptoAlias,
                            const std::string &key,
                            const std::string &description)
{
    return appendRow(conceptoAlias, [&](store::Table &t) -> store::Status {
        STORE_RETURN_IF_ERROR(set(t, "CLVE", key));
        return set(t, "DESC", description);
    });
}

} // namespace meeting
