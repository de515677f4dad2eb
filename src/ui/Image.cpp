/*
 * Shows one picture, taken either from a named program bitmap or from a file decoded by the
 * resources picture decoder, at its own size or stretched to the widget. LoadImage keeps one of
 * the two names and clears the cached pixmap. paintEvent then renders a named bitmap again at the
 * pixel size and device ratio it is drawn at, while a file picture is painted from the decoded
 * QImage.
 */
#include "ui/Image.h"

#include "resources/Pictures.h"
#include "ui/Bitmaps.h"

#include <QFileInfo>
#include <QPainter>

namespace ui {

Image::Image(QWidget *parent)
    : QWidget(parent)
{}

std::unique_ptr<Image> Image::Define(const QString &resource, const QString &file)
{
    auto image = std::make_unique<Image>();
    image->LoadImage(resource, file);
    return image;
}

bool Image::LoadImage(const QString &resource, const QString &file)
{
    QImage loaded;
    // The resource name is tried first; if that bitmap comes back null, the call fails and does
    // not fall back to the file.
    if (!resource.isEmpty()) {
        loaded = bitmap(resource).toImage();
        if (loaded.isNull())
            return false;
        m_resource = resource;
        m_file.clear();
    } else if (!file.isEmpty() && QFileInfo(file).isFile()) {
        loaded = FILOADIMG(file);
        if (loaded.isNull())
            return false;
        m_file = file;
        m_resource.clear();
    } else {
        return false;
    }
    m_picture = loaded;
    // An empty pixmap never matches a non-empty pixel size, so the next paint renders the bitmap
    // anew.
    m_drawn = QPixmap();
    updateGeometry();
    update();
    return true;
}

QImage Image::FILOADIMG(const QString &file)
{
    return resources::decodePictureFile(file);
}

void Image::setStretch(bool stretch)
{
    m_stretch = stretch;
    update();
}

QSize Image::sizeHint() const
{
    return m_picture.isNull() ? QSize(0, 0) : m_picture.size();
}

void Image::setLibraryName(const QString &name)
{
    resources::setPictureLibrary(name);
}

void Image::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    if (!m_resource.isEmpty()) {
        const QSize shown = m_stretch ? size() : m_picture.size();
        const qreal ratio = devicePixelRatioF();
        // Example: a 100x50 picture on a screen with ratio 1.5 asks for a 150x75 pixel bitmap.
        const QSize pixels = (QSizeF(shown) * ratio).toSize();
        // The bitmap is only rendered again when the widget's size or the screen ratio changes the
        // pixel size.
        if (m_drawn.size() != pixels) {
            m_drawn = bitmap(m_resource, pixels);
            m_drawn.setDevicePixelRatio(ratio);
        }
        p.drawPixmap(QPoint(0, 0), m_drawn);
        return;
    }
    if (m_stretch)
        p.drawImage(rect(), m_picture);
    else
        p.drawImage(QPoint(0, 0), m_picture);
}

} // namespace ui
