#pragma once

// The key codes the desk tools react to, as a list or grid receives them: the codes of the
// keyboard's keys, the numeric keypad having codes of its own.

namespace utilities::keys {

inline constexpr int kBackspace = 8;
inline constexpr int kReturn = 13;
inline constexpr int kDigit0 = 48; // '0' .. '9' are 48 .. 57
inline constexpr int kPad0 = 96;   // keypad 0 .. 9 are 96 .. 105
inline constexpr int kPadMultiply = 106;
inline constexpr int kPadAdd = 107;
inline constexpr int kPadSubtract = 109;
inline constexpr int kPadDecimal = 110;
inline constexpr int kPadDivide = 111;
inline constexpr int kPlus = 187;  // the "+" key beside the letters
inline constexpr int kMinus = 189; // the "-" key beside the letters
inline constexpr int kPeriod = 190;

} // namespace utilities::keys
