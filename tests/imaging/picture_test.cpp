/*
 * Checks the parts that need neither Win32 nor files: the picture kind taken from a path, the size
 * limits together with pixel allocation, and decoding from memory by a given kind. The first two
 * tests run tables of inputs against expected answers. The last builds one small BMP, offers the
 * same bytes under each kind, and then drains a short stream.
 */
#include "imaging/picture.h"

#include "tests/imaging/picture_fixtures.h"

#include <gtest/gtest.h>

namespace pdl::imaging {
namespace {

TEST(Picture, KindFromExtension) {
    struct Case {
        const char* path;
        PictureKind kind;
    } cases[] = {
        {"C:\\a\\b.png", PictureKind::kPng}, {"x.PNG", PictureKind::kPng},
        {"x.Bmp", PictureKind::kBmp},        {"photo.jpg", PictureKind::kJpeg},
        {"photo.JPG", PictureKind::kJpeg},   {"photo.jpeg", PictureKind::kNone},
        {"a.png.txt", PictureKind::kNone},   {"C:\\dir.png\\file", PictureKind::kNone},
        {"png", PictureKind::kNone},         {"", PictureKind::kNone},
        {nullptr, PictureKind::kNone},       {"x.gif", PictureKind::kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureKindFromPath(c.path), c.kind) << (c.path ? c.path : "(null)");
}

TEST(Picture, SizeLimits) {
    // 32768 x 2048 and 8192 x 8192 both make 2^26 pixels and pass; 32769 x 1 fails by its side,
    // 8193 x 8192 by its area. The 64-bit sides matter: 1 << 40 cut to 32 bits would be 0.
    struct Case {
        int64_t w, h;
        bool ok;
    } cases[] = {{1, 1, true},   {32768, 2048, true}, {32769, 1, false},   {0, 5, false},
                 {5, -1, false}, {8192, 8192, true},  {8193, 8192, false}, {1, 1LL << 40, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PictureSizeAllowed(c.w, c.h), c.ok) << c.w << "x" << c.h;
    EXPECT_EQ(AllocatePixels(0, 4), nullptr);
    PixelBlock block = AllocatePixels(3, 2);
    ASSERT_NE(block, nullptr);
    // 3 x 2 pixels of four bytes take 24 bytes, so this is the last one.
    EXPECT_EQ(block[23], 0);
}

TEST(Picture, StreamsByKind) {
    test::BmpLayout bmp;
    bmp.pixels = {1, 2, 3, 0};
    const test::Bytes bytes = test::MakeBmp(bmp);
    struct Case {
        PictureKind kind;
        bool ok;
    } cases[] = {{PictureKind::kBmp, true},
                 {PictureKind::kPng, false},
                 {PictureKind::kJpeg, false},
                 {PictureKind::kNone, false}};
    for (const Case& c : cases) {
        // Reading uses a stream up, so each kind gets a new one.
        MemoryStream in(bytes.data(), bytes.size());
        Picture p;
        EXPECT_EQ(DecodePictureStream(in, c.kind, &p), c.ok) << int(c.kind);
    }
    // A stream hands out what it has, then nothing.
    MemoryStream in(bytes.data(), 10);
    uint8_t buf[16];
    EXPECT_EQ(in.Read(buf, 16), 10u);
    EXPECT_EQ(in.Read(buf, 16), 0u);
}

} // namespace
} // namespace pdl::imaging
