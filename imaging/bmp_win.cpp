// BMP through the system's bitmap functions: the portable reader checks the file
// first, so that the system is never handed rows or runs the file doesn't hold.
#include "imaging/picture_win.h"

#include "common/base/scoped_win.h"
#include "imaging/bmp_decoder.h"

#include <cstring>
#include <new>

namespace pdl::imaging {

HBITMAP DecodeBmp(HANDLE file, void* palette, int* entries, void** bits) {
    if (bits)
        *bits = nullptr;
    FileHandleStream src(file);
    BmpFile bmp;
    try {
        if (!ReadBmpFile(src, &bmp))
            return nullptr;
    } catch (const std::bad_alloc&) { // pixel data too large to hold: no picture
        return nullptr;
    }
    CopyBmpPalette(bmp, palette, entries);

    // The header the system sees: a plain 40-byte one with the table it describes.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info = {};
    std::memcpy(&info.header, bmp.infoHeader, sizeof info.header);
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biClrUsed = DWORD(bmp.paletteEntries);
    info.header.biClrImportant = 0;
    if (bmp.compression == kBmpRle8 || bmp.compression == kBmpRle4)
        info.header.biSizeImage = DWORD(bmp.PixelSize()); // bounds the system's run reader
    if (bmp.bitCount <= 8)
        std::memcpy(info.colors, bmp.palette, 4 * size_t(bmp.paletteEntries));
    else if (bmp.compression == kBmpBitfields)
        std::memcpy(info.colors, bmp.masks, sizeof bmp.masks);

    ScopedWindowDc screen(nullptr);
    if (!screen)
        return nullptr;
    ScopedBitmap ddb(CreateDIBitmap(screen.Get(), &info.header, CBM_INIT, bmp.PixelData(),
                                    reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS));
    if (!ddb)
        return nullptr;
    void* p = nullptr;
    ScopedBitmap picture(CreatePictureBitmap(bmp.width, bmp.height, &p));
    if (!picture)
        return nullptr;
    BITMAPINFO out = {};
    InitDibHeader(&out.bmiHeader, bmp.width, bmp.height, 32);
    if (GetDIBits(screen.Get(), ddb.Get(), 0, UINT(bmp.height), p, &out, DIB_RGB_COLORS) !=
        bmp.height)
        return nullptr;

    // Alpha: 255, or the fourth bytes of a 32-bit file.
    uint8_t* px = static_cast<uint8_t*>(p);
    const size_t stride = BmpStride(bmp.width, bmp.bitCount);
    for (int y = 0; y < bmp.height; ++y) {
        uint8_t* row = px + size_t(bmp.width) * 4 * y;
        const uint8_t* file = bmp.PixelData() + stride * (bmp.topDown ? bmp.height - 1 - y : y);
        for (int x = 0; x < bmp.width; ++x)
            row[4 * x + 3] = bmp.bitCount == 32 ? file[4 * x + 3] : 255;
    }
    if (bits)
        *bits = p;
    return picture.Release();
}

} // namespace pdl::imaging
