/*
 * Checks picture sizes, allocates pixel blocks, tells a file's kind and decodes PNG or BMP into
 * ordinary memory. A path becomes a kind and an open StdioStream, which go to the stream overload;
 * there a PictureSink lets the decoder allocate the Picture's block. The allocators and the header
 * check share PictureSizeAllowed, so both apply the same limits. The header check reads from the
 * stream's start, not from where a decode stopped.
 */
#include "imaging/picture.h"

#include "common/base/text.h"
#include "imaging/bmp_decoder.h"
#include "imaging/png_decoder.h"

#include <cstring>
#include <new>

namespace pdl::imaging {

// The sides are tested first, which bounds the product at 2^30 and rules out overflow. 32768 x
// 2048 is exactly 2^26 pixels and passes; 32768 x 2049 does not.
bool PictureSizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

size_t MemoryStream::Read(void* buf, size_t n) {
    // pos_ never passes size_, so this can't wrap.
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
    // The size limit keeps the block within 2^28 bytes. It must come from the malloc family,
    // because PixelBlock releases it with std::free.
    return PixelBlock(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 4)));
}

PixelBlock AllocatePixelsUncleared(int width, int height) {
    if (!PictureSizeAllowed(width, height))
        return nullptr;
    return PixelBlock(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height * 4)));
}

uint8_t* PictureSink::Allocate(int width, int height) {
    // The assignment frees any earlier block, even when the new one can't be had.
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
    // A separator after the last dot means the dot belongs to a folder: "a.b/file" has no
    // extension.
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
    // Tested before opening, so a null path, which gives kNone, never reaches fopen.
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

bool PictureClaimsTooLarge(PictureStream& in, PictureKind kind, int64_t* width, int64_t* height) {
    // Enough for both formats: the PNG height ends at byte 23, the BMP height at byte 25.
    uint8_t h[26];
    if (in.Read(h, sizeof h) != sizeof h)
        return false;
    int64_t w = 0, v = 0;
    if (kind == PictureKind::kPng) {
        // The signature, then the header chunk first, as every decodable file has it.
        if (std::memcmp(h + 12, "IHDR", 4) != 0)
            return false;
        // Big-endian. The top byte is widened first so that 0x80000000 stays 2147483648 instead of
        // turning negative.
        w = (int64_t(h[16]) << 24) | (h[17] << 16) | (h[18] << 8) | h[19];
        v = (int64_t(h[20]) << 24) | (h[21] << 16) | (h[22] << 8) | h[23];
    } else if (kind == PictureKind::kBmp) {
        w = int32_t(uint32_t(h[18]) | (uint32_t(h[19]) << 8) | (uint32_t(h[20]) << 16) |
                    (uint32_t(h[21]) << 24));
        v = int32_t(uint32_t(h[22]) | (uint32_t(h[23]) << 8) | (uint32_t(h[24]) << 16) |
                    (uint32_t(h[25]) << 24));
        // Negated in 64 bits, where even the lowest 32-bit value has a positive counterpart.
        if (v < 0)
            v = -v; // top-down
    } else {
        return false;
    }
    // An allowed size also gives false: the decode then failed for another reason.
    if (w < 1 || v < 1 || PictureSizeAllowed(w, v))
        return false;
    *width = w;
    *height = v;
    return true;
}

bool PictureClaimsTooLarge(const char* path, int64_t* width, int64_t* height) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    uint8_t head[8] = {};
    const PictureKind kind = PictureKindFromHead(head, std::fread(head, 1, sizeof head, f));
    // The overload expects the signature at offset 0, and the kind test has already consumed up to
    // eight bytes.
    std::rewind(f);
    StdioStream src(f);
    const bool large = PictureClaimsTooLarge(src, kind, width, height);
    std::fclose(f);
    return large;
}

} // namespace pdl::imaging
