/*
 * Scales GDI bitmaps by handing their pixels to the portable resampler. PrepareSource turns a
 * source into a DIB section of the depth the pass needs, either the caller's own or a copy; for
 * 32-bit work Resample32Common then settles the alpha channel and scales into a new section. Steps
 * that change source pixels must run on a copy, so the order of depth test, copying and alpha step
 * matters. A failure returns null, and the scoped handles free what was made so far.
 */
#include "imaging/resample_win.h"

#include "common/base/scoped_win.h"
#include "imaging/picture.h"
#include "imaging/picture_win.h"

#include <cstring>

namespace pdl::imaging {

namespace {

// The source as a bottom-up DIB section of `bitCount` bits: the section itself
// when it already is one (owned stays empty), otherwise a copy made by the system.
struct SourcePixels {
    ScopedBitmap owned;
    DibPixels px;
    bool copied = false;
};

// After success px may point into the caller's bitmap, so the source must outlive out. A section
// of another depth also fills px in the first test; the last line replaces that with the copy's
// description.
bool PrepareSource(HBITMAP source, int bitCount, SourcePixels* out) {
    if (GetDibPixels(source, &out->px) && out->px.bitCount == bitCount)
        return true;
    BITMAP bm;
    if (!source || !GetObjectA(source, sizeof bm, &bm) || bm.bmWidth < 1 || bm.bmHeight < 1)
        return false;
    void* bits = nullptr;
    out->owned.Reset(CreateDibSection(bm.bmWidth, bm.bmHeight, bitCount, &bits));
    if (!out->owned)
        return false;
    BITMAPINFO bmi = {};
    InitDibHeader(&bmi.bmiHeader, bm.bmWidth, bm.bmHeight, bitCount);
    ScopedWindowDc screen(nullptr);
    // GetDIBits converts the source to the depth given in bmi and returns the number of rows
    // copied, so a partial copy counts as failure.
    if (!screen || GetDIBits(screen.Get(), source, 0, UINT(bm.bmHeight), bits, &bmi,
                             DIB_RGB_COLORS) != bm.bmHeight)
        return false;
    out->copied = true;
    return GetDibPixels(out->owned.Get(), &out->px);
}

// A private copy of a 32-bit source, for the operations that change it.
bool OwnCopy(SourcePixels* s) {
    if (s->copied)
        return true;
    void* bits = nullptr;
    ScopedBitmap copy(CreateDibSection(s->px.width, s->px.height, 32, &bits));
    if (!copy)
        return false;
    // Copied row by row because the source has its own stride, while the new section packs width *
    // 4 bytes per row.
    for (int y = 0; y < s->px.height; ++y)
        std::memcpy(static_cast<uint8_t*>(bits) + size_t(s->px.width) * 4 * y,
                    s->px.bits + s->px.stride * y, size_t(s->px.width) * 4);
    s->owned = std::move(copy);
    s->copied = true;
    return GetDibPixels(s->owned.Get(), &s->px);
}

HBITMAP Resample32Common(HBITMAP source, const uint8_t* mask, bool useMask, int width, int height,
                         int filter, unsigned flags) {
    if (width < 1 || height < 1)
        return nullptr;
    SourcePixels s;
    // Must be read before PrepareSource, after which px is 32-bit whatever the source was.
    const bool wasDib32 = GetDibPixels(source, &s.px) && s.px.bitCount == 32;
    if (!PrepareSource(source, 32, &s))
        return nullptr;
    if (wasDib32) {
        if (flags & kUnpremultiplySource) {
            // Here px still points into the caller's bitmap, so the in-place change needs a copy
            // first. Resample32 weights colors by alpha itself, hence the step back from
            // premultiplied ones.
            if (!OwnCopy(&s))
                return nullptr;
            Unpremultiply(s.px.bits, s.px.width, s.px.height);
        }
    } else if (useMask && mask) {
        // Writing in place is fine here and in the next branch: a source that was not a 32-bit
        // section has already been copied by PrepareSource.
        AlphaFromMask(s.px.bits, s.px.width, s.px.height, mask);
    } else {
        SetOpaque(s.px.bits, s.px.width, s.px.height);
    }
    void* bits = nullptr;
    ScopedBitmap result(CreateDibSection(width, height, 32, &bits));
    if (!result)
        return nullptr;
    const ConstImageView src{s.px.bits, s.px.width, s.px.height, s.px.stride};
    const ImageView dst{static_cast<uint8_t*>(bits), width, height, ptrdiff_t(width) * 4};
    if (!Resample32(src, dst, filter))
        return nullptr;
    if (flags & kPremultiplyResult)
        Premultiply(static_cast<uint8_t*>(bits), width, height);
    return result.Release();
}

} // namespace

HBITMAP CreateDibSection(int width, int height, int bitCount, void** bits) {
    if (bits)
        *bits = nullptr;
    if (!PictureSizeAllowed(width, height) || (bitCount != 24 && bitCount != 32))
        return nullptr;
    if (bitCount == 32)
        return CreatePictureBitmap(width, height, bits);
    BITMAPINFO bmi = {};
    InitDibHeader(&bmi.bmiHeader, width, height, 24);
    void* p = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    // A section without a pixel pointer counts as a failure, so callers can test the handle alone
    // before writing through bits.
    if (bitmap && !p) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    if (bits)
        *bits = p;
    return bitmap;
}

HBITMAP ResampleBitmap24(HBITMAP source, int width, int height) {
    if (width < 1 || height < 1)
        return nullptr;
    SourcePixels s;
    if (!PrepareSource(source, 24, &s))
        return nullptr;
    void* bits = nullptr;
    ScopedBitmap result(CreateDibSection(width, height, 24, &bits));
    if (!result)
        return nullptr;
    const ConstImageView src{s.px.bits, s.px.width, s.px.height, s.px.stride};
    // 24-bit rows are padded to 4 bytes: a width of 5 takes 15 bytes of pixels and a stride of 16.
    const ImageView dst{static_cast<uint8_t*>(bits), width, height, ptrdiff_t(Stride24(width))};
    if (!Resample24(src, dst, kKeysCubic))
        return nullptr;
    return result.Release();
}

HBITMAP ResampleBitmap32(HBITMAP source, int width, int height, unsigned flags) {
    return Resample32Common(source, nullptr, false, width, height, kKeysCubic, flags);
}

HBITMAP ResampleMasked32(HBITMAP source, const uint8_t* mask, int width, int height, int filter,
                         unsigned flags) {
    return Resample32Common(source, mask, true, width, height, filter, flags);
}

AlphaBlendProc GetAlphaBlend() {
    static bool tried = false;
    static AlphaBlendProc proc = nullptr;
    // The flag, not the pointer, ends the search, so a failed lookup is remembered too and later
    // calls return null at once.
    if (!tried) {
        tried = true;
        // Kept loaded for the life of the process once found.
        if (HMODULE m = LoadLibraryA("msimg32.dll"))
            proc = reinterpret_cast<AlphaBlendProc>(
                reinterpret_cast<void*>(GetProcAddress(m, "AlphaBlend")));
    }
    return proc;
}

} // namespace pdl::imaging
