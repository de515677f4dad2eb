#pragma once

// The small text rules of the meeting tables: fixed-width fields padded with blanks (widths in
// characters), blank meaning spaces only.

#include "core/Text.h"

#include <string>

namespace meeting {

// `s` cut or padded with blanks to exactly `width` characters, as a field of that width holds it.
inline std::string padded(const std::string &s, std::size_t width)
{
    return core::textPadded(s, width);
}

// Without leading and trailing blanks.
inline std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Empty or spaces only.
inline bool isBlank(const std::string &s)
{
    return s.find_first_not_of(' ') == std::string::npos;
}

} // namespace meeting
