// The cores behind pdltool's icon commands: PNG writing (read back by the
// engine's own decoder), icon images as pictures, and icons of any set of sizes.
#include "imaging/icon_file.h"
#include "imaging/icon_pixels.h"
#include "imaging/icon_sizes.h"
#include "imaging/picture.h"
#include "imaging/png_decoder.h"
#include "imaging/png_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pdl::imaging {
namespace {

// A w x h picture whose pixels differ in every channel, alpha included.
Picture Pattern(int w, int h) {
    // Colors are filled in under alpha 0 as well, so a round trip through this picture also shows
    // whether the colors of invisible pixels survive.
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels = AllocatePixels(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* d = p.Row(y) + 4 * x;
            d[0] = uint8_t(x * 7 + y);
            d[1] = uint8_t(y * 13);
            d[2] = uint8_t(x ^ y);
            // Every third diagonal is fully transparent. Elsewhere alpha grows by 3 per column and
            // is cut to a byte: at x = 72 the sum is 256 and becomes 0.
            d[3] = uint8_t((x + y) % 3 == 0 ? 0 : 40 + x * 3);
        }
    return p;
}

// Borrows the pixels without copying them, so the picture has to outlive the view.
ConstImageView View(const Picture& p) {
    return {p.pixels.get(), p.width, p.height, ptrdiff_t(p.Stride())};
}

// Reads the bytes back through the engine's own decoder, with a sink that stores the pixels in
// out.
bool Decode(const std::vector<uint8_t>& png, Picture* out) {
    MemoryStream in(png.data(), png.size());
    PictureSink sink(out);
    return DecodePngPixels(in, sink);
}

TEST(PngWriter, WhatItWritesDecodesToTheSamePixels) {
    // From a single pixel to a wide, flat picture, with odd widths and heights among them.
    for (const auto& size : {std::pair<int, int>{1, 1}, {3, 5}, {64, 17}, {300, 2}}) {
        const Picture p = Pattern(size.first, size.second);
        std::vector<uint8_t> png;
        ASSERT_TRUE(EncodePng(View(p), &png));
        Picture back;
        ASSERT_TRUE(Decode(png, &back)) << size.first << "x" << size.second;
        ASSERT_EQ(back.width, p.width);
        ASSERT_EQ(back.height, p.height);
        // Compares every byte, alpha and the colors of transparent pixels included.
        EXPECT_EQ(std::memcmp(back.pixels.get(), p.pixels.get(), p.Stride() * p.height), 0);
    }
}

TEST(PngWriter, RefusesEmptyAndOversizedPictures) {
    // Starts with content so that the check below proves a refused call empties the output and
    // does not leave old bytes in it.
    std::vector<uint8_t> png{1, 2, 3};
    EXPECT_FALSE(EncodePng({nullptr, 4, 4, 16}, &png));
    EXPECT_TRUE(png.empty());
    uint8_t pixel[4] = {};
    // A valid pixel pointer, so the width of 0 is the sole reason to refuse.
    EXPECT_FALSE(EncodePng({pixel, 0, 1, 4}, &png));
    // One more than the largest side. The buffer holds a single pixel, so the size must be refused
    // before any pixel is read.
    EXPECT_FALSE(EncodePng({pixel, kMaxPictureSide + 1, 1, 4}, &png));
}

// A 4 x 2 bitmap-form image of the given depth: header, table, rows, mask.
std::vector<uint8_t> BitmapImage(int bits, const std::vector<uint8_t>& table,
                                 const std::vector<uint8_t>& rows, const std::vector<uint8_t>& mask) {
    // Starts with a 40-byte bitmap header whose unset fields stay 0, which also means no
    // compression. The caller supplies rows padded to 4 bytes, bottom row first.
    std::vector<uint8_t> d(40, 0);
    WriteU32(&d[0], 40);
    WriteU32(&d[4], 4);
    // The height field counts the color rows and the mask rows together: 2 + 2 = 4 for a picture
    // two rows high.
    WriteU32(&d[8], 4);
    WriteU16(&d[12], 1);
    WriteU16(&d[14], uint16_t(bits));
    d.insert(d.end(), table.begin(), table.end());
    d.insert(d.end(), rows.begin(), rows.end());
    d.insert(d.end(), mask.begin(), mask.end());
    return d;
}

TEST(IconPixels, BitmapFormsBecomeStraightAlpha) {
    // Mask: bottom row pixel 0 transparent, top row pixel 3 transparent.
    const std::vector<uint8_t> mask = {0x80, 0, 0, 0, 0x10, 0, 0, 0};
    // Two table entries of 4 bytes each: index 0 is black and index 1 is white.
    const std::vector<uint8_t> table1 = {0, 0, 0, 0, 255, 255, 255, 0};
    Picture p;
    // 1 bit: rows 0101 (bottom) and 1111 (top).
    ASSERT_TRUE(DecodeIconImage(
        BitmapImage(1, table1, {0x50, 0, 0, 0, 0xF0, 0, 0, 0}, mask).data(),
        40 + 8 + 8 + 8, &p));
    EXPECT_EQ(p.At(0, 1)[3], 0);    // bottom-left: masked
    // At counts y from the top, so y = 1 is the bottom row, stored first. Its byte 0x50 is 0101 in
    // the upper four bits, which makes pixel 1 white and pixel 2 black.
    EXPECT_EQ(p.At(1, 1)[0], 255);  // white
    EXPECT_EQ(p.At(2, 1)[0], 0);    // black
    EXPECT_EQ(p.At(2, 1)[3], 255);
    EXPECT_EQ(p.At(3, 0)[3], 0);    // top-right: masked

    // 32 bits with alpha: the mask is not looked at.
    std::vector<uint8_t> rows(32, 0);
    // Eight pixels in stored order: 0 to 3 are the bottom row and 4 to 7 the top one.
    for (int i = 0; i < 8; ++i) {
        rows[4 * i] = uint8_t(10 * i);
        rows[4 * i + 3] = uint8_t(30 * i + 1);
    }
    ASSERT_TRUE(DecodeIconImage(BitmapImage(32, {}, rows, mask).data(), 40 + 32 + 8, &p));
    // Pixel 0 is masked as transparent, yet it keeps its own alpha of 30 * 0 + 1 = 1.
    EXPECT_EQ(p.At(0, 1)[3], 1);
    // The top-right pixel is stored as number 7: blue is 10 * 7 = 70 and alpha 30 * 7 + 1 = 211.
    EXPECT_EQ(p.At(3, 0)[0], 70);
    EXPECT_EQ(p.At(3, 0)[3], 211);
    // 32 bits without alpha: the mask decides; a missing mask is allowed only here.
    std::vector<uint8_t> opaque(32, 200);
    // All alpha bytes are 0, which the decoder takes as no alpha at all; otherwise the whole
    // picture would be invisible.
    for (int i = 0; i < 8; ++i)
        opaque[4 * i + 3] = 0;
    ASSERT_TRUE(DecodeIconImage(BitmapImage(32, {}, opaque, mask).data(), 40 + 32 + 8, &p));
    EXPECT_EQ(p.At(0, 1)[3], 0);
    EXPECT_EQ(p.At(1, 1)[3], 255);
    // The length ends with the rows, at 40 + 32 bytes, so no mask is there to be read.
    ASSERT_TRUE(DecodeIconImage(BitmapImage(32, {}, rows, {}).data(), 40 + 32, &p));
}

TEST(IconPixels, ShortOrStrangeDataFails) {
    const std::vector<uint8_t> mask(8, 0);
    // Two rows of 4 pixels at 3 bytes make 24 bytes; with the 40-byte header and the 8-byte mask
    // the image has 72 bytes.
    const std::vector<uint8_t> good = BitmapImage(24, {}, std::vector<uint8_t>(24, 9), mask);
    Picture p;
    ASSERT_TRUE(DecodeIconImage(good.data(), good.size(), &p));
    // No data, a header one byte short, a header without rows, and a mask that lacks its last
    // byte.
    for (size_t cut : {size_t(0), size_t(39), size_t(40), good.size() - 1})
        EXPECT_FALSE(DecodeIconImage(good.data(), cut, &p)) << cut;
    std::vector<uint8_t> rle = good;
    // Offset 16 is the compression field; 1 stands for run-length coding.
    WriteU32(&rle[16], 1);
    EXPECT_FALSE(DecodeIconImage(rle.data(), rle.size(), &p));
    std::vector<uint8_t> depth = good;
    // 2 bits per pixel is not among the depths the decoder takes.
    WriteU16(&depth[14], 2);
    EXPECT_FALSE(DecodeIconImage(depth.data(), depth.size(), &p));
    std::vector<uint8_t> huge = good;
    // At this width the bits of one row no longer fit in 32 bits, so a size worked out in 32-bit
    // arithmetic would wrap to something small and seem to fit the data.
    WriteU32(&huge[4], 0x7FFFFFFF);
    EXPECT_FALSE(DecodeIconImage(huge.data(), huge.size(), &p));
    // A 4-bit image whose table is cut short.
    const std::vector<uint8_t> cut4 = BitmapImage(4, std::vector<uint8_t>(20, 0), {}, {});
    EXPECT_FALSE(DecodeIconImage(cut4.data(), cut4.size(), &p));
}

TEST(IconSizes, ParsesSizeLists) {
    std::vector<int> s;
    EXPECT_TRUE(ParseIconSizes("16,24,32,48,256", &s));
    EXPECT_EQ(s, (std::vector<int>{16, 24, 32, 48, 256}));
    // Sizes need not be the usual ones; whole numbers from 1 to 256 are taken.
    EXPECT_TRUE(ParseIconSizes("7", &s));
    // Covers empty items, numbers just outside the range, a wrong separator, a repeated size and
    // text. In the last list each number would do on its own, but there are 17 of them.
    for (const char* bad : {"", "0", "257", "16,", ",16", "16,,32", "16;32", "16,16", "x",
                            "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17"})
        EXPECT_FALSE(ParseIconSizes(bad, &s)) << bad;
}

TEST(IconSizes, OneImagePerSizeAnd256AsPng) {
    // Wider than high, so fitting it into a square leaves empty rows above and below: at 256 the
    // picture is about 171 rows high, with some 42 free above it.
    const Picture p = Pattern(300, 200);
    std::vector<uint8_t> bytes;
    // The sizes are not in ascending order, so the loop below also shows that images keep the
    // order asked for.
    ASSERT_TRUE(SynthesizeSizedIcon(View(p), {16, 24, 256, 48}, &bytes));
    ASSERT_TRUE(ValidateIconFile(bytes.data(), bytes.size()));
    ASSERT_EQ(ReadU16(&bytes[4]), 4);
    const int want[4] = {16, 24, 256, 48};
    for (size_t i = 0; i < 4; ++i) {
        IconImage image;
        ASSERT_TRUE(GetIconImage(bytes.data(), bytes.size(), i, image));
        // The width in an icon entry is one byte, which cannot hold 256; the format writes 0 for
        // it.
        EXPECT_EQ(image.entry.width, want[i] == 256 ? 0 : want[i]);
        EXPECT_EQ(image.entry.bitCount, 32);
        EXPECT_EQ(image.IsPng(), want[i] == 256);
        Picture back;
        ASSERT_TRUE(DecodeIconImage(image.data, image.size, &back));
        EXPECT_EQ(back.width, want[i]);
        EXPECT_EQ(back.height, want[i]);
        // Fitted with the aspect ratio kept and centred: the top rows are empty.
        EXPECT_EQ(back.At(want[i] / 2, 0)[3], 0);
    }
}

// The sizes made side by side give each the image it gets alone, in the order
// asked, whatever order the threads finish in; at both depths.
TEST(IconSizes, SizesMadeTogetherEqualEachMadeAlone) {
    const Picture p = Pattern(700, 500);
    // Mixed order and very different amounts of work, so that the images are unlikely to be
    // finished in the order asked.
    const std::vector<int> sizes = {256, 16, 128, 48, 64, 32, 24, 20};
    for (int depth : {32, 24}) {
        std::vector<uint8_t> together;
        ASSERT_TRUE(SynthesizeSizedIcon(View(p), sizes, &together, depth));
        for (size_t i = 0; i < sizes.size(); ++i) {
            std::vector<uint8_t> alone;
            ASSERT_TRUE(SynthesizeSizedIcon(View(p), {sizes[i]}, &alone, depth));
            IconImage a, b;
            // Image i of the joint file belongs to sizes[i]; the icon made alone has its single
            // image at 0.
            ASSERT_TRUE(GetIconImage(together.data(), together.size(), i, a));
            ASSERT_TRUE(GetIconImage(alone.data(), alone.size(), 0, b));
            // Fatal, because the memcmp below reads a.size bytes from both images.
            ASSERT_EQ(a.size, b.size) << sizes[i];
            EXPECT_EQ(std::memcmp(a.data, b.data, a.size), 0) << sizes[i] << " at " << depth;
        }
    }
}

TEST(IconSizes, AnOpaquePictureOfTheSizeIsCopiedWithStraightColors) {
    // The picture already has the size asked for and alpha 128 throughout. Colors multiplied by
    // alpha and divided again would not come back exactly: 7 would become 4 and then 8.
    Picture p = Pattern(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            p.Row(y)[4 * x + 3] = 128;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SynthesizeSizedIcon(View(p), {16}, &bytes));
    IconImage image;
    ASSERT_TRUE(GetIconImage(bytes.data(), bytes.size(), 0, image));
    Picture back;
    ASSERT_TRUE(DecodeIconImage(image.data, image.size, &back));
    EXPECT_EQ(std::memcmp(back.pixels.get(), p.pixels.get(), p.Stride() * 16), 0);
}

TEST(IconSizes, At24BitsHalfOpaquePixelsStayOverTheButtonFace) {
    Picture p = Pattern(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* d = p.Row(y) + 4 * x;
            // Black everywhere, so any brightness in the result comes from the color put behind
            // it.
            d[0] = d[1] = d[2] = 0;
            d[3] = uint8_t(x < 8 ? 127 : 128); // left half goes, right half stays
        }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SynthesizeSizedIcon(View(p), {16}, &bytes, 24));
    IconImage image;
    ASSERT_TRUE(GetIconImage(bytes.data(), bytes.size(), 0, image));
    EXPECT_EQ(image.entry.bitCount, 24);
    Picture back;
    ASSERT_TRUE(DecodeIconImage(image.data, image.size, &back));
    // At 24 bits a pixel is either there or not: alpha 127 in the left half becomes 0, and alpha
    // 128 in the right half becomes 255.
    EXPECT_EQ(back.At(3, 5)[3], 0);
    EXPECT_EQ(back.At(12, 5)[3], 255);
    // Black at alpha 128 over (192, 192, 192): 192 * 127 / 255, rounded.
    EXPECT_EQ(back.At(12, 5)[0], 96);
    // 16 is refused as a depth, although the same picture and size worked at 24.
    EXPECT_FALSE(SynthesizeSizedIcon(View(p), {16}, &bytes, 16));
}

TEST(IconSizes, RefusesWhatCannotBeMade) {
    const Picture p = Pattern(200, 1);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(SynthesizeSizedIcon(View(p), {16}, &bytes)); // 200 x 1 fits as 16 x 0
    const Picture q = Pattern(8, 8);
    // An empty list of sizes is refused and does not produce an icon file without images.
    EXPECT_FALSE(SynthesizeSizedIcon(View(q), {}, &bytes));
    EXPECT_FALSE(SynthesizeSizedIcon(View(q), {257}, &bytes));
    // None of the refused calls has left any bytes in the output.
    EXPECT_TRUE(bytes.empty());
}

} // namespace
} // namespace pdl::imaging
