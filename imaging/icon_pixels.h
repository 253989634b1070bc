// An icon image as a picture: its pixels with straight alpha, whatever form the
// image is stored in, so that icons can be exported and compared. Pure: no
// windows.h.
#pragma once

#include "imaging/picture.h"

#include <cstddef>
#include <cstdint>

namespace pdl::imaging {

// The parts of an image in bitmap form. Rows are bottom-up and padded to 4
// bytes; a set mask bit is a transparent pixel.
struct IconBitmapParts {
    int width = 0, height = 0;
    int bitCount = 0;                    // 1, 4, 8, 16, 24 or 32
    const uint8_t* colorTable = nullptr; // blue, green, red, reserved
    size_t colorTableEntries = 0;
    const uint8_t* color = nullptr;
    size_t colorBytes = 0;
    const uint8_t* mask = nullptr; // may be null: every pixel opaque
    size_t maskBytes = 0;
};

// The pixels of a bitmap-form image. A 32-bit image takes its alpha from its
// fourth bytes, unless they are all 0 (an image of the older kind), when the
// mask decides as for the other depths. False when a part is short or the
// depth unsupported.
bool DecodeIconBitmap(const IconBitmapParts& parts, Picture* out);

// Image data as it stands in an icon file or icon resource: a bitmap header
// with its color table, color bitmap and mask, or a PNG stream.
bool DecodeIconImage(const uint8_t* data, size_t size, Picture* out);

} // namespace pdl::imaging
