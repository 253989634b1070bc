// pdltool ani FILE: what the animated cursor reader makes of a file.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"

#include "imaging/ani_reader.h"

#include <cstdio>
#include <vector>

namespace {

using namespace pdl::imaging;

// Counts frames and their depths; no bitmaps are made.
class DepthSink : public AniFrameSink {
public:
    bool Reserve(uint32_t) override { return true; }
    // Slots count from 1. The list grows to the highest slot seen, so if slot 3 comes first the
    // list becomes 0, 0, depth, and slots 1 and 2 stay 0 until they are built.
    bool BuildFrame(uint32_t slot, const AniFrameImage& image) override {
        if (depths.size() < slot)
            depths.resize(slot, 0);
        depths[slot - 1] = image.depth;
        return true;
    }
    std::vector<int> depths;
};

int Run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdltool ani FILE\n");
        return pdltool::kUsage;
    }
    StdioSource source(argv[1]);
    if (!source.IsOpen()) {
        pdltool::Fail("ani", argv[1], "cannot open it");
        return pdltool::kFailed;
    }
    // The sink must outlive the read, as the reader delivers the frames to it while the step table
    // goes into ani.
    DepthSink sink;
    AniAnimation ani;
    if (!ReadAnimatedCursor(source, sink, ani)) {
        pdltool::Fail("ani", argv[1], "not a readable animated cursor file");
        return pdltool::kFailed;
    }
    std::printf("frame size: %dx%d\nframes: %u\nsteps: %u\nrates:", ani.frameWidth, ani.frameHeight,
                ani.frameCount, ani.stepCount);
    for (uint32_t s = 0; s < ani.stepCount; ++s)
        std::printf(" %u", ani.steps[s].rate);
    std::printf("\nsequence:");
    for (uint32_t s = 0; s < ani.stepCount; ++s) {
        // A negative record means that the step has no frame to show; it prints as "-" so that the
        // sequence keeps one entry per step.
        if (ani.steps[s].frameRecord < 0)
            std::printf(" -");
        else
            std::printf(" %d", ani.steps[s].frameRecord);
    }
    std::printf("\n");
    // Printed numbers start at 0, so slot 1 appears as "frame 0". A line with 0 bits is a slot
    // that was skipped while a later one was built.
    for (size_t f = 0; f < sink.depths.size(); ++f)
        std::printf("frame %zu: %d bits\n", f, sink.depths[f]);
    return pdltool::kOk;
}

} // namespace

const pdltool::Command
    kAni("ani", "ani FILE",
         "Reads an animated cursor file as the preview does: frame size, frame and\n"
         "step counts, the rate of each step in jiffies and the frame it shows\n"
         "('-' for a frame the file never supplies).",
         Run);
