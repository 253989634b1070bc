// Icon synthesis from a decoded picture, with the system's choices of size and
// depth, written to the context's converted picture file.
#pragma once

#include <windows.h>

#include "common/record/appearance_context_win.h"

#include <cstdint>
#include <vector>

namespace pdl::imaging {

// Takes over `picture` (deleted on every path). Writes a 16 x 16 and a large image
// (48 on Vista and later, otherwise the shell's icon size) to the converted
// picture file (a new "PDL" temporary file when none is set), then records that
// file as the converted picture and as the current tab's custom path. True only
// when the whole file was written; shows no message.
bool BuildIconFromPicture(HBITMAP picture, AppearanceContext& context);

// The choices it makes, for tests and pdltool.
int LargeIconSizeForPictures(); // 0 when the setting says 0
int IconDepthForPicture(int pictureBitCount);

// The two images composed by the system's functions (AlphaBlend for 32 bits when
// present) and written in the file layout; false on any failure.
bool SynthesizeIconBytes(HBITMAP picture, int largeSize, int depth, std::vector<uint8_t>* out);

} // namespace pdl::imaging
