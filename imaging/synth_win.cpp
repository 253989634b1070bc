/*
 * Converts a GDI bitmap into an icon file on disk and records its path in the appearance context.
 * BuildIconFromPicture asks the system version and the registry metrics for the large size and the
 * depth, then has SynthesizeIconBytes run the portable synthesis, with BlendOnCanvas as placer
 * when AlphaBlend applies. The bytes are complete before a file is opened, and the context is
 * updated after the file has been written and closed, so a failed conversion leaves the recorded
 * state as it was.
 */
#include "imaging/synth_win.h"

#include "common/base/registry_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "imaging/picture_win.h"
#include "imaging/resample_win.h"
#include "imaging/synth.h"

#include <cstdlib>
#include <cstring>

namespace pdl::imaging {

namespace {

const char kMetricsKey[] = "Control Panel\\desktop\\WindowMetrics";

bool VersionAtLeast(DWORD major, DWORD minor) {
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExA(&v))
        return false;
    if (v.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return false; // the 9x family is 4.x
    // The minor number counts only when the majors are equal: 6.0 satisfies a request for 5.1.
    return v.dwMajorVersion > major || (v.dwMajorVersion == major && v.dwMinorVersion >= minor);
}

// A decimal string value of the metrics key: missing (-1) when the key or value
// can't be read or is empty, else its number.
enum class Metric { kNoKey, kMissing, kValue };
Metric ReadMetric(const char* name, long* value) {
    ScopedKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kMetricsKey, 0, KEY_QUERY_VALUE, key.Put()) !=
        ERROR_SUCCESS)
        return Metric::kNoKey;
    char text[32];
    // A failed query and an empty string are reported alike. Text that doesn't start with a number
    // still returns kValue, with strtol's result of 0.
    if (QueryRegString(key.Get(), name, text, sizeof text) != ERROR_SUCCESS || !text[0])
        return Metric::kMissing;
    *value = std::strtol(text, nullptr, 10);
    return Metric::kValue;
}

// Puts the fitted picture on a canvas of depth 32 through AlphaBlend: source
// over, constant alpha 255, per-pixel alpha.
bool BlendOnCanvas(const FittedPicture& fitted, const FitPlacement& at, IconCanvas* canvas,
                   void* context) {
    // The context is the AlphaBlend pointer itself, packed by SynthesizeIconBytes.
    const AlphaBlendProc blend = reinterpret_cast<AlphaBlendProc>(context);
    void* canvasBits = nullptr;
    ScopedBitmap target(CreateDibSection(canvas->size, canvas->size, 32, &canvasBits));
    void* srcBits = nullptr;
    ScopedBitmap source(CreateDibSection(fitted.width, fitted.height, 32, &srcBits));
    ScopedMemDc targetDc(CreateCompatibleDC(nullptr)), sourceDc(CreateCompatibleDC(nullptr));
    if (!target || !source || !targetDc || !sourceDc)
        return false;
    // One block copy is enough because this placer is chosen for 4-byte pictures, whose rows have
    // no padding in either buffer.
    std::memcpy(srcBits, fitted.pixels.data(), fitted.pixels.size());
    {
        // The inner scope puts the DCs' former bitmaps back before the sections and DCs are
        // destroyed.
        ScopedSelectObject t(targetDc.Get(), target.Get()), s(sourceDc.Get(), source.Get());
        BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        if (!blend(targetDc.Get(), at.x, at.y, at.width, at.height, sourceDc.Get(), 0, 0, at.width,
                   at.height, bf))
            return false;
        // GDI may batch drawing calls, so the flush must come before canvasBits is read directly.
        GdiFlush();
    }
    std::memcpy(canvas->color.data(), canvasBits, canvas->color.size());
    MaskCanvas(at, canvas);
    return true;
}

} // namespace

