/*
 * Turns a bottom-up picture into the bytes of a two-image icon file, entirely in memory.
 * SynthesizePictureIcon runs the same steps for the small and the large size: FitPicture chooses
 * the place, FitAndScale produces the pixels, MakeCanvas prepares a zeroed square, and
 * PlaceOnCanvas or the caller's placer fills in color and mask. WritePictureIcon then lays both
 * canvases out behind the file's header and directory. Color has to be in place before the mask is
 * made, because a 32-bit canvas derives its mask from alpha.
 */
#include "imaging/synth.h"

#include "imaging/picture.h"

#include <cstring>
#include <new>

namespace pdl::imaging {

namespace {

// Stores the low byte first, as the icon format requires. The caller must have sized the vector;
// nothing is checked here.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = uint8_t(x >> (8 * i));
}

void PutBitmapHeader(std::vector<uint8_t>& v, size_t at, int size, int depth, uint32_t imageSize) {
    Put32(v, at, 40);
    Put32(v, at + 4, uint32_t(size));
    // An icon's bitmap header counts the color rows and the mask rows together, so a 48-pixel
    // image states a height of 96.
    Put32(v, at + 8, uint32_t(size) * 2);
    Put16(v, at + 12, 1);
    Put16(v, at + 14, uint32_t(depth));
    Put32(v, at + 16, 0);
    Put32(v, at + 20, imageSize); // the mask's size, whatever the pixel data holds
}

void PutEntry(std::vector<uint8_t>& v, size_t at, int size, int depth, uint32_t bytes,
              uint32_t offset) {
    // The size field is a single byte, in which 0 stands for 256. Bytes 2 and 3 of the entry are
    // not written and keep the zeros the buffer was filled with.
    v[at] = uint8_t(size >= 256 ? 0 : size);
    v[at + 1] = uint8_t(size >= 256 ? 0 : size);
    Put16(v, at + 4, 1);
    Put16(v, at + 6, uint32_t(depth));
    Put32(v, at + 8, bytes);
    Put32(v, at + 12, offset);
}

} // namespace

bool FitPicture(int w, int h, int size, FitPlacement* out) {
    if (w < 1 || h < 1 || size < 1)
        return false;
    FitPlacement p;
    if (w == size && h == size) {
        p.width = p.height = size;
    } else if (w == h) {
        p.width = p.height = size;
        p.scaled = true;
    } else if (w > h) {
        p.width = size;
        // The ratio is first cut to a whole percentage, then applied: 300 x 200 into 16 gives 66,
        // then 66 * 16 / 100 = 10 rows, placed at y = 3. The 64-bit product keeps a large side
        // times 100 from overflowing.
        p.height = int((int64_t(h) * 100 / w) * size / 100);
        p.y = (size - p.height) / 2;
        p.scaled = true;
    } else {
        p.height = size;
        p.width = int((int64_t(w) * 100 / h) * size / 100);
        p.x = (size - p.width) / 2;
        p.scaled = true;
    }
    // Very long pictures end here. At size 16 a short side of 6% or less of the long one truncates
    // to 0 (6 * 16 / 100), while 7% still gives 1 pixel. out is left unchanged.
    if (p.width < 1 || p.height < 1)
        return false;
    *out = p;
    return true;
}

bool MakeCanvas(int size, int depth, IconCanvas* out) {
    if (size < 1 || size > kMaxLargeIconSize || (depth != 24 && depth != 32))
        return false;
    out->size = size;
    out->depth = depth;
    // These allocations may throw; SynthesizePictureIcon catches that, so another caller has to do
    // the same.
    out->color.assign(CanvasStride(size, depth) * size, 0);
    out->mask.assign(MaskStride(size) * size, 0);
    return true;
}

