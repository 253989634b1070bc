/*
 * Resizes 24-bit and 32-bit pixel blocks with a choice of filters, and converts between alpha
 * channels and 1-bit masks. BuildContributors lists, for each output column or row, the run of
 * source positions and their weights. Resample applies the column lists first, into an 8-bit
 * intermediate, and then the row lists to that. Pixels are widened to four doubles for summing and
 * divided by the weight total on writing. The alpha and mask functions at the end stand alone and
 * take tightly packed pixel rows.
 */
#include "imaging/resample.h"

#include "imaging/picture.h"

#include <cmath>
#include <cstring>
#include <new>

// The four-double vectors below never cross a function boundary that is not inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace pdl::imaging {

namespace {

constexpr double kPi = 3.14159265358979323846;

// At 0 the quotient would be 0 / 0, so the limit, 1, is returned directly.
double Sinc(double x) {
    if (x == 0)
        return 1;
    x *= kPi;
    return std::sin(x) / x;
}

// Four doubles at once (two SSE2 registers, or one AVX register when built for it).
typedef double V4 __attribute__((vector_size(32)));

// Copying with memcpy allows any address; dereferencing a V4 pointer would assume 32-byte
// alignment, which an element inside a vector of doubles need not have.
inline V4 Load4(const double* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store4(double* p, V4 v) {
    std::memcpy(p, &v, sizeof v);
}
inline V4 Splat(double w) {
    return V4{w, w, w, w};
}

struct Tables {
    double inv255[256]; // alpha / 255
    Tables() {
        for (int a = 0; a < 256; ++a)
            inv255[a] = a / 255.0;
    }
};
const Tables& Table() {
    static const Tables t;
    return t;
}

// Clamped to 0..255, otherwise truncated toward zero. Accumulated rounding can put
// an exact result a hair below its integer (a uniform 200 would come out as
// 199.99999999); such values are taken as the integer.
inline uint8_t Clamp(double v) {
    if (v > 255)
        return 255;
    if (!(v > 0)) // also NaN
        return 0;
    // The nudge turns 199.99999999 into 200 but leaves 199.9 at 199. With v at most 255 here, it
    // cannot reach 256.
    return uint8_t(int(v + 1e-7));
}

// Weighted sum of a run of 4-double pixels, four chains in flight.
inline V4 Accumulate(const double* p, const double* w, int n) {
    // Separate sums let additions overlap instead of each waiting for the one before. A run of 10
    // takes two rounds of four, and the last two go to a0.
    V4 a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        a0 += Splat(w[k]) * Load4(p + 4 * k);
        a1 += Splat(w[k + 1]) * Load4(p + 4 * k + 4);
        a2 += Splat(w[k + 2]) * Load4(p + 4 * k + 8);
        a3 += Splat(w[k + 3]) * Load4(p + 4 * k + 12);
    }
    for (; k < n; ++k)
        a0 += Splat(w[k]) * Load4(p + 4 * k);
    return (a0 + a1) + (a2 + a3);
}

// A 32-bit pixel as the resampler sums it: colors weighted by alpha / 255, and
// the alpha itself, so that one weighted sum gives every numerator.
inline void Expand32(const uint8_t* s, double* p) {
    const double f = Table().inv255[s[3]];
    p[0] = f * s[0];
    p[1] = f * s[1];
    p[2] = f * s[2];
    p[3] = s[3];
}
inline void Expand24(const uint8_t* s, double* p) {
    p[0] = s[0];
    p[1] = s[1];
    p[2] = s[2];
    p[3] = 0;
}

// Alpha is divided by the weight total, colors by the summed opacity, so transparent pixels do not
// tint the result. An opaque 200 and a fully transparent pixel at weight 0.5 each give v[0] = 100
// and v[3] = 127.5: alpha 127, color 100 / 0.5 = 200.
inline void Write32(V4 acc, double sum, uint8_t* d) {
    double v[4];
    Store4(v, acc);
    d[3] = sum > 0 ? Clamp(v[3] / sum) : 0;
    const double opacity = v[3] / 255; // the sum of weight x alpha / 255
    if (opacity > 0) {
        d[0] = Clamp(v[0] / opacity);
        d[1] = Clamp(v[1] / opacity);
        d[2] = Clamp(v[2] / opacity);
    } else {
        d[0] = d[1] = d[2] = 0;
    }
}
inline void Write24(V4 acc, double sum, uint8_t* d) {
    double v[4];
    Store4(v, acc);
    // An output position without contributors has a sum of 0; it becomes black instead of being
    // divided by zero.
    if (sum == 0) {
        d[0] = d[1] = d[2] = 0;
        return;
    }
    d[0] = Clamp(v[0] / sum);
    d[1] = Clamp(v[1] / sum);
    d[2] = Clamp(v[2] / sum);
}

// Selects the pixel conversions at compile time, so one Resample body serves both pixel sizes
// without a branch per pixel.
template <int Bytes> struct Form;
template <> struct Form<3> {
    static void Expand(const uint8_t* s, double* p) { Expand24(s, p); }
    static void Write(V4 acc, double sum, uint8_t* d) { Write24(acc, sum, d); }
};
template <> struct Form<4> {
    static void Expand(const uint8_t* s, double* p) { Expand32(s, p); }
    static void Write(V4 acc, double sum, uint8_t* d) { Write32(acc, sum, d); }
};

template <int Bytes> bool Resample(const ConstImageView& src, const ImageView& dst, int filter) {
    if (!src.data || !dst.data || src.width < 1 || src.height < 1 || dst.width < 1 ||
        dst.height < 1)
        return false;
    using F = Form<Bytes>;
    ContributorLists cols, rows;
    if (!BuildContributors(src.width, dst.width, filter, &cols) ||
        !BuildContributors(src.height, dst.height, filter, &rows))
        return false;

    // Horizontal: each source row is expanded once and read by every output column.
    const size_t interStride = size_t(dst.width) * Bytes;
    // The intermediate holds ordinary pixels, already divided and cut to 8 bits, which is why the
    // vertical pass has to expand them again.
    std::vector<uint8_t> inter(interStride * src.height);
    std::vector<double> line(size_t(src.width) * 4);
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* s = src.data + src.stride * y;
        for (int x = 0; x < src.width; ++x)
            F::Expand(s + Bytes * x, &line[4 * size_t(x)]);
        uint8_t* d = inter.data() + interStride * y;
        for (int i = 0; i < dst.width; ++i) {
            const V4 acc = Accumulate(&line[4 * size_t(cols.first[i])],
                                      cols.weights.data() + cols.offset[i], cols.count[i]);
            F::Write(acc, cols.sums[i], d + Bytes * i);
        }
    }

