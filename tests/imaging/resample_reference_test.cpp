// The resampler against a plain reading of its rules: the kernel table, the
// contributor lists, the weighted sums and the clamping, written here the slow
// and obvious way (no shared code with the engine), on a table of sizes and
// every kernel, in both pixel forms.
#include "imaging/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace pdl::imaging {
namespace {

double Sinc(double x) {
    if (x == 0)
        return 1;
    const double pi = std::acos(-1.0);
    return std::sin(pi * x) / (pi * x);
}

double RefWeight(double t, int filter) {
    t = std::fabs(t);
    const double t2 = t * t, t3 = t2 * t;
    switch (filter) {
    case 1: // Mitchell
        if (t < 1)
            return (7 * t3 - 12 * t2 + 16.0 / 3) / 6;
        if (t < 2)
            return (-7.0 / 3 * t3 + 12 * t2 - 20 * t + 32.0 / 3) / 6;
        return 0;
    case 2: // Box
        return t <= 0.5 ? 1 : 0;
    case 3: // BSpline
        if (t < 1)
            return 0.5 * t3 - t2 + 2.0 / 3;
        if (t < 2)
            return (2 - t) * (2 - t) * (2 - t) / 6;
        return 0;
    case 4: // Bell
        if (t <= 0.5)
            return 0.75 - t2;
        if (t <= 1.5)
            return 0.5 * t2 - 1.5 * t + 9.0 / 8;
        return 0;
    case 5: // Lanczos8
        return t < 8 ? Sinc(t) * Sinc(t / 8) : 0;
    default: // Keys' cubic, also for ids not listed
        if (t <= 1)
            return 4.0 / 3 * t3 - 7.0 / 3 * t2 + 1;
        if (t <= 2)
            return -7.0 / 12 * t3 + 3 * t2 - 59.0 / 12 * t + 5.0 / 2;
        if (t <= 3)
            return 1.0 / 12 * t3 - 2.0 / 3 * t2 + 7.0 / 4 * t - 3.0 / 2;
        return 0;
    }
}

double RefSupport(int filter) {
    switch (filter) {
    case 1:
        return 2;
    case 2:
        return 0.5;
    case 3:
        return 2;
    case 4:
        return 1.5;
    case 5:
        return 8;
    default:
        return 3;
    }
}

struct Contributor {
    int j;
    double w;
};

// The source pixels that feed output i of n -> m.
std::vector<Contributor> RefList(int n, int m, int i, int filter) {
    const double scale = double(m) / n;
    const double s = RefSupport(filter);
    const double centre = (i + 0.5) / scale;
    std::vector<Contributor> list;
    if (scale < 1) {
        const double width = s / scale;
        const long left = long(std::trunc(centre - width));
        const long right = long(std::trunc(centre + width));
        for (long j = left; j <= right; ++j) {
            const double w = RefWeight((centre - j - 0.5) * scale, filter);
            if (w != 0 && j >= 0 && j < n && w > 0)
                list.push_back({int(j), w});
        }
    } else {
        const long left = long(std::floor(centre - s));
        const long right = long(std::ceil(centre + s));
        for (long j = left; j <= right; ++j) {
            const double w = RefWeight(centre - j - 0.5, filter);
            if (w != 0 && j >= 0 && j < n)
                list.push_back({int(j), w});
        }
    }
    return list;
}

// A channel before clamping, and whether it lies so close to a whole number
// that the last bits of the summation decide its truncation. The kernels are
// exactly 0 at whole distances, where double arithmetic leaves about 1e-16, so
// a value within 1e-9 of a whole number is that number (else a uniform 200
// would become 199); a value a little further off may go either way.
struct Value {
    double v = 0;
    bool near = false;
};

uint8_t Clamp(double v) {
    if (std::fabs(v - std::round(v)) < 1e-9)
        v = std::round(v);
    if (v > 255)
        return 255;
    if (v < 0)
        return 0;
    return uint8_t(std::trunc(v));
}

Value Make(double v) {
    const double off = std::fabs(v - std::round(v));
    return {v, off >= 1e-9 && off < 1e-6 && v > -0.5 && v < 255.5};
}

// An image of doubles per channel, with the near-whole marks carried along.
struct RefImage {
    int width = 0, height = 0, bytes = 0;
    std::vector<uint8_t> pixels; // bottom-up, width * bytes per row, no padding
    std::vector<uint8_t> unsure; // a channel that may differ by one
    uint8_t& At(int x, int y, int c) { return pixels[(size_t(y) * width + x) * bytes + c]; }
    uint8_t& Unsure(int x, int y, int c) { return unsure[(size_t(y) * width + x) * bytes + c]; }
};

// One output pixel from its contributors: get(k, c) is channel c of contributor k.
template <typename Get, typename Doubt>
void RefPixel(const std::vector<Contributor>& list, int bytes, Get get, Doubt doubt, uint8_t* out,
              uint8_t* unsure) {
    bool anyDoubt = false;
    for (size_t k = 0; k < list.size(); ++k)
        for (int c = 0; c < bytes; ++c)
            anyDoubt |= doubt(k, c);
    if (list.empty()) {
        for (int c = 0; c < bytes; ++c)
            out[c] = 0, unsure[c] = 0;
        return;
    }
    double sum = 0;
    for (const Contributor& k : list)
        sum += k.w;
    Value v[4];
    if (bytes == 3) {
        for (int c = 0; c < 3; ++c) {
            double acc = 0;
            for (size_t k = 0; k < list.size(); ++k)
                acc += list[k].w * get(k, c);
            v[c] = Make(acc / sum);
        }
    } else {
        double alpha = 0, opacity = 0;
        for (size_t k = 0; k < list.size(); ++k) {
            alpha += list[k].w * get(k, 3);
            opacity += list[k].w * get(k, 3) / 255;
        }
        v[3] = sum <= 0 ? Value{} : Make(alpha / sum);
        for (int c = 0; c < 3; ++c) {
            double acc = 0;
            for (size_t k = 0; k < list.size(); ++k)
                acc += list[k].w * get(k, 3) / 255 * get(k, c);
            v[c] = opacity <= 0 ? Value{} : Make(acc / opacity);
        }
    }
    for (int c = 0; c < bytes; ++c) {
        out[c] = Clamp(v[c].v);
        unsure[c] = v[c].near || anyDoubt;
    }
}

// Horizontal pass into an intermediate of the new width and the old height,
// then the vertical pass; the intermediate holds whole bytes like a bitmap.
RefImage RefResample(const RefImage& src, int nw, int nh, int filter) {
    RefImage mid{nw, src.height, src.bytes, {}, {}};
    mid.pixels.resize(size_t(nw) * src.height * src.bytes);
    mid.unsure.resize(mid.pixels.size());
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < nw; ++x) {
            const auto list = RefList(src.width, nw, x, filter);
            RefPixel(
                list, src.bytes,
                [&](size_t k, int c) {
                    return double(src.pixels[(size_t(y) * src.width + list[k].j) * src.bytes + c]);
                },
                [](size_t, int) { return false; }, &mid.At(x, y, 0), &mid.Unsure(x, y, 0));
        }
    RefImage out{nw, nh, src.bytes, {}, {}};
    out.pixels.resize(size_t(nw) * nh * src.bytes);
    out.unsure.resize(out.pixels.size());
    for (int y = 0; y < nh; ++y) {
        const auto list = RefList(src.height, nh, y, filter);
        for (int x = 0; x < nw; ++x)
            RefPixel(
                list, src.bytes, [&](size_t k, int c) { return double(mid.At(x, list[k].j, c)); },
                [&](size_t k, int c) { return mid.Unsure(x, list[k].j, c) != 0; }, &out.At(x, y, 0),
                &out.Unsure(x, y, 0));
    }
    return out;
}

