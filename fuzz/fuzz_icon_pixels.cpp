// Icon image data of any bytes as a picture (pdltool export): whatever decodes
// is written back as PNG and must read back the same.
#include "imaging/icon_pixels.h"
#include "imaging/png_decoder.h"
#include "imaging/png_writer.h"

#include <cstring>
#include <vector>

using namespace pdl::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Headers claim sizes; keep what a run allocates small.
    if (size >= 24 && data[0] == 0x89 && (data[16] | data[17] | data[20] | data[21]))
        return 0; // a PNG wider or taller than 65535
    if (size >= 12 && data[0] == 40 && (data[5] > 1 || data[6] || data[7] || data[9] > 3))
        return 0; // a bitmap over 511 pixels wide or 511 tall

    Picture picture;
    if (!DecodeIconImage(data, size, &picture) || picture.width > 1024 || picture.height > 1024)
        return 0;
    std::vector<uint8_t> png;
    if (!EncodePng({picture.pixels.get(), picture.width, picture.height,
                    ptrdiff_t(picture.Stride())},
                   &png))
        __builtin_trap(); // a decoded picture is always writable
    Picture back;
    MemoryStream in(png.data(), png.size());
    PictureSink sink(&back);
    if (!DecodePngPixels(in, sink) || back.width != picture.width ||
        std::memcmp(back.pixels.get(), picture.pixels.get(), picture.Stride() * picture.height))
        __builtin_trap();
    return 0;
}
