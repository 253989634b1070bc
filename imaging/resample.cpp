#include "imaging/resample.h"

#include "imaging/picture.h"
#include "imaging/resample_rows.h"
#include "imaging/vector_level.h"

#include <cmath>
#include <cstring>
#include <new>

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

template <int Bytes> bool Resample(const ConstImageView& src, const ImageView& dst, int filter) {
    if (!src.data || !dst.data || src.width < 1 || src.height < 1 || dst.width < 1 ||
        dst.height < 1)
        return false;
    ContributorLists cols, rows;
    if (!BuildContributors(src.width, dst.width, filter, &cols) ||
        !BuildContributors(src.height, dst.height, filter, &rows))
        return false;
    const resample::RowForms& forms = resample::RowsFor(ActiveVectorLevel());
    const auto horizontal = Bytes == 4 ? forms.horizontal4 : forms.horizontal3;
    const auto vertical = Bytes == 4 ? forms.vertical4 : forms.vertical3;
    const resample::Lists c{cols.first.data(), cols.count.data(), cols.offset.data(),
                            cols.weights.data(), cols.sums.data()};
    const resample::Lists r{rows.first.data(), rows.count.data(), rows.offset.data(),
                            rows.weights.data(), rows.sums.data()};

    // Horizontal: each source row is expanded once and read by every output column.
    const size_t interStride = size_t(dst.width) * Bytes;
    std::vector<uint8_t> inter(interStride * src.height);
    std::vector<double> line(size_t(src.width) * 4);
    for (int y = 0; y < src.height; ++y)
        horizontal(src.data + src.stride * y, src.width, line.data(), c, dst.width,
                   inter.data() + interStride * y);

    // Vertical: output row by output row, the contributing rows summed across.
    std::vector<double> acc(size_t(dst.width) * 4);
    for (int i = 0; i < dst.height; ++i)
        vertical(inter.data(), interStride, r, i, dst.width, acc.data(), dst.data + dst.stride * i);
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
