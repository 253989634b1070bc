#include "imaging/picture.h"

#include "common/base/text.h"
#include "imaging/bmp_decoder.h"
#include "imaging/png_decoder.h"

#include <cstring>
#include <new>

namespace pdl::imaging {

bool PictureSizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

size_t MemoryStream::Read(void* buf, size_t n) {
    const size_t left = size_ - pos_;
    if (n > left)
        n = left;
    if (n)
        std::memcpy(buf, data_ + pos_, n);
    pos_ += n;
    return n;
}

PixelBlock AllocatePixels(int width, int height) {
    if (!PictureSizeAllowed(width, height))
        return nullptr;
    return PixelBlock(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 4)));
}

PixelBlock AllocatePixelsUncleared(int width, int height) {
    if (!PictureSizeAllowed(width, height))
        return nullptr;
    return PixelBlock(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height * 4)));
}

uint8_t* PictureSink::Allocate(int width, int height) {
    out_->pixels = AllocatePixelsUncleared(width, height);
    if (!out_->pixels)
        return nullptr;
    out_->width = width;
    out_->height = height;
    return out_->pixels.get();
}

PictureKind PictureKindFromPath(const char* path) {
    if (!path)
        return PictureKind::kNone;
    const char* dot = std::strrchr(path, '.');
    if (!dot || std::strchr(dot, '\\') || std::strchr(dot, '/'))
        return PictureKind::kNone;
    if (EqualsNoCase(dot + 1, "bmp"))
        return PictureKind::kBmp;
    if (EqualsNoCase(dot + 1, "jpg"))
        return PictureKind::kJpeg;
    if (EqualsNoCase(dot + 1, "png"))
        return PictureKind::kPng;
    return PictureKind::kNone;
}

PictureKind PictureKindFromHead(const uint8_t* h, size_t size) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(h, kPng, 8) == 0)
        return PictureKind::kPng;
    if (size >= 2 && h[0] == 'B' && h[1] == 'M')
        return PictureKind::kBmp;
    if (size >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF)
        return PictureKind::kJpeg;
    return PictureKind::kNone;
}

bool DecodePictureStream(PictureStream& in, PictureKind kind, Picture* out) {
    PictureSink sink(out);
    // Decoders keep row buffers in containers; a picture too large for the address
    // space must fail the decode, not end the process that hosts the engine.
    try {
        switch (kind) {
        case PictureKind::kPng:
            return DecodePngPixels(in, sink);
        case PictureKind::kBmp:
            return DecodeBmpPixels(in, sink);
        default:
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DecodePictureStream(const char* path, Picture* out) {
    const PictureKind kind = PictureKindFromPath(path);
    if (kind != PictureKind::kPng && kind != PictureKind::kBmp)
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    StdioStream src(f);
    const bool ok = DecodePictureStream(src, kind, out);
    std::fclose(f);
    return ok;
}

} // namespace pdl::imaging
