#pragma once

class QKeyEvent;

namespace utilities {

// The code of a key pressed (utilities/Keys.h); -1 for any other key the desk tools refuse;
// 0 for a key that is none of their business: a modifier alone, Escape, Tab, the function
// keys, or any key held with Control, Alt or Meta.
// Keys are told by what they type: "*" and "/" count as the operators wherever they are
// typed, the keypad keeps its own codes.
int keyCode(const QKeyEvent *event);

// Keys that move a list's cursor.
bool isNavigationKey(const QKeyEvent *event);

} // namespace utilities
