// The resampler over DIB sections, and AlphaBlend from msimg32 when the system
// has it. Results are new bottom-up DIB sections owned by the caller.
#pragma once

#include <windows.h>

#include "imaging/resample.h"

namespace pdl::imaging {

// Flags of ResampleBitmap32 and ResampleMasked32.
constexpr unsigned kUnpremultiplySource = 1; // a 32-bit source holds premultiplied colors
constexpr unsigned kPremultiplyResult = 2;

// A zero-filled bottom-up DIB section of 24 or 32 bits.
HBITMAP CreateDibSection(int width, int height, int bitCount, void** bits);

// KeysCubic. A source that is not a 24-bit DIB section is first copied into one.
HBITMAP ResampleBitmap24(HBITMAP source, int width, int height);
// KeysCubic. A 32-bit DIB section keeps its alpha; any other source is copied
// into a 32-bit section and made opaque.
HBITMAP ResampleBitmap32(HBITMAP source, int width, int height, unsigned flags);
// As ResampleBitmap32 with the caller's filter; a source that is not a 32-bit DIB
// section takes its alpha from `mask` (1-bit, the source's size), opaque without.
HBITMAP ResampleMasked32(HBITMAP source, const uint8_t* mask, int width, int height, int filter,
                         unsigned flags);

// msimg32's AlphaBlend, loaded by name once; null where the system lacks it.
using AlphaBlendProc = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int,
                                     BLENDFUNCTION);
AlphaBlendProc GetAlphaBlend();

} // namespace pdl::imaging
