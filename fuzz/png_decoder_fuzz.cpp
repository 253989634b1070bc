#include "fuzz/picture_bound.h"
#include "imaging/png_decoder.h"
#include "imaging/png_inflate.h"
#include "imaging/synth.h"
#include "imaging/vector_level.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Each input is decoded in every form of the row work this processor runs,
// from plain C up, and with zlib alone beside the fast inflater where the
// build has one; all must agree on success and on every pixel.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdl::imaging;
    const VectorLevel widest = AvailableVectorLevel();
    Picture first;
    bool firstOk = false;
    const bool fast = png::FastInflaterBuilt();
    for (int level = int(widest) + fast; level >= 0; --level) {
        // The first run takes the fast inflater, the others zlib.
        png::AllowFastInflater(level > int(widest));
        CapVectorLevel(VectorLevel(level > int(widest) ? int(widest) : level));
        MemoryStream src(data, size);
        Picture p;
        pdl::fuzz::BoundedPictureSink sink(&p);
        const bool ok = DecodePngPixels(src, sink);
        if (level == int(widest) + fast) {
            firstOk = ok;
            first = std::move(p);
            continue;
        }
        if (ok != firstOk ||
            (ok && (p.width != first.width || p.height != first.height ||
                    std::memcmp(p.pixels.get(), first.pixels.get(), p.Stride() * p.height) != 0)))
            std::abort(); // two forms of the decoder disagree
    }
    CapVectorLevel(VectorLevel::kAvx512);
    png::AllowFastInflater(true);
    if (firstOk && first.width <= 512 && first.height <= 512) {
        // What the picker does next with a small picture.
        std::vector<uint8_t> icon;
        SynthesizePictureIcon(
            {first.pixels.get(), first.width, first.height, ptrdiff_t(first.Stride())}, 4, 32, 32,
            &icon);
    }
    return 0;
}
