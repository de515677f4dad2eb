#pragma once

#include "core/Date.h"

#include <string>
#include <string_view>

namespace core {

// Small routines several modules share. Free functions without state.

// dividend / divisor, or 0 when the divisor is 0.
double DIV0(double dividend, double divisor);

// Adds one half and drops the fraction towards zero: half up for the amounts callers pass
// (never negative); below -0.5 it gives one more than plain rounding in some cases
// (-2.5 -> -2, -1.2 -> 0), which is the program's rule and is kept.
double REDON(double number);

// The Spanish name of the date's month ("Enero" .. "Diciembre").
// REQUIRES: !date.isEmpty().
std::string NOMMES(const core::Date &date);

// Deletes the file even when it is read-only. True when the file is gone afterwards or never
// existed; false when it could not be deleted, after reporting it through ERROR when `report`.
bool BORRARCH(const std::string &fileName, bool report = true);

// A number through a numeric picture: "#" and "9" are digit positions (the sign takes one),
// "," a thousands separator shown only between digits, "." the decimal point ("##,###",
// "#,###.##"). Right-aligned in the picture's width, rounded half away from zero; asterisks
// when the value does not fit. An empty picture gives the plain number.
std::string formatNumber(double value, std::string_view picture);

// A field of a CSV line: as it is, or in double quotes (quotes doubled) when it holds a comma,
// a quote or a line break.
std::string csvField(const std::string &value);

} // namespace core
