#pragma once

#include <string>

namespace utilities {

// The print margins of `Parametr` record 5, in centimetres.
struct PrintMargins
{
    double top = 0.5;
    double left = 0.5;
};

// Record 5 as the printer definition proposes it: characters 1-3 the top margin and 4-6 the
// left one, each in tenths of a centimetre; a margin stored as 0 (or blank) is proposed as
// 0.5 cm.
PrintMargins proposedMargins(const std::string &record);

// The record as stored: each margin in tenths as a right-aligned whole number of 3
// characters (0.5 and 0.7 cm give "  5  7"). A margin outside 0 to 99.9 cm, which 3
// characters cannot hold, is taken as the nearest that fits.
std::string marginsRecord(double top, double left);

// The margins part of DEF_PVAR("IMPRE"), after the printer set-up dialog: record 5 read,
// the questions for the top and the left margin (help topic "Defi_Imp"), the answers stored
// under the record's lock.
void defineMargins();

} // namespace utilities
