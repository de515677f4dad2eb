#pragma once

#include "store/Schema.h"

#include <cstdint>
#include <vector>

namespace resources {

// The pictures of a new installation's "RECURSOS" folder: "LogoSis.BMP" (the main window's
// background) and "LogoClub.JPG" (the club logo of printed sheets).
store::PictureFiles installationPictures();

// Encodes 32-bit ARGB pixels (rows top to bottom) as a JPEG file through FreeImage.
std::vector<std::uint8_t>
encodeJpeg(const std::uint8_t *argb, int width, int height, int bytesPerLine, int quality = 90);

} // namespace resources
