// Icon synthesis with the system's choices: the large size and depth by Windows
// version and the shell's metrics, AlphaBlend, the converted picture file.
#include "imaging/synth_win.h"

#include "common/base/scoped_win.h"
#include "imaging/picture_win.h"
#include "imaging/synth.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace pdl::imaging {
namespace {

const char kMetrics[] = "Control Panel\\desktop\\WindowMetrics";

// dwOSVersionInfoSize, the first member, must be set before the call or it fails. Later systems
// may report 6.2 to a program without a matching manifest, which still passes this test.
bool IsVistaOrLater() {
    OSVERSIONINFOA v = {sizeof v};
    GetVersionExA(&v);
    return v.dwMajorVersion >= 6;
}
bool IsXpOrLater() {
    OSVERSIONINFOA v = {sizeof v};
    GetVersionExA(&v);
    // 5.1 is XP and 5.0 is Windows 2000, so the minor version decides within major version 5.
    return v.dwPlatformId == VER_PLATFORM_WIN32_NT &&
           (v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1));
}

// The shell's metrics for one test: each value set, or removed when null.
class Metrics {
public:
    Metrics(const char* size, const char* bpp, bool keyExists = true) {
        // Clearing the key first is what makes a null argument mean "value absent". Nothing is put
        // back afterwards: the user's key stays as the last Metrics left it.
        test::DeleteKeyTree(HKEY_CURRENT_USER, kMetrics);
        // A missing key and an empty one are different cases: for a 24-bit picture the first gives
        // depth 32, the second 24.
        if (!keyExists)
            return;
        ScopedKey key;
        RegCreateKeyExA(HKEY_CURRENT_USER, kMetrics, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        key.Put(), nullptr);
        // The length includes the terminating null, so "" is stored as a value that is present but
        // empty.
        if (size)
            RegSetValueExA(key.Get(), "Shell Icon Size", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(size), DWORD(std::strlen(size) + 1));
        if (bpp)
            RegSetValueExA(key.Get(), "Shell Icon BPP", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(bpp), DWORD(std::strlen(bpp) + 1));
    }
};

// A w x h picture with a color gradient and an alpha ramp.
HBITMAP Picture(int w, int h) {
    void* bits = nullptr;
    HBITMAP bm = CreatePictureBitmap(w, h, &bits);
    uint8_t* p = static_cast<uint8_t*>(bits);
    // One pointer runs through all rows, as 32-bit rows have no padding. For w = 100, columns 0 to
    // 24 have alpha 0, column 25 has 64 + 47 = 111 and column 99 has 253, so no pixel is fully
    // opaque.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4)
            p[0] = uint8_t(x * 255 / w), p[1] = uint8_t(y * 255 / h), p[2] = 90,
            p[3] = uint8_t(x < w / 4 ? 0 : 64 + (x * 191) / w);
    return bm;
}

std::unique_ptr<AppearanceContext> Context() {
    auto c = std::make_unique<AppearanceContext>();
    // Zeroing gives empty paths, cleared flags and tab 0. It is valid only while AppearanceContext
    // stays plain data.
    std::memset(c.get(), 0, sizeof *c);
    return c;
}

