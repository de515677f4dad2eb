#pragma once

// Private to the tournament library.

#include "core/Status.h"
#include "store/engine/Table.h"

namespace tournament {

// Holds a table's writers' lock for a scope. Every copy storing games, generating a
// tournament or changing an open one takes the lock of `Juegos` for the whole step, so none
// of them sees another's work half done nor writes over it from what it read before.
class WritersLock
{
public:
    explicit WritersLock(store::Table &table)
        : m_table(table)
        , m_status(table.lockWriters())
    {}
    ~WritersLock()
    {
        if (m_status)
            m_table.unlockWriters();
    }
    WritersLock(const WritersLock &) = delete;
    WritersLock &operator=(const WritersLock &) = delete;
    const core::Status &status() const { return m_status; }

private:
    store::Table &m_table;
    core::Status m_status;
};

} // namespace tournament
