#include "resources/Pictures.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <cstring>

namespace resources {

namespace {

// One domino tile with its two halves' pips, centred at (cx, cy), rotated.
void drawTile(QPainter &p, double cx, double cy, double size, double angle, int top, int bottom)
{
    p.save();
    p.translate(cx, cy);
    p.rotate(angle);
    const double w = size, h = size * 2;
    p.setPen(QPen(QColor(40, 40, 40), size * 0.04));
    p.setBrush(QColor(250, 248, 240));
    p.drawRoundedRect(QRectF(-w / 2, -h / 2, w, h), size * 0.12, size * 0.12);
    p.drawLine(QPointF(-w / 2 + size * 0.1, 0), QPointF(w / 2 - size * 0.1, 0));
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
        const double oy = half ? h / 4 : -h / 4;
        for (int i = 0; i < 9; ++i)
            if (kPips[value][i]) {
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
    QRadialGradient felt(512, 384, 700);
    felt.setColorAt(0, QColor(22, 110, 60));
    felt.setColorAt(1, QColor(8, 50, 28));
    p.fillRect(img.rect(), felt);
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
    img.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return {bytes.begin(), bytes.end()};
}

} // namespace

std::vector<std::uint8_t>
encodeJpeg(const std::uint8_t *argb, int width, int height, int bytesPerLine, int quality)
{
    // FreeImage stores rows bottom-up; the last flag says ours are top-down.
    FIBITMAP *bitmap = FreeImage_ConvertFromRawBits(const_cast<BYTE *>(argb),
                                                    width,
                                                    height,
                                                    bytesPerLine,
                                                    32,
                                                    FI_RGBA_RED_MASK,
                                                    FI_RGBA_GREEN_MASK,
                                                    FI_RGBA_BLUE_MASK,
                                                    TRUE);
    std::vector<std::uint8_t> out;
    if (!bitmap)
        return out;
    FIBITMAP *rgb = FreeImage_ConvertTo24Bits(bitmap);
    FIMEMORY *memory = FreeImage_OpenMemory();
    if (rgb && FreeImage_SaveToMemory(FIF_JPEG, rgb, memory, quality)) {
        BYTE *data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        out.assign(data, data + size);
    }
    FreeImage_CloseMemory(memory);
    if (rgb)
        FreeImage_Unload(rgb);
    FreeImage_Unload(bitmap);
    return out;
}

store::PictureFiles installationPictures()
{
    store::PictureFiles files;
    files["LogoSis.BMP"] = encodeBmp(background());
    const QImage logo = clubLogo().convertToFormat(QImage::Format_ARGB32);
    files["LogoClub.JPG"]
        = encodeJpeg(logo.constBits(), logo.width(), logo.height(), int(logo.bytesPerLine()));
    return files;
}

} // namespace resources
