#pragma once

#include "store/engine/Table.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace store {

// One row as stored, handed out by scanRows: its record number and its bytes (the deletion
// flag first).
struct StoredRow
{
    std::uint32_t recno = 0;
    std::span<const std::uint8_t> bytes;

    // The raw bytes of a field of the row.
    std::string_view field(const FieldDef &f) const
    {
        return {reinterpret_cast<const char *>(bytes.data()) + f.offset, f.length};
    }
};

// Hands every row of `table` that is not deleted to `visit`, in record order, read in large
// stretches straight from the table's file: for reports that must look at every row, where
// moving the cursor row by row would cost far more than the report itself. Sees the rows on
// disk when it starts; rows another copy appends meanwhile are not seen. The cursor, the
// order and the filter of `table` are left alone (the filter does not apply).
// REQUIRES: nothing appended through `table` is still waiting to be written (a table opened
// for reading).
Status scanRows(Table &table, const std::function<void(const StoredRow &row)> &visit);

} // namespace store