TEST(BuildIconFromPicture, WritesTheSystemsSizeAndDepth) {
    Metrics m("32", "16");
    const int large = IsVistaOrLater() ? 48 : 32;
    const int depth = IsXpOrLater() ? 32 : 24; // "16" is raised to 24
    EXPECT_EQ(LargeIconSizeForPictures(), large);
    EXPECT_EQ(IconDepthForPicture(32), depth);

    // The expected file is composed before the call, because BuildIconFromPicture deletes the
    // picture and its bits go with it.
    HBITMAP pic = Picture(100, 50);
    DibPixels px;
    ASSERT_TRUE(GetDibPixels(pic, &px));
    std::vector<uint8_t> want;
    ASSERT_TRUE(
        SynthesizePictureIcon({px.bits, px.width, px.height, px.stride}, 4, large, depth, &want));

    auto ctx = Context();
    // The tab picks which customPath entry gets the new file's path, so entry 1 is filled and
    // entry 0 must stay empty.
    ctx->dialog.currentTab = 1;
    ASSERT_TRUE(BuildIconFromPicture(pic, *ctx));
    EXPECT_EQ(GetObjectType(pic), 0u) << "the picture is deleted";
    EXPECT_EQ(ctx->icons.convertedPictureExists, 1);
    EXPECT_STREQ(ctx->icons.customPath[1], ctx->icons.convertedPicture);
    EXPECT_STREQ(ctx->icons.customPath[0], "");
    const char* name = std::strrchr(ctx->icons.convertedPicture, '\\');
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::strncmp(name + 1, "PDL", 3), 0) << ctx->icons.convertedPicture;
    // The system's AlphaBlend over the zero canvas gives the pixels unchanged, so
    // the file equals the portable composition byte for byte.
    EXPECT_EQ(test::ReadFileBytes(ctx->icons.convertedPicture), want);

    // The next picture replaces the same file.
    const std::string first = ctx->icons.convertedPicture;
    ASSERT_TRUE(BuildIconFromPicture(Picture(16, 16), *ctx));
    EXPECT_EQ(first, ctx->icons.convertedPicture);
    // Directory, then header, colors and mask for each image. With large 32 and depth 24 this is
    // 38 + 40 + 768 + 64 + 40 + 3072 + 128 = 4150 bytes. Color rows need no padding at the sizes
    // used here.
    EXPECT_EQ(test::ReadFileBytes(first).size(),
              size_t(6 + 32 + 40 + 16 * 16 * depth / 8 + 64 + 40 + large * large * depth / 8 +
                     ((large + 31) / 32) * 4 * large));
    DeleteFileA(first.c_str());
}

TEST(BuildIconFromPicture, ShellMetrics) {
    if (IsVistaOrLater())
        GTEST_SKIP() << "Vista and later always use 48 and 32 bits";
    // Depths are for a 24-bit picture, since from XP on a 32-bit one gets 32 whatever the metric
    // says. A BPP of 8 is raised to 24, but a size of 0 is passed on unchanged.
    struct Case {
        const char* size;
        const char* bpp;
        bool keyExists;
        int large, depth24; // depth for a 24-bit picture
    } cases[] = {
        {"48", "32", true, 48, 32}, {nullptr, nullptr, true, 32, 24},  {"", "", true, 32, 24},
        {"0", "8", true, 0, 24},    {nullptr, nullptr, false, 32, 32}, {"96", "24", true, 96, 24},
    };
    for (const Case& c : cases) {
        Metrics m(c.size, c.bpp, c.keyExists);
        EXPECT_EQ(LargeIconSizeForPictures(), c.large) << (c.size ? c.size : "(none)");
        EXPECT_EQ(IconDepthForPicture(24), c.depth24) << (c.bpp ? c.bpp : "(none)");
    }
    // A large size of 0 cannot be composed, so the build fails and the context's flag stays clear.
    Metrics zero("0", "32");
    auto ctx = Context();
    EXPECT_FALSE(BuildIconFromPicture(Picture(20, 20), *ctx));
    EXPECT_EQ(ctx->icons.convertedPictureExists, 0);
}

TEST(BuildIconFromPicture, Failures) {
    Metrics m("32", "32");
    auto ctx = Context();
    HBITMAP thin = Picture(300, 10); // fits to 16 x 0
    EXPECT_FALSE(BuildIconFromPicture(thin, *ctx));
    // The picture is taken over on failure too, so a caller must not use or delete it after the
    // call.
    EXPECT_EQ(GetObjectType(thin), 0u);
    EXPECT_STREQ(ctx->icons.convertedPicture, "");
    EXPECT_EQ(ctx->icons.convertedPictureExists, 0);

    ScopedWindowDc screen(nullptr);
    // A device-dependent bitmap has no bits to read directly, so it is refused, yet still deleted.
    HBITMAP ddb = CreateCompatibleBitmap(screen.Get(), 20, 20);
    EXPECT_FALSE(BuildIconFromPicture(ddb, *ctx));
    EXPECT_EQ(GetObjectType(ddb), 0u);

    test::TempDir dir;
    // A path already in the context is used again, so one in a folder that does not exist makes
    // the write itself fail. Neither the flag nor the tab's path may change then.
    lstrcpynA(ctx->icons.convertedPicture, (dir.Path() + "\\missing\\x.ico").c_str(),
              sizeof ctx->icons.convertedPicture);
    EXPECT_FALSE(BuildIconFromPicture(Picture(20, 20), *ctx));
    EXPECT_EQ(ctx->icons.convertedPictureExists, 0);
    EXPECT_STREQ(ctx->icons.customPath[0], "");
}

} // namespace
} // namespace pdl::imaging
