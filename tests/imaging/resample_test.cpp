/*
 * Checks the resampler and the in-place pixel operations on small inputs whose results can be
 * worked out by hand. The tests climb from single kernel weights to contributor lists and then to
 * whole pictures, so a failure low down usually explains those above it. Picture tests build BGRA
 * bytes, resize them through a shared helper and compare bytes, mostly without tolerance because
 * results are truncated and not rounded. The last test lowers the process-wide vector level for
 * one run and must put it back before the next.
 */
#include "imaging/resample.h"

#include "imaging/vector_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace pdl::imaging {
namespace {

// The table samples each kernel at its centre, at the joints between its polynomial pieces and at
// the end of its support, where a wrong comparison would show. For kKeysCubic at 1.5 the middle
// piece gives -1.96875 + 6.75 - 7.375 + 2.5 = -0.09375, and -1.5 must give the same, since kernels
// are symmetric.
TEST(Resample, KernelValues) {
    struct Case {
        int filter;
        double t, want;
    } cases[] = {
        {kKeysCubic, 0, 1},
        {kKeysCubic, 0.5, 0.583333333},
        {kKeysCubic, 1, 0},
        {kKeysCubic, 1.5, -0.09375},
        {kKeysCubic, 2, 0},
        {kKeysCubic, 2.5, 0.010416667},
        {kKeysCubic, 3, 0},
        {kKeysCubic, 3.5, 0},
        {kKeysCubic, -1.5, -0.09375},
        {kMitchell, 0, 0.888888889},
        {kMitchell, 1, 0.055555556},
        {kMitchell, 2, 0},
        {kBox, 0.5, 1},
        {kBox, 0.5001, 0},
        {kBSpline, 0, 0.666666667},
        {kBSpline, 1, 0.166666667},
        {kBSpline, 2, 0},
        {kBell, 0, 0.75},
        {kBell, 0.5, 0.5},
        {kBell, 1.5, 0},
        {kLanczos8, 0, 1},
        {kLanczos8, 1, 0},
        {kLanczos8, 0.5, 0.632537},
        {kLanczos8, 8, 0},
        {9, 0.5, 0.583333333}, // unknown ids are KeysCubic
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FilterWeight(c.t, c.filter), c.want, 1e-6) << c.filter << " at " << c.t;
    // Indexed by filter id. The seventh entry, id 6, belongs to no kernel and expects the cubic's
    // support of 3.
    const double supports[] = {3, 2, 0.5, 2, 1.5, 8, 3};
    for (int f = 0; f < 7; ++f)
        EXPECT_EQ(FilterSupport(f), supports[f]) << f;
}

TEST(Resample, ContributorLists) {
    struct Case {
        int n, m, filter;
        bool negativesAllowed;
    } cases[] = {{100, 7, kKeysCubic, false},
                 {9, 4, kLanczos8, false},
                 {4, 13, kKeysCubic, true},
                 {3, 40, kLanczos8, true},
                 {64, 3, kBox, false}};
    for (const Case& c : cases) {
        ContributorLists lists;
        ASSERT_TRUE(BuildContributors(c.n, c.m, c.filter, &lists));
        const double scale = double(c.m) / c.n;
        // When shrinking, the kernel is stretched over the source by 1 / scale. For 100 -> 7 the
        // cubic reaches 3 / 0.07, about 42.86 source pixels to each side, so a list may hold at
        // most int(1 + 85.7) = 86 entries.
        const double width = scale < 1 ? FilterSupport(c.filter) / scale : FilterSupport(c.filter);
        bool sawNegative = false;
        for (int i = 0; i < c.m; ++i) {
            EXPECT_LE(lists.count[i], int(1 + 2 * width)) << c.n << "->" << c.m;
            // A list is a run of neighbouring source pixels starting at first[i], and it must lie
            // wholly within 0 to n - 1, because the edges are cut off and not mirrored or
            // repeated.
            EXPECT_GE(lists.first[i], 0);
            EXPECT_LE(lists.first[i] + lists.count[i], c.n);
            double sum = 0;
            for (int k = 0; k < lists.count[i]; ++k) {
                // The weights of all outputs share one array; offset[i] is where those of output i
                // begin.
                const double w = lists.weights[lists.offset[i] + k];
                sawNegative |= w < 0;
                sum += w;
            }
            // The stored sum is the divisor that normalizes a pixel, so it has to cover just the
            // weights that were kept, including at the edges where part of the kernel falls
            // outside.
            EXPECT_NEAR(sum, lists.sums[i], 1e-12);
        }
        // Equality works both ways: shrinking must drop the negative lobes, and enlarging must
        // keep at least one negative weight.
        EXPECT_EQ(sawNegative, c.negativesAllowed) << c.n << "->" << c.m;
    }
    ContributorLists lists;
    EXPECT_FALSE(BuildContributors(0, 4, kKeysCubic, &lists));
    EXPECT_FALSE(BuildContributors(4, 0, kKeysCubic, &lists));
}

std::vector<uint8_t> Image32(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(w) * h * 4);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

// The output starts as 0xCD, so a byte the resampler leaves unwritten stands out in a comparison.
// EXPECT is used because gtest's ASSERT macros cannot return from a function that yields a value.
std::vector<uint8_t> Resize32(const std::vector<uint8_t>& src, int w, int h, int nw, int nh,
                              int filter) {
    std::vector<uint8_t> out(size_t(nw) * nh * 4, 0xCD);
    EXPECT_TRUE(Resample32({src.data(), w, h, w * 4}, {out.data(), nw, nh, nw * 4}, filter));
    return out;
}

TEST(Resample, UniformPicturesKeepTheirColor) {
    // Truncation must not turn a uniform 200 into 199 through rounding noise.
    const int sizes[][4] = {{37, 23, 5, 9}, {7, 5, 31, 17}, {300, 1, 16, 1}, {1, 1, 48, 48}};
    for (int filter = 0; filter < 6; ++filter)
        for (const auto& s : sizes) {
            std::vector<uint8_t> src(size_t(s[0]) * s[1] * 4);
            for (size_t i = 0; i < src.size(); i += 4)
                src[i] = 200, src[i + 1] = 13, src[i + 2] = 255, src[i + 3] = 255;
            const auto out = Resize32(src, s[0], s[1], s[2], s[3], filter);
            for (size_t i = 0; i < out.size(); i += 4)
                ASSERT_TRUE(out[i] == 200 && out[i + 1] == 13 && out[i + 2] == 255 &&
                            out[i + 3] == 255)
                    << "filter " << filter << " " << s[0] << "x" << s[1] << "->" << s[2] << "x"
                    << s[3] << " got " << int(out[i]) << " " << int(out[i + 1]) << " "
                    << int(out[i + 2]) << " " << int(out[i + 3]);
        }
}

// With alpha 255 everywhere the alpha weighting cancels out, so both pixel forms must agree to the
// byte.
TEST(Resample, OpaqueThirtyTwoBitMatchesTwentyFourBit) {
    const int w = 23, h = 11;
    const int targets[][2] = {{7, 5}, {40, 30}, {23, 11}, {5, 19}};
    auto src32 = Image32(w, h, 7);
    // Rows of 24-bit pixels are padded to 4 bytes: 23 pixels take 69 bytes and a stride of 72. The
    // 32-bit rows need no padding, hence the different indexing of the two buffers.
    std::vector<uint8_t> src24(Stride24(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &src32[(size_t(y) * w + x) * 4];
            p[3] = 255;
            std::memcpy(&src24[Stride24(w) * y + 3 * x], p, 3);
        }
    for (const auto& t : targets) {
        const auto out32 = Resize32(src32, w, h, t[0], t[1], kKeysCubic);
        std::vector<uint8_t> out24(Stride24(t[0]) * t[1]);
        ASSERT_TRUE(Resample24({src24.data(), w, h, ptrdiff_t(Stride24(w))},
                               {out24.data(), t[0], t[1], ptrdiff_t(Stride24(t[0]))}, kKeysCubic));
        for (int y = 0; y < t[1]; ++y)
            for (int x = 0; x < t[0]; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out32[(size_t(y) * t[0] + x) * 4 + c],
                              out24[Stride24(t[0]) * y + 3 * x + c])
                        << t[0] << "x" << t[1] << " at " << x << "," << y;
    }
}

TEST(Resample, TransparentPixelsAddNoColor) {
    // Left half transparent red, right half opaque blue.
    const int w = 16, h = 4;
    std::vector<uint8_t> src(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &src[(size_t(y) * w + x) * 4];
            if (x < w / 2)
                p[2] = 255, p[3] = 0;
            else
                p[0] = 255, p[3] = 255;
        }
    // One width shrinks and the other enlarges, since the two directions treat negative weights
    // differently.
    for (const int nw : {6, 40}) {
        const auto out = Resize32(src, w, h, nw, h, kKeysCubic);
        int lastAlpha = -1;
        bool sawPartial = false;
        for (int x = 0; x < nw; ++x) {
            // Reading the first row is enough: all source rows are equal and the height does not
            // change.
            const uint8_t* p = &out[size_t(x) * 4];
            EXPECT_EQ(p[2], 0) << "red at " << x;
            // Blue is checked only where some opacity is left; a fully transparent output has no
            // color to speak of.
            if (p[3] > 0) {
                EXPECT_EQ(p[0], 255) << "blue at " << x;
            }
            sawPartial |= p[3] > 0 && p[3] < 255;
            if (nw < w) {
                EXPECT_GE(p[3], lastAlpha) << x; // no ringing when shrinking
            }
            lastAlpha = p[3];
        }
        EXPECT_TRUE(sawPartial) << nw;
    }
}

TEST(Resample, EnlargingClampsOvershoot) {
    // An edge from 0 to 255: the kernel's negative lobes overshoot on both sides.
    const int w = 6;
    std::vector<uint8_t> src(w * 4, 0);
    for (int x = 3; x < w; ++x)
        src[x * 4] = src[x * 4 + 1] = src[x * 4 + 2] = 255, src[x * 4 + 3] = 255;
    for (int x = 0; x < 3; ++x)
        src[x * 4 + 3] = 255;
    // The edge at source 3 lands at output 15, and outputs 12 to 17 are left unchecked as the
    // ramp. Output 11 has its centre at 11.5 / 5 = 2.3, where the negative lobe gives about -20;
    // stored without clamping, that would wrap to about 236.
    const auto out = Resize32(src, w, 1, 30, 1, kKeysCubic);
    for (int x = 0; x < 30; ++x) {
        if (x < 12) {
            EXPECT_LE(out[x * 4], 5) << x;
        }
        if (x >= 18) {
            EXPECT_GE(out[x * 4], 250) << x;
        }
    }
}

TEST(Resample, BoxShrinkAveragesPairsAndKeepsSizeExactly) {
    std::vector<uint8_t> src = {10, 10, 10, 255, 21, 21, 21, 255, 30, 30, 30, 255, 41, 41, 41, 255};
    const auto half = Resize32(src, 4, 1, 2, 1, kBox);
    EXPECT_EQ(half[0], 15); // 15.5 truncated
    EXPECT_EQ(half[4], 35);
    auto big = Image32(9, 7, 3);
    for (size_t i = 3; i < big.size(); i += 4)
        big[i] |= 1; // a transparent pixel loses its color
    // At equal size the box covers just the pixel itself, so the picture must come back byte for
    // byte.
    EXPECT_EQ(Resize32(big, 9, 7, 9, 7, kBox), big);
}

TEST(Resample, RejectsBadSizes) {
    // The buffer holds only 16 bytes, so the 40000 x 40000 request has to be refused before
    // anything is written.
    std::vector<uint8_t> px(16);
    EXPECT_FALSE(Resample32({px.data(), 2, 2, 8}, {px.data(), 0, 2, 0}, kKeysCubic));
    EXPECT_FALSE(Resample32({px.data(), 0, 2, 8}, {px.data(), 2, 2, 8}, kKeysCubic));
    EXPECT_FALSE(Resample32({nullptr, 2, 2, 8}, {px.data(), 2, 2, 8}, kKeysCubic));
    EXPECT_FALSE(Resample32({px.data(), 2, 2, 8}, {px.data(), 40000, 40000, 160000}, kKeysCubic));
}

// Results are truncated: 200 * 128 / 255 = 100.4 gives 100, and back, 50 * 255 / 128 = 99.6 gives
// 99, so a round trip may lose one. Dividing can exceed a byte, as 200 * 255 / 100 = 510 does, and
// is held at 255. Alpha 0 clears the color when premultiplying but leaves the pixel alone when
// undoing it.
TEST(PixelOps, AlphaArithmetic) {
    struct Case {
        const char* op;
        uint8_t in[4], out[4];
    } cases[] = {
        {"pre", {200, 100, 0, 128}, {100, 50, 0, 128}},
        {"pre", {200, 100, 9, 255}, {200, 100, 9, 255}},
        {"pre", {200, 100, 9, 0}, {0, 0, 0, 0}},
        {"un", {100, 50, 0, 128}, {199, 99, 0, 128}},
        {"un", {200, 30, 1, 100}, {255, 76, 2, 100}},
        {"un", {7, 7, 7, 0}, {7, 7, 7, 0}},
        {"un", {7, 7, 7, 255}, {7, 7, 7, 255}},
        {"opaque", {1, 2, 3, 4}, {1, 2, 3, 255}},
    };
    for (const Case& c : cases) {
        uint8_t p[4];
        std::memcpy(p, c.in, 4);
        if (!std::strcmp(c.op, "pre"))
            Premultiply(p, 1, 1);
        else if (!std::strcmp(c.op, "un"))
            Unpremultiply(p, 1, 1);
        else
            SetOpaque(p, 1, 1);
        EXPECT_EQ(0, std::memcmp(p, c.out, 4))
            << c.op << " " << int(c.in[0]) << "/" << int(c.in[3]);
    }
}

TEST(PixelOps, Masks) {
    // 3 x 2 pixels, stored bottom-up; mask rows of 4 bytes.
    const uint8_t alphas[6] = {0, 127, 128, 255, 1, 0}; // bottom row first
    uint8_t px[24] = {};
    for (int i = 0; i < 6; ++i)
        px[4 * i + 3] = alphas[i];
    uint8_t mask[8];
    // A set bit marks a transparent pixel, leftmost pixel in the highest bit, with mask rows in
    // the same bottom-up order as the pixels. Mode 0 sets it for alpha 0 only, so 0, 127, 128
    // gives 0x80; mode 1 sets it below 128, giving 0xC0.
    MaskFromAlpha(px, 3, 2, mask, 0);
    EXPECT_EQ(mask[0], 0x80);
    EXPECT_EQ(mask[4], 0x20);
    MaskFromAlpha(px, 3, 2, mask, 1);
    EXPECT_EQ(mask[0], 0xC0);
    EXPECT_EQ(mask[4], 0x60);
    EXPECT_EQ(mask[1] | mask[2] | mask[3] | mask[5], 0); // padding stays clear

    uint8_t back[24];
    // The filler 9 shows that only the alpha byte is written.
    std::memset(back, 9, sizeof back);
    AlphaFromMask(back, 3, 2, mask);
    const uint8_t wantAlpha[6] = {0, 0, 255, 255, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(back[4 * i + 3], wantAlpha[i]) << i;
        EXPECT_EQ(back[4 * i], 9) << i;
    }

    // A 16 x 16 mask clear on rows 4 to 11 from the top, columns 2 to 13.
    uint8_t big[64];
    // The right and bottom bounds, 14 and 12, are exclusive. Inside the rectangle bits are clear,
    // leaving columns 0, 1, 14 and 15 set: 0xC003.
    MaskFromRect(big, 16, 16, 2, 4, 14, 12);
    for (int y = 0; y < 16; ++y) {
        // The mask is stored bottom-up, so row y from the top is found at 15 - y.
        const uint8_t* row = big + 4 * (15 - y);
        const uint16_t bits = uint16_t(row[0] << 8 | row[1]);
        EXPECT_EQ(bits, (y >= 4 && y < 12) ? 0xC003 : 0xFFFF) << "row " << y;
        EXPECT_EQ(row[2] | row[3], 0);
    }
}

// The AVX2 loops (where this processor and build have them) give the base
// form's bytes exactly: every kernel, both pixel forms, shrinking and growing,
// odd sizes that leave partial groups of taps.
TEST(Resample, EveryFormGivesTheSameBytes) {
    if (AvailableVectorLevel() < VectorLevel::kAvx2)
        GTEST_SKIP() << "this processor or build has only the base form";
    std::mt19937 rng(27);
    const struct {
        int w, h, nw, nh;
    } sizes[] = {{517, 301, 48, 48}, {300, 200, 256, 171}, {33, 7, 129, 64}, {1024, 3, 5, 1}};
    for (const auto& z : sizes)
        for (int bytes : {3, 4})
            for (int filter : {0, 1, 2, 3, 4, 5}) {
                const size_t sstride = (size_t(z.w) * bytes + 3) & ~size_t(3);
                const size_t dstride = (size_t(z.nw) * bytes + 3) & ~size_t(3);
                std::vector<uint8_t> in(sstride * z.h);
                // About one byte in seven is forced to 0 or 255, which makes fully transparent and
                // fully opaque pixels, and clamping, far more common than plain noise would.
                for (uint8_t& b : in)
                    b = uint8_t(rng() % 7 == 0 ? 255 * (rng() & 1) : rng());
                std::vector<uint8_t> base(dstride * z.nh), wide(base.size());
                const ConstImageView iv{in.data(), z.w, z.h, ptrdiff_t(sstride)};
                auto run = [&](std::vector<uint8_t>* out) {
                    const ImageView ov{out->data(), z.nw, z.nh, ptrdiff_t(dstride)};
                    return bytes == 4 ? Resample32(iv, ov, filter) : Resample24(iv, ov, filter);
                };
                // The resampler has no SSE4.1 form, so this cap selects its base loops. The former
                // level must be restored before the second run, or the base form would be compared
                // with itself.
                const VectorLevel before = CapVectorLevel(VectorLevel::kSse41);
                ASSERT_TRUE(run(&base));
                CapVectorLevel(before);
                ASSERT_TRUE(run(&wide));
                EXPECT_EQ(base, wide) << z.w << "x" << z.h << " to " << z.nw << "x" << z.nh << ", "
                                      << bytes << " bytes, filter " << filter;
            }
}

} // namespace
} // namespace pdl::imaging
