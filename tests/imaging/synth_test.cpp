/*
 * Checks how a picture is fitted into a square and how it becomes an icon file of two images, 16
 * pixels and a chosen large size. The placement cases give the numbers the file tests build on:
 * 100 x 50 in 16 covers rows 4 to 11, the rows the mask test expects clear. Source pixels and
 * stored rows both run bottom row first, blue byte first. In the file a 6-byte header and two
 * 16-byte entries come before the images, each made of a 40-byte header, color rows and a 1-bit
 * mask, so offsets after the small image depend on its depth.
 */
#include "imaging/synth.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pdl::imaging {
namespace {

// Each byte is widened before its shift; otherwise a high byte of 0x80 or more would be shifted
// into the sign bit of an int. The vector must reach at least to at + 3.
uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) | (uint32_t(v[at + 1]) << 8) | (uint32_t(v[at + 2]) << 16) |
           (uint32_t(v[at + 3]) << 24);
}
uint32_t Le16(const std::vector<uint8_t>& v, size_t at) {
    return v[at] | (v[at + 1] << 8);
}

// A w x h 32-bit picture of one color.
std::vector<uint8_t> Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    // The cast makes the whole product size_t. Rows are w x 4 bytes with no padding, which is the
    // stride the tests pass.
    std::vector<uint8_t> v(size_t(w) * h * 4);
    for (size_t i = 0; i < v.size(); i += 4)
        v[i] = b, v[i + 1] = g, v[i + 2] = r, v[i + 3] = a;
    return v;
}

TEST(Synth, FitPlacements) {
    // The shorter side goes through a whole percentage and is cut twice, so a thin picture can
    // shrink to nothing and is refused. The offset is halved downwards too: (48 - 15) / 2 = 16.
    struct Case {
        int w, h, size;
        bool ok;
        FitPlacement want;
    } cases[] = {
        {16, 16, 16, true, {0, 0, 16, 16, false}},
        {32, 32, 32, true, {0, 0, 32, 32, false}},
        {64, 64, 16, true, {0, 0, 16, 16, true}},
        {100, 50, 16, true, {0, 4, 16, 8, true}},
        {100, 50, 32, true, {0, 8, 32, 16, true}},
        {50, 100, 16, true, {4, 0, 8, 16, true}},
        {3, 1, 48, true, {0, 16, 48, 15, true}}, // 33 x 48 / 100 = 15
        {300, 10, 16, false, {}},                // (1000 / 300 = 3) x 16 / 100 = 0
        {10, 300, 16, false, {}},
    };
    for (const Case& c : cases) {
        FitPlacement got;
        ASSERT_EQ(FitPicture(c.w, c.h, c.size, &got), c.ok)
            << c.w << "x" << c.h << " in " << c.size;
        // After a refusal nothing is expected of the placement, so its fields are not compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(got.x, c.want.x) << c.w << "x" << c.h << " in " << c.size;
        EXPECT_EQ(got.y, c.want.y) << c.w << "x" << c.h << " in " << c.size;
        EXPECT_EQ(got.width, c.want.width) << c.w << "x" << c.h << " in " << c.size;
        EXPECT_EQ(got.height, c.want.height) << c.w << "x" << c.h << " in " << c.size;
        EXPECT_EQ(got.scaled, c.want.scaled) << c.w << "x" << c.h << " in " << c.size;
    }
}

