/*
 * Checks how the output fields of a JPEG decompression record are read, and how the rows they
 * describe become 32-bit pixels. Record plants three fields in a block of filler, ReadJpegOutput
 * accepts or refuses them, and the resulting JpegOutput tells ConvertJpegRows how to walk the
 * rows. Reading therefore has to succeed before converting.
 */
#include "imaging/jpeg_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pdl::imaging {
namespace {

std::vector<uint8_t> Record(int32_t w, int32_t h, int32_t c) {
    // With 0xEE as filler, a field read from a wrong place gives a negative number instead of a
    // harmless zero.
    std::vector<uint8_t> r(kJpegDecompressRecordSize, 0xEE);
    std::memcpy(&r[kJpegOutputWidthAt], &w, 4);
    std::memcpy(&r[kJpegOutputHeightAt], &h, 4);
    std::memcpy(&r[kJpegOutputComponentsAt], &c, 4);
    return r;
}

TEST(JpegRows, OutputFields) {
    struct Case {
        int32_t w, h, c;
        bool ok;
    } cases[] = {{2, 2, 3, true},  {5, 1, 1, true},      {5, 1, 4, true},
                 {0, 2, 3, false}, {2, -1, 3, false},    {2, 2, 0, false},
                 {2, 2, 5, false}, {40000, 2, 3, false}, {20000, 20000, 3, false}};
    for (const Case& c : cases) {
        JpegOutput out;
        EXPECT_EQ(ReadJpegOutput(Record(c.w, c.h, c.c).data(), &out), c.ok)
            << c.w << "x" << c.h << "x" << c.c;
        if (c.ok) {
            // Rows are packed without padding: 5 pixels of one component take 5 bytes, not 8.
            EXPECT_EQ(out.rowBytes, size_t(c.w) * c.c);
        }
    }
}

TEST(JpegRows, ComponentLayouts) {
    // 2 x 2: rows red, green / blue, white as the plug-in delivers them.
    struct Case {
        int components;
        std::vector<uint8_t> rows;
        uint32_t topLeft, bottomRight; // 0xAARRGGBB
    } cases[] = {
        {3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, 0xFFFF0000u, 0xFFFFFFFFu},
        {1, {10, 20, 30, 40}, 0xFF0A0A0Au, 0xFF282828u},
        {4, {1, 2, 3, 9, 0, 0, 0, 9, 0, 0, 0, 9, 4, 5, 6, 9}, 0xFF010203u, 0xFF040506u},
    };
    for (const Case& c : cases) {
        const auto rec = Record(2, 2, c.components);
        JpegOutput out;
        ASSERT_TRUE(ReadJpegOutput(rec.data(), &out));
        // Rows exactly as large as the plug-in's rows: a three-byte read per pixel
        // of a one-component row would run past them (the sanitizer build catches it).
        std::vector<uint8_t> rows(c.rows);
        std::vector<uint8_t> px(16, 0xAA);
        ConvertJpegRows(rows.data(), out, px.data());
        auto at = [&](int x, int yTop) {
            // The output stores the bottom row first, so yTop = 0 starts at pixel 2, byte 8.
            const uint8_t* p = &px[(size_t(1 - yTop) * 2 + x) * 4];
            return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                   (uint32_t(p[3]) << 24);
        };
        // In the four-component case the fourth byte is 9, yet alpha must still be 0xFF.
        EXPECT_EQ(at(0, 0), c.topLeft) << c.components;
        EXPECT_EQ(at(1, 1), c.bottomRight) << c.components;
        if (c.components == 3) {
            EXPECT_EQ(at(1, 0), 0xFF00FF00u);
            EXPECT_EQ(at(0, 1), 0xFF0000FFu);
        }
    }
}

} // namespace
} // namespace pdl::imaging