    // Vertical: output row by output row, the contributing rows summed across.
    std::vector<double> acc(size_t(dst.width) * 4);
    std::vector<double> expanded(size_t(dst.width) * 4);
    for (int i = 0; i < dst.height; ++i) {
        // The accumulator is shared by all output rows and must start each one at zero.
        std::fill(acc.begin(), acc.end(), 0.0);
        const double* w = rows.weights.data() + rows.offset[i];
        for (int k = 0; k < rows.count[i]; ++k) {
            const uint8_t* s = inter.data() + interStride * (rows.first[i] + k);
            const V4 wk = Splat(w[k]);
            for (int x = 0; x < dst.width; ++x) {
                double p[4];
                F::Expand(s + Bytes * x, p);
                Store4(&acc[4 * size_t(x)], Load4(&acc[4 * size_t(x)]) + wk * Load4(p));
            }
        }
        uint8_t* d = dst.data + dst.stride * i;
        for (int x = 0; x < dst.width; ++x)
            F::Write(Load4(&acc[4 * size_t(x)]), rows.sums[i], d + Bytes * x);
    }
    return true;
}

// The leftmost pixel is the high bit: x = 10 is bit 0x20 of byte 1. Bits are only ever set here,
// so callers clear the row first.
inline void SetMaskBit(uint8_t* row, int x) {
    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
}
inline bool MaskBit(const uint8_t* row, int x) {
    return row[x >> 3] & (0x80 >> (x & 7));
}

} // namespace

// The distance from the centre beyond which FilterWeight gives 0. The two switches must agree: a
// smaller value here would cut off weights that still count.
double FilterSupport(int filter) {
    switch (filter) {
    case kMitchell:
        return 2;
    case kBox:
        return 0.5;
    case kBSpline:
        return 2;
    case kBell:
        return 1.5;
    case kLanczos8:
        return 8;
    default:
        return 3;
    }
}

