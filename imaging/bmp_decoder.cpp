#include "imaging/bmp_decoder.h"

#include <algorithm>
#include <cstring>

namespace pdl::imaging {

namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// Largest pixel data span accepted: the largest picture at 32 bits, uncompressed.
constexpr uint64_t kMaxPixelBytes = uint64_t(kMaxPicturePixels) * 4 + 65536;

// Reads up to n bytes, or as many as the file has, growing out as data arrives,
// so that a lying size field costs no more memory than the file really has.
void ReadUpTo(PictureStream& in, size_t n, std::vector<uint8_t>* out) {
    out->clear();
    while (out->size() < n) {
        const size_t old = out->size();
        size_t step = n - old;
        if (step > (size_t(1) << 20))
            step = size_t(1) << 20;
        out->resize(old + step);
        const size_t got = in.Read(out->data() + old, step);
        out->resize(old + got);
        if (got != step)
            return;
    }
}

int MaskShift(uint32_t m) {
    int s = 0;
    while (m && !(m & 1)) {
        m >>= 1;
        ++s;
    }
    return s;
}

int MaskBits(uint32_t m) {
    int n = 0;
    for (; m; m &= m - 1)
        ++n;
    return n;
}

struct Channel {
    uint32_t mask;
    int shift;
    int bits;
    uint8_t Get(uint32_t v) const {
        if (!mask)
            return 0;
        uint32_t c = (v & mask) >> shift;
        if (bits >= 8)
            return uint8_t(c >> (bits - 8));
        // Widen by repeating the bits, so that a full channel becomes 255.
        uint32_t out = 0;
        for (int have = 0; have < 8; have += bits)
            out = (out << bits) | c;
        return uint8_t(out >> (((8 + bits - 1) / bits) * bits - 8));
    }
};

// RLE data; pixels it never sets stay black, as in a fresh bitmap. Reads are
// bounded by the data span, writes by the picture.
void DecodeRle(const BmpFile& b, uint32_t* out, bool four) {
    const uint8_t* p = b.PixelData();
    const uint8_t* end = p + b.PixelSize();
    auto color = [&](int index) -> uint32_t {
        const uint8_t* c = b.palette + 4 * (index & 255);
        return uint32_t(c[0]) | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16) | 0xFF000000u;
    };
    int x = 0, y = 0; // y counts from the bottom row, as stored
    auto put = [&](int index) {
        if (x < b.width && y < b.height)
            out[size_t(y) * b.width + x] = color(index);
        ++x;
    };
    while (end - p >= 2 && y < b.height) {
        const int n = p[0], v = p[1];
        p += 2;
        if (n) {
            for (int i = 0; i < n; ++i)
                put(four ? ((i & 1) ? (v & 15) : (v >> 4)) : v);
            continue;
        }
        if (v == 0) { // end of line
            x = 0;
            ++y;
        } else if (v == 1) { // end of bitmap
            return;
        } else if (v == 2) { // delta
            if (end - p < 2)
                return;
            x += p[0];
            y += p[1];
            p += 2;
        } else { // absolute run of v pixels, padded to a 16-bit boundary
            const size_t bytes = four ? (size_t(v) + 1) / 2 : size_t(v);
            if (size_t(end - p) < bytes)
                return;
            for (int i = 0; i < v; ++i)
                put(four ? ((i & 1) ? (p[i / 2] & 15) : (p[i / 2] >> 4)) : p[i]);
            p += bytes + (bytes & 1);
        }
    }
}

} // namespace

size_t BmpStride(int width, int bitCount) {
    return ((size_t(width) * bitCount + 31) / 32) * 4;
}

