// Small PNG and BMP files built in memory, so each test shows the bytes it feeds.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pdl::test {

using Bytes = std::vector<uint8_t>;

inline void PutBe32(Bytes& v, uint32_t x) {
    for (int i = 3; i >= 0; --i)
        v.push_back(uint8_t(x >> (8 * i)));
}
inline void PutLe16(Bytes& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
inline void PutLe32(Bytes& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// A PNG written chunk by chunk; CRCs are right unless asked otherwise.
class PngWriter {
public:
    PngWriter() { bytes_ = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }
    PngWriter& Chunk(const char* type, const Bytes& data, bool goodCrc = true) {
        PutBe32(bytes_, uint32_t(data.size()));
        const size_t at = bytes_.size();
        bytes_.insert(bytes_.end(), type, type + 4);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        uLong crc = crc32(0, bytes_.data() + at, uInt(4 + data.size()));
        PutBe32(bytes_, goodCrc ? uint32_t(crc) : uint32_t(crc) ^ 0xDEADBEEF);
        return *this;
    }
    PngWriter& Header(uint32_t w, uint32_t h, int depth, int colorType, int interlace = 0,
                      bool goodCrc = true) {
        Bytes d;
        PutBe32(d, w);
        PutBe32(d, h);
        d.push_back(uint8_t(depth));
        d.push_back(uint8_t(colorType));
        d.push_back(0);
        d.push_back(0);
        d.push_back(uint8_t(interlace));
        return Chunk("IHDR", d, goodCrc);
    }
    // Filtered image data (filter bytes included), compressed, in pieces of `split`.
    PngWriter& Data(const Bytes& filtered, size_t split = 0, bool goodCrc = true) {
        uLongf size = compressBound(uLong(filtered.size()));
        Bytes z(size);
        compress(z.data(), &size, filtered.data(), uLong(filtered.size()));
        z.resize(size);
        if (!split)
            split = z.size();
        for (size_t at = 0; at < z.size(); at += split)
            Chunk("IDAT", Bytes(z.begin() + at, z.begin() + std::min(z.size(), at + split)),
                  goodCrc);
        return *this;
    }
    PngWriter& End() { return Chunk("IEND", {}); }
    const Bytes& Get() const { return bytes_; }

private:
    Bytes bytes_;
};

// A BMP with a 40-byte (or larger) information header.
struct BmpLayout {
    int width = 1, height = 1; // negative height: top-down
    int bitCount = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    uint32_t headerSize = 40;
    Bytes table;  // color table or bit masks, as stored
    Bytes pixels; // as stored
};

inline Bytes MakeBmp(const BmpLayout& s) {
    Bytes v;
    const uint32_t offset = 14 + s.headerSize + uint32_t(s.table.size());
    v.push_back('B');
    v.push_back('M');
    PutLe32(v, offset + uint32_t(s.pixels.size()));
    PutLe32(v, 0);
    PutLe32(v, offset);
    PutLe32(v, s.headerSize);
    PutLe32(v, uint32_t(s.width));
    PutLe32(v, uint32_t(s.height));
    PutLe16(v, 1);
    PutLe16(v, uint32_t(s.bitCount));
    PutLe32(v, s.compression);
    PutLe32(v, uint32_t(s.pixels.size()));
    PutLe32(v, 2835);
    PutLe32(v, 2835);
    PutLe32(v, s.colorsUsed);
    PutLe32(v, 0);
    v.resize(14 + s.headerSize, 0);
    v.insert(v.end(), s.table.begin(), s.table.end());
    v.insert(v.end(), s.pixels.begin(), s.pixels.end());
    return v;
}

} // namespace pdl::test