bool FitAndScale(const ConstImageView& picture, int bpp, const FitPlacement& at,
                 FittedPicture* out) {
    try {
        out->width = at.width;
        out->height = at.height;
        out->bytesPerPixel = bpp;
        if (!at.scaled) {
            // Unscaled means the place has the picture's own size, so rows match one to one. Each
            // source row must hold Stride() bytes, which for 24-bit pictures includes the padding.
            out->pixels.resize(size_t(out->Stride()) * at.height);
            for (int y = 0; y < at.height; ++y)
                std::memcpy(out->pixels.data() + out->Stride() * y,
                            picture.data + picture.stride * y, size_t(out->Stride()));
            return true;
        }
        out->pixels.assign(size_t(out->Stride()) * at.height, 0);
        const ImageView dst{out->pixels.data(), at.width, at.height, out->Stride()};
        if (bpp == 4) {
            if (!Resample32(picture, dst, kKeysCubic))
                return false;
            // Premultiplying has to follow the resampling, which weights colors by alpha itself.
            Premultiply(out->pixels.data(), at.width, at.height);
            return true;
        }
        return Resample24(picture, dst, kKeysCubic);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void MaskCanvas(const FitPlacement& at, IconCanvas* c) {
    // Depth 32 reads alpha from the canvas, so its pixels must be final by now; other depths need
    // just the rectangle.
    if (c->depth == 32)
        MaskFromAlpha(c->color.data(), c->size, c->size, c->mask.data(), 0);
    else
        MaskFromRect(c->mask.data(), c->size, c->size, at.x, at.y, at.x + at.width,
                     at.y + at.height);
}

void PlaceOnCanvas(const ConstImageView& fitted, int bpp, const FitPlacement& at, IconCanvas* c) {
    const size_t stride = CanvasStride(c->size, c->depth);
    const int out = c->depth / 8;
    for (int y = 0; y < at.height; ++y) {
        // Canvas rows are bottom-up; the place is counted from the top.
        const int row = c->size - 1 - (at.y + y);
        // Both sides are flipped. With size 48, at.y 6 and height 36, y = 0 reads fitted row 35
        // and writes canvas row 41; y = 35 reads row 0 and writes row 6.
        const uint8_t* s = fitted.data + fitted.stride * (at.height - 1 - y);
        uint8_t* d = c->color.data() + stride * row + size_t(out) * at.x;
        for (int x = 0; x < at.width; ++x, s += bpp, d += out) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (out == 4)
                d[3] = bpp == 4 ? s[3] : 0;
        }
    }
    MaskCanvas(at, c);
}

bool WritePictureIcon(const IconCanvas& small, const IconCanvas& large, std::vector<uint8_t>* out) {
    if (small.size != kSmallIconSize || small.depth != large.depth || large.size < 1)
        return false;
    const int d = small.depth, l = large.size;
    const uint32_t xs = uint32_t(CanvasStride(16, d) * 16);
    const uint32_t xl = uint32_t(CanvasStride(l, d) * l);
    const uint32_t ml = uint32_t(MaskStride(l) * l);
    // The copies below trust these lengths, so a canvas whose buffers don't match its size and
    // depth is refused. 64 is the small mask: 16 rows of 4 bytes.
    if (small.color.size() != xs || small.mask.size() != 64 || large.color.size() != xl ||
        large.mask.size() != ml)
        return false;
    try {
        // 182 is the 6-byte header, two 16-byte entries, two 40-byte bitmap headers and the
        // 64-byte small mask. With depth 32 and a large size of 48 the file takes 1024 + 182 +
        // 9216 + 384 = 10806 bytes.
        out->assign(size_t(xs) + 182 + xl + ml, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<uint8_t>& v = *out;
    Put16(v, 2, 1); // type: icon
    Put16(v, 4, 2); // two images
    PutEntry(v, 6, 16, d, xs + 104, 38);
    // The large image starts after 38 bytes of directory and the small image's xs + 104, hence xs
    // + 142.
    PutEntry(v, 22, l, d, xl + ml + 40, xs + 142);
    PutBitmapHeader(v, 38, 16, d, 64);
    std::memcpy(&v[78], small.color.data(), xs);
    std::memcpy(&v[78 + xs], small.mask.data(), 64);
    PutBitmapHeader(v, xs + 142, l, d, 64 + ml);
    std::memcpy(&v[xs + 182], large.color.data(), xl);
    std::memcpy(&v[xs + 182 + xl], large.mask.data(), ml);
    return true;
}

bool SynthesizePictureIcon(const ConstImageView& picture, int bpp, int largeSize, int depth,
                           std::vector<uint8_t>* out, CanvasPlacer placer, void* placerContext) {
    if (!picture.data || (bpp != 3 && bpp != 4) || largeSize < 1 || largeSize > kMaxLargeIconSize)
        return false;
    try {
        IconCanvas canvases[2];
        const int sizes[2] = {kSmallIconSize, largeSize};
        // Each size is scaled from the original picture, so the large image does not inherit
        // losses from the small one.
        for (int k = 0; k < 2; ++k) {
            FitPlacement at;
            FittedPicture fitted;
            if (!FitPicture(picture.width, picture.height, sizes[k], &at) ||
                !FitAndScale(picture, bpp, at, &fitted) ||
                !MakeCanvas(sizes[k], depth, &canvases[k]))
                return false;
            // A placer replaces PlaceOnCanvas completely and so must fill the mask as well as the
            // color.
            if (placer) {
                if (!placer(fitted, at, &canvases[k], placerContext))
                    return false;
                continue;
            }
            const ConstImageView view{fitted.pixels.data(), fitted.width, fitted.height,
                                      fitted.Stride()};
            PlaceOnCanvas(view, bpp, at, &canvases[k]);
        }
        return WritePictureIcon(canvases[0], canvases[1], out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace pdl::imaging
