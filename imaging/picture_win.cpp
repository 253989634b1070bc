/*
 * Decodes picture files into 32-bit DIB sections and, when asked, copies the result into a
 * Picture. DecodePictureFile picks the decoder by extension and lends it the open handle. For PNG,
 * FileHandleStream supplies the bytes and DibSink the section, so pixels are written straight into
 * the bitmap that is returned. The Picture overload runs the same path, then reads the section
 * through GetDibPixels.
 */
#include "imaging/picture_win.h"

#include "common/base/scoped_win.h"
#include "imaging/png_decoder.h"

#include <cstring>
#include <new>

namespace pdl::imaging {

namespace {

// Decodes straight into a new PictureBitmap.
class DibSink : public PixelSink {
public:
    // A refused size or failed creation leaves bits null, which tells the decoder to give up.
    uint8_t* Allocate(int width, int height) override {
        void* bits = nullptr;
        bitmap_.Reset(CreatePictureBitmap(width, height, &bits));
        return static_cast<uint8_t*>(bits);
    }
    HBITMAP Release() { return bitmap_.Release(); }
    HBITMAP Get() const { return bitmap_.Get(); }

private:
    ScopedBitmap bitmap_;
};

} // namespace

void InitDibHeader(BITMAPINFOHEADER* h, int width, int height, int bitCount) {
    *h = BITMAPINFOHEADER{};
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    h->biHeight = height; // bottom-up
    h->biPlanes = 1;
    h->biBitCount = WORD(bitCount);
    h->biCompression = BI_RGB;
}

HBITMAP CreatePictureBitmap(int width, int height, void** bits) {
    if (bits)
        *bits = nullptr;
    if (!PictureSizeAllowed(width, height))
        return nullptr;
    BITMAPINFO bmi = {};
    InitDibHeader(&bmi.bmiHeader, width, height, 32);
    void* p = nullptr;
    // With no file mapping given, the system allocates the pixel memory, and DeleteObject on the
    // bitmap frees it.
    HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    if (!bitmap || !p) {
        if (bitmap)
            DeleteObject(bitmap);
        return nullptr;
    }
    // Sections come zero-filled from the system.
    if (bits)
        *bits = p;
    return bitmap;
}

size_t FileHandleStream::Read(void* buf, size_t n) {
    size_t total = 0;
    while (total < n) {
        // ReadFile counts in a DWORD, so larger requests are split: 0x18000000 bytes take at least
        // two calls.
        DWORD chunk = n - total > 0x10000000 ? 0x10000000 : DWORD(n - total);
        DWORD got = 0;
        // An error and end of file (success with zero bytes) both stop the loop; the caller sees
        // only a short count.
        if (!ReadFile(file_, static_cast<uint8_t*>(buf) + total, chunk, &got, nullptr) || !got)
            break;
        total += got;
    }
    return total;
}

HBITMAP DecodePng(HANDLE file, void** bits) {
    if (bits)
        *bits = nullptr;
    FileHandleStream src(file);
    DibSink sink;
    try {
        if (!DecodePngPixels(src, sink))
            return nullptr;
    } catch (const std::bad_alloc&) { // row buffers of a picture too large: no picture
        return nullptr;
    }
    // Asked while the sink still holds the bitmap. The pointer is good only as long as the bitmap
    // lives.
    if (bits) {
        DibPixels px;
        if (GetDibPixels(sink.Get(), &px))
            *bits = px.bits;
    }
    return sink.Release();
}

HBITMAP DecodePictureFile(const char* path) {
    const PictureKind kind = PictureKindFromPath(path);
    if (kind == PictureKind::kNone)
        return nullptr;
    ScopedHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return nullptr;
    switch (kind) {
    case PictureKind::kPng:
        return DecodePng(file.Get());
    case PictureKind::kBmp:
        return DecodeBmp(file.Get());
    case PictureKind::kJpeg:
        return DecodeJpeg(file.Get());
    default:
        return nullptr;
    }
}

bool DecodePictureFile(const char* path, Picture* out) {
    ScopedBitmap bitmap(DecodePictureFile(path));
    DibPixels px;
    // A failed decode arrives here as a null bitmap, which GetDibPixels rejects. Other depths are
    // refused because a Picture row holds 4 bytes per pixel.
    if (!GetDibPixels(bitmap.Get(), &px) || px.bitCount != 32)
        return false;
    out->pixels = AllocatePixels(px.width, px.height);
    if (!out->pixels)
        return false;
    out->width = px.width;
    out->height = px.height;
    // Both sides count rows from the bottom, so y needs no flipping, whatever the sign of
    // px.stride.
    for (int y = 0; y < px.height; ++y)
        std::memcpy(out->Row(y), px.bits + px.stride * y, out->Stride());
    return true;
}

bool GetDibPixels(HBITMAP bitmap, DibPixels* out) {
    DIBSECTION ds;
    // For a bitmap that is not a DIB section GetObject fills only the smaller BITMAP, so the
    // returned size tells them apart.
    if (!bitmap || GetObjectA(bitmap, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits)
        return false;
    const BITMAPINFOHEADER& h = ds.dsBmih;
    out->width = h.biWidth;
    out->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out->bitCount = h.biBitCount;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 4 words, or
    // 16 bytes.
    const ptrdiff_t stride = ptrdiff_t(((size_t(h.biWidth) * h.biBitCount + 31) / 32) * 4);
    uint8_t* base = static_cast<uint8_t*>(ds.dsBm.bmBits);
    if (h.biHeight < 0) { // top-down: walk it from its last row
        // With 3 rows of 16 bytes, bits is base + 32 and row 2 lands back on base, the top row.
        out->bits = base + stride * (out->height - 1);
        out->stride = -stride;
    } else {
        out->bits = base;
        out->stride = stride;
    }
    return out->width > 0 && out->height > 0;
}

} // namespace pdl::imaging
