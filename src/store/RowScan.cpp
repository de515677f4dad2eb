/*
 * Reads every row that is not deleted straight from the table's file, in slices of about a
 * megabyte, and hands each row with its record number to a callback. Pending writes are flushed
 * first so the file matches the table.
 */
#include "store/RowScan.h"

#include "store/TableAccess.h"

#include <algorithm>
#include <vector>

namespace store {

Status scanRows(Table &table, const std::function<void(const StoredRow &row)> &visit)
{
    STORE_RETURN_IF_ERROR(table.flush());
    auto count = table.recordCount();
    if (!count)
        return count.status();
    const DbfHeader &h = table.header();
    auto file = fileSystem().open(table.path(), FileSystem::OpenMode::ReadOnly);
    if (!file)
        return file.status();
    // About a megabyte at a time.
    const std::uint32_t perSlice = std::max<std::uint32_t>(1, (1u << 20) / h.recordLength);
    std::vector<std::uint8_t> slice;
    StoredRow row;
    for (std::uint32_t first = 1; first <= *count; first += perSlice) {
        // The last slice is shorter: 25000 rows read as 10485, 10485 and 4030.
        const std::uint32_t n = std::min(perSlice, *count - first + 1);
        const std::uint64_t offset = h.headerLength + std::uint64_t(first - 1) * h.recordLength;
        slice.resize(std::size_t(n) * h.recordLength);
        STORE_RETURN_IF_ERROR((*file)->readExact(offset, slice.data(), slice.size()));
        for (std::uint32_t i = 0; i < n; ++i) {
            // The row's span points into the slice buffer and is only valid during the visit.
            row.bytes = std::span<const std::uint8_t>(slice).subspan(
                std::size_t(i) * h.recordLength, h.recordLength);
            if (row.bytes[0] == kRecordDeleted)
                continue;
            row.recno = first + i;
            visit(row);
        }
    }
    return Status::ok();
}

} // namespace store
