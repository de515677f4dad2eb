#pragma once

#include "store/CoreTypes.h"

#include <cstdint>
#include <limits>
#include <string>

namespace store::io_detail {

// Largest offset a lock may reach: fcntl takes signed 64-bit offsets, and every File
// version accepts the same ranges so that tests on memory files hold for real ones.
inline constexpr std::uint64_t kMaxLockEnd = std::numeric_limits<std::int64_t>::max();

// A lock range must be non-empty (fcntl reads length 0 as "to the end of all time") and
// end within kMaxLockEnd.
inline Status checkLockRange(const std::string &path, std::uint64_t offset, std::uint64_t length)
{
    if (length == 0 || offset > kMaxLockEnd || length > kMaxLockEnd - offset) {
        return Status::invalidArgument(path + ": bad lock range " + std::to_string(offset) + "+"
                                       + std::to_string(length));
    }
    return Status::ok();
}

} // namespace store::io_detail
