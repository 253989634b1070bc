// The engine's pixel work: a separable filtered resampler (24-bit, and 32-bit
// with colors weighted by their opacity), its six kernels, and the small
// operations on 32-bit pixel blocks and 1-bit masks around it.
//
// Bitmaps are stored bottom-up. A 24-bit pixel is blue, green, red; a 32-bit one
// blue, green, red, alpha. A mask has MaskStride(width) bytes per row, bottom row
// first, most significant bit leftmost; a set bit is a transparent pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdl::imaging {

enum ResampleFilter : int {
    kKeysCubic = 0, // also every id not listed
    kMitchell = 1,
    kBox = 2,
    kBSpline = 3,
    kBell = 4,
    kLanczos8 = 5,
};

// t is the distance from the output pixel's centre, in source pixels after scaling.
double FilterWeight(double t, int filter);
double FilterSupport(int filter);

// The source pixels that feed each output pixel along one axis, computed once per
// axis and reused across the other. Each list is a run of consecutive source
// indices; a weight the rules drop is stored as 0, which adds nothing.
struct ContributorLists {
    std::vector<int> first;      // first source index of list i
    std::vector<int> count;      // entries of list i
    std::vector<size_t> offset;  // where list i's weights start
    std::vector<double> weights; // all lists back to back
    std::vector<double> sums;    // sum of the kept weights of list i
};
// n source pixels to m output pixels; false when a length is below 1.
bool BuildContributors(int n, int m, int filter, ContributorLists* out);

struct ImageView {
    uint8_t* data;
    int width;
    int height;
    ptrdiff_t stride; // bytes from one stored row to the next
};
struct ConstImageView {
    const uint8_t* data;
    int width;
    int height;
    ptrdiff_t stride;
};

// Horizontal pass into an intermediate of the new width, then vertical. The
// destination has its own size; false when a size is below 1 or memory runs out.
bool Resample24(const ConstImageView& src, const ImageView& dst, int filter);
bool Resample32(const ConstImageView& src, const ImageView& dst, int filter);

inline size_t Stride24(int width) {
    return (size_t(width) * 3 + 3) & ~size_t(3);
}
inline size_t MaskStride(int width) {
    return ((size_t(width) + 31) / 32) * 4;
}

// 32-bit pixel blocks of width * 4 bytes per row.
void Premultiply(uint8_t* pixels, int width, int height);
// A color above its alpha (not a valid premultiplied pixel) is stored as 255.
void Unpremultiply(uint8_t* pixels, int width, int height);
void SetOpaque(uint8_t* pixels, int width, int height);
void AlphaFromMask(uint8_t* pixels, int width, int height, const uint8_t* mask);
// Mode 0: transparent where alpha is 0; mode 1: where alpha is at most 127.
// Padding bits at the end of each row stay clear.
void MaskFromAlpha(const uint8_t* pixels, int width, int height, uint8_t* mask, int mode);
// Opaque inside [left, right) x [top, bottom), y counted from the top; transparent
// elsewhere.
void MaskFromRect(uint8_t* mask, int width, int height, int left, int top, int right, int bottom);

} // namespace pdl::imaging
