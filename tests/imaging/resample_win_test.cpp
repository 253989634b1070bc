// The resampler over the system's bitmaps: which sources are copied, where alpha
// comes from, and the flags.
#include "imaging/resample_win.h"

#include "common/base/scoped_win.h"
#include "imaging/picture_win.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pdl::imaging {
namespace {

// A 4 x 4 32-bit section of one color.
HBITMAP Solid32(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    // The caller owns the returned bitmap, and its bits are freed with it.
    void* bits = nullptr;
    HBITMAP bm = CreateDibSection(4, 4, 32, &bits);
    uint8_t* p = static_cast<uint8_t*>(bits);
    // Four-byte pixels need no row padding, so the 4 x 4 section is one run of 16 pixels, blue
    // byte first.
    for (int i = 0; i < 16; ++i)
        p[4 * i] = b, p[4 * i + 1] = g, p[4 * i + 2] = r, p[4 * i + 3] = a;
    return bm;
}

// Points into the bitmap's own bits, so the bitmap must outlive the result. Stepping by bitCount /
// 8 serves 24-bit and 32-bit results alike, and null comes back when the bits cannot be reached.
const uint8_t* PixelAt(HBITMAP bm, int x, int yBottomUp) {
    DibPixels px;
    if (!GetDibPixels(bm, &px))
        return nullptr;
    return px.bits + px.stride * yBottomUp + (px.bitCount / 8) * x;
}

TEST(ResampleWin, ThirtyTwoBitSourcesKeepAlphaAndFlagsApply) {
    ScopedBitmap src(Solid32(200, 100, 50, 128));
    // Premultiplying gives 200 x 128 / 255 = 100. Unpremultiplying would give 200 x 255 / 128 =
    // 398, which is clamped to 255. Alpha stays 128 in each case.
    struct Case {
        unsigned flags;
        uint8_t b, a;
    } cases[] = {{0, 200, 128}, {kPremultiplyResult, 100, 128}, {kUnpremultiplySource, 255, 128}};
    for (const Case& c : cases) {
        ScopedBitmap out(ResampleBitmap32(src.Get(), 7, 3, c.flags));
        ASSERT_TRUE(out) << c.flags;
        DibPixels px;
        ASSERT_TRUE(GetDibPixels(out.Get(), &px));
        EXPECT_EQ(px.width, 7);
        EXPECT_EQ(px.height, 3);
        EXPECT_EQ(px.bitCount, 32);
        // The source has one color, so the filter's weights cannot shift the expected value at
        // this middle pixel.
        EXPECT_EQ(PixelAt(out.Get(), 3, 1)[0], c.b) << c.flags;
        EXPECT_EQ(PixelAt(out.Get(), 3, 1)[3], c.a) << c.flags;
    }
    // The source itself is never changed by the flags.
    EXPECT_EQ(PixelAt(src.Get(), 0, 0)[0], 200);
}

TEST(ResampleWin, OtherSourcesAreCopiedFirst) {
    // A device-dependent bitmap painted red.
    ScopedWindowDc screen(nullptr);
    // Made from the screen's DC, because a fresh memory DC would give a monochrome bitmap.
    ScopedBitmap ddb(CreateCompatibleBitmap(screen.Get(), 5, 5));
    ASSERT_TRUE(ddb);
    {
        // The block ends the selection before the resampler reads the bitmap, since GDI lets a
        // bitmap be selected into only one DC at a time.
        ScopedMemDc dc(CreateCompatibleDC(screen.Get()));
        ScopedSelectObject sel(dc.Get(), ddb.Get());
        ScopedBrush red(CreateSolidBrush(RGB(255, 0, 0)));
        RECT r = {0, 0, 5, 5};
        FillRect(dc.Get(), &r, red.Get());
    }
    ScopedBitmap opaque(ResampleBitmap32(ddb.Get(), 3, 3, 0));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(PixelAt(opaque.Get(), 1, 1)[2], 255);
    EXPECT_EQ(PixelAt(opaque.Get(), 1, 1)[3], 255);

    // With a mask: the left column of the 5 x 5 source transparent.
    uint8_t mask[5 * 4] = {};
    // Mask rows hold one bit per pixel padded to 4 bytes. 0x80 is the leftmost pixel, and a set
    // bit means transparent.
    for (int y = 0; y < 5; ++y)
        mask[4 * y] = 0x80;
    // At 5 x 5 to 5 x 5 the box filter mixes no neighbors, so the mask's edge stays sharp.
    ScopedBitmap masked(ResampleMasked32(ddb.Get(), mask, 5, 5, kBox, 0));
    ASSERT_TRUE(masked);
    EXPECT_EQ(PixelAt(masked.Get(), 0, 2)[3], 0);
    EXPECT_EQ(PixelAt(masked.Get(), 4, 2)[3], 255);

    ScopedBitmap rgb(ResampleBitmap24(ddb.Get(), 9, 2));
    ASSERT_TRUE(rgb);
    DibPixels px;
    ASSERT_TRUE(GetDibPixels(rgb.Get(), &px));
    EXPECT_EQ(px.bitCount, 24);
    // The last pixel of the last row goes wrong first if the padding is miscounted: 9 x 3 = 27
    // bytes are stored as 28.
    EXPECT_EQ(PixelAt(rgb.Get(), 8, 1)[2], 255);
    EXPECT_EQ(PixelAt(rgb.Get(), 8, 1)[0], 0);

    // A 32-bit section to the 24-bit form: its colors, without alpha.
    ScopedBitmap src32(Solid32(1, 2, 3, 0));
    ScopedBitmap from32(ResampleBitmap24(src32.Get(), 2, 2));
    ASSERT_TRUE(from32);
    EXPECT_EQ(PixelAt(from32.Get(), 1, 1)[0], 1);
    EXPECT_EQ(PixelAt(from32.Get(), 1, 1)[2], 3);
}

TEST(ResampleWin, BadArgumentsGiveNothing) {
    ScopedBitmap src(Solid32(1, 1, 1, 255));
    EXPECT_FALSE(ResampleBitmap32(nullptr, 4, 4, 0));
    EXPECT_FALSE(ResampleBitmap32(src.Get(), 0, 4, 0));
    EXPECT_FALSE(ResampleBitmap24(src.Get(), 4, -1));
    EXPECT_FALSE(ResampleMasked32(src.Get(), nullptr, 1, 0, kKeysCubic, 0));
    // 40000 x 40000 x 4 is 6.4 billion bytes, more than 32 bits can count.
    EXPECT_FALSE(ResampleBitmap32(src.Get(), 40000, 40000, 0));
}

TEST(ResampleWin, AlphaBlendIsFoundByName) {
    EXPECT_NE(GetAlphaBlend(), nullptr) << "msimg32 ships with every system from 98 on";
}

} // namespace
} // namespace pdl::imaging
