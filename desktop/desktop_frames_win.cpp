/*
 * Loads an animated cursor file as GDI bitmaps and optional regions at one square size, and finds
 * the frame that belongs to an animation step. LoadDesktopFrames empties the output, opens the
 * file and passes a DesktopSink to the reader, which reserves the frame array and fills it slot by
 * slot through the sink. Slots and steps count from 1, the arrays from 0. Handles stored in a
 * frame belong to the DesktopFrames, and ReleaseDesktopFrames frees them, including those of a
 * half-built set after a failed load.
 */
#include "desktop/desktop_frames_win.h"

#include <cstdlib>
#include <cstring>

#include "common/base/scoped_win.h"
#include "imaging/ani_icon_win.h"
#include "imaging/icon_file_source_win.h"
#include "imaging/resample.h"
#include "imaging/resample_win.h"

namespace pdl::desktop {

namespace {

// A monochrome device-dependent bitmap from 1-bit DIB rows (bottom-up).
HBITMAP MonochromeFromMask(const uint8_t* mask, int width, int height) {
    HBITMAP ddb = ::CreateBitmap(width, height, 1, 1, nullptr);
    if (!ddb)
        return nullptr;
    // BITMAPINFO has room for one palette entry, but a 1-bit DIB needs two. Entry 0 stays black
    // from the zero initialization and entry 1 is set to white, so mask bits keep their values.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.colors[1] = {255, 255, 255, 0};
    ScopedWindowDc screen(nullptr);
    // SetDIBits returns the number of scan lines copied, so anything short of the full height
    // counts as failure.
    if (::SetDIBits(screen.Get(), ddb, 0, static_cast<UINT>(height), mask,
                    reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS) != height) {
        ::DeleteObject(ddb);
        return nullptr;
    }
    return ddb;
}

// Opaque pixels (mask bit 0) as a region, rows from the top, runs joined.
HRGN RegionFromMask(const uint8_t* mask, int size, bool overlaySquare) {
    const size_t stride = imaging::MaskStride(size);
    // A row has the most runs when opaque and transparent pixels alternate, which is (size + 1) /
    // 2. For size 32 that gives 32 * 16 + 1 = 513 rectangles.
    const size_t maxRects = static_cast<size_t>(size) * ((size + 1) / 2) + 1;
    const size_t bytes = sizeof(RGNDATAHEADER) + maxRects * sizeof(RECT);
    auto* data = static_cast<RGNDATA*>(std::malloc(bytes));
    if (!data)
        return nullptr;
    RECT* rects = reinterpret_cast<RECT*>(data->Buffer);
    DWORD count = 0;
    for (int y = 0; y < size; ++y) {
        // Mask rows are stored bottom-up while region coordinates run down, so y = 0 reads stored
        // row size - 1.
        const uint8_t* row = mask + static_cast<size_t>(size - 1 - y) * stride;
        int x = 0;
        while (x < size) {
            // The leftmost pixel is the highest bit: x = 10 tests byte 1 with 0x80 >> 2 = 0x20.
            // Set bits are transparent and skipped.
            while (x < size && (row[x / 8] & (0x80 >> (x % 8))))
                ++x;
            const int start = x;
            while (x < size && !(row[x / 8] & (0x80 >> (x % 8))))
                ++x;
            // A row ending in transparent pixels leaves x equal to start, and no empty rectangle
            // is added.
            if (x > start && count < maxRects)
                rects[count++] = {start, y, x, y + 1};
        }
    }
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = count;
    data->rdh.nRgnSize = count * sizeof(RECT);
    data->rdh.rcBound = {0, 0, size, size};
    HRGN region = ::ExtCreateRegion(
        nullptr, static_cast<DWORD>(sizeof(RGNDATAHEADER) + count * sizeof(RECT)), data);
    std::free(data);
    if (region && overlaySquare) {
        // The side is 11/32 of the size, rounded down: size 32 gives 11 and a square from (0, 21)
        // to (11, 32); size 48 gives 16.
        const int side = size * 11 / 32;
        HRGN square = ::CreateRectRgn(0, size - side, side, size);
        if (square) {
            ::CombineRgn(region, region, square, RGN_OR);
            ::DeleteObject(square);
        }
    }
    return region;
}

// Builds frames directly into the caller's DesktopFrames, held by reference, so that object must
// outlive the sink. A frame that fails midway may leave handles in its slot for
// ReleaseDesktopFrames.
class DesktopSink : public imaging::AniFrameSink {
public:
    DesktopSink(DesktopFrames& out, int size, bool regions, bool overlay)
        : out_(out), size_(size), regions_(regions), overlay_(overlay) {}

    bool Reserve(uint32_t frames) override {
        // Zeroed memory gives unbuilt slots null handles, which both the release loop and the
        // final check in LoadDesktopFrames rely on.
        out_.frames = static_cast<DesktopFrame*>(std::calloc(frames, sizeof(DesktopFrame)));
        out_.capacity = out_.frames ? frames : 0;
        return out_.frames != nullptr;
    }

