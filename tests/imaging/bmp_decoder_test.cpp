/*
 * Builds small BMP files in memory, decodes them into a Picture and checks the pixels, the color
 * table and the refusals. A test fills in a BmpLayout, MakeBmp turns it into file bytes, and
 * Decode passes these through a stream and a sink to the decoder. Px then reads a result back as
 * one number to compare. Some tests patch the finished bytes instead, where a header field has to
 * disagree with the file.
 */
#include "imaging/bmp_decoder.h"

#include "tests/imaging/picture_fixtures.h"

#include <gtest/gtest.h>

namespace pdl::imaging {
namespace {

using test::BmpLayout;
using test::Bytes;
using test::MakeBmp;

bool Decode(const Bytes& b, Picture* p, uint8_t* palette = nullptr, int* entries = nullptr) {
    MemoryStream src(b.data(), b.size());
    PictureSink sink(p);
    return DecodeBmpPixels(src, sink, palette, entries);
}

// Picture bytes lie in blue, green, red, alpha order, so putting the first in the low bits gives
// 0xAARRGGBB: bytes 7, 8, 9, 255 become 0xFF090807.
uint32_t Px(const Picture& p, int x, int y) {
    const uint8_t* q = p.At(x, y);
    return uint32_t(q[0]) | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16) | (uint32_t(q[3]) << 24);
}

// Entries are blue, green, red and a fourth byte. That byte is 0 here while the expected pixels
// have alpha 0xFF, so it must not be taken as alpha.
Bytes Gray4Table() {
    return {0, 0, 0, 0, 0x40, 0x40, 0x40, 0, 0x80, 0x80, 0x80, 0, 0xFF, 0xFF, 0xFF, 0};
}

struct PixelCase {
    const char* name;
    BmpLayout layout;
    // Expected pixels top row first, as 0xAARRGGBB.
    std::vector<uint32_t> want;
};

TEST(BmpDecoder, Formats) {
    BmpLayout b24;
    b24.width = 2;
    b24.height = 2; // bottom row first in the file
    // Two 24-bit pixels take 6 bytes and rows are padded to a multiple of 4, hence the two zeros
    // ending each row.
    b24.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    BmpLayout top = b24;
    top.height = -2;
    BmpLayout b32;
    b32.width = 2;
    b32.bitCount = 32;
    // Both fourth bytes, 0x80 and 0, must come through as alpha; the other formats here expect
    // 0xFF.
    b32.pixels = {1, 2, 3, 0x80, 4, 5, 6, 0};
    BmpLayout b8;
    b8.width = 3;
    b8.bitCount = 8;
    b8.table = Bytes(1024, 0);
    b8.table[4] = 0x11, b8.table[5] = 0x22, b8.table[6] = 0x33;
    b8.pixels = {1, 0, 1, 0};
    BmpLayout b1;
    b1.width = 9;
    b1.bitCount = 1;
    b1.table = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    // Bits are read from the highest down, so the first 0x80 sets pixel 0 and the second sets
    // pixel 8. Width 9 forces the step into a second byte.
    b1.pixels = {0x80, 0x80, 0, 0};
    BmpLayout b4short; // colors used 4: only four entries in the file
    b4short.width = 3;
    b4short.bitCount = 4;
    b4short.colorsUsed = 4;
    b4short.table = Gray4Table();
    // The high half of a byte comes first: 0x12, 0x30 gives indexes 1, 2, 3, and the last half
    // byte lies beyond the width.
    b4short.pixels = {0x12, 0x30, 0, 0};
    BmpLayout v5 = b4short; // table after a 124-byte header
    v5.headerSize = 124;
    BmpLayout b16;
    b16.width = 2;
    b16.bitCount = 16;
    // Low byte first, these are 0x7C00 and 0x7FFF. A full 5-bit value must widen to 0xFF, not to
    // 0xF8.
    b16.pixels = {0x00, 0x7C, 0xFF, 0x7F}; // 555: red, white
    BmpLayout b565;
    b565.width = 2;
    b565.bitCount = 16;
    b565.compression = kBmpBitfields;
    // With bit fields the table holds three 32-bit masks for red, green and blue: 0xF800, 0x07E0
    // and 0x001F.
    b565.table = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    b565.pixels = {0xE0, 0x07, 0x1F, 0x00}; // green, blue
    BmpLayout rle8;
    rle8.width = 4;
    rle8.height = 2;
    rle8.bitCount = 8;
    rle8.compression = kBmpRle8;
    rle8.table = Gray4Table();
    // The data below never sets the fourth pixel of either row, so both are expected as opaque
    // black. The zero after 2, 3, 1 pads the odd absolute run to an even length.
    rle8.table.resize(1024, 0);
    // Bottom row: 3 x entry 1, end of line; top row: absolute 2, 3, 1 then end of bitmap.
    rle8.pixels = {3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 1};

    PixelCase cases[] = {
        {"24-bit", b24, {0xFF090807u, 0xFF0C0B0Au, 0xFF030201u, 0xFF060504u}},
        {"24-bit top-down", top, {0xFF030201u, 0xFF060504u, 0xFF090807u, 0xFF0C0B0Au}},
        {"32-bit keeps its fourth bytes", b32, {0x80030201u, 0x00060504u}},
        {"8-bit palette", b8, {0xFF332211u, 0xFF000000u, 0xFF332211u}},
        {"1-bit of width 9",
         b1,
         {0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
          0xFF000000u, 0xFFFFFFFFu}},
        {"4-bit with a short table", b4short, {0xFF404040u, 0xFF808080u, 0xFFFFFFFFu}},
        {"table after a version 5 header", v5, {0xFF404040u, 0xFF808080u, 0xFFFFFFFFu}},
        {"16-bit 555", b16, {0xFFFF0000u, 0xFFFFFFFFu}},
        {"16-bit 565 bit fields", b565, {0xFF00FF00u, 0xFF0000FFu}},
        {"RLE8",
         rle8,
         {0xFF808080u, 0xFFFFFFFFu, 0xFF404040u, 0xFF000000u, 0xFF404040u, 0xFF404040u, 0xFF404040u,
          0xFF000000u}},
    };
    for (const PixelCase& c : cases) {
        Picture p;
        ASSERT_TRUE(Decode(MakeBmp(c.layout), &p)) << c.name;
        // Must hold before the loop, which derives coordinates from the picture's own width and
        // would read outside a smaller picture.
        ASSERT_EQ(size_t(p.width) * p.height, c.want.size()) << c.name;
        for (int i = 0; i < int(c.want.size()); ++i)
            EXPECT_EQ(Px(p, i % p.width, i / p.width), c.want[i]) << c.name << " pixel " << i;
    }
}

TEST(BmpDecoder, HandsBackTheColorTable) {
    BmpLayout s;
    s.width = 1;
    s.bitCount = 4;
    // Sixteen entries of 4 bytes make 64. Byte 63 shows that the last entry arrives with its
    // fourth byte, byte 64 that nothing is written after it.
    s.table = Bytes(64, 7);
    s.pixels = {0, 0, 0, 0};
    uint8_t palette[1024] = {};
    int entries = -1;
    Picture p;
    ASSERT_TRUE(Decode(MakeBmp(s), &p, palette, &entries));
    EXPECT_EQ(entries, 16);
    EXPECT_EQ(palette[63], 7);
    EXPECT_EQ(palette[64], 0);
}

TEST(BmpDecoder, BadFilesFail) {
    BmpLayout ok;
    ok.width = 2;
    ok.height = 2;
    ok.pixels = Bytes(16, 0);
    // Starts from a fresh copy of the valid layout, so the change alone accounts for the refusal.
    auto with = [&](auto change) {
        BmpLayout s = ok;
        change(s);
        return MakeBmp(s);
    };
    const Bytes whole = MakeBmp(ok);
    Bytes sizeAtOffset = whole;
    // The size field starts at byte 2, low byte first. 54 is the 14-byte file header plus a
    // 40-byte info header.
    sizeAtOffset[2] = 54, sizeAtOffset[3] = 0;
    Bytes cut = MakeBmp(ok);
    cut.resize(cut.size() - 1);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"headers only, cut", Bytes(whole.begin(), whole.begin() + 50)},
        {"size field not beyond the data offset", sizeAtOffset},
        {"file shorter than its size field", cut},
        {"pixel data shorter than the rows", with([](BmpLayout& s) { s.pixels.resize(12); })},
        {"width 0", with([](BmpLayout& s) { s.width = 0; })},
        {"over the size limit", with([](BmpLayout& s) { s.width = s.height = 20000; })},
        {"2 bits per pixel", with([](BmpLayout& s) { s.bitCount = 2; })},
        {"embedded JPEG", with([](BmpLayout& s) { s.compression = 4; })},
        {"top-down RLE", with([](BmpLayout& s) {
             s.bitCount = 8;
             s.compression = kBmpRle8;
             s.height = -2;
             // Supplied so that a missing table cannot be the cause of the failure.
             s.table = Bytes(1024, 0);
         })},
        {"color table past the end", with([](BmpLayout& s) {
             s.bitCount = 8;
             // Two rows of 2 pixels, each padded to 4 bytes, make 8: the pixels are complete and
             // just the table is lacking.
             s.pixels = Bytes(8, 0);
         })},
        {"bit fields without masks", with([](BmpLayout& s) {
             s.bitCount = 32;
             s.compression = kBmpBitfields;
             // Three masks after a 40-byte header would take 12 bytes, more than these 8.
             s.pixels = Bytes(8, 0);
             s.headerSize = 40;
         })},
    };
    for (const Case& c : cases) {
        Picture p;
        EXPECT_FALSE(Decode(c.file, &p)) << c.name;
    }
}

