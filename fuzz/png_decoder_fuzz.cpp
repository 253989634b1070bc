/*
 * Decodes arbitrary bytes as a PNG and builds an icon from each small result.
 */
#include "fuzz/picture_bound.h"
#include "imaging/png_decoder.h"
#include "imaging/synth.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdl::imaging;
    MemoryStream src(data, size);
    Picture p;
    pdl::fuzz::BoundedPictureSink sink(&p);
    // The sink bounds only the area, so a 65536 x 1 picture could still pass; this limits each
    // side.
    if (DecodePngPixels(src, sink) && p.width <= 512 && p.height <= 512) {
        // What the picker does next with a small picture.
        std::vector<uint8_t> icon;
        SynthesizePictureIcon({p.pixels.get(), p.width, p.height, ptrdiff_t(p.Stride())}, 4, 32, 32,
                              &icon);
    }
    return 0;
}