    bool BuildFrame(uint32_t slot, const imaging::AniFrameImage& image) override {
        if (slot == 0 || slot > out_.capacity || image.width <= 0 || image.height <= 0)
            return false;
        DesktopFrame& frame = out_.frames[slot - 1];
        const bool deep = image.depth == 32;
        ScopedBitmap color(imaging::FrameColorBitmap(image));
        if (!color)
            return false;

        if (image.width == size_ && image.height == size_) {
            frame.mask = MonochromeFromMask(image.mask, size_, size_);
            if (!frame.mask)
                return false;
            frame.alpha = deep;
            // A region that can't be made stays null and does not fail the frame.
            if (regions_)
                frame.region = RegionFromMask(image.mask, size_, overlay_);
            // Ownership moves to the frame only at the end, so the earlier returns let
            // ScopedBitmap delete the bitmap.
            frame.color = color.Release();
            return true;
        }

        // Another size: resampled with the mask as transparency, premultiplied.
        const unsigned flags =
            imaging::kPremultiplyResult | (deep ? imaging::kUnpremultiplySource : 0u);
        // A 32-bit image brings its own alpha, so no mask is passed and its source is
        // unpremultiplied first; other depths take transparency from the mask.
        ScopedBitmap resized(imaging::ResampleMasked32(color.Get(), deep ? nullptr : image.mask,
                                                       size_, size_, imaging::kKeysCubic, flags));
        if (!resized)
            return false;
        DIBSECTION dib{};
        // GetObjectA fills a whole DIBSECTION only for a DIB section, so the size check guards the
        // direct read of bmBits.
        if (::GetObjectA(resized.Get(), sizeof dib, &dib) != sizeof dib || !dib.dsBm.bmBits)
            return false;
        const size_t maskBytes = imaging::MaskStride(size_) * static_cast<size_t>(size_);
        auto* mask = static_cast<uint8_t*>(std::calloc(maskBytes, 1));
        if (!mask)
            return false;
        // image.mask has the source dimensions, so a mask of the target size is derived from the
        // resampled alpha.
        imaging::MaskFromAlpha(static_cast<const uint8_t*>(dib.dsBm.bmBits), size_, size_, mask, 0);
        frame.mask = MonochromeFromMask(mask, size_, size_);
        if (frame.mask && regions_)
            frame.region = RegionFromMask(mask, size_, overlay_);
        std::free(mask);
        if (!frame.mask)
            return false;
        frame.alpha = true;
        frame.color = resized.Release();
        return true;
    }

private:
    DesktopFrames& out_;
    int size_;
    bool regions_;
    bool overlay_;
};

} // namespace

void ReleaseDesktopFrames(DesktopFrames& frames) {
    // Null handles are skipped and every field is reset, so calling this on an empty or already
    // released set does nothing harmful.
    for (uint32_t i = 0; i < frames.capacity; ++i) {
        DesktopFrame& f = frames.frames[i];
        if (f.color)
            ::DeleteObject(f.color);
        if (f.mask)
            ::DeleteObject(f.mask);
        if (f.region)
            ::DeleteObject(f.region);
    }
    std::free(frames.frames);
    frames.frames = nullptr;
    frames.capacity = 0;
    frames.size = 0;
    frames.timing.Clear();
}

bool LoadDesktopFrames(const char* path, int size, bool regions, bool overlaySquare,
                       DesktopFrames& out) {
    // Runs before the arguments are checked, so even a refused path or size drops the previous
    // frames.
    ReleaseDesktopFrames(out);
    if (!path || !path[0] || size <= 0 || size > 256)
        return false;
    ScopedHandle file(imaging::OpenForSharedRead(path));
    if (!file)
        return false;
    imaging::HandleSource source(file.Get());
    DesktopSink sink(out, size, regions, overlaySquare);
    if (!imaging::ReadAnimatedCursor(source, sink, out.timing) || out.timing.stepCount == 0) {
        ReleaseDesktopFrames(out);
        return false;
    }
    // Every frame the steps show must have been built.
    for (uint32_t i = 0; i < out.timing.frameCount && i < out.capacity; ++i) {
        if (!out.frames[i].color || !out.frames[i].mask) {
            ReleaseDesktopFrames(out);
            return false;
        }
    }
    out.size = size;
    return true;
}

const DesktopFrame* FrameOfStep(const DesktopFrames& frames, uint32_t step) {
    if (step == 0 || step > frames.timing.stepCount || !frames.timing.steps)
        return nullptr;
    // Follows step to record to frame, checking each index before use: step 3 reads steps[2],
    // whose record then names the frame index.
    const int32_t record = frames.timing.steps[step - 1].frameRecord;
    if (record < 0 || static_cast<uint32_t>(record) >= frames.timing.frameCount ||
        !frames.timing.frameRecords)
        return nullptr;
    const uint32_t index = frames.timing.frameRecords[record].frameIndex;
    if (index >= frames.capacity)
        return nullptr;
    // Points into the frame array, so it is valid only until the set is released or loaded again.
    return &frames.frames[index];
}

} // namespace pdl::desktop