TEST(BmpDecoder, SizeFieldOverstatingTheFileUsesTheBytesThere) {
    BmpLayout ok;
    ok.width = 2;
    ok.height = 2;
    ok.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    Picture want;
    ASSERT_TRUE(Decode(MakeBmp(ok), &want));
    auto sized = [&](uint32_t size) {
        Bytes b = MakeBmp(ok);
        for (int i = 0; i < 4; ++i)
            b[2 + i] = uint8_t(size >> (8 * i));
        return b;
    };
    const uint32_t real = uint32_t(MakeBmp(ok).size());
    struct Case {
        const char* name;
        uint32_t size;
    } cases[] = {{"by one byte", real + 1},
                 {"by a kilobyte", real + 1024},
                 {"a gigabyte", 0x40000000u},
                 {"the largest size", 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        Picture p;
        ASSERT_TRUE(Decode(sized(c.size), &p)) << c.name;
        EXPECT_EQ(0, std::memcmp(p.pixels.get(), want.pixels.get(), 16)) << c.name;
    }
    // The rows must still all be there.
    Bytes cut = sized(real + 100);
    cut.resize(cut.size() - 1);
    Picture p;
    EXPECT_FALSE(Decode(cut, &p));
    // And the data offset must lie inside what is there.
    Bytes offsetPast = sized(real + 100);
    // The data offset starts at byte 10; in so small a file its low byte is enough to move it past
    // the end.
    offsetPast[10] = uint8_t(real + 10);
    EXPECT_FALSE(Decode(offsetPast, &p));
}

TEST(BmpDecoder, HostileRleStaysInBounds) {
    BmpLayout s;
    s.width = 2;
    s.height = 2;
    s.bitCount = 8;
    s.compression = kBmpRle8;
    // Every entry is white, so black in the result means a pixel that no run wrote.
    s.table = Bytes(1024, 0xFF);
    // Runs past the row end, a delta far outside, an absolute run longer than the data.
    s.pixels = {255, 1, 0, 2, 200, 200, 0, 250, 1};
    Picture p;
    ASSERT_TRUE(Decode(MakeBmp(s), &p));
    EXPECT_EQ(Px(p, 0, 1), 0xFFFFFFFFu);
    // The run of 255 ended with the bottom row, y 1, and did not carry on into this one.
    EXPECT_EQ(Px(p, 0, 0), 0xFF000000u);
}

} // namespace
} // namespace pdl::imaging
