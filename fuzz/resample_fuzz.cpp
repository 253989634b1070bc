// Resampling at any sizes and with any filter id: no read outside the source,
// no write outside the result, whatever the scale; the base form and the AVX2
// one (where the processor has it) give the same bytes.
#include "imaging/resample.h"
#include "imaging/vector_level.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdl::imaging;
    if (size < 6)
        return 0;
    // Any side up to 64 (source) and 200 (result), but bounded areas of the
    // source, the intermediate (result width x source height) and the result:
    // every scale and shape is reached while each run stays cheap.
    constexpr int kMaxArea = 512;
    const int sw = 1 + data[0] % 64, dw = 1 + data[2] % 200;
    const int sh = std::min(1 + data[1] % 64, std::max(1, kMaxArea / std::max(sw, dw)));
    const int dh = std::min(1 + data[3] % 200, std::max(1, kMaxArea / dw));
    const int filter = data[4] % 8; // ids above 5 are KeysCubic
    const bool wide = data[5] & 1;
    data += 6;
    size -= 6;
    const int bpp = wide ? 4 : 3;
    const size_t sstride = bpp == 4 ? size_t(sw) * 4 : Stride24(sw);
    const size_t dstride = bpp == 4 ? size_t(dw) * 4 : Stride24(dw);
    std::vector<uint8_t> src(sstride * sh), dst(dstride * dh);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = size ? data[i % size] : uint8_t(i);
    const ConstImageView in{src.data(), sw, sh, ptrdiff_t(sstride)};
    const ImageView out{dst.data(), dw, dh, ptrdiff_t(dstride)};
    if (AvailableVectorLevel() >= VectorLevel::kAvx2) {
        std::vector<uint8_t> base(dst.size());
        const ImageView baseOut{base.data(), dw, dh, ptrdiff_t(dstride)};
        const VectorLevel before = CapVectorLevel(VectorLevel::kSse41);
        const bool baseOk =
            wide ? Resample32(in, baseOut, filter) : Resample24(in, baseOut, filter);
        CapVectorLevel(before);
        const bool ok = wide ? Resample32(in, out, filter) : Resample24(in, out, filter);
        if (ok != baseOk || (ok && base != dst))
            std::abort(); // the two forms disagree
    }
    if (wide) {
        Resample32(in, out, filter);
        std::vector<uint8_t> mask(MaskStride(dw) * dh);
        MaskFromAlpha(dst.data(), dw, dh, mask.data(), filter & 1);
        AlphaFromMask(dst.data(), dw, dh, mask.data());
        Premultiply(dst.data(), dw, dh);
        Unpremultiply(dst.data(), dw, dh);
    } else {
        Resample24(in, out, filter);
    }
    return 0;
}
