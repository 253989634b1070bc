#include "fuzz/picture_bound.h"
#include "imaging/png_decoder.h"
#include "imaging/png_inflate.h"
#include "imaging/synth.h"
#include "imaging/vector_level.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace pdl::imaging;

struct Decoded {
    bool ok = false;
    Picture p;
};

Decoded Decode(const uint8_t* data, size_t size, VectorLevel level, bool fast,
               png::WorkerMode worker = png::WorkerMode::kNever) {
    CapVectorLevel(level);
    png::AllowFastInflater(fast);
    png::SetWorkerMode(worker);
    Decoded d;
    MemoryStream src(data, size);
    pdl::fuzz::BoundedPictureSink sink(&d.p);
    d.ok = DecodePngPixels(src, sink);
    return d;
}

bool SamePixels(const Decoded& a, const Decoded& b) {
    return a.p.width == b.p.width && a.p.height == b.p.height &&
           std::memcmp(a.p.pixels.get(), b.p.pixels.get(), a.p.Stride() * a.p.height) == 0;
}

} // namespace

// Each input is decoded with zlib in every form of the row work this processor
// runs, from plain C up, and with a second thread unfiltering while the caller
// inflates, which must all agree on success and on every pixel; and with the
// fast inflater where the build has one, which must decode every input zlib
// decodes to the same pixels (it may decode damaged data zlib refuses:
// png_inflate.h).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const VectorLevel widest = AvailableVectorLevel();
    const Decoded zlib = Decode(data, size, widest, false);
    for (int level = int(widest) - 1; level >= 0; --level) {
        const Decoded other = Decode(data, size, VectorLevel(level), false);
        if (other.ok != zlib.ok || (zlib.ok && !SamePixels(zlib, other)))
            std::abort(); // two forms of the row work disagree
    }
    const Decoded worker = Decode(data, size, widest, false, png::WorkerMode::kAlways);
    if (worker.ok != zlib.ok || (zlib.ok && !SamePixels(zlib, worker)))
        std::abort(); // the two roads disagree
    if (png::FastInflaterBuilt()) {
        const Decoded fast = Decode(data, size, widest, true);
        if (zlib.ok && (!fast.ok || !SamePixels(zlib, fast)))
            std::abort(); // the fast inflater lost what zlib decodes
    }
    CapVectorLevel(VectorLevel::kAvx512);
    png::AllowFastInflater(true);
    png::SetWorkerMode(png::WorkerMode::kAuto);
    if (zlib.ok && zlib.p.width <= 512 && zlib.p.height <= 512) {
        // What the picker does next with a small picture.
        std::vector<uint8_t> icon;
        SynthesizePictureIcon(
            {zlib.p.pixels.get(), zlib.p.width, zlib.p.height, ptrdiff_t(zlib.p.Stride())}, 4, 32,
            32, &icon);
    }
    return 0;
}
