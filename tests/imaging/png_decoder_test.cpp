#include "imaging/png_decoder.h"

#include "imaging/png_inflate.h"

#include "tests/imaging/picture_fixtures.h"
#include "tests/imaging/pngsuite_record.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace pdl::imaging {
namespace {

using test::Bytes;
using test::PngWriter;

bool Decode(const Bytes& b, Picture* p) {
    MemoryStream src(b.data(), b.size());
    PictureSink sink(p);
    return DecodePngPixels(src, sink);
}

// Blue, green, red, alpha of the pixel at (x, y), y from the top, as 0xAARRGGBB.
uint32_t Px(const Picture& p, int x, int y) {
    const uint8_t* q = p.At(x, y);
    return uint32_t(q[0]) | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16) | (uint32_t(q[3]) << 24);
}

// Rows of an RGB 8-bit image, filter None.
Bytes RgbRows(int w, int h, uint8_t seed) {
    Bytes d;
    for (int y = 0; y < h; ++y) {
        d.push_back(0);
        // Steps of 7 along a row and 31 between rows make neighbouring bytes differ, so shifted
        // samples or swapped rows show. Values wrap at 256.
        for (int x = 0; x < w * 3; ++x)
            d.push_back(uint8_t(seed + 7 * x + 31 * y));
    }
    return d;
}

// Red, green and blue as entries 0, 1 and 2; tests below rely on this order.
Bytes Palette3() {
    return {255, 0, 0, 0, 255, 0, 0, 0, 255};
}

TEST(PngDecoder, RgbGetsOpaqueAlphaAndSwappedBytes) {
    Picture p;
    ASSERT_TRUE(
        Decode(PngWriter().Header(2, 1, 8, 2).Data({0, 10, 20, 30, 40, 50, 60}).End().Get(), &p));
    // After the filter byte come red 10, green 20 and blue 30, which read back as 0x0A, 0x14 and
    // 0x1E under an alpha of 255.
    EXPECT_EQ(Px(p, 0, 0), 0xFF0A141Eu);
    EXPECT_EQ(Px(p, 1, 0), 0xFF28323Cu);
}

TEST(PngDecoder, RgbaKeepsItsAlpha) {
    Picture p;
    ASSERT_TRUE(Decode(
        PngWriter().Header(1, 2, 8, 6).Data({0, 1, 2, 3, 4, 0, 5, 6, 7, 0}).End().Get(), &p));
    EXPECT_EQ(Px(p, 0, 0), 0x04010203u);
    // Alpha 0 doesn't clear the color here, unlike a transparent palette entry, whose pixels
    // become all zeros.
    EXPECT_EQ(Px(p, 0, 1), 0x00050607u);
}

TEST(PngDecoder, SixteenBitKeepsHighBytes) {
    Picture p;
    ASSERT_TRUE(Decode(
        PngWriter().Header(1, 1, 16, 2).Data({0, 0x12, 0xFF, 0x34, 0x01, 0x56, 0x80}).End().Get(),
        &p));
    // Low bytes are dropped, not rounded: 0x12FF gives 0x12, where rounding would give 0x13.
    EXPECT_EQ(Px(p, 0, 0), 0xFF123456u);
}

