/*
 * Turns the bytes of one icon image into a bottom-up picture with straight alpha. DecodeIconImage
 * passes PNG data to the PNG decoder; for bitmap data it reads the header, then steps through
 * color table, color rows and mask, checking the bytes left before each step. The parts it gathers
 * point into the caller's data and are not copied. DecodeIconBitmap checks them again, as it can
 * be called on its own, and fills the output picture only once all pixels are converted.
 */
#include "imaging/icon_pixels.h"

#include "imaging/icon_file.h"
#include "imaging/png_decoder.h"

namespace pdl::imaging {

namespace {

bool MaskBit(const IconBitmapParts& p, size_t maskStride, int x, int row) {
    if (!p.mask)
        return false;
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 of the row, shifted right by 5.
    return (p.mask[maskStride * row + size_t(x) / 8] >> (7 - x % 8)) & 1;
}

} // namespace

bool DecodeIconBitmap(const IconBitmapParts& p, Picture* out) {
    const int bits = p.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (!PictureSizeAllowed(p.width, p.height) || !p.color)
        return false;
    const size_t stride = size_t(ColorRowBytes(uint64_t(p.width), uint64_t(bits)));
    const size_t maskStride = size_t(MaskRowBytes(uint64_t(p.width)));
    if (p.colorBytes < stride * p.height)
        return false;
    if (p.mask && p.maskBytes < maskStride * p.height)
        return false;
    if (bits <= 8 && (!p.colorTable || p.colorTableEntries == 0))
        return false;
    // One nonzero fourth byte anywhere makes the whole image use its own alpha and ignore the
    // mask. The break leaves only the row; the outer condition ends the scan.
    bool alpha = false;
    if (bits == 32)
        for (int row = 0; row < p.height && !alpha; ++row)
            for (int x = 0; x < p.width; ++x)
                if (p.color[stride * row + 4 * size_t(x) + 3]) {
                    alpha = true;
                    break;
                }
    // The block may start out uncleared because the loop below writes all four bytes of each
    // pixel.
    PixelBlock block = AllocatePixelsUncleared(p.width, p.height);
    if (!block)
        return false;
    for (int row = 0; row < p.height; ++row) {
        const uint8_t* s = p.color + stride * row;
        uint8_t* d = block.get() + size_t(p.width) * 4 * row;
        for (int x = 0; x < p.width; ++x, d += 4) {
            uint32_t b = 0, g = 0, r = 0, a = 255;
            if (bits <= 8) {
                const int perByte = 8 / bits;
                // Pixels are packed from the high bits down: at 4 bits, x = 3 is in byte 1 with
                // shift 0, its low half.
                const int shift = (perByte - 1 - x % perByte) * bits;
                size_t index = (s[x / perByte] >> shift) & ((1u << bits) - 1);
                // An index past a shortened color table reads nothing and gives black.
                const uint8_t* c =
                    index < p.colorTableEntries ? p.colorTable + 4 * index : nullptr;
                if (c) {
                    b = c[0];
                    g = c[1];
                    r = c[2];
                }
            } else if (bits == 16) { // 5-5-5
                const uint32_t v = uint32_t(s[2 * x]) | (uint32_t(s[2 * x + 1]) << 8);
                // Scales 0..31 to 0..255, rounding down: 31 gives 255, 16 gives 131. The top bit
                // of v is ignored.
                b = (v & 31) * 255 / 31;
                g = ((v >> 5) & 31) * 255 / 31;
                r = ((v >> 10) & 31) * 255 / 31;
            } else {
                const uint8_t* c = s + size_t(x) * (bits / 8);
                b = c[0];
                g = c[1];
                r = c[2];
                if (alpha)
                    a = c[3];
            }
            if (!alpha && MaskBit(p, maskStride, x, row))
                a = 0;
            // Clears the hidden color, so images that differ only under transparent pixels compare
            // as equal.
            if (a == 0)
                b = g = r = 0;
            d[0] = uint8_t(b);
            d[1] = uint8_t(g);
            d[2] = uint8_t(r);
            d[3] = uint8_t(a);
        }
    }
    out->width = p.width;
    out->height = p.height;
    out->pixels = std::move(block);
    return true;
}

bool DecodeIconImage(const uint8_t* data, size_t size, Picture* out) {
    if (!data)
        return false;
    if (IsPngData(data, size)) {
        MemoryStream in(data, size);
        PictureSink sink(out);
        return DecodePngPixels(in, sink);
    }
    if (!IsBitmapImageData(data, size) || size < sizeof(IconBitmapHeader))
        return false;
    const uint32_t headerSize = ReadU32(data);
    const int32_t width = int32_t(ReadU32(data + 4));
    // The stored height counts the color rows and the mask rows together: 64 means an image of 32
    // rows. Negative heights are refused below.
    const int32_t height2 = int32_t(ReadU32(data + 8));
    const int bits = ReadU16(data + 14);
    const uint32_t compression = ReadU32(data + 16);
    const uint32_t used = ReadU32(data + 32);
    if (compression != 0 || width < 1 || height2 < 2 || headerSize > size)
        return false;
    IconBitmapParts p;
    p.width = width;
    p.height = height2 / 2;
    p.bitCount = bits;
    size_t at = headerSize;
    if (bits <= 8) {
        const size_t full = size_t(1) << bits;
        // A count of 0, or one too large for the depth, means the full table: 16 entries at 4
        // bits.
        p.colorTableEntries = used && used < full ? used : full;
        // The header size was checked against size, so size - at can't wrap; each later step keeps
        // at within size too.
        if (size - at < 4 * p.colorTableEntries)
            return false;
        p.colorTable = data + at;
        at += 4 * p.colorTableEntries;
    }
    if (!PictureSizeAllowed(p.width, p.height))
        return false;
    const uint64_t colorBytes = ColorRowBytes(uint64_t(p.width), uint64_t(bits)) * p.height;
    if (size - at < colorBytes)
        return false;
    p.color = data + at;
    p.colorBytes = size_t(colorBytes);
    at += p.colorBytes;
    const uint64_t maskBytes = MaskRowBytes(uint64_t(p.width)) * p.height;
    if (size - at >= maskBytes) {
        p.mask = data + at;
        p.maskBytes = size_t(maskBytes);
    } else if (bits != 32) {
        // A 32-bit image gets here with a null mask, so it comes out fully opaque if its alpha
        // bytes are all 0.
        return false; // only an image with alpha may lack its mask
    }
    return DecodeIconBitmap(p, out);
}

} // namespace pdl::imaging
