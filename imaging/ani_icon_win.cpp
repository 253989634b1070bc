// Frames of animated cursor files made into bitmaps.
#include "imaging/ani_icon_win.h"

#include "common/base/scoped_win.h"
#include "imaging/engine_heap.h"
#include "imaging/icon_file_source_win.h"
#include "imaging/resample.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace pdl::imaging {

namespace {

// Copies the bits into a new DIB section. The header must describe at least `bytes` bytes, since
// the copy is not checked against the section's size. Returns null on failure, leaving no bitmap
// behind.
HBITMAP MakeDibSection(const BITMAPINFO* info, const void* bits, size_t bytes) {
    void* pixels = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap && pixels)
        std::memcpy(pixels, bits, bytes);
    return pixels ? bitmap : (bitmap ? (::DeleteObject(bitmap), nullptr) : nullptr);
}

// Takes the frames ReadAnimatedCursor delivers and stores their bitmaps straight in the
// AnimatedIcon. A read that fails midway therefore leaves some frames built, which
// LoadAnimatedIconFile releases.
class BitmapSink : public AniFrameSink {
public:
    explicit BitmapSink(AnimatedIcon& icon) : icon_(icon) {}

    bool Reserve(uint32_t frames) override {
        icon_.frames = EngineAllocateArray<AnimationFrame>(frames);
        // Stays 0 when the allocation fails, so the loop in ReleaseAnimatedIcon never touches a
        // null array. That loop tests every slot, so slots not built yet must hold null handles.
        icon_.frameCapacity = icon_.frames ? frames : 0;
        return icon_.frames != nullptr;
    }

    bool BuildFrame(uint32_t slot, const AniFrameImage& image) override {
        // Slots count from 1: slot 1 fills frames[0], and slot 0 would index before the array.
        if (slot == 0 || slot > icon_.frameCapacity)
            return false;
        AnimationFrame& frame = icon_.frames[slot - 1];
        // Stored before the mask is tried, so that if the mask fails the color bitmap is still
        // found and deleted by ReleaseAnimatedIcon.
        frame.color = FrameColorBitmap(image);
        if (!frame.color)
            return false;
        icon_.framesHaveAlpha = image.depth == 32;
        // The mask shares the frame's width and height but has one bit per pixel, with entry 1 set
        // to white.
        FrameBitmapInfo maskInfo = FrameBitmapInfoOf(image);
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

FrameBitmapInfo FrameBitmapInfoOf(const AniFrameImage& image) {
    FrameBitmapInfo info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = image.width;
    info.header.biHeight = image.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(image.depth);
    info.header.biCompression = BI_RGB;
    info.header.biSizeImage = static_cast<DWORD>(image.colorBytes);
    // biClrUsed stays 0, which GDI reads as a full table for the depth, 16 entries at 4 bits for
    // example. Entries the file does not give remain zero, which is black.
    const size_t entries = image.colorTableEntries <= 256 ? image.colorTableEntries : 256;
    std::memcpy(info.colors, image.colorTable, entries * 4);
    return info;
}

HBITMAP FrameColorBitmap(const AniFrameImage& image) {
    const FrameBitmapInfo info = FrameBitmapInfoOf(image);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
    // CreateDIBitmap takes the bitmap's format from the DC, hence the screen's. Frames of 32 bits
    // stay a DIB section instead, because Premultiply needs direct access to their pixels.
    if (image.depth != 32) {
        ScopedWindowDc screen(nullptr);
        return ::CreateDIBitmap(screen.Get(), &info.header, CBM_INIT, image.color, bmi,
                                DIB_RGB_COLORS);
    }
    void* bits = nullptr;
    HBITMAP color = ::CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (color && !bits) {
        ::DeleteObject(color);
        return nullptr;
    }
    if (color) {
        // colorBytes must not exceed the section's size: 4096 bytes for a 32 x 32 frame. The
        // multiplication is done on the copy, so the image passed in keeps its own values.
        std::memcpy(bits, image.color, image.colorBytes);
        Premultiply(static_cast<uint8_t*>(bits), image.width, image.height);
    }
    return color;
}

// Empties the object so that it can be loaded again. The handles are deleted before the array that
// holds them; currentColor and currentMask only repeat handles of a frame, so they are cleared and
// not deleted.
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
    // Dropped only once the file is open: a path that cannot be opened keeps the old animation,
    // while a file that cannot be read as one leaves the object empty.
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
    // currentFrame counts from 1 like the sink's slots, so a successful read must leave it between
    // 1 and frameCapacity.
    icon.currentColor = icon.frames[icon.currentFrame - 1].color;
    icon.currentMask = icon.frames[icon.currentFrame - 1].mask;
    return true;
}

bool IsAnimatedCursorFile(const char* path) {
    ScopedHandle file(OpenForSharedRead(path));
    if (!file)
        return false;
    HandleSource source(file.Get());
    uint8_t head[12];
    return source.ReadExact(0, head, sizeof head) && IsAnimatedCursorHead(head, sizeof head);
}

bool LoadAnimatedIcon(AppearanceContext& context) {
    // Any tab other than 1 counts as 0, which keeps the index within the two entries used. A
    // custom path, when not empty, goes before the current one.
    const int tab = context.dialog.currentTab == 1 ? 1 : 0;
    const char* path =
        context.icons.customPath[tab][0] ? context.icons.customPath[tab] : context.icons.currentPath[tab];
    auto* icon = static_cast<AnimatedIcon*>(context.preview.animation);
    if (!icon) {
        void* block = EngineAllocate(sizeof(AnimatedIcon));
        if (!block)
            return false;
        // Built in a block of the engine's heap, so it must go through FreeAnimatedIcon and not
        // plain delete. It stays attached even when the load below fails, and the next load reuses
        // it.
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
    // Bitmaps first, then the destructor, then the block; the null pointer afterwards makes a
    // second call return early.
    ReleaseAnimatedIcon(*icon);
    icon->~AnimatedIcon();
    EngineRelease(icon);
    context.preview.animation = nullptr;
}

} // namespace pdl::imaging
