#include "ui/Image.h"

#include "core/Messages.h"
#include "ui/Bitmaps.h"

#include <FreeImage.h>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPainter>

#include <cstring>

namespace ui {

namespace {

QString &libraryName()
{
    static QString name = QStringLiteral("freeimage");
    return name;
}

// The picture library, loaded for one decoding and freed after it. Every function is
// looked up when called; one that cannot be reached shows the alert and does nothing.
class PictureLibrary
{
public:
    PictureLibrary()
        : m_library(libraryName())
    {
        if (libraryName() == QLatin1String("freeimage"))
            m_library.setFileNameAndVersion(libraryName(), 3);
        if (!m_library.load()) {
            // Debian ships the versioned file; a development machine also has the bare one.
            m_library.setFileName(libraryName());
            m_library.load();
        }
    }
    ~PictureLibrary() { m_library.unload(); }

    template<typename F>
    F function(const char *name)
    {
        auto f = reinterpret_cast<F>(m_library.isLoaded() ? m_library.resolve(name) : nullptr);
        if (!f)
            core::QORMSG("AL",
                         QString("Error code: %1 loading %2")
                             .arg(m_library.errorString(), QString::fromLatin1(name))
                             .toStdString());
        return f;
    }

private:
    QLibrary m_library;
};

} // namespace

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
    updateGeometry();
    update();
    return true;
}

QImage Image::FILOADIMG(const QString &file)
{
    PictureLibrary library;
    const QByteArray path = QFile::encodeName(file);

    auto getFileType = library.function<decltype(&FreeImage_GetFileType)>("FreeImage_GetFileType");
    const FREE_IMAGE_FORMAT format = getFileType ? getFileType(path.constData(), 0) : FIF_UNKNOWN;
    auto load = library.function<decltype(&FreeImage_Load)>("FreeImage_Load");
    if (!load || format == FIF_UNKNOWN)
        return {};
    FIBITMAP *decoded = load(format, path.constData(), 0);
    if (!decoded)
        return {};

    auto convert
        = library.function<decltype(&FreeImage_ConvertTo32Bits)>("FreeImage_ConvertTo32Bits");
    auto width = library.function<decltype(&FreeImage_GetWidth)>("FreeImage_GetWidth");
    auto height = library.function<decltype(&FreeImage_GetHeight)>("FreeImage_GetHeight");
    auto pitch = library.function<decltype(&FreeImage_GetPitch)>("FreeImage_GetPitch");
    auto bits = library.function<decltype(&FreeImage_GetBits)>("FreeImage_GetBits");
    auto unload = library.function<decltype(&FreeImage_Unload)>("FreeImage_Unload");
    QImage image;
    FIBITMAP *rgba = convert ? convert(decoded) : nullptr;
    if (rgba && width && height && pitch && bits) {
        const int w = int(width(rgba)), h = int(height(rgba));
        const unsigned stride = pitch(rgba);
        const BYTE *pixels = bits(rgba);
        image = QImage(w, h, QImage::Format_ARGB32);
        // FreeImage keeps rows bottom-up, in the same BGRA byte order as ARGB32 here.
        for (int y = 0; y < h && pixels; ++y)
            std::memcpy(
                image.scanLine(y), pixels + std::size_t(h - 1 - y) * stride, std::size_t(w) * 4);
    }
    if (unload) {
        if (rgba)
            unload(rgba);
        unload(decoded);
    }
    return image;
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
    libraryName() = name;
}

void Image::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    if (m_stretch)
        p.drawImage(rect(), m_picture);
    else
        p.drawImage(QPoint(0, 0), m_picture);
}

} // namespace ui