// Symmetric in t. The weights of a run need not add up to 1, because the writers divide by their
// sum.
double FilterWeight(double t, int filter) {
    t = std::fabs(t);
    switch (filter) {
    case kMitchell:
        // The two pieces meet at t = 1, where both give 1/18.
        if (t < 1)
            return (7 * t * t * t - 12 * t * t + 16.0 / 3) / 6;
        if (t < 2)
            return (-7.0 / 3 * t * t * t + 12 * t * t - 20 * t + 32.0 / 3) / 6;
        return 0;
    case kBox:
        // The edge is inclusive, so a source pixel halfway between two outputs counts in both:
        // shrinking 3 pixels to 2 gives the middle one weight 1 on either side.
        return t <= 0.5 ? 1 : 0;
    case kBSpline:
        if (t < 1)
            return 0.5 * t * t * t - t * t + 2.0 / 3;
        if (t < 2)
            return (2 - t) * (2 - t) * (2 - t) / 6;
        return 0;
    case kBell:
        if (t <= 0.5)
            return 0.75 - t * t;
        if (t <= 1.5)
            return 0.5 * t * t - 1.5 * t + 9.0 / 8;
        return 0;
    case kLanczos8:
        return t < 8 ? Sinc(t) * Sinc(t / 8) : 0;
    default:
        // Apart from rounding, this curve is 1 at distance 0 and 0 at 1, 2 and 3, so resampling to
        // the same size keeps the pixels. It dips below zero between 1 and 2.
        if (t <= 1)
            return 4.0 / 3 * t * t * t - 7.0 / 3 * t * t + 1;
        if (t <= 2)
            return -7.0 / 12 * t * t * t + 3 * t * t - 59.0 / 12 * t + 2.5;
        if (t <= 3)
            return 1.0 / 12 * t * t * t - 2.0 / 3 * t * t + 7.0 / 4 * t - 1.5;
        return 0;
    }
}

// Finds the contributors of each of m outputs among n inputs. Shrinking 4 to 2 with kBox gives
// scale 0.5 and width 1; output 0 has its centre at 1 and tries inputs 0 to 2. Their scaled
// distances 0.25, 0.25 and 0.75 weigh 1, 1 and 0, so first is 0, count 2 and the sum 2.
bool BuildContributors(int n, int m, int filter, ContributorLists* out) {
    if (n < 1 || m < 1)
        return false;
    const double scale = double(m) / n;
    const double support = FilterSupport(filter);
    const bool shrinking = scale < 1;
    // When shrinking, the filter is stretched over the source so that no pixel is skipped: 100 to
    // 25 with kMitchell reaches 2 / 0.25 = 8 pixels each way.
    const double width = shrinking ? support / scale : support;
    out->first.assign(m, 0);
    out->count.assign(m, 0);
    out->offset.assign(m, 0);
    out->sums.assign(m, 0);
    out->weights.clear();
    out->weights.reserve(size_t(m) * size_t(1 + 2 * width));
    std::vector<double> run;
    for (int i = 0; i < m; ++i) {
        const double centre = (i + 0.5) / scale;
        long left, right;
        if (shrinking) {
            // Truncation differs from floor only below zero, and those values end up as 0 either
            // way.
            left = long(centre - width); // truncated toward zero
            right = long(centre + width);
        } else {
            left = long(std::floor(centre - support));
            right = long(std::ceil(centre + support));
        }
        if (left < 0)
            left = 0;
        // Positions past the edges are left out, not repeated. Dividing by the sum of the weights
        // actually kept holds the brightness at the borders.
        if (right > n - 1)
            right = n - 1;
        run.clear();
        long firstKept = -1, lastKept = -1;
        double sum = 0;
        for (long j = left; j <= right; ++j) {
            // Source pixel j has its centre at j + 0.5, hence the extra half. When shrinking, the
            // distance is scaled back to the filter's own units.
            double w = shrinking ? FilterWeight((centre - j - 0.5) * scale, filter)
                                 : FilterWeight(centre - j - 0.5, filter);
            // Negative lobes are dropped when shrinking, kept when enlarging.
            const bool keep = shrinking ? w > 0 : w != 0;
            // A dropped weight still takes its place as 0, because Accumulate pairs weights with
            // consecutive pixels.
            if (!keep)
                w = 0;
            else {
                if (firstKept < 0)
                    firstKept = j;
                lastKept = j;
                sum += w;
            }
            run.push_back(w);
        }
        out->offset[i] = out->weights.size();
        out->sums[i] = sum;
        if (firstKept < 0)
            continue; // no contributors: the pixel is 0
        // Only the ends of the run are trimmed; zeros between the first and last kept weights
        // stay.
        out->first[i] = int(firstKept);
        out->count[i] = int(lastKept - firstKept + 1);
        out->weights.insert(out->weights.end(), run.begin() + (firstKept - left),
                            run.begin() + (lastKept - left + 1));
    }
    return true;
}

