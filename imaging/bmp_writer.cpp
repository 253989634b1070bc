/*
 * Builds the 54 header bytes in place, low byte first on any host; fields not written stay zero,
 * meaning uncompressed and no color table.
 */
#include "imaging/bmp_writer.h"

#include <cstring>

namespace pdl::imaging {

bool Bmp32Header(int width, int height, uint8_t (&b)[kBmp32HeaderSize]) {
    if (!PictureSizeAllowed(width, height))
        return false;
    // Rows of 4-byte pixels need no padding: 3 x 2 gives 24, file size 78.
    const size_t pixels = size_t(width) * 4 * size_t(height);
    std::memset(b, 0, sizeof b);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(kBmp32HeaderSize + pixels));
    put32(10, kBmp32HeaderSize);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height)); // bottom-up
    b[26] = 1;
    b[28] = 32;
    put32(34, uint32_t(pixels));
    return true;
}

} // namespace pdl::imaging
