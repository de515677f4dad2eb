#pragma once

// Small parts the dialogs share: read-only figures and texts, column widths, and the cells
// and colours of a browse over rows the caller holds.

#include "core/Status.h"
#include "ui/Colors.h"

#include <QColor>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QWidget;

namespace ui {

inline QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}
// A typed number as the whole amount it stands for.
int rounded(double value);
// The session ended under the window (the fatal path of LOCKR): nothing more may be written
// or reported.
bool sessionEnded();
// A failure of the domain code under a window is the program's own fault: shown through
// ERRSIS (unless the session ended, or it is a write refused while the session only reads,
// which has been told), and the window goes on.
void reportFailure(const core::Status &st, const std::string &help = {});

// The folder picker: Qt's own (the same keys on every desktop), folders only, titled `title`
// and opened at `start`; nullopt when cancelled.
std::optional<std::string> pickFolder(const std::string &title, const std::string &start);

// A read-only figure: sunken, right-aligned, optionally in its own colours.
void styleFigure(QLabel *label, const QColor &text = {}, const QColor &background = {});
// A read-only text (names, initials, dates): sunken, left-aligned, plain.
void styleDisplay(QLabel *label);
// The text colour of a label or field.
void setTextColour(QWidget *w, const QColor &text);
// A number through a numeric picture, without the blanks that align it.
QString figure(double value, const QString &picture);
// Pixels for a column of `w`'s font: its heading or a sample of its widest content,
// whichever is wider, and at least `least`.
int columnWidth(const QWidget *w, const QString &heading, const QString &sample, int least = 0);

// ---- browses over rows held by the caller ----------------------------------------------

using CellColour = std::function<QColor(const QVariant &value, int row)>;

template<class Row>
bool isRow(const std::vector<Row> &rows, int row)
{
    return row >= 0 && std::size_t(row) < rows.size();
}

// The cell `get` takes from row `row`; nothing past the end (the blank row an empty list
// shows).
template<class Row, class Get>
std::function<QVariant(int)> cellOf(const std::vector<Row> &rows, Get get)
{
    return [rows = &rows, get](int row) -> QVariant {
        if (!isRow(*rows, row))
            return {};
        return get((*rows)[std::size_t(row)]);
    };
}

// An empty list still shows one blank row, so that its browse has something to stand on.
template<class Row>
std::function<int()> shownCount(const std::vector<Row> &rows)
{
    return [rows = &rows] { return std::max(1, int(rows->size())); };
}

// One colour for every cell that shows something.
inline CellColour textColour(const QColor &colour)
{
    return [colour](const QVariant &v, int) { return v.isValid() ? colour : QColor(); };
}

// Dark red when the value is negative, dark green otherwise.
inline CellColour textBySign()
{
    return [](const QVariant &v, int) { return v.isValid() ? signedText(v.toDouble()) : QColor(); };
}

// White on dark green, yellow on dark red when the row's `figure` is negative: the text and
// the background colour of a cell.
template<class Row, class Figure>
std::pair<CellColour, CellColour> cellBySign(const std::vector<Row> &rows, Figure figure)
{
    const auto colours = [rows = &rows, figure](int row) -> CellColors {
        if (!isRow(*rows, row))
            return {};
        return signedColors(double(figure((*rows)[std::size_t(row)])));
    };
    return {[colours](const QVariant &, int row) { return colours(row).text; },
            [colours](const QVariant &, int row) { return colours(row).background; }};
}

} // namespace ui
