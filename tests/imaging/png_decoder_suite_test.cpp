// The PngSuite decoded by the engine and by libpng, compared pixel by pixel.
#include "imaging/png_decoder.h"

#include "tests/imaging/pngsuite_record.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace pdl::imaging {
namespace {

struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> px; // top-down, red, green, blue, alpha
};

// libpng's reading, with the engine's alpha rules applied afterwards: tRNS counts
// only for palettes, and there only its zero entries, by color.
bool ReferenceDecode(const std::string& path, Rgba* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    // An error inside the libpng calls below jumps back here with a nonzero value, and the file
    // then counts as undecodable.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // Read before the transformations as well: after the update libpng would report the expanded
    // type, and the alpha rules below depend on the file's own type.
    const int colorType = png_get_color_type(png, info);
    // Taken before the transformations, which drop tRNS from the info.
    std::vector<png_color> palette;
    std::vector<uint8_t> trans;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp pal = nullptr;
        int n = 0;
        if (png_get_PLTE(png, info, &pal, &n))
            palette.assign(pal, pal + n);
        png_bytep t = nullptr;
        // The list may be shorter than the palette; entries past its end are opaque.
        if (png_get_tRNS(png, info, &t, &n, nullptr))
            trans.assign(t, t + n);
    }
    // These steps bring each color type to 8-bit RGBA. Expanding turns palette indexes into
    // colors, small gray samples into 8 bits and tRNS into alpha; stripping keeps the high byte of
    // 16-bit samples; the added alpha applies only where there is none yet. The row pointers below
    // rely on exactly four bytes per pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->width = int(png_get_image_width(png, info));
    out->height = int(png_get_image_height(png, info));
    out->px.assign(size_t(out->width) * out->height * 4, 0);
    for (int y = 0; y < out->height; ++y)
        rows.push_back(out->px.data() + size_t(y) * out->width * 4);
    png_read_image(png, rows.data());

    // Gray and RGB pictures become opaque, which undoes alpha that expanding took from tRNS; types
    // with real alpha keep it. Palette pixels start opaque and turn to all zeros if their color
    // equals that of an entry with tRNS 0. Indexes are gone by now, so the match is by color: with
    // two entries of 9, 9, 9 and only one of them transparent, pixels of both vanish.
    for (size_t i = 0; i < out->px.size(); i += 4) {
        uint8_t* p = &out->px[i];
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB)
            p[3] = 255;
        if (colorType != PNG_COLOR_TYPE_PALETTE)
            continue;
        p[3] = 255;
        for (size_t t = 0; t < trans.size() && t < palette.size(); ++t)
            if (trans[t] == 0 && palette[t].red == p[0] && palette[t].green == p[1] &&
                palette[t].blue == p[2])
                p[0] = p[1] = p[2] = p[3] = 0;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

bool EngineDecode(const std::string& path, Picture* p) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    StdioStream src(f);
    PictureSink sink(p);
    const bool ok = DecodePngPixels(src, sink);
    std::fclose(f);
    return ok;
}

