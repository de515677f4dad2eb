/*
 * Encodes raw 32-bit pixels as JPEG and decodes picture files of any type the picture library
 * detects, loading that library anew for each call through QLibrary and looking up each function
 * by name. It also paints the installation pictures with QPainter: a felt table of domino tiles
 * saved as BMP, and a club logo saved as JPEG through encodeJpeg. setPictureLibrary changes the
 * library name that later loads use. Bitmaps are released before the PictureLibrary owning the
 * looked-up functions goes out of scope and unloads the library.
 */
#include "resources/Pictures.h"

#include "core/Messages.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QPainter>
#include <QRadialGradient>

#include <cstring>

namespace resources {

namespace {

QString &libraryName()
{
    // A function-local static, so setPictureLibrary can replace the name at any time; each
    // PictureLibrary reads it when it is constructed.
    static QString name = QStringLiteral("freeimage");
    return name;
}

// The picture library, loaded for one call and freed after it. Every function is looked up
// when called; one that cannot be reached shows the alert and gives nullptr.
class PictureLibrary
{
public:
    PictureLibrary()
        : m_library(libraryName())
    {
        // Only the default name is first tried as the version 3 file; a name set through
        // setPictureLibrary is loaded as given.
        if (libraryName() == QLatin1String("freeimage"))
            m_library.setFileNameAndVersion(libraryName(), 3);
        if (!m_library.load()) {
            // Debian ships the versioned file; a development machine also has the bare one.
            m_library.setFileName(libraryName());
            m_library.load();
        }
    }
    // Once this object is gone, every pointer from function() refers to an unloaded library, so
    // callers keep it alive until their last library call.
    ~PictureLibrary() { m_library.unload(); }

    template<typename F>
    F function(const char *name)
    {
        // resolve is only called on a loaded library; otherwise f is null and the alert carries
        // the load error.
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

// decltype(&name) takes the pointer type from the header's declaration and #name gives the symbol
// to look up, so calls are checked against the header while the library itself is found only at
// run time.
#define PICTURE_FUNCTION(library, name) library.function<decltype(&name)>(#name)

// One domino tile with its two halves' pips, centred at (cx, cy), rotated.
void drawTile(QPainter &p, double cx, double cy, double size, double angle, int top, int bottom)
{
    // save and restore keep the caller's transform, pen and brush, so tiles can be drawn one after
    // another.
    p.save();
    p.translate(cx, cy);
    p.rotate(angle);
    // A tile is one size wide and two tall, drawn around the origin after translate and rotate, so
    // (cx, cy) is its centre.
    const double w = size, h = size * 2;
    p.setPen(QPen(QColor(40, 40, 40), size * 0.04));
    p.setBrush(QColor(250, 248, 240));
    p.drawRoundedRect(QRectF(-w / 2, -h / 2, w, h), size * 0.12, size * 0.12);
    p.drawLine(QPointF(-w / 2 + size * 0.1, 0), QPointF(w / 2 - size * 0.1, 0));
    // Indexed by a half's value and a cell of a 3 by 3 grid read row by row; top and bottom must
    // be 0 to 6, as the table has seven rows.
    static const int kPips[7][9] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 1, 0, 0, 0, 0},
        {1, 0, 0, 0, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {1, 0, 1, 0, 0, 0, 1, 0, 1},
        {1, 0, 1, 0, 1, 0, 1, 0, 1},
        {1, 0, 1, 1, 0, 1, 1, 0, 1},
    };
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20));
    for (int half = 0; half < 2; ++half) {
        const int value = half ? bottom : top;
        // Each half's grid is centred a quarter of the tile's height above or below the dividing
        // line.
        const double oy = half ? h / 4 : -h / 4;
        for (int i = 0; i < 9; ++i)
            if (kPips[value][i]) {
                // i % 3 gives the column and i / 3 the row, each shifted to -1..1 and spaced by
                // 0.27 of the width: cell 5 at size 54 lands at x = 14.58, level with the half's
                // centre.
                const double px = (i % 3 - 1) * w * 0.27;
                const double py = oy + (i / 3 - 1) * w * 0.27;
                p.drawEllipse(QPointF(px, py), size * 0.08, size * 0.08);
            }
    }
    p.restore();
}

QImage background()
{
    QImage img(1024, 768, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from the lighter colour at the centre of the 1024 by 768 image to the
    // darker one 700 pixels out.
    QRadialGradient felt(512, 384, 700);
    felt.setColorAt(0, QColor(22, 110, 60));
    felt.setColorAt(1, QColor(8, 50, 28));
    p.fillRect(img.rect(), felt);
    // Each row holds x, y, rotation in degrees, top value and bottom value; every tile is drawn 54
    // wide.
    const int tiles[][5] = {
        {300, 300, -20, 6, 6},
        {380, 330, 15, 6, 3},
        {460, 300, -5, 3, 1},
        {540, 350, 30, 1, 5},
        {620, 310, -12, 5, 5},
        {700, 360, 8, 5, 2},
        {520, 470, 95, 2, 4},
        {420, 480, 80, 4, 0},
    };
    for (const auto &t : tiles)
        drawTile(p, t[0], t[1], 54, t[2], t[3], t[4]);
    return img;
}

QImage clubLogo()
{
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 90, 40), 10));
    p.setBrush(QColor(230, 243, 234));
    // The ellipse leaves 20 pixels above and below inside the 400 by 300 image; the two tiles lean
    // 18 degrees either way about its middle.
    p.drawEllipse(QRectF(60, 20, 280, 260));
    drawTile(p, 165, 150, 60, -18, 6, 6);
    drawTile(p, 235, 150, 60, 18, 3, 5);
    return img;
}

