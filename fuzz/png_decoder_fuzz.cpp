#include "fuzz/picture_bound.h"
#include "imaging/png_decoder.h"
#include "imaging/synth.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(PDL_WIDE_FORMS)
// The decoder was compiled for instructions this processor may lack.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!__builtin_cpu_supports("ssse3") || !__builtin_cpu_supports("sse4.1") ||
        !__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("avx512bw") ||
        !__builtin_cpu_supports("avx512vbmi")) {
        std::fprintf(stderr, "png_decoder_wide_fuzz: this processor lacks the decoder's "
                             "instructions; nothing to run\n");
        std::exit(0);
    }
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdl::imaging;
    MemoryStream src(data, size);
    Picture p;
    pdl::fuzz::BoundedPictureSink sink(&p);
    if (DecodePngPixels(src, sink) && p.width <= 512 && p.height <= 512) {
        // What the picker does next with a small picture.
        std::vector<uint8_t> icon;
        SynthesizePictureIcon({p.pixels.get(), p.width, p.height, ptrdiff_t(p.Stride())}, 4, 32, 32,
                              &icon);
    }
    return 0;
}
