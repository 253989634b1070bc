// Icon files of any set of sizes from one picture, as pdltool and the artwork
// build make them: every image 32 bits with straight alpha, the picture fitted
// and centred as the picker fits it; images of 256 pixels are stored as PNG,
// the form Vista reads them in. Pure: no windows.h.
#pragma once

#include "imaging/resample.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdl::imaging {

constexpr size_t kMaxIconSizes = 16;

// Parses "16,24,32,48,256": 1 to kMaxIconSizes sizes of 1 to 256 pixels, none twice.
bool ParseIconSizes(const char* text, std::vector<int>* out);

// A bottom-up 32-bit picture (blue, green, red, straight alpha) as icon file
// bytes with one image per size, in the order given. Depth 24 is the form for
// systems that draw icons through their masks only: a pixel at least half
// opaque is kept, laid over the classic button face (192, 192, 192) so that
// soft edges blend into the taskbar, the rest is masked; 256 stays PNG at 32
// bits. False when a size or the depth is out of range, a fitted side comes
// out as 0 pixels, or memory runs out. The sizes are made side by side on the
// processors there are (for pdltool; the shell's own code never calls this).
bool SynthesizeSizedIcon(const ConstImageView& picture, const std::vector<int>& sizes,
                         std::vector<uint8_t>* out, int depth = 32);

} // namespace pdl::imaging