bool ReadBmpFile(PictureStream& in, BmpFile* b) {
    uint8_t head[54];
    if (in.Read(head, sizeof head) != sizeof head)
        return false;
    const uint32_t fileSize = Le32(head + 2);
    const uint32_t dataOffset = Le32(head + 10);
    std::memcpy(b->infoHeader, head + 14, 40);
    const uint32_t headerSize = Le32(head + 14);
    const int32_t w = int32_t(Le32(head + 18));
    const int32_t h = int32_t(Le32(head + 22));
    b->bitCount = Le16(head + 28);
    b->compression = Le32(head + 30);
    const uint32_t colorsUsed = Le32(head + 46);

    if (fileSize <= dataOffset || dataOffset < sizeof head || headerSize < 40)
        return false;
    if (h == INT32_MIN || !PictureSizeAllowed(w, h < 0 ? -int64_t(h) : h))
        return false;
    b->width = w;
    b->height = h < 0 ? -h : h;
    b->topDown = h < 0;
    const int bc = b->bitCount;
    switch (b->compression) {
    case kBmpRgb:
        if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32)
            return false;
        break;
    case kBmpRle8:
    case kBmpRle4:
        if (bc != (b->compression == kBmpRle8 ? 8 : 4) || b->topDown)
            return false;
        break;
    case kBmpBitfields:
        if (bc != 16 && bc != 32)
            return false;
        break;
    default:
        return false; // embedded JPEG or PNG, or unknown
    }

    // Everything after the fixed headers up to the file size. A size field that
    // overstates the file is common (writers that pad or miscount): the bytes
    // that are there are used, and the checks below still want every row.
    // Never more than the largest picture's data, whatever the field says.
    const uint64_t most = uint64_t(dataOffset) - sizeof head + kMaxPixelBytes;
    std::vector<uint8_t> rest;
    ReadUpTo(in, size_t(std::min<uint64_t>(fileSize - sizeof head, most)), &rest);
    // The color table follows the information header, whatever its version.
    const uint64_t tableAt = 14 + uint64_t(headerSize) - sizeof head;
    if (bc <= 8) {
        const int full = 1 << bc;
        b->paletteEntries = colorsUsed >= 1 && colorsUsed < uint32_t(full) ? int(colorsUsed) : full;
        if (tableAt + 4 * uint64_t(b->paletteEntries) > rest.size())
            return false;
        std::memcpy(b->palette, rest.data() + tableAt, 4 * size_t(b->paletteEntries));
    }
    if (b->compression == kBmpBitfields) {
        // Version 2 and later headers hold the masks where a version 1 file puts them.
        if (rest.size() < 12)
            return false;
        b->masks[0] = Le32(rest.data());
        b->masks[1] = Le32(rest.data() + 4);
        b->masks[2] = Le32(rest.data() + 8);
    } else if (bc == 16) {
        b->masks[0] = 0x7C00;
        b->masks[1] = 0x03E0;
        b->masks[2] = 0x001F;
    } else if (bc == 32) {
        b->masks[0] = 0x00FF0000;
        b->masks[1] = 0x0000FF00;
        b->masks[2] = 0x000000FF;
    }
    const size_t pixelAt = dataOffset - sizeof head;
    if (pixelAt >= rest.size())
        return false; // no pixel data at all
    b->data = std::move(rest);
    b->pixelOffset = pixelAt;
    if (b->compression == kBmpRgb || b->compression == kBmpBitfields) {
        if (BmpStride(b->width, bc) * b->height > b->PixelSize())
            return false;
    }
    return true;
}

bool ConvertBmpPixels(const BmpFile& b, PixelSink& sink) {
    uint8_t* outBytes = sink.Allocate(b.width, b.height);
    if (!outBytes)
        return false;
    uint32_t* out = reinterpret_cast<uint32_t*>(outBytes);
    if (b.compression == kBmpRle8 || b.compression == kBmpRle4) {
        for (size_t i = 0, n = size_t(b.width) * b.height; i < n; ++i)
            out[i] = 0xFF000000u;
        DecodeRle(b, out, b.compression == kBmpRle4);
        return true;
    }
    const size_t stride = BmpStride(b.width, b.bitCount);
    const Channel ch[3] = {{b.masks[0], MaskShift(b.masks[0]), MaskBits(b.masks[0])},
                           {b.masks[1], MaskShift(b.masks[1]), MaskBits(b.masks[1])},
                           {b.masks[2], MaskShift(b.masks[2]), MaskBits(b.masks[2])}};
    uint32_t table[256] = {};
    for (int i = 0; i < b.paletteEntries; ++i) {
        const uint8_t* c = b.palette + 4 * i;
        table[i] = uint32_t(c[0]) | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16);
    }
    for (int y = 0; y < b.height; ++y) {
        const uint8_t* s = b.PixelData() + stride * (b.topDown ? b.height - 1 - y : y);
        uint32_t* d = out + size_t(y) * b.width;
        switch (b.bitCount) {
        case 1:
        case 4:
        case 8: {
            const int bits = b.bitCount, per = 8 / bits, mask = (1 << bits) - 1;
            for (int x = 0; x < b.width; ++x) {
                const int shift = 8 - bits * (x % per + 1);
                d[x] = table[(s[x / per] >> shift) & mask] | 0xFF000000u;
            }
            break;
        }
        case 24:
            for (int x = 0; x < b.width; ++x, s += 3)
                d[x] =
                    uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16) | 0xFF000000u;
            break;
        case 16:
        case 32:
            for (int x = 0; x < b.width; ++x) {
                uint32_t v;
                uint32_t alpha = 255;
                if (b.bitCount == 16) {
                    v = Le16(s + 2 * x);
                } else {
                    v = Le32(s + 4 * x);
                    alpha = s[4 * x + 3]; // the fourth bytes are the alpha
                }
                d[x] = uint32_t(ch[2].Get(v)) | (uint32_t(ch[1].Get(v)) << 8) |
                       (uint32_t(ch[0].Get(v)) << 16) | (alpha << 24);
            }
            break;
        }
    }
    return true;
}

void CopyBmpPalette(const BmpFile& bmp, void* palette, int* entries) {
    if (!palette)
        return;
    std::memcpy(palette, bmp.palette, 4 * size_t(bmp.paletteEntries));
    if (entries)
        *entries = bmp.paletteEntries;
}

bool DecodeBmpPixels(PictureStream& in, PixelSink& sink, uint8_t* palette, int* paletteEntries) {
    BmpFile bmp;
    if (!ReadBmpFile(in, &bmp))
        return false;
    CopyBmpPalette(bmp, palette, paletteEntries);
    return ConvertBmpPixels(bmp, sink);
}

} // namespace pdl::imaging
