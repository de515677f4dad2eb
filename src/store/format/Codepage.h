#pragma once

#include <string>
#include <string_view>

namespace store {

// Tables keep Windows-1252 bytes; the rest of the program sees UTF-8 only.

// Every byte maps to a character (the five undefined 1252 positions map to the C1
// control with the same number, as Windows does), so this never fails.
std::string cp1252ToUtf8(std::string_view bytes);

// Characters without a 1252 byte become '?'. Invalid UTF-8 sequences become '?' per byte.
std::string utf8ToCp1252(std::string_view utf8);

} // namespace store
