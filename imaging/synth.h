// Icon synthesis from a picture: a 16 x 16 image and one of the large icon size,
// each fitted with its aspect ratio kept and centred, written as a two-image icon
// file. The portable steps live here; the Win32 layer adds the system's choices
// (large size, depth, AlphaBlend) and the file.
#pragma once

#include "imaging/resample.h"

#include <cstdint>
#include <vector>

namespace pdl::imaging {

constexpr int kSmallIconSize = 16;
// The directory entry holds sizes up to 256 (written as 0).
constexpr int kMaxLargeIconSize = 256;

// Where a w x h picture goes in an S x S square; y counted from the top.
struct FitPlacement {
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool scaled = false; // false: the picture itself, at its own size
};
// False when a fitted side comes out as 0 pixels.
bool FitPicture(int width, int height, int size, FitPlacement* out);

struct IconCanvas {
    int size = 0;
    int depth = 0;
    std::vector<uint8_t> color; // bottom-up, CanvasStride bytes per row
    std::vector<uint8_t> mask;  // bottom-up, MaskStride bytes per row
};
inline size_t CanvasStride(int size, int depth) {
    return ((size_t(depth) * size + 31) / 32) * 4;
}

// A zero canvas of the given size and depth (24 or 32), or false.
bool MakeCanvas(int size, int depth, IconCanvas* out);

// The picture as it goes into the canvas: itself at its own size, or resampled
// with KeysCubic (32-bit pictures premultiplied afterwards). bytesPerPixel is 3
// or 4; rows are padded as in a DIB section.
struct FittedPicture {
    int width = 0, height = 0, bytesPerPixel = 4;
    std::vector<uint8_t> pixels; // bottom-up
    ptrdiff_t Stride() const {
        return bytesPerPixel == 4 ? ptrdiff_t(width) * 4 : ptrdiff_t(Stride24(width));
    }
};
bool FitAndScale(const ConstImageView& picture, int bytesPerPixel, const FitPlacement& at,
                 FittedPicture* out);

// Puts the fitted picture on the canvas at its place and makes the mask: a depth
// other than 32 copies it and masks the rectangle; depth 32 lays it over the zero
// canvas (which gives its pixels unchanged) and masks where alpha is 0.
void PlaceOnCanvas(const ConstImageView& fitted, int bytesPerPixel, const FitPlacement& at,
                   IconCanvas* canvas);
// The mask rule alone, for a canvas whose pixels were put there by other means.
void MaskCanvas(const FitPlacement& at, IconCanvas* canvas);

// The two-image file, byte for byte: header, two entries, then each image's
// bitmap header, color bitmap and mask.
bool WritePictureIcon(const IconCanvas& small, const IconCanvas& large, std::vector<uint8_t>* out);

// Puts a fitted picture on its canvas, masks included, when PlaceOnCanvas won't
// do (the Win32 layer blends through the system); false fails the synthesis.
using CanvasPlacer = bool (*)(const FittedPicture& fitted, const FitPlacement& at,
                              IconCanvas* canvas, void* context);

// Everything above: a picture (bottom-up, 3 or 4 bytes per pixel) to icon bytes.
bool SynthesizePictureIcon(const ConstImageView& picture, int bytesPerPixel, int largeSize,
                           int depth, std::vector<uint8_t>* out, CanvasPlacer placer = nullptr,
                           void* placerContext = nullptr);

} // namespace pdl::imaging
