// The animated cursor reader: every frame it hands over is read to its last
// byte, as the bitmap builder does.
#include "imaging/ani_reader.h"

using namespace pdl::imaging;

namespace {
class TouchingSink : public AniFrameSink {
public:
    bool Reserve(uint32_t frames) override { return frames > 0; }
    bool BuildFrame(uint32_t, const AniFrameImage& image) override {
        unsigned sum = 0;
        // The header buffer holds 40 bytes plus four per colour table entry: 16 entries make 40 +
        // 64 = 104 bytes.
        for (size_t i = 0; i < 40 + image.colorTableEntries * 4; ++i)
            sum += image.header[i];
        for (size_t i = 0; i < image.colorBytes; ++i)
            sum += image.color[i];
        for (size_t i = 0; i < image.maskBytes; ++i)
            sum += image.mask[i];
        // Returning a value computed from the sum keeps the compiler from dropping the reads
        // above.
        return sum != 0xFFFFFFFFu;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    TouchingSink sink;
    AniAnimation ani;
    if (ReadAnimatedCursor(source, sink, ani)) {
        if (ani.frameCount == 0 || ani.steps[0].frameRecord < 0 || ani.currentFrame == 0)
            __builtin_trap();
        // A step's frameRecord may be negative, except the first one's; otherwise it must index an
        // existing frame, so with 3 frames 2 passes and 3 traps.
        for (uint32_t s = 0; s < ani.stepCount; ++s)
            if (ani.steps[s].frameRecord >= static_cast<int32_t>(ani.frameCount))
                __builtin_trap();
    }
    return 0;
}