int LargeIconSizeForPictures() {
    if (VersionAtLeast(6, 0))
        return 48;
    long size = 0;
    if (ReadMetric("Shell Icon Size", &size) != Metric::kValue)
        return 32;
    // A negative value becomes 0, which BuildIconFromPicture rejects. Sizes from 257 up to the cap
    // are returned here but refused by SynthesizePictureIcon.
    return size < 0 ? 0 : size > 100000 ? 100000 : int(size);
}

int IconDepthForPicture(int pictureBitCount) {
    if (pictureBitCount == 32 && VersionAtLeast(5, 1) && GetAlphaBlend())
        return 32;
    long bpp = 0;
    switch (ReadMetric("Shell Icon BPP", &bpp)) {
    case Metric::kNoKey:
        bpp = 32;
        break;
    case Metric::kMissing:
        bpp = 16;
        break;
    case Metric::kValue:
        break;
    }
    // The missing value's 16 is raised to 24 here, while an absent key keeps 32.
    return bpp < 24 ? 24 : bpp > 64 ? 64 : int(bpp);
}

bool SynthesizeIconBytes(HBITMAP picture, int largeSize, int depth, std::vector<uint8_t>* out) {
    DibPixels px;
    if (!GetDibPixels(picture, &px) || (px.bitCount != 32 && px.bitCount != 24))
        return false;
    const int bpp = px.bitCount / 8;
    // A 32-bit picture on a 32-bit canvas goes through AlphaBlend when the system
    // has it; everything else is copied.
    AlphaBlendProc blend = depth == 32 && bpp == 4 ? GetAlphaBlend() : nullptr;
    // The view points into the picture's own pixels, so the bitmap must stay alive during the
    // call. Without a placer PlaceOnCanvas does the work.
    return SynthesizePictureIcon({px.bits, px.width, px.height, px.stride}, bpp, largeSize, depth,
                                 out, blend ? BlendOnCanvas : nullptr,
                                 reinterpret_cast<void*>(blend));
}

bool BuildIconFromPicture(HBITMAP picture, AppearanceContext& context) {
    // Takes ownership at once, so the bitmap is deleted on failure too and the caller must not use
    // it afterwards.
    ScopedBitmap owned(picture);
    DibPixels px;
    if (!GetDibPixels(picture, &px))
        return false;
    const int large = LargeIconSizeForPictures();
    if (large < 1)
        return false;
    std::vector<uint8_t> bytes;
    if (!SynthesizeIconBytes(picture, large, IconDepthForPicture(px.bitCount), &bytes))
        return false;
    // px.bits is invalid from here on; the icon bytes no longer depend on the bitmap.
    owned.Reset();

    char path[MAX_PATH];
    // A path from an earlier conversion is reused, so repeated conversions overwrite one file
    // instead of leaving a trail of temporary ones.
    if (context.icons.convertedPicture[0]) {
        if (!CopyText(path, sizeof path, context.icons.convertedPicture))
            return false;
    } else {
        char dir[MAX_PATH];
        const DWORD n = GetTempPathA(sizeof dir, dir);
        // GetTempPathA returns the needed length when the buffer is too small, hence the upper
        // check. With 0 as its number GetTempFileNameA creates the file, and CREATE_ALWAYS below
        // then overwrites it.
        if (!n || n >= sizeof dir || !GetTempFileNameA(dir, "PDL", 0, path))
            return false;
    }
    ScopedHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    if (!WriteFile(file.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        return false; // a partly written file stays; it is not recorded
    // The file was opened without sharing, so it has to be closed before its path is handed on.
    file.Reset();
    CopyText(context.icons.convertedPicture, sizeof context.icons.convertedPicture, path);
    // Any tab other than 1 is recorded under index 0.
    const int tab = context.dialog.currentTab == 1 ? 1 : 0;
    CopyText(context.icons.customPath[tab], sizeof context.icons.customPath[tab], path);
    context.icons.convertedPictureExists = 1;
    return true;
}

} // namespace pdl::imaging
