#pragma once

#include "store/TableAccess.h"

#include <string>

namespace store {

// A table opened for the time of one piece of reading (through ABREARCHIVO) and closed again
// when the object goes, the caller's current area given back whatever happens.
class TableVisit
{
public:
    explicit TableVisit(const std::string &name)
        : m_caller(currentArea())
        , m_alias(ABREARCHIVO(name))
    {}
    ~TableVisit()
    {
        if (m_alias)
            CIERRA(*m_alias, m_caller);
    }
    TableVisit(const TableVisit &) = delete;
    TableVisit &operator=(const TableVisit &) = delete;

    // The alias, or why the table could not be opened.
    const Result<std::string> &alias() const { return m_alias; }
    Status status() const { return m_alias.status(); }
    // REQUIRES: status() is Ok.
    Table &table() const { return *area(*m_alias); }

private:
    int m_caller;
    Result<std::string> m_alias;
};

} // namespace store