TEST(Synth, FileLayoutByteForByte) {
    struct Case {
        int large, depth;
    } cases[] = {{32, 32}, {48, 24}, {256, 32}, {20, 24}};
    const auto pic = Solid(40, 40, 1, 2, 3, 255);
    for (const Case& c : cases) {
        std::vector<uint8_t> f;
        ASSERT_TRUE(SynthesizePictureIcon({pic.data(), 40, 40, 160}, 4, c.large, c.depth, &f));
        const uint32_t d = c.depth, l = c.large;
        // Rows are padded to 32 bits. For L 48 and D 24, the small colors take 48 x 16 = 768
        // bytes, the large ones 144 x 48 = 6912 and the large mask 8 x 48 = 384.
        const uint32_t xs = ((d * 16 + 31) / 32) * 4 * 16;
        const uint32_t xl = ((d * l + 31) / 32) * 4 * l;
        const uint32_t ml = ((l + 31) / 32) * 4 * l;
        SCOPED_TRACE(testing::Message() << "L " << l << " D " << d);
        // 182 is 6 + 2 x 16 + 40 + 64 + 40: everything but the colors and the large mask. This
        // must stop the test on a mismatch, as the reads below index by these sizes.
        ASSERT_EQ(f.size(), xs + 182 + xl + ml);
        const uint32_t header[] = {Le16(f, 0), Le16(f, 2), Le16(f, 4)};
        EXPECT_EQ(header[0], 0u);
        EXPECT_EQ(header[1], 1u);
        EXPECT_EQ(header[2], 2u);
        // Entries: width, height, colors, reserved, planes, bit count, bytes, offset.
        EXPECT_EQ(f[6], 16);
        EXPECT_EQ(f[7], 16);
        EXPECT_EQ(f[8] | f[9], 0);
        EXPECT_EQ(Le16(f, 10), 1u);
        EXPECT_EQ(Le16(f, 12), d);
        EXPECT_EQ(Le32(f, 14), xs + 104);
        EXPECT_EQ(Le32(f, 18), 38u);
        // One byte cannot hold 256, so the icon format writes that size as 0.
        EXPECT_EQ(f[22], l == 256 ? 0 : l);
        EXPECT_EQ(f[23], l == 256 ? 0 : l);
        EXPECT_EQ(f[24] | f[25], 0);
        EXPECT_EQ(Le16(f, 26), 1u);
        EXPECT_EQ(Le16(f, 28), d);
        EXPECT_EQ(Le32(f, 30), xl + ml + 40);
        EXPECT_EQ(Le32(f, 34), xs + 142);
        // The image size field counts mask bytes only, and the large header's value includes the
        // small mask: for L 32 it is 64 + 128 = 192.
        const struct {
            size_t at;
            uint32_t size, image;
        } headers[] = {{38, 16, 64}, {xs + 142, l, 64 + ml}};
        for (const auto& h : headers) {
            EXPECT_EQ(Le32(f, h.at), 40u);
            EXPECT_EQ(Le32(f, h.at + 4), h.size);
            // An icon's header gives twice the height, for the color rows and the mask rows
            // together.
            EXPECT_EQ(Le32(f, h.at + 8), 2 * h.size);
            EXPECT_EQ(Le16(f, h.at + 12), 1u);
            EXPECT_EQ(Le16(f, h.at + 14), d);
            EXPECT_EQ(Le32(f, h.at + 16), 0u);
            EXPECT_EQ(Le32(f, h.at + 20), h.image);
            for (int k = 24; k < 40; k += 4)
                EXPECT_EQ(Le32(f, h.at + k), 0u);
        }
        // A solid opaque picture fills both images, masks all clear.
        EXPECT_EQ(f[78], 1);
        EXPECT_EQ(f[78 + 2], 3);
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_EQ(f[78 + xs + i], 0) << i;
        for (uint32_t i = 0; i < ml; ++i)
            ASSERT_EQ(f[xs + 182 + xl + i], 0) << i;
    }
}

TEST(Synth, OpaqueDepthMasksThePlacedRectangle) {
    const auto pic = Solid(100, 50, 9, 9, 9, 255);
    std::vector<uint8_t> f;
    ASSERT_TRUE(SynthesizePictureIcon({pic.data(), 100, 50, 400}, 4, 32, 24, &f));
    const size_t xs = 48 * 16, maskAt = 78 + xs;
    for (int y = 0; y < 16; ++y) {
        // y counts from the top while rows are stored from the bottom, so y = 4 is stored row 11.
        // Each mask row has 2 bytes of pixels and 2 of padding.
        const size_t row = maskAt + 4 * (15 - y);
        const bool clear = y >= 4 && y < 12;
        EXPECT_EQ(f[row], clear ? 0 : 0xFF) << "row " << y;
        EXPECT_EQ(f[row + 1], clear ? 0 : 0xFF) << "row " << y;
        // Color rows outside the placed picture stay 0.
        EXPECT_EQ(f[78 + 48 * (15 - y)], clear ? 9 : 0) << "row " << y;
    }
}

TEST(Synth, UnscaledPictureIsNotPremultiplied) {
    auto pic = Solid(16, 16, 200, 100, 50, 128);
    pic[3] = 0; // bottom-left pixel transparent
    std::vector<uint8_t> f;
    ASSERT_TRUE(SynthesizePictureIcon({pic.data(), 16, 16, 64}, 4, 32, 32, &f));
    // The picture already has the small size, so its 1024 bytes are copied as they are, even the
    // color under alpha 0.
    EXPECT_EQ(0, std::memcmp(&f[78], pic.data(), pic.size()));
    EXPECT_EQ(f[78 + 1024], 0x80); // mask bottom row (stored first): only the transparent pixel
    // The large image is scaled, so premultiplied: 200 x 128 / 255 = 100.
    const size_t largeAt = 1024 + 182;
    // Row 16, column 16 is near the middle, away from the transparent corner that would otherwise
    // mix into the scaled value.
    EXPECT_EQ(f[largeAt + 4 * (32 * 16 + 16)], 100);
    EXPECT_EQ(f[largeAt + 4 * (32 * 16 + 16) + 3], 128);
}

TEST(Synth, Failures) {
    const auto pic = Solid(300, 10, 1, 1, 1, 255);
    std::vector<uint8_t> f;
    EXPECT_FALSE(SynthesizePictureIcon({pic.data(), 300, 10, 1200}, 4, 32, 32, &f));
    // A 30 x 10 picture does fit, at 16 x 5, so from here on only the size, the depth or the null
    // pixels can be the cause of the failure.
    EXPECT_FALSE(SynthesizePictureIcon({pic.data(), 30, 10, 120}, 4, 0, 32, &f));
    EXPECT_FALSE(SynthesizePictureIcon({pic.data(), 30, 10, 120}, 4, 257, 32, &f));
    EXPECT_FALSE(SynthesizePictureIcon({pic.data(), 30, 10, 120}, 4, 32, 16, &f));
    EXPECT_FALSE(SynthesizePictureIcon({nullptr, 30, 10, 120}, 4, 32, 32, &f));
}

} // namespace
} // namespace pdl::imaging
