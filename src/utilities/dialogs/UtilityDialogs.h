#pragma once

namespace utilities {

// The calculator window `CALCULADORA` over the session's calculator: the tape, the entry and
// the operation buttons. Opening it again while it is open (its hot key works inside it)
// does nothing.
void CALCULADORA();

// The calendar window `CALENDARIO` over the session's calendar: the date, the "+" and "-"
// day fields and the year grid. Opening it again while it is open does nothing.
void CALENDARIO();

} // namespace utilities
