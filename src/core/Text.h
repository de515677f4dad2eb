#pragma once

// Text above the table engine is UTF-8, where a letter such as "Ñ" takes two bytes; the
// tables hold it in one. Every width the program cuts or pads to (a field, a column, four
// initials) is therefore counted in characters, never in bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// How many characters `utf8` holds. A stray byte that continues no character belongs to the
// one before it (at the very start it counts as one).
std::size_t textWidth(std::string_view utf8);

// The first `width` characters of `utf8`; all of it when it is shorter.
std::string textLeft(std::string_view utf8, std::size_t width);

// `width` characters of `utf8` from character number `from` (0 is the first); fewer, or
// none, where the text ends before.
std::string textMid(std::string_view utf8, std::size_t from, std::size_t width);

// `utf8` cut or padded with `fill` on the right to exactly `width` characters.
std::string textPadded(std::string_view utf8, std::size_t width, char fill = ' ');

// Upper case for the letters a table can hold: a to z, the accented Latin letters and ñ, and
// the few others of the tables' code page (š, œ, ž, ÿ); anything else is left as it is.
std::string upperText(std::string_view utf8);

} // namespace core
