#pragma once

#include <functional>
#include <optional>
#include <string>

namespace utilities {

// Record `recno` of `Parametr` as stored, or nullopt after reporting the fault (under
// `where`) when the table or the record cannot be read. Opens and closes the table.
std::optional<std::string> readParameter(int recno, const char *where);

// Record `recno` of `Parametr` changed as one step: the table opened, the record read and
// given to `edit` as stored, what `edit` returns written under the record's lock, the table
// closed. A fault is reported under `where` and leaves the record as it was; `edit` is not
// called when the record cannot be read.
void editParameter(int recno,
                   const char *where,
                   const std::function<std::string(const std::string &stored)> &edit);

} // namespace utilities
