// Generated animated cursors and icons for the PDLDisp tests and benchmark:
// solid-color frames that a pixel sample tells apart.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/imaging/exe_builder.h"
#include "tests/support/test_support.h"

namespace pdl::test::disp {

// Frame colors (COLORREF) of the generated animations.
inline const COLORREF kPalette[] = {0x0000C0, 0x00C000, 0xC00000, 0x00C0C0, 0xC000C0, 0xC0C000};

// One frame image of a solid color (24-bit, or 32-bit opaque), with a clear mask.
inline Bytes SolidImage(int size, int bits, COLORREF color) {
    Bytes img = MakeBitmapImage(size, size, bits, 0);
    const size_t row = (static_cast<size_t>(size) * bits + 31) / 32 * 4;
    const int bpp = bits / 8;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = img.data() + 40 + y * row + x * bpp;
            p[0] = GetBValue(color);
            p[1] = GetGValue(color);
            p[2] = GetRValue(color);
            if (bpp == 4)
                p[3] = 255;
        }
    return img;
}

// A 32 x 32 white mark in the lower-left 8 x 8 corner, transparent elsewhere.
inline Bytes CornerImage() {
    Bytes img = SolidImage(32, 24, 0xFFFFFF);
    const size_t colorBytes = 32 * 3 * 32;
    uint8_t* mask = img.data() + 40 + colorBytes;
    for (int y = 0; y < 32; ++y) // bottom row first
        for (int x = 0; x < 32; ++x)
            if (!(y < 8 && x < 8))
                mask[y * 4 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return img;
}

// An animation of `frames` solid frames starting at palette entry `first`.
inline Bytes MakeAni(int frames, int first, uint32_t rate, int size = 32, int bits = 24) {
    std::vector<Bytes> icons;
    for (int i = 0; i < frames; ++i)
        icons.push_back(
            AniChunk("icon", MakeIconFile({SolidImage(size, bits, kPalette[(first + i) % 6])})));
    return AniFile({AniHeader(static_cast<uint32_t>(frames), static_cast<uint32_t>(frames), rate),
                    AniList("fram", icons)});
}

// The frames a sample shows: which palette entry, or -1 for anything else.
inline int PaletteIndex(COLORREF c) {
    for (int i = 0; i < 6; ++i)
        if (c == kPalette[i])
            return i;
    return -1;
}

// The shortcut overlay ("Shell Icons" 29) as a corner mark of our own: Wine's
// shell32 icon 29 is not an overlay and would cover the whole square.
inline bool UseCornerOverlay(const std::string& icoPath) {
    if (!WriteFileBytes(icoPath, MakeIconFile({CornerImage()})))
        return false;
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons", 0,
                        nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    const std::string value = icoPath + ",0";
    const bool ok = RegSetValueExA(h, "29", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

} // namespace pdl::test::disp
