#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <functional>
#include <vector>

class QPainter;

namespace reports {

// The font family of every printed page. "Courier New" where the machine has it; elsewhere
// its metric twin (Liberation Mono), so that texts keep their widths.
inline constexpr char kReportFontFamily[] = "Courier New";

// "COURIER NEW" at `points`, bold or not.
QFont reportFont(double points, bool bold = false);

// One drawing operation on a page, as the page layer was asked to do it, in device units
// (where the page is drawn scaled, as it lands on the device). Tests and checks read these
// instead of guessing from pixels where a text went.
struct Drawn
{
    enum class Kind { Text, Line, Box, RoundedBox, Fill, Ellipse, Picture };
    Kind kind = Kind::Text;
    int page = 1;
    // Text: its box (left, top, width and height of the font); boxes, fills, ellipses and
    // pictures: their rectangle.
    QRectF rect;
    QLineF line;
    QString text;
    // Text colour, pen colour, or fill colour.
    QColor colour;
    double penWidth = 0;
    Qt::PenStyle penStyle = Qt::SolidLine;
    double points = 0;
    bool bold = false;
};
using DrawingLog = std::vector<Drawn>;

// The caller's side of painting a report: the painter, begun on the page device; the way to
// the next page (empty when the device has one page only); an optional record of what is
// drawn; and where the sheet of paper lies in the device's units. A printer (and a PDF, which
// leaves the edges a printer cannot reach) paints in its printable area, so the paper's
// corner lies before the device's origin; empty when the device is the whole sheet.
struct Canvas
{
    QPainter &painter;
    std::function<bool()> nextPage;
    DrawingLog *log = nullptr;
    QRectF paper;
};

// Drawing on the pages of a report in the device's own units (pixels of the printer, of the
// PDF or of the test image), with positions taken from the edges of the printable area in
// centimetres or millimetres; the page is that area, and nothing drawn inside it is lost at
// the paper's edge. Texts are placed by the top of their line, as the printer's text output
// does. Pens are in device pixels.
class Page
{
public:
    enum class Align { Left, Centre, Right };

    explicit Page(Canvas &canvas);

    // The page's size in device units (in the page's own units once it is scaled).
    double width() const { return m_width; }
    double height() const { return m_height; }
    // Device units per inch, across and down.
    double dpiX() const { return m_dpiX; }
    double dpiY() const { return m_dpiY; }
    // Device units of a length across (X) or down (Y) the page.
    double cmX(double centimetres) const { return centimetres * m_dpiX / 2.54; }
    double cmY(double centimetres) const { return centimetres * m_dpiY / 2.54; }
    double mmX(double millimetres) const { return cmX(millimetres / 10); }
    double mmY(double millimetres) const { return cmY(millimetres / 10); }
    // The page's number, from 1.
    int number() const { return m_number; }

    // Width of `text` and height of a line in `font`, on this device.
    double textWidth(const QString &text, const QFont &font) const;
    double textHeight(const QFont &font) const;

    // `text` with the top of its line at y; x is its left edge, centre or right edge.
    void text(double x,
              double y,
              const QString &text,
              const QFont &font,
              const QColor &colour = Qt::black,
              Align align = Align::Left);

    // A solid pen, or one of dashes `dash` long every `period` (device pixels).
    static QPen pen(const QColor &colour, double width);
    static QPen dashedPen(const QColor &colour, double width, double dash, double period);

    void line(const QPointF &from, const QPointF &to, const QPen &pen);
    // The outline of a rectangle, the pen centred on its edges.
    void box(const QRectF &rect, const QPen &pen);
    // The outline with rounded corners: each corner is a quarter of an ellipse of
    // cornerWidth x cornerHeight.
    void roundedBox(const QRectF &rect, double cornerWidth, double cornerHeight, const QPen &pen);
    void fill(const QRectF &rect, const QColor &colour);
    // An ellipse inside `rect`; its inside is painted over with `inside` unless that is
    // transparent (the printer's white brush hides the lines under a written number).
    void ellipse(const QRectF &rect, const QPen &pen, const QColor &inside = Qt::transparent);
    // The picture scaled into `box` in its own proportions, at the box's top left corner, as
    // large as the box lets it be.
    void picture(const QImage &image, const QRectF &box);

    // From here on the page is drawn `factor` times its size, the point `fixed` staying where
    // it is: the page's width and height become what the device holds at that size. A
    // layout wider than the printable area shrinks to fit it this way.
    void scale(double factor, const QPointF &fixed);
    // From here on positions are taken from the paper's corner, and the whole sheet of paper
    // is drawn scaled, where it must be, into the printable area (centred there): forms laid
    // out on the whole sheet lose nothing at its edges. Width and height become the paper's.
    void fitPaper();

    // Ends this page and starts the next, neither scaled nor fitted; false when the device has
    // no next page.
    bool nextPage();

private:
    void transform(const QTransform &t);
    void record(Drawn drawn);

    Canvas &m_canvas;
    double m_width = 0, m_height = 0;
    double m_dpiX = 0, m_dpiY = 0;
    int m_number = 1;
    // From the page's units to the device's, and what the caller's painter had.
    QTransform m_toDevice, m_callersTransform;
};

} // namespace reports
