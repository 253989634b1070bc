#include "imaging/bmp_writer.h"

#include <cstring>
#include <new>

namespace pdl::imaging {

bool EncodeBmp32(const Picture& p, std::vector<uint8_t>* out) {
    if (!p.pixels || !PictureSizeAllowed(p.width, p.height))
        return false;
    const size_t pixels = p.Stride() * p.height;
    try {
        out->assign(54 + pixels, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* b = out->data();
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(54 + pixels));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(p.width));
    put32(22, uint32_t(p.height)); // bottom-up, as stored
    b[26] = 1;
    b[28] = 32;
    put32(34, uint32_t(pixels));
    std::memcpy(b + 54, p.pixels.get(), pixels);
    return true;
}

} // namespace pdl::imaging
