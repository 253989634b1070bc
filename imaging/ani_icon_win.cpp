// Frames of animated cursor files made into bitmaps.
#include "imaging/ani_icon_win.h"

#include "common/base/scoped_win.h"
#include "imaging/engine_heap.h"
#include "imaging/icon_file_source_win.h"
#include "imaging/resample.h"

#include <cstdlib>
#include <new>

namespace pdl::imaging {

namespace {

struct BitmapInfo256 {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

HBITMAP MakeDibSection(const BITMAPINFO* info, const void* bits, size_t bytes) {
    void* pixels = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap && pixels)
        std::memcpy(pixels, bits, bytes);
    return pixels ? bitmap : (bitmap ? (::DeleteObject(bitmap), nullptr) : nullptr);
}

class BitmapSink : public AniFrameSink {
public:
    explicit BitmapSink(AnimatedIcon& icon) : icon_(icon) {}

    bool Reserve(uint32_t frames) override {
        icon_.frames = EngineAllocateArray<AnimationFrame>(frames);
        icon_.frameCapacity = icon_.frames ? frames : 0;
        return icon_.frames != nullptr;
    }

    bool BuildFrame(uint32_t slot, const AniFrameImage& image) override {
        if (slot == 0 || slot > icon_.frameCapacity)
            return false;
        AnimationFrame& frame = icon_.frames[slot - 1];
        BitmapInfo256 info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = image.width;
        info.header.biHeight = image.height;
        info.header.biPlanes = 1;
        info.header.biBitCount = static_cast<WORD>(image.depth);
        info.header.biCompression = BI_RGB;
        info.header.biSizeImage = static_cast<DWORD>(image.colorBytes);
        std::memcpy(info.colors, image.colorTable, image.colorTableEntries * 4);
        const auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
        if (image.depth == 32) {
            ScopedBitmap color(MakeDibSection(bmi, image.color, image.colorBytes));
            if (!color)
                return false;
            DIBSECTION dib{};
            if (::GetObjectA(color.Get(), sizeof dib, &dib) != sizeof dib || !dib.dsBm.bmBits)
                return false;
            Premultiply(static_cast<uint8_t*>(dib.dsBm.bmBits), image.width, image.height);
            frame.color = color.Release();
            icon_.framesHaveAlpha = true;
        } else {
            ScopedWindowDc screen(nullptr);
            frame.color = ::CreateDIBitmap(screen.Get(), &info.header, CBM_INIT, image.color, bmi,
                                           DIB_RGB_COLORS);
            if (!frame.color)
                return false;
            icon_.framesHaveAlpha = false;
        }
        BitmapInfo256 maskInfo{};
        maskInfo.header = info.header;
        maskInfo.header.biBitCount = 1;
        maskInfo.header.biSizeImage = static_cast<DWORD>(image.maskBytes);
        maskInfo.colors[1] = {255, 255, 255, 0};
        frame.mask = MakeDibSection(reinterpret_cast<const BITMAPINFO*>(&maskInfo), image.mask,
                                    image.maskBytes);
        return frame.mask != nullptr;
    }

private:
    AnimatedIcon& icon_;
};

} // namespace

void ReleaseAnimatedIcon(AnimatedIcon& icon) {
    for (uint32_t i = 0; i < icon.frameCapacity; ++i) {
        if (icon.frames[i].color)
            ::DeleteObject(icon.frames[i].color);
        if (icon.frames[i].mask)
            ::DeleteObject(icon.frames[i].mask);
    }
    EngineRelease(icon.frames);
    icon.frames = nullptr;
    icon.frameCapacity = 0;
    icon.timing.Clear();
    icon.frameWidth = icon.frameHeight = 0;
    icon.framesHaveAlpha = false;
    icon.currentFrame = 0;
    icon.currentColor = icon.currentMask = nullptr;
}

bool LoadAnimatedIconFile(const char* path, AnimatedIcon& icon) {
    ScopedHandle file(OpenForSharedRead(path));
    if (!file)
        return false;
    ReleaseAnimatedIcon(icon);
    HandleSource source(file.Get());
    BitmapSink sink(icon);
    if (!ReadAnimatedCursor(source, sink, icon.timing)) {
        ReleaseAnimatedIcon(icon);
        return false;
    }
    icon.frameWidth = icon.timing.frameWidth;
    icon.frameHeight = icon.timing.frameHeight;
    icon.currentFrame = icon.timing.currentFrame;
    icon.currentColor = icon.frames[icon.currentFrame - 1].color;
    icon.currentMask = icon.frames[icon.currentFrame - 1].mask;
    return true;
}

bool LoadAnimatedIcon(AppearanceContext& context) {
    const int tab = context.dialog.currentTab == 1 ? 1 : 0;
    const char* path =
        context.icons.customPath[tab][0] ? context.icons.customPath[tab] : context.icons.currentPath[tab];
    auto* icon = static_cast<AnimatedIcon*>(context.preview.animation);
    if (!icon) {
        void* block = EngineAllocate(sizeof(AnimatedIcon));
        if (!block)
            return false;
        icon = new (block) AnimatedIcon;
        context.preview.animation = icon;
    }
    const bool ok = LoadAnimatedIconFile(path, *icon);
    context.icons.framesHaveAlpha = icon->framesHaveAlpha ? 1 : 0;
    return ok;
}

void FreeAnimatedIcon(AppearanceContext& context) {
    auto* icon = static_cast<AnimatedIcon*>(context.preview.animation);
    if (!icon)
        return;
    ReleaseAnimatedIcon(*icon);
    icon->~AnimatedIcon();
    EngineRelease(icon);
    context.preview.animation = nullptr;
}

} // namespace pdl::imaging
