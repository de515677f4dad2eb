#include "reports/Page.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <cassert>

namespace reports {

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

Page::Page(Canvas &canvas)
    : m_canvas(canvas)
{
    QPaintDevice *device = canvas.painter.device();
    assert(device);
    m_width = device->width();
    m_height = device->height();
    m_dpiX = device->logicalDpiX();
    m_dpiY = device->logicalDpiY();
}

double Page::textWidth(const QString &text, const QFont &font) const
{
    return QFontMetricsF(font, m_canvas.painter.device()).horizontalAdvance(text);
}

double Page::textHeight(const QFont &font) const
{
    return QFontMetricsF(font, m_canvas.painter.device()).height();
}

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
    if (image.isNull())
        return;
    QPainter &p = m_canvas.painter;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, image);
    p.restore();
    record({.kind = Drawn::Kind::Picture, .rect = box});
}

bool Page::nextPage()
{
    if (!m_canvas.nextPage || !m_canvas.nextPage())
        return false;
    ++m_number;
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
    drawn.page = m_number;
    m_canvas.log->push_back(std::move(drawn));
}

} // namespace reports