TEST(PngDecoder, PaletteTransparencyOnlyForZeroEntries) {
    // tRNS 0, 128, 255 for entries 0, 1, 2: only entry 0 becomes transparent black.
    Picture p;
    ASSERT_TRUE(Decode(PngWriter()
                           .Header(3, 1, 8, 3)
                           .Chunk("PLTE", Palette3())
                           .Chunk("tRNS", {0, 128, 255})
                           .Data({0, 0, 1, 2})
                           .End()
                           .Get(),
                       &p));
    EXPECT_EQ(Px(p, 0, 0), 0x00000000u);
    // Entry 1 has tRNS 128 and still comes out fully opaque, as partial transparency in a palette
    // is ignored.
    EXPECT_EQ(Px(p, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(Px(p, 2, 0), 0xFF0000FFu);
}

// Both entries are the color 9, 9, 9, and only entry 1 has tRNS 0. Index 0 becomes transparent as
// well, although its own tRNS is 255, because transparency goes by color and not by index.
TEST(PngDecoder, TransparentEntryHidesOtherEntriesOfItsColor) {
    Picture p;
    ASSERT_TRUE(Decode(PngWriter()
                           .Header(2, 1, 8, 3)
                           .Chunk("PLTE", {9, 9, 9, 9, 9, 9})
                           .Chunk("tRNS", {255, 0})
                           .Data({0, 0, 1})
                           .End()
                           .Get(),
                       &p));
    EXPECT_EQ(Px(p, 0, 0), 0u);
    EXPECT_EQ(Px(p, 1, 0), 0u);
}

// The palette has three entries and the pixel uses index 7. That gives opaque black rather than an
// error or a read past the table.
TEST(PngDecoder, PaletteIndexBeyondPlteIsBlack) {
    Picture p;
    ASSERT_TRUE(Decode(
        PngWriter().Header(1, 1, 8, 3).Chunk("PLTE", Palette3()).Data({0, 7}).End().Get(), &p));
    EXPECT_EQ(Px(p, 0, 0), 0xFF000000u);
}

TEST(PngDecoder, OneBitPaletteOfWidth20UsesThreeBytesPerRow) {
    // Two rows of 3 bytes each; a 4-byte row reading would shift the second row.
    Picture p;
    ASSERT_TRUE(Decode(PngWriter()
                           .Header(20, 2, 1, 3)
                           .Chunk("PLTE", {0, 0, 0, 255, 255, 255})
                           .Data({0, 0x80, 0x00, 0x10, 0, 0x00, 0x00, 0x10})
                           .End()
                           .Get(),
                       &p));
    EXPECT_EQ(Px(p, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Px(p, 1, 0), 0xFF000000u);
    // Pixel 19 is in byte 2 of its row at bit 3 from the top, which is 0x10. The five bits after
    // it are unused.
    EXPECT_EQ(Px(p, 19, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Px(p, 0, 1), 0xFF000000u);
    EXPECT_EQ(Px(p, 19, 1), 0xFFFFFFFFu);
}

TEST(PngDecoder, GrayAndTwoBitBecomeCorrectPictures) {
    // Samples below 8 bits are scaled to the full range: 0x70 starts with the 2-bit values 1 and
    // 3, which become 0x55 and 0xFF. Samples of 16 bits keep their high byte, so 0xAB01 gives
    // 0xAB. Color type 4 adds an alpha after each gray value, and a gray of 0xC0 with alpha 0
    // keeps its color.
    struct Case {
        int depth, colorType;
        Bytes data;
        uint32_t first, second;
    } cases[] = {
        {8, 0, {0, 0x40, 0xC0}, 0xFF404040u, 0xFFC0C0C0u},
        {2, 0, {0, 0x70}, 0xFF555555u, 0xFFFFFFFFu},
        {16, 0, {0, 0xAB, 0x01, 0x12, 0xFF}, 0xFFABABABu, 0xFF121212u},
        {8, 4, {0, 0x40, 0x80, 0xC0, 0x00}, 0x80404040u, 0x00C0C0C0u},
        {16, 4, {0, 0x40, 1, 0x80, 2, 0xC0, 3, 0x10, 4}, 0x80404040u, 0x10C0C0C0u},
    };
    for (const Case& c : cases) {
        Picture p;
        ASSERT_TRUE(
            Decode(PngWriter().Header(2, 1, c.depth, c.colorType).Data(c.data).End().Get(), &p))
            << c.depth << "/" << c.colorType;
        EXPECT_EQ(Px(p, 0, 0), c.first) << c.depth << "/" << c.colorType;
        EXPECT_EQ(Px(p, 1, 0), c.second) << c.depth << "/" << c.colorType;
    }
    // 0x24 is 00 10 01 00, so the pixels use indexes 0, 2 and 1: red, blue, green. Unlike gray
    // samples, indexes are not scaled.
    Picture p; // a 2-bit palette picture
    ASSERT_TRUE(Decode(
        PngWriter().Header(3, 1, 2, 3).Chunk("PLTE", Palette3()).Data({0, 0x24}).End().Get(), &p));
    EXPECT_EQ(Px(p, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Px(p, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(Px(p, 2, 0), 0xFF00FF00u);
}

// Large pictures go to memory past the cache, eight indexes at a time with runs
// of one index taken whole, or 64 at a time where the processor can; widths that
// leave a ragged start and end on a row.
TEST(PngDecoder, LargeIndexedPicturesMatchTheirIndexes) {
    struct Case {
        int width, height, depth, colorType;
    } cases[] = {{1027, 1024, 8, 3}, {2048, 600, 8, 0}, {1031, 1024, 4, 3},
                 {45, 3, 8, 3},      {100, 7, 8, 3},    {64, 5, 8, 0}};
    Bytes plte;
    for (int i = 0; i < 256; ++i)
        plte.insert(plte.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    for (const Case& c : cases) {
        const int levels = 1 << c.depth;
        // Runs of one index beside indexes that change at every pixel.
        auto index = [&](int x, int y) {
            return ((x / 40 + y) % 2 ? x * 5 + y : x / 40 + y / 3) % levels;
        };
        Bytes rows;
        for (int y = 0; y < c.height; ++y) {
            rows.push_back(0);
            const size_t start = rows.size();
            rows.resize(start + (size_t(c.width) * c.depth + 7) / 8, 0);
            for (int x = 0; x < c.width; ++x) {
                const int bit = x * c.depth;
                rows[start + bit / 8] |= uint8_t(index(x, y) << (8 - c.depth - bit % 8));
            }
        }
        PngWriter png;
        png.Header(uint32_t(c.width), uint32_t(c.height), c.depth, c.colorType);
        if (c.colorType == 3)
            png.Chunk("PLTE", plte);
        Picture p;
        ASSERT_TRUE(Decode(png.Data(rows).End().Get(), &p)) << c.width;
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t i = uint32_t(index(x, y));
                const uint32_t want =
                    c.colorType == 3 ? 0xFF000000u | (i << 16) | ((255 - i) << 8) | uint8_t(i * 7)
                                     : 0xFF000000u | i * 0x010101u;
                wrong += Px(p, x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << ", depth " << c.depth;
    }
}

TEST(PngDecoder, LargeTrueColorPicturesKeepEveryPixel) {
    // Pictures of 4 MB and more are written past the cache, whole groups of pixels
    // from the first 16-byte boundary of a row; widths that are no multiple of 4
    // start rows between boundaries.
    struct Case {
        // With four bytes per pixel, widths 1027, 1026 and 1025 move the start of each row by 12,
        // 8 and 4 bytes against a 16-byte boundary, so the different ragged starts occur. 1024 x
        // 1024 is exactly 4 MB, the size where the other way of writing begins, and 5 x 3 stays
        // far below it.
        int width, height, colorType;
    } cases[] = {{1027, 1024, 2}, {1026, 1030, 6}, {1025, 1030, 6}, {1024, 1024, 2}, {5, 3, 6}};
    for (const Case& c : cases) {
        const int channels = c.colorType == 6 ? 4 : 3;
        // The k term makes the channels of a pixel differ, so swapped channels show, and the
        // product term keeps rows from being mere shifted copies of each other.
        auto sample = [](int x, int y, int k) {
            return uint8_t(x * 7 + y * 13 + k * 61 + (x * y >> 3));
        };
        Bytes rows;
        for (int y = 0; y < c.height; ++y) {
            rows.push_back(0);
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < channels; ++k)
                    rows.push_back(sample(x, y, k));
        }
        Picture p;
        ASSERT_TRUE(Decode(PngWriter()
                               .Header(uint32_t(c.width), uint32_t(c.height), 8, c.colorType)
                               .Data(rows)
                               .End()
                               .Get(),
                           &p))
            << c.width;
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // RGB pictures carry no fourth sample and must come out opaque.
                const uint32_t a = channels == 4 ? sample(x, y, 3) : 255;
                const uint32_t want = (a << 24) | (uint32_t(sample(x, y, 0)) << 16) |
                                      (uint32_t(sample(x, y, 1)) << 8) | sample(x, y, 2);
                wrong += Px(p, x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << ", color type " << c.colorType;
    }
}

// Rows of unfiltered data (each after a 0 byte) filtered as a writer would,
// row y with filter type(y).
template <typename Type>
Bytes FilterRows(const Bytes& plain, int h, size_t rb, size_t bpp, Type type) {
    // On equal distances left wins over up, and up over upper left; the decoder has to choose in
    // the same order or the row comes out wrong. With a = 8, b = 11 and c = 10 the estimate is 9,
    // the distances are 1, 2 and 1, and a is taken.
    auto paeth = [](int a, int b, int c) {
        int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    };
    Bytes f;
    for (int y = 0; y < h; ++y) {
        const int t = type(y);
        f.push_back(uint8_t(t));
        // Rows in `plain` are rb + 1 bytes apart, and the extra 1 steps over the filter byte.
        // Neighbours are read from the unfiltered data because the decoder, too, predicts from
        // bytes it has already restored.
        const uint8_t* cur = &plain[y * (rb + 1) + 1];
        const uint8_t* up = y ? &plain[(y - 1) * (rb + 1) + 1] : nullptr;
        for (size_t i = 0; i < rb; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = up ? up[i] : 0;
            const int c = (up && i >= bpp) ? up[i - bpp] : 0;
            // The sum for Average is formed in int, so 200 and 100 give 150; a sum cut to a byte
            // would give 22.
            const int pred = t == 0   ? 0
                             : t == 1 ? a
                             : t == 2 ? b
                             : t == 3 ? (a + b) / 2
                                      : paeth(a, b, c);
            // The difference wraps modulo 256: a byte of 3 with prediction 5 is stored as 254, and
            // the decoder's addition of 5 brings back 3.
            f.push_back(uint8_t(cur[i] - pred));
        }
    }
    return f;
}

TEST(PngDecoder, FiltersMatchUnfilteredData) {
    // The same picture with every row filter, RGB and RGBA, 8 and 16 bits; Sub and
    // Paeth also on the first row (missing neighbours count 0). Noisy bytes make
    // every Paeth choice and its ties appear.
    const struct {
        int colorType, depth;
        // Bytes in a whole pixel, which is how far back the left neighbour lies: 6 for 16-bit RGB,
        // not 3.
        size_t bpp;
    } formats[] = {{2, 8, 3}, {6, 8, 4}, {2, 16, 6}, {6, 16, 8}, {0, 8, 1}};
    for (const auto& fmt : formats) {
        const int w = 17, h = 4;
        const size_t rb = w * fmt.bpp;
        Bytes plain;
        uint32_t seed = 12345;
        for (int y = 0; y < h; ++y) {
            plain.push_back(0);
            for (size_t i = 0; i < rb; ++i) {
                seed = seed * 1103515245 + 12345;
                // About one byte in five is 200, so equal neighbours are frequent. The seed is
                // fixed, and unsigned arithmetic wraps, so each run sees the same bytes.
                plain.push_back(uint8_t((seed >> 16) % 5 == 0 ? 200 : (seed >> 20)));
            }
        }
        // The unfiltered encoding of the same picture is the reference, so the filters are judged
        // apart from the color conversion.
        Picture want;
        ASSERT_TRUE(Decode(
            PngWriter().Header(w, h, fmt.depth, fmt.colorType).Data(plain).End().Get(), &want));
        for (int type = 1; type <= 4; ++type) {
            const Bytes f = FilterRows(plain, h, rb, fmt.bpp, [&](int) { return type; });
            Picture got;
            ASSERT_TRUE(Decode(
                PngWriter().Header(w, h, fmt.depth, fmt.colorType).Data(f).End().Get(), &got))
                << type;
            EXPECT_EQ(0, std::memcmp(got.pixels.get(), want.pixels.get(), want.Stride() * h))
                << "filter " << type << ", " << fmt.bpp << " bytes per pixel";
        }
    }
}

TEST(PngDecoder, MixedRowFiltersMatchUnfilteredData) {
    // Rows of Paeth or Average are unfiltered several at a time: runs of one to
    // nine of them between other filters, at widths from 1 pixel, in every pixel size; the
    // widest picture is larger than the decoder's staging buffer, so runs also
    // meet the end of what has been inflated so far.
    const int filters[] = {4, 4, 1, 4, 4, 4, 3, 4, 4, 4, 4, 2, 4, 4, 4, 4, 4, 4, 0, 4,
                           3, 3, 4, 3, 3, 3, 1, 3, 3, 3, 3, 3, 4, 3, 4, 4, 4, 4, 4, 4,
                           4, 1, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 3, 3, 3, 3, 3, 3, 3, 3,
                           2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    const int pattern = int(sizeof filters / sizeof filters[0]);
    const struct {
        int colorType, depth;
        size_t bpp;
    } formats[] = {{2, 8, 3}, {6, 8, 4}, {2, 16, 6}, {6, 16, 8}, {4, 8, 2}, {0, 16, 2}, {0, 8, 1}};
    for (const auto& fmt : formats)
        for (int w : {1, 2, 3, 5, 33, 1000}) {
            const int h = w >= 1000 ? 10 * pattern : pattern;
            const size_t rb = w * fmt.bpp;
            Bytes plain;
            uint32_t seed = 777u + unsigned(w);
            for (int y = 0; y < h; ++y) {
                plain.push_back(0);
                for (size_t i = 0; i < rb; ++i) {
                    seed = seed * 1103515245 + 12345;
                    plain.push_back(uint8_t((seed >> 16) % 5 == 0 ? 90 : (seed >> 20)));
                }
            }
            const Bytes f =
                FilterRows(plain, h, rb, fmt.bpp, [&](int y) { return filters[y % pattern]; });
            Picture want, got;
            ASSERT_TRUE(Decode(
                PngWriter().Header(w, h, fmt.depth, fmt.colorType).Data(plain).End().Get(), &want));
            ASSERT_TRUE(Decode(
                PngWriter().Header(w, h, fmt.depth, fmt.colorType).Data(f).End().Get(), &got));
            EXPECT_EQ(0, std::memcmp(got.pixels.get(), want.pixels.get(), want.Stride() * h))
                << fmt.bpp << " bytes per pixel, width " << w;
        }
}

TEST(PngDecoder, InterlacedThreeByThreeEqualsPlain) {
    const Bytes plain = RgbRows(3, 3, 17);
    // Rows are 10 bytes apart, a filter byte and three pixels of three bytes: pixel (2, 1) starts
    // at 10 + 1 + 6 = 17.
    auto px = [&](int x, int y) { return &plain[y * 10 + 1 + 3 * x]; };
    // Adam7 passes of a 3 x 3 image: 1 (0,0); 4 (2,0); 5 (0,2),(2,2); 6 (1,0) and (1,2);
    // 7 rows 1: (0,1),(1,1),(2,1). Passes 2 and 3 are empty.
    Bytes inter;
    // Each row of each pass has a filter byte of its own. That is why pass 6 below is two calls
    // with one pixel each, while empty passes add nothing, not even a filter byte.
    auto row = [&](std::initializer_list<std::pair<int, int>> pixels) {
        inter.push_back(0);
        for (auto [x, y] : pixels)
            inter.insert(inter.end(), px(x, y), px(x, y) + 3);
    };
    row({{0, 0}});
    row({{2, 0}});
    row({{0, 2}, {2, 2}});
    row({{1, 0}});
    row({{1, 2}});
    row({{0, 1}, {1, 1}, {2, 1}});
    Picture a, b;
    ASSERT_TRUE(Decode(PngWriter().Header(3, 3, 8, 2).Data(plain).End().Get(), &a));
    ASSERT_TRUE(Decode(PngWriter().Header(3, 3, 8, 2, 1).Data(inter).End().Get(), &b));
    EXPECT_EQ(0, std::memcmp(a.pixels.get(), b.pixels.get(), 36));
}

TEST(PngDecoder, StreamShapes) {
    const Bytes rows = RgbRows(4, 4, 3);
    Bytes tooMuch = rows;
    // The 50 bytes follow the 52 of the image within the same compressed stream, so inflating has
    // more to give than the picture can hold.
    tooMuch.insert(tooMuch.end(), 50, 7);
    Picture want;
    ASSERT_TRUE(Decode(PngWriter().Header(4, 4, 8, 2).Data(rows).End().Get(), &want));
    struct Case {
        const char* name;
        Bytes file;
        bool decodes;
    } cases[] = {
        {"data split over many IDAT chunks",
         PngWriter().Header(4, 4, 8, 2).Data(rows, 3).End().Get(), true},
        {"end of file after the last IDAT", PngWriter().Header(4, 4, 8, 2).Data(rows).Get(), true},
        {"every CRC wrong",
         PngWriter()
             .Header(4, 4, 8, 2, 0, false)
             .Data(rows, 0, false)
             .Chunk("IEND", {}, false)
             .Get(),
         true},
        {"unknown chunks in between",
         PngWriter()
             .Header(4, 4, 8, 2)
             .Chunk("tEXt", Bytes(5000, 'a'))
             .Data(rows)
             .Chunk("zzZz", {1})
             .End()
             .Get(),
         true},
        // Inflated into an image-sized buffer, the rest is dropped.
        {"compressed data left after the image",
         PngWriter().Header(4, 4, 8, 2).Data(tooMuch).End().Get(), true},
        {"image data chunks after the image",
         PngWriter().Header(4, 4, 8, 2).Data(rows).Data(Bytes(64, 1)).End().Get(), true},
    };
    for (const Case& c : cases) {
        Picture p;
        // Has to be an ASSERT: after a failed decode there might be no pixels for the comparison
        // below, which covers 4 x 4 pixels of four bytes.
        ASSERT_EQ(Decode(c.file, &p), c.decodes) << c.name;
        EXPECT_EQ(0, std::memcmp(p.pixels.get(), want.pixels.get(), 64)) << c.name;
    }
}

TEST(PngDecoder, NoImageDataGivesZeroDataOnlyWithIend) {
    Picture p;
    ASSERT_TRUE(Decode(PngWriter().Header(2, 2, 8, 3).Chunk("PLTE", Palette3()).End().Get(), &p));
    EXPECT_EQ(Px(p, 1, 1), 0xFFFF0000u); // palette entry 0 everywhere
    Picture q;
    // Zero data includes the alpha where the format has one, so this picture is fully transparent,
    // while the palette picture above is opaque.
    ASSERT_TRUE(Decode(PngWriter().Header(2, 1, 8, 6).End().Get(), &q));
    EXPECT_EQ(Px(q, 0, 0), 0u);
    // Without image data, the end chunk is what makes the file acceptable. Once there is image
    // data it may be missing, as StreamShapes shows.
    EXPECT_FALSE(Decode(PngWriter().Header(2, 2, 8, 2).Get(), &q));
}

TEST(PngDecoder, ShortImageDataLeavesZeroRows) {
    // Only the first of two rows is in the stream: the second is zero data.
    Picture p;
    ASSERT_TRUE(Decode(PngWriter().Header(1, 2, 8, 2).Data({0, 1, 2, 3}).End().Get(), &p));
    EXPECT_EQ(Px(p, 0, 0), 0xFF010203u);
    // The missing row counts as filter None with samples of 0, and RGB has no alpha, so the result
    // is opaque black.
    EXPECT_EQ(Px(p, 0, 1), 0xFF000000u);
}

TEST(PngDecoder, StreamCutInARunOfRowsKeepsWhatArrived) {
    // The stream stops (no end of the compressed data) after three of six Paeth
    // rows, which the decoder may hold back for a longer run: they still come out,
    // and the rows never reached are zero data. RGB and RGBA.
    for (int colorType : {2, 6}) {
        const int w = 9, h = 6;
        const size_t bpp = colorType == 6 ? 4 : 3, rb = w * bpp;
        Bytes plain;
        for (int y = 0; y < h; ++y) {
            plain.push_back(0);
            for (size_t i = 0; i < rb; ++i)
                plain.push_back(uint8_t(i * 37 + y * 11));
        }
        const Bytes f = FilterRows(plain, h, rb, bpp, [](int) { return 4; });
        z_stream zs{};
        ASSERT_EQ(deflateInit(&zs, 6), Z_OK);
        Bytes z(1024);
        zs.next_in = const_cast<Bytef*>(f.data());
        zs.avail_in = uInt(3 * (rb + 1));
        zs.next_out = z.data();
        zs.avail_out = uInt(z.size());
        ASSERT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
        z.resize(z.size() - zs.avail_out);
        deflateEnd(&zs);
        Picture want, got;
        ASSERT_TRUE(Decode(PngWriter().Header(w, h, 8, colorType).Data(plain).End().Get(), &want));
        ASSERT_TRUE(
            Decode(PngWriter().Header(w, h, 8, colorType).Chunk("IDAT", z).End().Get(), &got));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(Px(got, x, y), y < 3            ? Px(want, x, y)
                                         : colorType == 6 ? 0u
                                                          : 0xFF000000u)
                    << x << ", " << y << ", color type " << colorType;
    }
}

TEST(PngDecoder, BadFilesFail) {
    const Bytes rows = RgbRows(2, 2, 1);
    Bytes badFilter = rows;
    // Rows of two RGB pixels take 7 bytes, so byte 7 is the filter byte of the second row. The
    // first row is valid, and the error is met in the middle of the picture.
    badFilter[7] = 5;
    Bytes truncated = PngWriter().Header(2, 2, 8, 2).Data(rows).End().Get();
    // The end chunk is 12 bytes long, so removing 20 also takes the CRC and the last 4 data bytes
    // of the chunk before it.
    truncated.resize(truncated.size() - 20);
    // 78 9C is a correct zlib header. The 0xFF after it asks for block type 3, which deflate
    // reserves, so the failure comes from the compressed data itself.
    Bytes badZlib =
        PngWriter().Header(2, 2, 8, 2).Chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}).End().Get();
    // The two files over a limit have an end chunk but no image data, which would otherwise decode
    // to zero data, so only the size can make them fail. 30000 is allowed as a side, but 30000 x
    // 30000 is too large an area.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"signature only", PngWriter().Get()},
        {"no header before data", PngWriter().Data(rows).End().Get()},
        {"filter type above 4", PngWriter().Header(2, 2, 8, 2).Data(badFilter).End().Get()},
        {"chunk cut short", truncated},
        {"corrupt deflate data", badZlib},
        {"width 0", PngWriter().Header(0, 2, 8, 2).Data(rows).End().Get()},
        {"height over the limit", PngWriter().Header(1, 0x7FFFFFFF, 8, 0).End().Get()},
        {"area over the limit", PngWriter().Header(30000, 30000, 8, 0).End().Get()},
        {"RGB at 4 bits", PngWriter().Header(2, 2, 4, 2).Data(rows).End().Get()},
        {"color type 5", PngWriter().Header(2, 2, 8, 5).Data(rows).End().Get()},
        {"interlace method 2", PngWriter().Header(2, 2, 8, 2, 2).Data(rows).End().Get()},
        {"short header chunk", PngWriter().Chunk("IHDR", {0, 0, 0, 1}).End().Get()},
        {"two header chunks",
         PngWriter().Header(2, 2, 8, 2).Header(2, 2, 8, 2).Data(rows).End().Get()},
    };
    for (const Case& c : cases) {
        Picture p;
        EXPECT_FALSE(Decode(c.file, &p)) << c.name;
    }
}

// Every PngSuite file gives the pixels recorded for it (libpng's, checked by
// png_decoder_suite_test), in whichever form this binary's decoder runs: the
// plain C one, SSE2, SSE4.1 or AVX-512, natively and in the Windows build.
TEST(PngSuite, EveryFileDecodesToItsRecordedPixels) {
    const auto record = test::ReadPngSuiteRecord();
    ASSERT_GT(record.size(), 170u);
    for (const test::RecordedPixels& r : record) {
        const Bytes bytes = test::ReadFileBytes(test::SourcePath("tests/data/pngsuite/" + r.name));
        ASSERT_FALSE(bytes.empty()) << r.name;
        Picture p;
        const bool ok = Decode(bytes, &p);
        ASSERT_EQ(ok, !r.fails) << r.name;
        if (!ok)
            continue;
        EXPECT_EQ(p.width, r.width) << r.name;
        EXPECT_EQ(p.height, r.height) << r.name;
        EXPECT_EQ(test::PixelsCrc(p.pixels.get(), p.Stride() * size_t(p.height)), r.crc) << r.name;
    }
}

// A stream that cannot be read again: the decoder stays with zlib.
class OneWayStream : public PictureStream {
public:
    OneWayStream(const uint8_t* data, size_t size) : inner_(data, size) {}
    size_t Read(void* buf, size_t n) override { return inner_.Read(buf, n); }

private:
    MemoryStream inner_;
};

// The fast inflater (where the build has one) decodes every file as zlib does:
// whole files, image data cut off anywhere (the last symbols before the cut
// come out too), damaged data zlib still decodes, and any file through a stream
// that cannot be read again (zlib alone); in every vector form this binary runs.
TEST(PngDecoder, FastInflaterDecodesAsZlibDoes) {
    if (!png::FastInflaterBuilt())
        GTEST_SKIP() << "this build inflates with zlib alone";
    struct Result {
        bool ok;
        Picture p;
    };
    auto decode = [](const Bytes& b, bool fast, bool oneWay) {
        const bool before = png::AllowFastInflater(fast);
        Result r;
        PictureSink sink(&r.p);
        if (oneWay) {
            OneWayStream src(b.data(), b.size());
            r.ok = DecodePngPixels(src, sink);
        } else {
            MemoryStream src(b.data(), b.size());
            r.ok = DecodePngPixels(src, sink);
        }
        png::AllowFastInflater(before);
        return r;
    };
    auto same = [](const Result& a, const Result& b) {
        return a.ok == b.ok && (!a.ok || (a.p.width == b.p.width && a.p.height == b.p.height &&
                                          std::memcmp(a.p.pixels.get(), b.p.pixels.get(),
                                                      a.p.Stride() * size_t(a.p.height)) == 0));
    };
    // A larger picture, where the fast inflater runs far enough ahead to hold
    // symbols back at a cut: soft noise in every filter, cut in 40 places.
    {
        const int w = 300, h = 200;
        const size_t rb = size_t(w) * 3;
        Bytes plain;
        uint32_t seed = 1;
        for (int y = 0; y < h; ++y) {
            plain.push_back(0);
            for (size_t i = 0; i < rb; ++i) {
                seed = seed * 1103515245u + 12345u;
                plain.push_back(uint8_t(i / 3 + y + ((seed >> 16) & 63)));
            }
        }
        const Bytes filtered = FilterRows(plain, h, rb, 3, [](int y) { return y % 5; });
        const Bytes whole = PngWriter().Header(w, h, 8, 2).Data(filtered, 4096).End().Get();
        const Result full = decode(whole, false, false);
        ASSERT_TRUE(full.ok);
        EXPECT_TRUE(same(decode(whole, true, false), full));
        // The compressed data cut in 40 places, each prefix a whole IDAT chunk.
        uLongf size = compressBound(uLong(filtered.size()));
        Bytes z(size);
        ASSERT_EQ(compress(z.data(), &size, filtered.data(), uLong(filtered.size())), Z_OK);
        for (int k = 1; k <= 40; ++k) {
            const Bytes part(z.begin(), z.begin() + long(size * k / 41));
            const Bytes cut = PngWriter().Header(w, h, 8, 2).Chunk("IDAT", part).End().Get();
            const Result zlib = decode(cut, false, false);
            EXPECT_TRUE(zlib.ok) << "cut " << k;
            EXPECT_TRUE(same(decode(cut, true, false), zlib)) << "cut " << k;
        }
    }
    int files = 0;
    for (const test::RecordedPixels& r : test::ReadPngSuiteRecord()) {
        const std::string& name = r.name;
        const Bytes whole = test::ReadFileBytes(test::SourcePath("tests/data/pngsuite/" + name));
        ++files;
        std::vector<Bytes> variants = {whole};
        for (size_t at : {whole.size() / 2, whole.size() * 2 / 3}) { // a damaged byte
            Bytes damaged = whole;
            damaged[at] ^= 0x5A;
            variants.push_back(damaged);
        }
        for (size_t v = 0; v < variants.size(); ++v) {
            const Result zlib = decode(variants[v], false, false);
            // Damaged data zlib refuses may decode (png_inflate.h); what zlib
            // decodes, the fast road decodes to the same pixels.
            const Result fast = decode(variants[v], true, false);
            if (v == 0 || zlib.ok) {
                EXPECT_TRUE(same(fast, zlib)) << name << " variant " << v;
            }
            EXPECT_TRUE(same(decode(variants[v], true, true), zlib)) << name << " variant " << v;
        }
    }
    EXPECT_GT(files, 170);
}

// Both roads of the decoder, one thread or a second one unfiltering while the
// caller inflates, give the same result for every stream: whole, cut anywhere,
// damaged anywhere, with a filter type the worker cannot undo early or late
// (the caller is then still inflating), with data after the image; a small
// picture never takes the second thread unless told to.
TEST(PngDecoder, BothRoadsDecodeEveryStreamAlike) {
    struct Result {
        bool ok;
        Picture p;
    };
    auto decode = [](const Bytes& b, png::WorkerMode mode) {
        const png::WorkerMode before = png::SetWorkerMode(mode);
        Result r;
        r.ok = Decode(b, &r.p);
        png::SetWorkerMode(before);
        return r;
    };
    auto same = [](const Result& a, const Result& b) {
        return a.ok == b.ok && (!a.ok || (a.p.width == b.p.width && a.p.height == b.p.height &&
                                          std::memcmp(a.p.pixels.get(), b.p.pixels.get(),
                                                      a.p.Stride() * size_t(a.p.height)) == 0));
    };
    auto both = [&](const Bytes& b, const std::string& what) {
        const long before = png::WorkerDecodes();
        const Result one = decode(b, png::WorkerMode::kNever);
        EXPECT_EQ(png::WorkerDecodes(), before) << what;
        const Result two = decode(b, png::WorkerMode::kAlways);
        EXPECT_TRUE(same(one, two)) << what;
        return one.ok;
    };
    // Pictures of several slots of inflated rows: RGB straight into the
    // picture, RGBA interlaced, 16-bit gray with alpha; every filter.
    const struct {
        int w, h, colorType, depth, interlace;
        size_t bpp;
    } formats[] = {{700, 500, 2, 8, 0, 3}, {500, 400, 6, 8, 1, 4}, {300, 400, 4, 16, 0, 4}};
    for (const auto& fmt : formats) {
        // Noisy rows, row y of each pass filtered with type y % 5, the passes
        // laid out as a writer lays them.
        const size_t rb = size_t(fmt.w) * fmt.bpp;
        const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        Bytes filtered;
        uint32_t seed = 99;
        for (int pass = 0; pass < (fmt.interlace ? 7 : 1); ++pass) {
            const int* a = fmt.interlace ? passes[pass] : passes[6];
            const int pw = fmt.interlace ? (fmt.w - a[0] + a[2] - 1) / a[2] : fmt.w;
            const int ph = fmt.interlace ? (fmt.h - a[1] + a[3] - 1) / a[3] : fmt.h;
            for (int y = 0; y < ph; ++y) {
                filtered.push_back(uint8_t(y % 5));
                for (size_t i = 0; i < size_t(pw) * fmt.bpp; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    filtered.push_back(uint8_t(i / 3 + y + ((seed >> 16) & 31)));
                }
            }
        }
        auto file = [&](const Bytes& data) {
            return PngWriter()
                .Header(uint32_t(fmt.w), uint32_t(fmt.h), uint8_t(fmt.depth),
                        uint8_t(fmt.colorType), uint8_t(fmt.interlace))
                .Data(data, 8192)
                .End()
                .Get();
        };
        const std::string name = std::to_string(fmt.w) + " x " + std::to_string(fmt.h);
        ASSERT_TRUE(both(file(filtered), name)) << name;
        uLongf size = compressBound(uLong(filtered.size()));
        Bytes z(size);
        ASSERT_EQ(compress(z.data(), &size, filtered.data(), uLong(filtered.size())), Z_OK);
        z.resize(size);
        auto chunked = [&](const Bytes& deflated) {
            return PngWriter()
                .Header(uint32_t(fmt.w), uint32_t(fmt.h), uint8_t(fmt.depth),
                        uint8_t(fmt.colorType), uint8_t(fmt.interlace))
                .Chunk("IDAT", deflated)
                .End()
                .Get();
        };
        for (int k = 1; k <= 12; ++k) {
            const Bytes part(z.begin(), z.begin() + long(size * k / 13));
            EXPECT_TRUE(both(chunked(part), name + ", cut " + std::to_string(k)));
            Bytes damaged = z;
            damaged[size * k / 13] ^= 0x24;
            both(chunked(damaged), name + ", damaged " + std::to_string(k));
        }
        if (!fmt.interlace)
            for (int row : {0, fmt.h / 2, fmt.h - 1}) {
                Bytes bad = filtered;
                bad[size_t(row) * (rb + 1)] = 7;
                EXPECT_FALSE(both(file(bad), name + ", bad filter in row " + std::to_string(row)));
            }
        Bytes more = filtered;
        more.insert(more.end(), 3000, 9);
        EXPECT_TRUE(both(file(more), name + ", data after the image"));
    }
    for (const test::RecordedPixels& r : test::ReadPngSuiteRecord()) {
        const Bytes whole = test::ReadFileBytes(test::SourcePath("tests/data/pngsuite/" + r.name));
        both(whole, r.name);
        for (size_t at : {whole.size() / 2, whole.size() * 3 / 4}) {
            Bytes damaged = whole;
            damaged[at] ^= 0x5A;
            both(damaged, r.name + " damaged");
        }
    }
    const long before = png::WorkerDecodes();
    const Bytes small = PngWriter().Header(64, 64, 8, 2).Data(RgbRows(64, 64, 5)).End().Get();
    ASSERT_TRUE(decode(small, png::WorkerMode::kAuto).ok);
    EXPECT_EQ(png::WorkerDecodes(), before);
    ASSERT_TRUE(decode(small, png::WorkerMode::kAlways).ok);
    EXPECT_EQ(png::WorkerDecodes(), before + 1);
}

} // namespace
} // namespace pdl::imaging
