// Animated cursor frames made at the desktop icon size for the desktop list
// view: the engine's reader with the component's own sink.
#pragma once

#include <windows.h>

#include "imaging/ani_reader.h"

namespace pdl::desktop {

struct DesktopFrame {
    HBITMAP color = nullptr; // device-dependent, or a premultiplied 32-bit DIB section
    HBITMAP mask = nullptr;  // device-dependent monochrome
    bool alpha = false;      // draw with per-pixel alpha
    HRGN region = nullptr;   // opaque pixels, only when asked for
};

struct DesktopFrames {
    int size = 0; // S: every frame is S x S
    DesktopFrame* frames = nullptr;
    uint32_t capacity = 0;
    imaging::AniAnimation timing;
};

// Reads `path` into frames of size x size; regions from each frame's mask when
// asked for, with the lower-left overlay square added for a shortcut. False on
// any failure, with nothing left allocated.
bool LoadDesktopFrames(const char* path, int size, bool regions, bool overlaySquare,
                       DesktopFrames& out);
void ReleaseDesktopFrames(DesktopFrames& frames);

// The frame a 1-based step shows, or null when the step has none.
const DesktopFrame* FrameOfStep(const DesktopFrames& frames, uint32_t step);

} // namespace pdl::desktop
