// A picture as a 32-bit BMP file with its alpha in the fourth bytes, so that
// decoded pictures can be compared with other tools.
#pragma once

#include "imaging/picture.h"


namespace pdl::imaging {

constexpr size_t kBmp32HeaderSize = 54;

// The file and information headers of a 32-bit bottom-up BMP of width x height
// pixels; its rows, bottom row first, width * 4 bytes each, follow them. False
// over the picture size limits.
bool Bmp32Header(int width, int height, uint8_t (&header)[kBmp32HeaderSize]);

} // namespace pdl::imaging
