#pragma once

#include "core/Date.h"
#include "core/Status.h"

#include <optional>
#include <string>
#include <vector>

namespace store {
class Table;
}

namespace meeting {

// A copy of every field of one table row, edited by a catalog dialog and written back all
// at once: blank, load from the current row, save to the current row. Memo fields are not
// carried.
class RecordBuffer
{
public:
    struct Value
    {
        std::string text; // character fields, as stored (padded)
        double number = 0;
        core::Date date;
        std::optional<bool> logical;
    };

    // Blank values for the fields of `table`.
    void blank(const store::Table &table);
    void load(const store::Table &table);
    // REQUIRES: the current row of `table` locked by the caller.
    core::Status save(store::Table &table) const;

    // REQUIRES: a field of that name was blanked or loaded.
    Value &operator[](const std::string &field);
    const Value &operator[](const std::string &field) const;

private:
    std::vector<std::string> m_names;
    std::vector<char> m_types;
    std::vector<Value> m_values;
};

} // namespace meeting
