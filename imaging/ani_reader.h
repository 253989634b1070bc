// The animated cursor reader: RIFF "ACON" files into frames (one normalised icon
// image each, handed to a sink that makes its bitmaps) and timed steps. Pure:
// no windows.h.
#pragma once

#include "imaging/icon_file.h"
#include "imaging/icon_file_source.h"

namespace pdl::imaging {

// A frame's "icon" chunk may be at most this large.
constexpr size_t kAniFrameBufferSize = 10240;
// Everything of a load except the bitmaps must fit this much memory.
constexpr size_t kAniMemoryLimit = 1048576;
constexpr size_t kAniMaxFrameImages = 4;

// One frame's image, normalised: its header describes the color bitmap alone
// (height halved, image size the color bitmap's bytes). Pointers into the
// reader's frame buffer, valid during the sink call only.
struct AniFrameImage {
    int width = 0, height = 0; // the frame size
    int depth = 0;             // working depth: 1, 4, 8, 24 or 32
    const uint8_t* header = nullptr;
    const uint8_t* colorTable = nullptr; // 2, 16 or 256 entries for depths 1, 4, 8
    size_t colorTableEntries = 0;
    const uint8_t* color = nullptr; // ((W x depth + 31) / 32) x 4 x H bytes
    size_t colorBytes = 0;
    const uint8_t* mask = nullptr; // ((W + 31) / 32) x 4 x H bytes
    size_t maskBytes = 0;
};

class AniFrameSink {
public:
    virtual ~AniFrameSink() = default;
    // Room for `frames` frames, from the header.
    virtual bool Reserve(uint32_t frames) = 0;
    // Builds frame slot `slot` (1-based); false fails the load.
    virtual bool BuildFrame(uint32_t slot, const AniFrameImage& image) = 0;
};

struct AniStep {
    uint32_t rate;       // jiffies
    int32_t frameRecord; // index into the frame records, -1 when the file never supplied that frame
};

struct AniFrameRecord {
    uint32_t frameIndex;
    uint32_t useCount; // steps that show it
};

// What a load yields besides the bitmaps. Owns its tables.
class AniAnimation {
public:
    AniAnimation() = default;
    ~AniAnimation() { Clear(); }
    AniAnimation(const AniAnimation&) = delete;
    AniAnimation& operator=(const AniAnimation&) = delete;
    void Clear();

    int frameWidth = 0, frameHeight = 0;
    uint32_t frameCount = 0; // frames actually read
    uint32_t stepCount = 0;
    AniStep* steps = nullptr;
    AniFrameRecord* frameRecords = nullptr; // frameCount records, record i is frame i
    uint32_t currentFrame = 0;              // 1-based frame of step 0
};

// Reads an animated cursor file. True on success; on failure `out` is empty
// and the sink may hold frames it must release.
bool ReadAnimatedCursor(ByteSource& source, AniFrameSink& sink, AniAnimation& out);

// The RIFF "ACON" check on the first 12 bytes.
bool IsAnimatedCursorHead(const uint8_t* head, size_t size);

} // namespace pdl::imaging
