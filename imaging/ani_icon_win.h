// Animated cursor files as ready-to-draw frames: a color and a mask bitmap per
// frame and the timed steps that show them.
#pragma once

#include <windows.h>

#include "imaging/ani_reader.h"
#include "common/record/appearance_context_win.h"

namespace pdl::imaging {

struct AnimationFrame {
    HBITMAP color; // device-dependent, or a premultiplied 32-bit DIB section
    HBITMAP mask;  // 1-bit DIB section, black and white
};

struct AnimatedIcon {
    int frameWidth = 0, frameHeight = 0;
    bool framesHaveAlpha = false; // 32-bit frames: draw with per-pixel alpha
    AnimationFrame* frames = nullptr;
    uint32_t frameCapacity = 0; // the header's frame count
    AniAnimation timing;        // steps, frame records, frame count read
    uint32_t currentFrame = 0;  // 1-based; the frame of step 0
    HBITMAP currentColor = nullptr, currentMask = nullptr;
};

// One frame's bitmap header and color table.
struct FrameBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};
FrameBitmapInfo FrameBitmapInfoOf(const AniFrameImage& image);
// The frame's color bitmap: a premultiplied 32-bit DIB section for 32-bit
// frames, else device-dependent. Null on failure.
HBITMAP FrameColorBitmap(const AniFrameImage& image);

// Reads the current tab's custom path or, when that is empty, its current path
// into the context's preview animation (allocated on first use), replacing what
// it held; sets the context's frames-have-alpha. False on any failure: the
// animation is then empty, except that a file that can't be opened leaves the
// previous one as it was.
bool LoadAnimatedIcon(AppearanceContext& context);
// Deletes the context's animation with all its bitmaps.
void FreeAnimatedIcon(AppearanceContext& context);

// The same on a path and an AnimatedIcon of the caller's.
bool LoadAnimatedIconFile(const char* path, AnimatedIcon& icon);
// Whether the file starts as an animated cursor does (RIFF "ACON"), whole or not.
bool IsAnimatedCursorFile(const char* path);
// Deletes every frame's bitmaps and frees the tables; the icon is empty after.
void ReleaseAnimatedIcon(AnimatedIcon& icon);

} // namespace pdl::imaging
