/*
 * Feeds arbitrary bytes to the bitmap pixel decoder; its result is ignored, since a run fails only
 * by crashing.
 */
#include "fuzz/picture_bound.h"
#include "imaging/bmp_decoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdl::imaging;
    MemoryStream src(data, size);
    Picture p;
    pdl::fuzz::BoundedPictureSink sink(&p);
    uint8_t palette[1024];
    int entries = 0;
    DecodeBmpPixels(src, sink, palette, &entries);
    return 0;
}