// Directory order isn't defined, so the names are sorted to report failures in a steady order. A
// directory that can't be opened gives an empty list, which a loop would pass without a check;
// callers have to count.
std::vector<std::string> SuiteFiles() {
    std::vector<std::string> names;
    const std::string dir = test::SourcePath("tests/data/pngsuite");
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            // The length test keeps the subtraction from wrapping on short names such as "." and
            // "..".
            if (n.size() > 4 && n.substr(n.size() - 4) == ".png")
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string SuitePath(const std::string& name) {
    return test::SourcePath("tests/data/pngsuite/" + name);
}

TEST(PngSuite, MatchesLibpngPixelByPixel) {
    const auto names = SuiteFiles();
    // Guards against a missing or partly copied suite, with which the loop would pass having
    // compared little or nothing.
    ASSERT_GT(names.size(), 150u);
    int compared = 0;
    for (const std::string& name : names) {
        // Names starting with x are the suite's broken files, which BrokenFilesFail handles.
        if (name[0] == 'x')
            continue;
        Rgba want;
        ASSERT_TRUE(ReferenceDecode(SuitePath(name), &want)) << name;
        Picture got;
        ASSERT_TRUE(EngineDecode(SuitePath(name), &got)) << name;
        ASSERT_EQ(got.width, want.width) << name;
        ASSERT_EQ(got.height, want.height) << name;
        // Stops a file after three differing pixels, so that one decoding error doesn't flood the
        // output.
        int diffs = 0;
        for (int y = 0; y < got.height && diffs < 3; ++y)
            for (int x = 0; x < got.width && diffs < 3; ++x) {
                const uint8_t* g = got.At(x, y);
                const uint8_t* w = &want.px[(size_t(y) * want.width + x) * 4];
                // The engine stores blue first and libpng red first, so bytes 0 and 2 are compared
                // crosswise.
                if (g[0] != w[2] || g[1] != w[1] || g[2] != w[0] || g[3] != w[3]) {
                    ++diffs;
                    ADD_FAILURE() << name << " at " << x << "," << y << ": got BGRA " << int(g[0])
                                  << " " << int(g[1]) << " " << int(g[2]) << " " << int(g[3])
                                  << ", want RGBA " << int(w[0]) << " " << int(w[1]) << " "
                                  << int(w[2]) << " " << int(w[3]);
                }
            }
        ++compared;
    }
    EXPECT_GT(compared, 140);
}

// The record of every file's pixels that png_decoder_test checks each form of
// the decoder against, in both builds, is libpng's reading of the file: the
// CRC-32 of its pixels laid out as the engine's picture (BGRA, bottom-up).
TEST(PngSuite, RecordedPixelsAreLibpngs) {
    int checked = 0;
    for (const test::RecordedPixels& r : test::ReadPngSuiteRecord()) {
        if (r.fails) {
            EXPECT_EQ(r.name[0], 'x') << r.name;
            continue;
        }
        if (r.name[0] == 'x')
            continue; // faults the engine ignores by design: see BrokenFilesFail
        Rgba want;
        ASSERT_TRUE(ReferenceDecode(SuitePath(r.name), &want)) << r.name;
        ASSERT_EQ(want.width, r.width) << r.name;
        ASSERT_EQ(want.height, r.height) << r.name;
        std::vector<uint8_t> bgra(want.px.size());
        const size_t stride = size_t(want.width) * 4;
        for (int y = 0; y < want.height; ++y)
            for (size_t x = 0; x < stride; x += 4) {
                const uint8_t* s = &want.px[size_t(y) * stride + x];
                uint8_t* d = &bgra[size_t(want.height - 1 - y) * stride + x];
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
            }
        EXPECT_EQ(test::PixelsCrc(bgra.data(), bgra.size()), r.crc) << r.name;
        ++checked;
    }
    EXPECT_GT(checked, 150);
}

// Hands out blocks full of a pattern, so that a pixel the decoder leaves alone shows.
class PatternSink : public PixelSink {
public:
    PatternSink(Picture* out, uint8_t fill) : out_(out), fill_(fill) {}
    // The sizes are stored before Stride() is used for the fill. The block belongs to the Picture,
    // and the decoder gets only a pointer into it. Null for a refused size is passed on to the
    // decoder.
    uint8_t* Allocate(int width, int height) override {
        out_->pixels = AllocatePixelsUncleared(width, height);
        if (!out_->pixels)
            return nullptr;
        out_->width = width;
        out_->height = height;
        std::memset(out_->pixels.get(), fill_, out_->Stride() * height);
        return out_->pixels.get();
    }

private:
    Picture* out_;
    uint8_t fill_;
};

TEST(PngSuite, EveryPixelIsWritten) {
    for (const std::string& name : SuiteFiles()) {
        const std::vector<unsigned char> bytes = test::ReadFileBytes(SuitePath(name));
        Picture a, b;
        MemoryStream sa(bytes.data(), bytes.size()), sb(bytes.data(), bytes.size());
        PatternSink fillA(&a, 0x00), fillB(&b, 0xA5);
        const bool okA = DecodePngPixels(sa, fillA), okB = DecodePngPixels(sb, fillB);
        ASSERT_EQ(okA, okB) << name;
        if (okA) {
            EXPECT_EQ(0, std::memcmp(a.pixels.get(), b.pixels.get(), a.Stride() * a.height))
                << name;
        }
    }
}

TEST(PngSuite, BrokenFilesFail) {
    // Three of the suite's broken files are broken only in ways this decoder
    // ignores by design: chunk CRCs are not checked (xcsn0g01, xhdn0g08), and a
    // file with a header and an end but no image data decodes to zero data
    // (xdtn0g01). The first two decode to the same pixels as libpng's reading of
    // their data; the third to palette index 0, black.
    const char* ignoredFaults[] = {"xcsn0g01.png", "xhdn0g08.png", "xdtn0g01.png"};
    int failed = 0;
    for (const std::string& name : SuiteFiles()) {
        if (name[0] != 'x')
            continue;
        Picture p;
        const bool decoded = EngineDecode(SuitePath(name), &p);
        const bool ignored = std::find(std::begin(ignoredFaults), std::end(ignoredFaults), name) !=
                             std::end(ignoredFaults);
        // Works in both directions: a broken file that decodes fails the test, and so does a
        // listed exception that stops decoding.
        EXPECT_EQ(decoded, ignored) << name;
        failed += !decoded;
    }
    // With the three exceptions this accounts for 14 files starting with x, so a missing one is
    // noticed.
    EXPECT_EQ(failed, 11);
    Picture p;
    ASSERT_TRUE(EngineDecode(SuitePath("xdtn0g01.png"), &p));
    // The three colors are joined with OR, so one comparison shows that all are 0; alpha is left
    // out.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            ASSERT_EQ(p.At(x, y)[0] | p.At(x, y)[1] | p.At(x, y)[2], 0) << x << "," << y;
    Picture bad, good;
    ASSERT_TRUE(EngineDecode(SuitePath("xcsn0g01.png"), &bad));
    ASSERT_TRUE(EngineDecode(SuitePath("basn0g01.png"), &good));
    // basn0g01 is the same picture with correct checksums, so ignoring a wrong one must not change
    // a single byte.
    EXPECT_EQ(0, std::memcmp(bad.pixels.get(), good.pixels.get(), good.Stride() * good.height));
}

} // namespace
} // namespace pdl::imaging
