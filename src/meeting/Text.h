#pragma once

// The small text rules of the meeting tables: fixed-width fields padded with blanks, blank
// meaning spaces only, initials upper-cased as the initials fields force them.

#include <string>

namespace meeting {

// `s` cut or padded with blanks to exactly `width` characters, as a field of that width holds it.
inline std::string padded(std::string s, std::size_t width)
{
    s.resize(width, ' ');
    return s;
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

inline std::string upperAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

} // namespace meeting