TEST(ResampleReference, MatchesTheRulesOnSizesAndKernels) {
    struct Size {
        int w, h, nw, nh;
    } sizes[] = {
        {16, 16, 16, 16},                  // same size
        {7, 5, 3, 2},                      // shrinking
        {48, 48, 16, 16},                  // the small icon from a large one
        {100, 50, 32, 16}, {5, 3, 17, 11}, // enlarging
        {3, 3, 48, 48},    {9, 13, 4, 20}, // one axis each way
        {1, 1, 3, 3},                      // a single pixel
        {6, 1, 1, 5},      {33, 2, 64, 1},
    };
    const int filters[] = {0, 1, 2, 3, 4, 5, 9};
    std::mt19937 rng(20261218);
    int compared = 0, unsure = 0;
    for (const Size& s : sizes)
        for (int bytes : {3, 4}) {
            RefImage src{s.w, s.h, bytes, {}, {}};
            src.pixels.resize(size_t(s.w) * s.h * bytes);
            for (size_t i = 0; i < src.pixels.size(); ++i) {
                src.pixels[i] = uint8_t(rng());
                // Some fully transparent and fully opaque pixels among the rest.
                if (bytes == 4 && i % 4 == 3 && i % 7 < 2)
                    src.pixels[i] = i % 7 ? 255 : 0;
            }
            // The engine's bitmaps: 24-bit rows padded to 4 bytes.
            const size_t sstride = bytes == 4 ? size_t(s.w) * 4 : Stride24(s.w);
            const size_t dstride = bytes == 4 ? size_t(s.nw) * 4 : Stride24(s.nw);
            std::vector<uint8_t> in(sstride * s.h), out(dstride * s.nh, 0xCD);
            for (int y = 0; y < s.h; ++y)
                std::copy_n(&src.pixels[size_t(y) * s.w * bytes], size_t(s.w) * bytes,
                            &in[sstride * y]);
            for (int filter : filters) {
                const ConstImageView iv{in.data(), s.w, s.h, ptrdiff_t(sstride)};
                const ImageView ov{out.data(), s.nw, s.nh, ptrdiff_t(dstride)};
                ASSERT_TRUE(bytes == 4 ? Resample32(iv, ov, filter) : Resample24(iv, ov, filter));
                RefImage want = RefResample(src, s.nw, s.nh, filter);
                for (int y = 0; y < s.nh; ++y)
                    for (int x = 0; x < s.nw; ++x)
                        for (int c = 0; c < bytes; ++c) {
                            const int got = out[dstride * y + size_t(x) * bytes + c];
                            const int ref = want.At(x, y, c);
                            ++compared;
                            if (want.Unsure(x, y, c)) {
                                ++unsure;
                                ASSERT_LE(std::abs(got - ref), 1)
                                    << s.w << "x" << s.h << "->" << s.nw << "x" << s.nh << " bytes "
                                    << bytes << " filter " << filter << " at " << x << "," << y
                                    << " channel " << c << " got " << got << " want " << ref;
                            } else {
                                ASSERT_EQ(got, ref)
                                    << s.w << "x" << s.h << "->" << s.nw << "x" << s.nh << " bytes "
                                    << bytes << " filter " << filter << " at " << x << "," << y
                                    << " channel " << c << " got " << got << " want " << ref;
                            }
                        }
            }
        }
    // The exact comparison must carry the test, not the allowance.
    EXPECT_LT(unsure * 10, compared) << unsure << " of " << compared;
}

} // namespace
} // namespace pdl::imaging
