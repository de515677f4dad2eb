/*
 * Implements the page layer that report painters draw through: each drawing call sets the
 * painter's pen, brush or font, draws in page units, and, when the canvas carries a log, records a
 * Drawn entry mapped into device units. Page keeps its own running copy of the transform from page
 * to device units (m_toDevice) beside the painter's world transform, so that scale and fitPaper
 * compose onto both and record can map shapes back to the device. Width and height start as the
 * device's size, are rewritten by scale and fitPaper into page units, and are read from the device
 * again by nextPage. nextPage drops any scaling and fitting, so a painter that wants them must
 * call scale or fitPaper again on every page.
 */
#include "reports/Page.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cassert>

namespace reports {

// The substitution list is registered by a function-local static, so it runs on the first call
// only and every later call just builds the font.
QFont reportFont(double points, bool bold)
{
    // Once: the metric twin stands in where the machine lacks the family itself.
    static const bool substituted = [] {
        QFont::insertSubstitutions(kReportFontFamily, {"Liberation Mono", "Cousine"});
        return true;
    }();
    (void)substituted;
    QFont font(kReportFontFamily);
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(points);
    font.setBold(bold);
    // Hinting would change the widths with the device's resolution.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The painter must already be begun on its device; the caller's world transform is stored so
// nextPage can return to it.
Page::Page(Canvas &canvas)
    : m_canvas(canvas)
{
    QPaintDevice *device = canvas.painter.device();
    assert(device);
    m_width = device->width();
    m_height = device->height();
    m_dpiX = device->logicalDpiX();
    m_dpiY = device->logicalDpiY();
    m_callersTransform = canvas.painter.worldTransform();
}

// Measured with metrics for the painter's device, the same metrics text() uses to align and to
// record the text's box.
double Page::textWidth(const QString &text, const QFont &font) const
{
    return QFontMetricsF(font, m_canvas.painter.device()).horizontalAdvance(text);
}

double Page::textHeight(const QFont &font) const
{
    return QFontMetricsF(font, m_canvas.painter.device()).height();
}

// Centre and Right move x left by the measured advance: a 100-unit-wide text at x = 500 with Right
// starts at 400. y is the line's top, so the baseline goes at y plus the font's ascent, and the
// recorded box is the shifted left edge by the width and line height.
void Page::text(
    double x, double y, const QString &text, const QFont &font, const QColor &colour, Align align)
{
    QPainter &p = m_canvas.painter;
    const QFontMetricsF metrics(font, p.device());
    const double width = metrics.horizontalAdvance(text);
    if (align == Align::Centre)
        x -= width / 2;
    else if (align == Align::Right)
        x -= width;
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(x, y + metrics.ascent()), text);
    record({.kind = Drawn::Kind::Text,
            .rect = QRectF(x, y, width, metrics.height()),
            .text = text,
            .colour = colour,
            .points = font.pointSizeF(),
            .bold = font.bold()});
}

QPen Page::pen(const QColor &colour, double width)
{
    // As the printer's pens: round ends and joins.
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Flat caps keep each dash its given length; round caps would lengthen every dash past `dash`.
QPen Page::dashedPen(const QColor &colour, double width, double dash, double period)
{
    QPen p(colour, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt measures dashes in pen widths.
    p.setDashPattern({dash / width, (period - dash) / width});
    return p;
}

void Page::line(const QPointF &from, const QPointF &to, const QPen &pen)
{
    QPainter &p = m_canvas.painter;
    p.setPen(pen);
    p.drawLine(from, to);
    record({.kind = Drawn::Kind::Line,
            .line = QLineF(from, to),
            .colour = pen.color(),
            .penWidth = pen.widthF(),
            .penStyle = pen.style()});
}

void Page::box(const QRectF &rect, const QPen &pen)
{
    QPainter &p = m_canvas.painter;
    QPen square = pen;
    // Corners stay square even when the pen came from pen(), which uses round joins.
    square.setJoinStyle(Qt::MiterJoin);
    p.setPen(square);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect);
    record({.kind = Drawn::Kind::Box,
            .rect = rect,
            .colour = pen.color(),
            .penWidth = pen.widthF(),
            .penStyle = pen.style()});
}

void Page::roundedBox(const QRectF &rect, double cornerWidth, double cornerHeight, const QPen &pen)
{
    QPainter &p = m_canvas.painter;
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt takes corner radii, hence half the corner ellipse's width and height.
    p.drawRoundedRect(rect, cornerWidth / 2, cornerHeight / 2);
    record({.kind = Drawn::Kind::RoundedBox,
            .rect = rect,
            .colour = pen.color(),
            .penWidth = pen.widthF(),
            .penStyle = pen.style()});
}

void Page::fill(const QRectF &rect, const QColor &colour)
{
    m_canvas.painter.fillRect(rect, colour);
    record({.kind = Drawn::Kind::Fill, .rect = rect, .colour = colour});
}

void Page::ellipse(const QRectF &rect, const QPen &pen, const QColor &inside)
{
    QPainter &p = m_canvas.painter;
    p.setPen(pen);
    // A colour with alpha 0 means no brush, so whatever lies under the ellipse stays visible.
    if (inside.alpha() == 0)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(inside);
    p.drawEllipse(rect);
    record({.kind = Drawn::Kind::Ellipse,
            .rect = rect,
            .colour = pen.color(),
            .penWidth = pen.widthF(),
            .penStyle = pen.style()});
}

void Page::picture(const QImage &image, const QRectF &box)
{
    // A null or empty image is skipped before its width and height are used as divisors.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    // The smaller ratio keeps the proportions: a 100x100 image in a 400x200 box gets factor min(4,
    // 2) = 2 and is drawn 200x200 at the box's top left.
    const double size = std::min(box.width() / image.width(), box.height() / image.height());
    const QRectF at(box.topLeft(), QSizeF(image.width() * size, image.height() * size));
    QPainter &p = m_canvas.painter;
    // save and restore keep the smooth-scaling hint from lasting into later drawing.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(at, image);
    p.restore();
    record({.kind = Drawn::Kind::Picture, .rect = at});
}

void Page::scale(double factor, const QPointF &fixed)
{
    assert(factor > 0);
    // Translating to `fixed`, scaling, then translating back scales about that point.
    QTransform t;
    t.translate(fixed.x(), fixed.y());
    t.scale(factor, factor);
    t.translate(-fixed.x(), -fixed.y());
    transform(t);
    // The page's width in page units grows as the drawing shrinks: width 1000, fixed x 0, factor
    // 0.8 gives 1250.
    m_width = fixed.x() + (m_width - fixed.x()) / factor;
    m_height = fixed.y() + (m_height - fixed.y()) / factor;
}

void Page::fitPaper()
{
    // The canvas gives the paper in device units; the inverse of m_toDevice brings it into the
    // current page units, and with no paper the page itself is taken as the sheet.
    const QRectF paper = m_canvas.paper.isEmpty() ? QRectF(0, 0, m_width, m_height)
                                                  : m_toDevice.inverted().mapRect(m_canvas.paper);
    // Capped at 1, so the sheet is only shrunk, never enlarged. A 4800x6300 printable area holding
    // a 5100x6600 sheet gives min(1, 0.941, 0.955) = 0.941, then offsets 0 across and about 44
    // down, centring it.
    const double factor = std::min({1.0, m_width / paper.width(), m_height / paper.height()});
    QTransform t;
    t.translate((m_width - factor * paper.width()) / 2, (m_height - factor * paper.height()) / 2);
    t.scale(factor, factor);
    transform(t);
    m_width = paper.width();
    m_height = paper.height();
}

void Page::transform(const QTransform &t)
{
    m_canvas.painter.setWorldTransform(t, true);
    // setWorldTransform with combine true applies t before the painter's current transform; t *
    // m_toDevice keeps the copy in the same order.
    m_toDevice = t * m_toDevice;
}

bool Page::nextPage()
{
    // With no callback, or one that returns false, the page number and the transform stay as they
    // are.
    if (!m_canvas.nextPage || !m_canvas.nextPage())
        return false;
    ++m_number;
    // Unscaled again: the caller's own transform, which a device that begins its painter
    // again for the next page has already put back.
    m_canvas.painter.setWorldTransform(m_callersTransform);
    m_toDevice = QTransform();
    // The next page may be of another size (a printer's settings per page).
    QPaintDevice *device = m_canvas.painter.device();
    m_width = device->width();
    m_height = device->height();
    return true;
}

void Page::record(Drawn drawn)
{
    if (!m_canvas.log)
        return;
    // The entry is stamped with the current page and mapped into device units; without a log
    // nothing is recorded.
    drawn.page = m_number;
    drawn.rect = m_toDevice.mapRect(drawn.rect);
    drawn.line = m_toDevice.map(drawn.line);
    m_canvas.log->push_back(std::move(drawn));
}

} // namespace reports
