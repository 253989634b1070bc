/*
 * Turns a size list and one picture into the bytes of a multi-size icon file. SynthesizeSizedIcon
 * checks its arguments, then MakeImages shares the sizes among threads, each running MakeImage to
 * fit, place and encode one image at a time. The finished buffers keep the order of the sizes and
 * are assembled into one file, with a directory entry for each. Failures, including exhausted
 * memory inside a worker, travel back as false.
 */
#include "imaging/icon_sizes.h"

#include "imaging/icon_file.h"
#include "imaging/png_writer.h"
#include "imaging/synth.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace pdl::imaging {

bool ParseIconSizes(const char* text, std::vector<int>* out) {
    out->clear();
    if (!text || !*text)
        return false;
    const char* p = text;
    while (true) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // An overflowing number comes back from strtol as the largest or smallest long, so the
        // range test refuses it too. An empty item, as after a trailing comma, has end == p. A
        // failure here leaves the sizes already parsed in out.
        if (end == p || v < 1 || v > kMaxLargeIconSize || out->size() == kMaxIconSizes)
            return false;
        for (int s : *out)
            if (s == v)
                return false;
        out->push_back(int(v));
        if (!*end)
            return true;
        if (*end != ',')
            return false;
        p = end + 1;
    }
}

namespace {

// One image: the fitted picture on a zero canvas, colors left straight, the
// mask transparent where alpha is 0.
// The 32-bit canvas as a 24-bit one with its mask from alpha: kept pixels
// (alpha 128 and up) laid over the button face, the others black and masked.
void ToMasked24(const IconCanvas& c32, IconCanvas* c24) {
    const int size = c32.size;
    const size_t s32 = CanvasStride(size, 32), s24 = CanvasStride(size, 24);
    for (int row = 0; row < size; ++row)
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &c32.color[s32 * row + 4 * size_t(x)];
            uint8_t* q = &c24->color[s24 * row + 3 * size_t(x)];
            const unsigned a = p[3];
            // Adding 127 rounds the division by 255 to the nearest value: a black channel at alpha
            // 128 gives (0 + 192 * 127 + 127) / 255 = 96.
            for (int k = 0; k < 3; ++k)
                q[k] = a < 128 ? 0 : uint8_t((p[k] * a + 192u * (255 - a) + 127) / 255);
        }
    MaskFromAlpha(c32.color.data(), size, size, c24->mask.data(), 1);
}

bool MakeImage(const ConstImageView& picture, int size, int depth, std::vector<uint8_t>* data) {
    FitPlacement at;
    if (!FitPicture(picture.width, picture.height, size, &at))
        return false;
    std::vector<uint8_t> fitted;
    ConstImageView src = picture;
    // Without scaling, src keeps pointing at the caller's pixels; otherwise it points into fitted,
    // which has to outlive PlaceOnCanvas.
    if (at.scaled) {
        fitted.assign(size_t(at.width) * 4 * at.height, 0);
        const ImageView dst{fitted.data(), at.width, at.height, ptrdiff_t(at.width) * 4};
        if (!Resample32(picture, dst, kKeysCubic))
            return false;
        src = {fitted.data(), at.width, at.height, ptrdiff_t(at.width) * 4};
    }
    IconCanvas canvas32, canvas24;
    if (!MakeCanvas(size, 32, &canvas32))
        return false;
    PlaceOnCanvas(src, 4, at, &canvas32);
    if (depth == 24 && size < kMaxLargeIconSize) {
        if (!MakeCanvas(size, 24, &canvas24))
            return false;
        ToMasked24(canvas32, &canvas24);
    }
    const IconCanvas& canvas = depth == 24 && size < kMaxLargeIconSize ? canvas24 : canvas32;
    if (size >= kMaxLargeIconSize) {
        const ConstImageView view{canvas.color.data(), size, size, ptrdiff_t(size) * 4};
        return EncodePng(view, data);
    }
    const size_t xor_ = canvas.color.size(), and_ = canvas.mask.size();
    data->assign(sizeof(IconBitmapHeader) + xor_ + and_, 0);
    uint8_t* h = data->data();
    WriteU32(h, 40);
    WriteU32(h + 4, uint32_t(size));
    // The icon form counts color and mask rows together, so a 16 pixel image states a height of
    // 32.
    WriteU32(h + 8, uint32_t(size) * 2);
    WriteU16(h + 12, 1);
    WriteU16(h + 14, uint16_t(canvas.depth));
    WriteU32(h + 20, uint32_t(xor_ + and_));
    std::memcpy(h + 40, canvas.color.data(), xor_);
    std::memcpy(h + 40 + xor_, canvas.mask.data(), and_);
    return true;
}

// Every size's image, on as many threads as there are processors (each size is
// fitted from the whole picture on its own, so the images are the same in any
// order); false when one fails.
bool MakeImages(const ConstImageView& picture, const std::vector<int>& sizes, int depth,
                std::vector<std::vector<uint8_t>>* data) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        // The atomic counter hands out each index once and a thread writes only that element of
        // data, so no lock is needed; data must already have sizes.size() elements. A thread that
        // sees failed set claims no more sizes.
        for (size_t i; !failed && (i = next++) < sizes.size();) {
            bool ok = false;
            // An exception leaving a thread's function would end the process, so exhausted memory
            // becomes a plain failure.
            try {
                ok = MakeImage(picture, sizes[i], depth, &(*data)[i]);
            } catch (const std::bad_alloc&) {
            }
            if (!ok)
                failed = true;
        }
    };
    const unsigned cores = std::thread::hardware_concurrency();
    // The calling thread works too, hence one less: 5 sizes on 4 processors give 3 helpers. An
    // empty list would wrap around below zero, so the caller refuses it first.
    const size_t helpers = std::min<size_t>(sizes.size(), cores ? cores : 1) - 1;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads: this one does the rest
        }
    }
    work();
    // The helpers use this function's locals by reference, so they must all end before it returns.
    for (std::thread& t : threads)
        t.join();
    return !failed;
}

} // namespace

bool SynthesizeSizedIcon(const ConstImageView& picture, const std::vector<int>& sizes,
                         std::vector<uint8_t>* out, int depth) {
    out->clear();
    if (!picture.data || sizes.empty() || sizes.size() > kMaxIconSizes ||
        (depth != 24 && depth != 32))
        return false;
    for (int s : sizes)
        if (s < 1 || s > kMaxLargeIconSize)
            return false;
    try {
        std::vector<std::vector<uint8_t>> data(sizes.size());
        std::vector<IconImage> images(sizes.size());
        if (!MakeImages(picture, sizes, depth, &data))
            return false;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const int s = sizes[i];
            IconDirEntry& e = images[i].entry;
            // A directory byte can't hold 256, so 0 stands for it.
            e.width = e.height = uint8_t(s >= 256 ? 0 : s);
            e.planes = 1;
            e.bitCount = uint16_t(s >= 256 ? 32 : depth);
            // The images only point into data, so its buffers must stay unchanged until the file
            // is assembled.
            images[i].data = data[i].data();
            images[i].size = data[i].size();
        }
        IconFile file;
        if (!AssembleIconFile(images.data(), images.size(), file))
            return false;
        out->assign(file.Data(), file.Data() + file.Size());
        return true;
    } catch (const std::bad_alloc&) {
        out->clear();
        return false;
    }
}

} // namespace pdl::imaging
