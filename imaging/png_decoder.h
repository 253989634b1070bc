// PNG decoding into 32-bit pixels (see picture.h). Every reader is bounded: chunk
// data streams through a fixed buffer, and image data that would inflate past
// the image, an unknown row filter or an unsupported format fails the decode.
#pragma once

#include "imaging/picture.h"

namespace pdl::imaging {

// Supported: palette (1, 2, 4, 8 bits), grayscale (1, 2, 4, 8, 16), gray with
// alpha (8, 16), RGB and RGBA (8, 16); both interlace methods. Chunk CRCs are not
// checked. A palette tRNS makes every pixel whose color equals a fully
// transparent entry's color transparent black; other tRNS values stay opaque.
bool DecodePngPixels(PictureStream& in, PixelSink& sink);

} // namespace pdl::imaging
