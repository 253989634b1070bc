#include "imaging/icon_sizes.h"

#include "imaging/icon_file.h"
#include "imaging/png_writer.h"
#include "imaging/synth.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace pdl::imaging {

bool ParseIconSizes(const char* text, std::vector<int>* out) {
    out->clear();
    if (!text || !*text)
        return false;
    const char* p = text;
    while (true) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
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
bool MakeImage(const ConstImageView& picture, int size, std::vector<uint8_t>* data) {
    FitPlacement at;
    if (!FitPicture(picture.width, picture.height, size, &at))
        return false;
    std::vector<uint8_t> fitted;
    ConstImageView src = picture;
    if (at.scaled) {
        fitted.assign(size_t(at.width) * 4 * at.height, 0);
        const ImageView dst{fitted.data(), at.width, at.height, ptrdiff_t(at.width) * 4};
        if (!Resample32(picture, dst, kKeysCubic))
            return false;
        src = {fitted.data(), at.width, at.height, ptrdiff_t(at.width) * 4};
    }
    IconCanvas canvas;
    if (!MakeCanvas(size, 32, &canvas))
        return false;
    PlaceOnCanvas(src, 4, at, &canvas);
    if (size >= kMaxLargeIconSize) {
        const ConstImageView view{canvas.color.data(), size, size, ptrdiff_t(size) * 4};
        return EncodePng(view, data);
    }
    const size_t xor_ = canvas.color.size(), and_ = canvas.mask.size();
    data->assign(sizeof(IconBitmapHeader) + xor_ + and_, 0);
    uint8_t* h = data->data();
    WriteU32(h, 40);
    WriteU32(h + 4, uint32_t(size));
    WriteU32(h + 8, uint32_t(size) * 2);
    WriteU16(h + 12, 1);
    WriteU16(h + 14, 32);
    WriteU32(h + 20, uint32_t(xor_ + and_));
    std::memcpy(h + 40, canvas.color.data(), xor_);
    std::memcpy(h + 40 + xor_, canvas.mask.data(), and_);
    return true;
}

} // namespace

bool SynthesizeSizedIcon(const ConstImageView& picture, const std::vector<int>& sizes,
                         std::vector<uint8_t>* out) {
    out->clear();
    if (!picture.data || sizes.empty() || sizes.size() > kMaxIconSizes)
        return false;
    try {
        std::vector<std::vector<uint8_t>> data(sizes.size());
        std::vector<IconImage> images(sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i) {
            const int s = sizes[i];
            if (s < 1 || s > kMaxLargeIconSize || !MakeImage(picture, s, &data[i]))
                return false;
            IconDirEntry& e = images[i].entry;
            e.width = e.height = uint8_t(s >= 256 ? 0 : s);
            e.planes = 1;
            e.bitCount = 32;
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
