#pragma once

#include <QColor>

namespace ui {

// The program's colours. Winners and income are dark green, losers and expenses dark red,
// plain catalog text navy, instructions grey.
inline const QColor kDarkGreen{0, 128, 0};
inline const QColor kDarkRed{128, 0, 0};
inline const QColor kNavy{0, 0, 128};
inline const QColor kGrey{128, 128, 128};
inline const QColor kYellow{255, 255, 0};
inline const QColor kWhite{255, 255, 255};
inline const QColor kBlack{0, 0, 0};
// Background of the question text of PREGUNTA.
inline const QColor kLightGrey{192, 192, 192};
// Background of the edit field that holds the focus, unless the program sets another.
inline const QColor kFocusYellow{235, 235, 145};

// A signed amount shown as a coloured cell: white on dark green when zero or positive,
// yellow on dark red when negative.
struct CellColors
{
    QColor text;
    QColor background;
};

inline CellColors signedColors(double value)
{
    return value < 0 ? CellColors{kYellow, kDarkRed} : CellColors{kWhite, kDarkGreen};
}

// Text colour of a figure that only changes colour by sign: dark red when negative.
inline QColor signedText(double value)
{
    return value < 0 ? kDarkRed : kDarkGreen;
}

} // namespace ui