std::vector<std::uint8_t> encodeBmp(const QImage &img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Converted to 24-bit RGB first, so the BMP carries no alpha channel.
    img.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return {bytes.begin(), bytes.end()};
}

} // namespace

std::vector<std::uint8_t>
encodeJpeg(const std::uint8_t *argb, int width, int height, int bytesPerLine, int quality)
{
    PictureLibrary library;
    // Every function is resolved before any work; if any is missing the result is an empty vector,
    // after an alert for each missing one.
    auto fromRaw = PICTURE_FUNCTION(library, FreeImage_ConvertFromRawBits);
    auto to24 = PICTURE_FUNCTION(library, FreeImage_ConvertTo24Bits);
    auto openMemory = PICTURE_FUNCTION(library, FreeImage_OpenMemory);
    auto save = PICTURE_FUNCTION(library, FreeImage_SaveToMemory);
    auto acquire = PICTURE_FUNCTION(library, FreeImage_AcquireMemory);
    auto closeMemory = PICTURE_FUNCTION(library, FreeImage_CloseMemory);
    auto unload = PICTURE_FUNCTION(library, FreeImage_Unload);
    std::vector<std::uint8_t> out;
    if (!fromRaw || !to24 || !openMemory || !save || !acquire || !closeMemory || !unload)
        return out;
    // FreeImage stores rows bottom-up; the last flag says ours are top-down.
    FIBITMAP *bitmap = fromRaw(const_cast<BYTE *>(argb),
                               width,
                               height,
                               bytesPerLine,
                               32,
                               FI_RGBA_RED_MASK,
                               FI_RGBA_GREEN_MASK,
                               FI_RGBA_BLUE_MASK,
                               TRUE);
    if (!bitmap)
        return out;
    FIBITMAP *rgb = to24(bitmap);
    // A memory stream opened without a buffer, which the save writes into.
    FIMEMORY *memory = openMemory(nullptr, 0);
    // The 24-bit copy is what gets saved; a failed conversion or save leaves out empty, and
    // quality goes to the save as its flags.
    if (rgb && save(FIF_JPEG, rgb, memory, quality)) {
        BYTE *data = nullptr;
        DWORD size = 0;
        // The acquired bytes belong to the memory stream, so they are copied into out before
        // closeMemory releases it.
        acquire(memory, &data, &size);
        out.assign(data, data + size);
    }
    // Past the first bitmap, every path releases the stream, the converted copy if one was made,
    // and then the original.
    closeMemory(memory);
    if (rgb)
        unload(rgb);
    unload(bitmap);
    return out;
}

QImage decodePictureFile(const QString &file)
{
    PictureLibrary library;
    const QByteArray path = QFile::encodeName(file);

    auto getFileType = PICTURE_FUNCTION(library, FreeImage_GetFileType);
    // The type is detected from the file itself, with a size argument of 0; an unresolved lookup
    // counts as unknown.
    const FREE_IMAGE_FORMAT format = getFileType ? getFileType(path.constData(), 0) : FIF_UNKNOWN;
    auto load = PICTURE_FUNCTION(library, FreeImage_Load);
    // A null QImage is the result for an unknown type, a missing function or a failed load.
    if (!load || format == FIF_UNKNOWN)
        return {};
    FIBITMAP *decoded = load(format, path.constData(), 0);
    if (!decoded)
        return {};

    auto convert = PICTURE_FUNCTION(library, FreeImage_ConvertTo32Bits);
    auto width = PICTURE_FUNCTION(library, FreeImage_GetWidth);
    auto height = PICTURE_FUNCTION(library, FreeImage_GetHeight);
    auto pitch = PICTURE_FUNCTION(library, FreeImage_GetPitch);
    auto bits = PICTURE_FUNCTION(library, FreeImage_GetBits);
    auto unload = PICTURE_FUNCTION(library, FreeImage_Unload);
    QImage image;
    // Converting to 32 bits gives four bytes per pixel, which the row copy below relies on.
    FIBITMAP *rgba = convert ? convert(decoded) : nullptr;
    if (rgba && width && height && pitch && bits) {
        const int w = int(width(rgba)), h = int(height(rgba));
        const unsigned stride = pitch(rgba);
        const BYTE *pixels = bits(rgba);
        // Image row y is copied from bitmap row h - 1 - y, so with h = 3 image row 0 comes from
        // bitmap row 2; each copy is w * 4 bytes, while stride steps over any padding at the end
        // of a bitmap row.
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

void setPictureLibrary(const QString &name)
{
    // Takes effect at the next PictureLibrary constructed; one that already exists keeps its
    // library.
    libraryName() = name;
}

store::PictureFiles installationPictures()
{
    store::PictureFiles files;
    // Two entries keyed by file name: the background as BMP and the logo as JPEG.
    files["LogoSis.BMP"] = encodeBmp(background());
    // ARGB32 gives the 32-bit rows that encodeJpeg hands to the library, with bytesPerLine as the
    // row pitch.
    const QImage logo = clubLogo().convertToFormat(QImage::Format_ARGB32);
    files["LogoClub.JPG"]
        = encodeJpeg(logo.constBits(), logo.width(), logo.height(), int(logo.bytesPerLine()));
    return files;
}

} // namespace resources
