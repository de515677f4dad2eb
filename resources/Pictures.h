#pragma once

#include "store/Schema.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace resources {

// The pictures of a new installation's "RECURSOS" folder: "LogoSis.BMP" (the main window's
// background) and "LogoClub.JPG" (the club logo of printed sheets).
store::PictureFiles installationPictures();

// Encodes 32-bit ARGB pixels (rows top to bottom) as a JPEG file through FreeImage; empty
// when that fails.
std::vector<std::uint8_t>
encodeJpeg(const std::uint8_t *argb, int width, int height, int bytesPerLine, int quality = 90);

// Decodes a picture file through FreeImage (JPEG, BMP, PNG and every other format it reads);
// a null image when that fails. The picture library is loaded for each call, so the program
// runs without it: when it cannot be loaded, each function that cannot be reached shows the
// alert "Error code: ..." (kind "AL") and nothing is decoded.
QImage decodePictureFile(const QString &file);

// The picture library looked for ("freeimage" unless a test names another).
void setPictureLibrary(const QString &name);

} // namespace resources
