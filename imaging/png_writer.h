// Pictures as PNG data: 8-bit RGBA (straight alpha, as pictures hold it), one
// adaptive row filter per row, zlib deflate. Used for the 256-pixel images of
// icon files and for exporting images.
#pragma once

#include "imaging/resample.h"

#include <cstdint>
#include <vector>

namespace pdl::imaging {

// A bottom-up block of 4-byte blue, green, red, alpha pixels (the layout of
// Picture and IconCanvas) as a PNG stream. False for an empty or oversized
// picture, or when memory runs out; `out` is then empty.
bool EncodePng(const ConstImageView& bgra, std::vector<uint8_t>* out);

} // namespace pdl::imaging