template <int Bytes>
bool ResampleChecked(const ConstImageView& src, const ImageView& dst, int filter) {
    // The intermediate has the new width and the old height; both it and the result
    // must stay within the picture limits.
    if (!PictureSizeAllowed(dst.width, dst.height) || !PictureSizeAllowed(dst.width, src.height))
        return false;
    // Resample allocates all its buffers before it writes to dst, so running out of memory leaves
    // the destination untouched.
    try {
        return Resample<Bytes>(src, dst, filter);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool Resample24(const ConstImageView& src, const ImageView& dst, int filter) {
    return ResampleChecked<3>(src, dst, filter);
}

bool Resample32(const ConstImageView& src, const ImageView& dst, int filter) {
    return ResampleChecked<4>(src, dst, filter);
}

// Scales colors by alpha, rounding down, so Unpremultiply need not restore them exactly: 200 at
// alpha 128 becomes 100 and comes back as 199. At alpha 0 the color is lost.
void Premultiply(uint8_t* p, int width, int height) {
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i, p += 4) {
        const unsigned a = p[3];
        if (a == 255)
            continue;
        p[0] = uint8_t(p[0] * a / 255);
        p[1] = uint8_t(p[1] * a / 255);
        p[2] = uint8_t(p[2] * a / 255);
    }
}

void Unpremultiply(uint8_t* p, int width, int height) {
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i, p += 4) {
        const unsigned a = p[3];
        // Alpha 0 would divide by zero and holds no color to recover; at 255 nothing changes.
        if (a == 0 || a == 255)
            continue;
        for (int c = 0; c < 3; ++c) {
            // A color larger than its alpha is not properly premultiplied and would overflow the
            // byte: 200 at alpha 100 gives 510, held to 255.
            const unsigned v = p[c] * 255u / a;
            p[c] = uint8_t(v > 255 ? 255 : v);
        }
    }
}

void SetOpaque(uint8_t* p, int width, int height) {
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i)
        p[4 * i + 3] = 255;
}

// A set mask bit means transparent. Existing alpha is overwritten with 0 or 255, and mask and
// pixels share the same row order.
void AlphaFromMask(uint8_t* p, int width, int height, const uint8_t* mask) {
    const size_t ms = MaskStride(width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* m = mask + ms * y;
        uint8_t* row = p + size_t(width) * 4 * y;
        for (int x = 0; x < width; ++x)
            row[4 * x + 3] = MaskBit(m, x) ? 0 : 255;
    }
}

void MaskFromAlpha(const uint8_t* p, int width, int height, uint8_t* mask, int mode) {
    const size_t ms = MaskStride(width);
    // Mode 1 masks the lower half of the alpha range, other modes only alpha 0: a pixel with alpha
    // 100 is masked in mode 1 alone.
    const unsigned limit = mode == 1 ? 127 : 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* m = mask + ms * y;
        // Clearing the full stride also zeroes the padding bits after the last pixel.
        std::memset(m, 0, ms);
        const uint8_t* row = p + size_t(width) * 4 * y;
        for (int x = 0; x < width; ++x)
            if (row[4 * x + 3] <= limit)
                SetMaskBit(m, x);
    }
}

// Sets the bits outside the rectangle and leaves those inside clear. Coordinates count from the
// top, with right and bottom exclusive, so in a mask 10 rows high y = 0 is stored as row 9. An
// empty rectangle masks everything.
void MaskFromRect(uint8_t* mask, int width, int height, int left, int top, int right, int bottom) {
    const size_t ms = MaskStride(width);
    for (int y = 0; y < height; ++y) {
        uint8_t* m = mask + ms * (height - 1 - y); // stored bottom-up
        std::memset(m, 0, ms);
        const bool rowInside = y >= top && y < bottom;
        for (int x = 0; x < width; ++x)
            if (!(rowInside && x >= left && x < right))
                SetMaskBit(m, x);
    }
}

} // namespace pdl::imaging
