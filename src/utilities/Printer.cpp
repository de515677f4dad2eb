/*
 * Converts print margins between centimetres and the six characters of Parametr record 5, and asks
 * the user for them. defineMargins gives editParameter a function that decodes the stored record
 * with proposedMargins, asks for each margin with that proposal as the default answer, and encodes
 * the answers with marginsRecord. Reading, asking and writing all take place within a single open
 * of the table.
 */
#include "utilities/Printer.h"

#include "core/Messages.h"
#include "utilities/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>

namespace utilities {

namespace {

// Tenths of a centimetre in characters `from`..`from + 2`; blanks read as 0.
double centimetres(const std::string &record, std::size_t from)
{
    // A record shorter than `from` yields an empty part, and atoi of "" gives 0; "  5" gives 5,
    // that is 0.5 cm.
    const std::string part = record.size() > from ? record.substr(from, 3) : std::string();
    return std::atoi(part.c_str()) / 10.0;
}

int tenths(double centimetres)
{
    // Clamped first, so the value stays within 0..999 and fits 3 characters: 12.34 cm gives 123.4,
    // rounded to 123.
    return int(std::lround(std::clamp(centimetres, 0.0, 99.9) * 10));
}

double asNumber(const core::PromptValue &value, double otherwise)
{
    const double *number = std::get_if<double>(&value);
    // An answer that is not a number keeps the proposed margin.
    return number ? *number : otherwise;
}

} // namespace

PrintMargins proposedMargins(const std::string &record)
{
    PrintMargins m{centimetres(record, 0), centimetres(record, 3)};
    if (m.top == 0)
        m.top = 0.5;
    if (m.left == 0)
        m.left = 0.5;
    return m;
}

std::string marginsRecord(double top, double left)
{
    char text[8];
    // tenths() keeps each value at 3 digits, so 6 characters and the terminator fit in 8; 5 and 7
    // give "  5  7".
    std::snprintf(text, sizeof text, "%3d%3d", tenths(top), tenths(left));
    return text;
}

void defineMargins()
{
    editParameter(5, "DEF_PVAR", [](const std::string &stored) {
        const PrintMargins proposed = proposedMargins(stored);
        const double top = asNumber(
            core::PREGUNTA("Indica el No. de CENTIMETROS que deseas que se\r\ndejen en la "
                           "parte SUPERIOR al imprimir.\r\n\r\n",
                           proposed.top,
                           "##.#",
                           "Definir margen SUPERIOR al imprimir",
                           "Defi_Imp"),
            proposed.top);
        const double left = asNumber(
            core::PREGUNTA("Indica el No. de CENTIMETROS que deseas que se\r\ndejen en la "
                           "parte IZQUIERDA al imprimir.\r\n\r\n",
                           proposed.left,
                           "##.#",
                           "Definir margen IZQUIERDO al imprimir",
                           "Defi_Imp"),
            proposed.left);
        return marginsRecord(top, left);
    });
}

} // namespace utilities
