/*
 * Turns a picture name into a pixmap. A vector file under ":/pictures" is rendered straight into
 * the requested size. Any other name is parsed as a timer digit, a timer separator or a progress
 * frame, and drawn with a QPainter through drawn(), which scales the painter from the picture's
 * own size to the target. Each public function first makes the library's Qt resources reachable. A
 * name that matches nothing gives a null pixmap, which is what hasBitmap() tests.
 */
#include "ui/Bitmaps.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cstring>
#include <functional>

static void initUiResourcesOnce()
{
    // The flag limits Q_INIT_RESOURCE(ui) to the first call; later calls do nothing.
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(ui);
        done = true;
    }
}

namespace ui {

namespace {

// The lit colour comes from the name's last letter: 'V' green, 'A' yellow, 'R' red. Any other
// letter gives blue, and bitmap() only passes 'B' besides those three.
QColor timerColour(QChar letter)
{
    switch (letter.unicode()) {
    case 'V':
        return QColor(0, 230, 0);
    case 'A':
        return QColor(255, 255, 0);
    case 'R':
        return QColor(255, 0, 0);
    default:
        return QColor(40, 120, 255);
    }
}

// One segment as a long hexagon from a to b (both on its centre line), `w` thick.
QPainterPath segment(QPointF a, QPointF b, double w)
{
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    const QPointF u = d / len;
    // n is u turned a quarter turn. With a=(16,10), b=(52,10) and w=9: h=4.5, u=(1,0), n=(0,1), so
    // the top edge runs from (20.5,14.5) to (47.5,14.5) and the ends come to points at a and b.
    const QPointF n(-u.y(), u.x());
    const double h = w / 2;
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(a + u * h + n * h);
    p.lineTo(b - u * h + n * h);
    p.lineTo(b);
    p.lineTo(b - u * h - n * h);
    p.lineTo(a + u * h - n * h);
    p.closeSubpath();
    return p;
}

// A drawn picture of `own` size painted at `size` (its own when null): the painter is scaled,
// so every edge is drawn at the target resolution, never stretched from a smaller picture.
QPixmap
drawn(QSize own, QSize size, const QColor &background, const std::function<void(QPainter &)> &draw)
{
    // An invalid or empty size falls back to `own`. With own 68x100 and size 34x50, the painter
    // scales by 0.5 on both axes, so the drawing code always works in the picture's own
    // coordinates.
    const QSize target = size.isValid() && !size.isEmpty() ? size : own;
    QPixmap pm(target);
    pm.fill(background);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(double(target.width()) / own.width(), double(target.height()) / own.height());
    draw(p);
    return pm;
}

QPixmap timerDigit(int digit, QChar colourLetter, QSize size)
{
    // Segments a..g lit per digit.
    static const char *kLit[10]
        = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
    const QColor on = timerColour(colourLetter);
    // darker(600) divides the brightness by six, so unlit segments stay faintly visible in the
    // same hue.
    const QColor off = on.darker(600);
    return drawn({68, 100}, size, Qt::black, [&](QPainter &p) {
        // l and r are the segments' left and right x; t, m and b are the top, middle and bottom y.
        // g pulls each end inward so that neighbouring segments do not touch.
        const double l = 14, r = 54, t = 10, m = 50, b = 90, w = 9, g = 2;
        const struct
        {
            char name;
            QPointF a, b;
        } segs[] = {
            {'a', {l + g, t}, {r - g, t}},
            {'b', {r, t + g}, {r, m - g}},
            {'c', {r, m + g}, {r, b - g}},
            {'d', {l + g, b}, {r - g, b}},
            {'e', {l, m + g}, {l, b - g}},
            {'f', {l, t + g}, {l, m - g}},
            {'g', {l + g, m}, {r - g, m}},
        };
        p.setPen(Qt::NoPen);
        for (const auto &s : segs) {
            // A segment takes `on` when its letter is in the digit's string. For 7, "abc" lights
            // the top bar and both right bars.
            p.setBrush(std::strchr(kLit[digit], s.name) ? on : off);
            p.drawPath(segment(s.a, s.b, w));
        }
    });
}

QPixmap timerSeparator(QChar colourLetter, QSize size)
{
    return drawn({19, 100}, size, Qt::black, [&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(timerColour(colourLetter));
        // The two dots sit at a third and two thirds of the 100 height, centred in the 19 width.
        p.drawEllipse(QPointF(9.5, 33), 5, 5);
        p.drawEllipse(QPointF(9.5, 67), 5, 5);
    });
}

// The rebuild's progress frame n (2..9): a dial filling up with the work done.
QPixmap indexFrame(int n, QSize size)
{
    return drawn({36, 39}, size, Qt::transparent, [&](QPainter &p) {
        const QRectF dial(3, 4.5, 30, 30);
        p.setPen(QPen(QColor(0, 0, 128), 2));
        p.setBrush(Qt::white);
        p.drawEllipse(dial);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 128, 0));
        // Angles are in sixteenths of a degree, starting at twelve o'clock; the negative span runs
        // clockwise. Frame 2 fills an eighth, frame 5 (-2880) half, and frame 9 the whole dial.
        p.drawPie(dial.adjusted(3, 3, -3, -3), 90 * 16, -int(360 * 16 * (n - 1) / 8.0));
    });
}

QString vectorPath(const QString &name)
{
    return ":/pictures/" + name + ".svg";
}

} // namespace

void initResources()
{
    initUiResourcesOnce();
}

bool hasBitmap(const QString &name)
{
    return !bitmap(name).isNull();
}

QStringList vectorBitmapNames()
{
    initResources();
    QStringList names;
    // chopped(4) drops the ".svg" extension.
    for (const QString &file : QDir(":/pictures").entryList({"*.svg"}, QDir::Files, QDir::Name))
        names << file.chopped(4);
    return names;
}

QPixmap bitmap(const QString &name, QSize size)
{
    initResources();
    QPixmap pm;
    // A vector file under a name takes precedence over the drawn pictures.
    if (QFile::exists(vectorPath(name))) {
        QSvgRenderer renderer(vectorPath(name));
        const QSize target = size.isValid() ? size : renderer.defaultSize();
        pm = QPixmap(target);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        // The renderer fills the whole pixmap, so a size of another aspect ratio stretches the
        // picture.
        renderer.render(&p);
        return pm;
    }
    // Matches names such as "R7A" (digit 7 in yellow) or "R_R" (red separator). The middle
    // character chooses between a digit and a separator.
    if (name.size() == 3 && name[0] == 'R' && QString("BVAR").contains(name[2])) {
        if (name[1].isDigit())
            pm = timerDigit(name[1].digitValue(), name[2], size);
        else if (name[1] == '_')
            pm = timerSeparator(name[2], size);
    } else if (name.size() == 7 && name.startsWith("INDEXA") && name[6] >= '2' && name[6] <= '9') {
        pm = indexFrame(name[6].digitValue(), size);
    }
    return pm;
}

} // namespace ui
