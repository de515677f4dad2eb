#pragma once

// How the reports reach the tables: each opened for the time of one reading and closed again,
// the caller's current area given back whatever happens.

#include "store/TableAccess.h"

#include <string>

namespace reports {

class OpenTable
{
public:
    explicit OpenTable(const std::string &name)
        : m_caller(store::currentArea())
        , m_alias(store::ABREARCHIVO(name))
    {}
    ~OpenTable()
    {
        if (m_alias)
            store::CIERRA(*m_alias, m_caller);
    }
    OpenTable(const OpenTable &) = delete;
    OpenTable &operator=(const OpenTable &) = delete;

    core::Status status() const { return m_alias.status(); }
    store::Table &table() const { return *store::area(*m_alias); }
    const std::string &alias() const { return *m_alias; }

private:
    int m_caller;
    core::Result<std::string> m_alias;
};

} // namespace reports
