#include "imaging/png_decoder.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace pdl::imaging {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

constexpr uint32_t Tag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

struct Pass {
    int x0, y0, dx, dy;
    int width, height;
    size_t rowBytes;
};

constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

int Channels(int colorType) {
    switch (colorType) {
    case 0:
        return 1;
    case 2:
        return 3;
    case 3:
        return 1;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 0;
    }
}

bool DepthSupported(int colorType, int depth) {
    switch (colorType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// Branch-free: on photographic rows the three-way choice is unpredictable.
inline int Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);         // |p - a|
    const int pb = std::abs(a - c);         // |p - b|
    const int pc = std::abs(a + b - 2 * c); // |p - c|
    const int bc = pb <= pc ? b : c;
    return (pa <= pb && pa <= pc) ? a : bc;
}

#if defined(__SSE2__)
// Sub, Average and Paeth over whole pixels of 1 to 8 bytes, each byte in a
// 16-bit lane. A pixel is loaded as 4 or 8 bytes straight into a register
// (for 1, 2, 3 and 6 bytes that takes bytes of the next pixels, which ride
// along unused), and stored as exactly its own bytes, so that no store overlaps
// the next pixel's load and the chain from one pixel to the next stays in
// registers. Near the row's end, where the wider load would pass it, a pixel
// is loaded by its own bytes alone.
template <size_t Bpp> inline __m128i LoadWide(const uint8_t* p) {
    if (Bpp <= 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
    }
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
}
template <size_t Bpp> inline __m128i LoadExact(const uint8_t* p) {
    uint8_t b[8] = {};
    std::memcpy(b, p, Bpp);
    return LoadWide<8>(b);
}
template <size_t Bpp> inline void StorePixel(uint8_t* p, __m128i v16) {
    const __m128i v = _mm_packus_epi16(v16, v16);
    if (Bpp == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
        return;
    }
    const uint32_t lo = uint32_t(_mm_cvtsi128_si32(v));
    if (Bpp == 1) {
        p[0] = uint8_t(lo);
    } else if (Bpp == 2) {
        const uint16_t two = uint16_t(lo);
        std::memcpy(p, &two, 2);
    } else if (Bpp == 4) {
        std::memcpy(p, &lo, 4);
    } else if (Bpp == 3) {
        const uint16_t two = uint16_t(lo);
        std::memcpy(p, &two, 2);
        p[2] = uint8_t(lo >> 16);
    } else { // 6
        std::memcpy(p, &lo, 4);
        const uint16_t two = uint16_t(uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 4))));
        std::memcpy(p + 4, &two, 2);
    }
}

// A pixel of 3 or 6 bytes as 4 or 8, the bytes past it whatever they become.
template <size_t Bpp> inline void StoreWide(uint8_t* p, __m128i v16) {
    const __m128i v = _mm_packus_epi16(v16, v16);
    if (Bpp <= 4) {
        const uint32_t lo = uint32_t(_mm_cvtsi128_si32(v));
        std::memcpy(p, &lo, 4);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    }
}

inline __m128i Abs16(__m128i x) {
#if defined(__SSSE3__)
    return _mm_abs_epi16(x);
#else
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
#endif
}
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
#if defined(__SSE4_1__)
    return _mm_blendv_epi8(no, yes, mask);
#else
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
#endif
}

// The same choice as Paeth() below, ties included. Sums wrap per byte, so the
// high byte of every lane stays zero without a mask.
inline __m128i PaethPixel(__m128i a, __m128i b, __m128i c, __m128i x) {
    const __m128i pa0 = _mm_sub_epi16(b, c); // p - a
    const __m128i pb0 = _mm_sub_epi16(a, c); // p - b
    const __m128i pa = Abs16(pa0), pb = Abs16(pb0), pc = Abs16(_mm_add_epi16(pa0, pb0));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i nearest =
        Select(_mm_cmpeq_epi16(smallest, pa), a, Select(_mm_cmpeq_epi16(smallest, pb), b, c));
    return _mm_add_epi8(x, nearest);
}

constexpr size_t WideBytes(size_t bpp) {
    return bpp <= 4 ? 4 : 8;
}

// The first pixel is already done; n is the row's length in bytes.
template <size_t Bpp> void PaethPixelsSse2(uint8_t* row, const uint8_t* prev, size_t n) {
    __m128i a = LoadExact<Bpp>(row), c = LoadExact<Bpp>(prev);
    size_t i = Bpp;
    for (; i + WideBytes(Bpp) <= n; i += Bpp) {
        const __m128i b = LoadWide<Bpp>(prev + i);
        a = PaethPixel(a, b, c, LoadWide<Bpp>(row + i));
        StorePixel<Bpp>(row + i, a);
        c = b;
    }
    for (; i + Bpp <= n; i += Bpp) {
        const __m128i b = LoadExact<Bpp>(prev + i);
        a = PaethPixel(a, b, c, LoadExact<Bpp>(row + i));
        StorePixel<Bpp>(row + i, a);
        c = b;
    }
}

template <size_t Bpp> void SubPixelsSse2(uint8_t* row, size_t n) {
    __m128i a = LoadExact<Bpp>(row);
    size_t i = Bpp;
    for (; i + WideBytes(Bpp) <= n; i += Bpp) {
        a = _mm_add_epi8(LoadWide<Bpp>(row + i), a);
        StorePixel<Bpp>(row + i, a);
    }
    for (; i + Bpp <= n; i += Bpp) {
        a = _mm_add_epi8(LoadExact<Bpp>(row + i), a);
        StorePixel<Bpp>(row + i, a);
    }
}

// The first pixel is already done.
template <size_t Bpp> void AveragePixelsSse2(uint8_t* row, const uint8_t* prev, size_t n) {
    __m128i a = LoadExact<Bpp>(row);
    size_t i = Bpp;
    for (; i + WideBytes(Bpp) <= n; i += Bpp) {
        const __m128i avg = _mm_srli_epi16(_mm_add_epi16(a, LoadWide<Bpp>(prev + i)), 1);
        a = _mm_add_epi8(LoadWide<Bpp>(row + i), avg);
        StorePixel<Bpp>(row + i, a);
    }
    for (; i + Bpp <= n; i += Bpp) {
        const __m128i avg = _mm_srli_epi16(_mm_add_epi16(a, LoadExact<Bpp>(prev + i)), 1);
        a = _mm_add_epi8(LoadExact<Bpp>(row + i), avg);
        StorePixel<Bpp>(row + i, a);
    }
}

// Sub on 16 bytes at a time for 3- and 4-byte pixels: a prefix sum inside the
// register (each pixel plus the one before, then plus the two before that),
// plus the last pixel of the group before, spread over the group. From group to
// group the chain is one add and one shuffle, where pixel by pixel it is a load,
// an add and a store per pixel. Returns the bytes done: whole groups whose
// 16-byte load stays inside the row (a 3-byte group is 12 bytes, stored as such).
template <size_t Bpp> size_t SubGroups(uint8_t* row, size_t n) {
    static_assert(Bpp == 3 || Bpp == 4, "groups of four pixels in 16 bytes");
    __m128i carry = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= n; i += 4 * Bpp) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        x = _mm_add_epi8(x, _mm_slli_si128(x, Bpp));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 2 * Bpp));
        x = _mm_add_epi8(x, carry); // for 3 bytes, bytes 12-15 are not the group's
        if constexpr (Bpp == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), x);
            carry = _mm_shuffle_epi32(x, 0xFF);
        } else {
#if defined(__SSSE3__)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), x);
            const uint32_t tail = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(x, 8)));
            std::memcpy(row + i + 8, &tail, 4);
            carry = _mm_shuffle_epi8(
                x, _mm_setr_epi8(9, 10, 11, 9, 10, 11, 9, 10, 11, 9, 10, 11, -1, -1, -1, -1));
#else
            static_assert(Bpp == 4, "the 3-byte groups need SSSE3's shuffle");
#endif
        }
    }
    return i;
}

// Whole-pixel forms for the pixel sizes that have them; false for the others.
bool SubPixels(size_t bpp, uint8_t* row, size_t n) {
    size_t done = 0;
    switch (bpp) {
    case 3:
#if defined(__SSSE3__)
        done = SubGroups<3>(row, n);
        break;
#else
        return SubPixelsSse2<3>(row, n), true;
#endif
    case 4:
        done = SubGroups<4>(row, n);
        break;
    case 6:
        return SubPixelsSse2<6>(row, n), true;
    case 8:
        return SubPixelsSse2<8>(row, n), true;
    default:
        return false;
    }
    for (size_t i = std::max(done, bpp); i < n; ++i)
        row[i] = uint8_t(row[i] + row[i - bpp]);
    return true;
}
bool AveragePixels(size_t bpp, uint8_t* row, const uint8_t* prev, size_t n) {
    switch (bpp) {
    case 3:
        return AveragePixelsSse2<3>(row, prev, n), true;
    case 4:
        return AveragePixelsSse2<4>(row, prev, n), true;
    case 6:
        return AveragePixelsSse2<6>(row, prev, n), true;
    case 8:
        return AveragePixelsSse2<8>(row, prev, n), true;
    default:
        return false;
    }
}
#endif

// Paeth over whole pixels, the left and upper-left pixel kept in registers.
template <size_t Bpp> void PaethPixels(uint8_t* row, const uint8_t* prev, size_t n) {
#if defined(__SSE2__)
    PaethPixelsSse2<Bpp>(row, prev, n);
#else
    int a[Bpp], c[Bpp];
    for (size_t k = 0; k < Bpp; ++k)
        a[k] = row[k], c[k] = prev[k];
    for (size_t i = Bpp; i + Bpp <= n; i += Bpp)
        for (size_t k = 0; k < Bpp; ++k) {
            const int b = prev[i + k];
            a[k] = uint8_t(row[i + k] + Paeth(a[k], b, c[k]));
            row[i + k] = uint8_t(a[k]);
            c[k] = b;
        }
#endif
}

#if defined(__SSE2__)
template <size_t Bpp> inline __m128i LoadAt(const uint8_t* row, size_t at, size_t n) {
    return at + WideBytes(Bpp) <= n ? LoadWide<Bpp>(row + at) : LoadExact<Bpp>(row + at);
}

// Average (Type 3) or Paeth (Type 4) of one pixel: the left, upper and
// upper-left pixels, and the filtered one.
template <int Type> inline __m128i FilterPixel(__m128i a, __m128i b, __m128i c, __m128i x) {
    if (Type == 3)
        return _mm_add_epi8(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
    return PaethPixel(a, b, c, x);
}

// Average or Paeth on K consecutive rows at once, each the row above the next,
// prev the unfiltered row above the first. Along one row every pixel waits for
// its left neighbour, so one row is a single chain of dependent steps; pixel j
// of row k needs only pixels j - 1 and j of row k - 1, so the rows advance as a
// wavefront, row k one pixel behind row k - 1, and the K chains overlap in the
// processor. The pixel above comes from the chain of the row above, in a register.
template <size_t Bpp, int K, int Type>
void FilterRowsSse2(uint8_t* const* rows, const uint8_t* prev, size_t n) {
    const size_t count = n / Bpp;
    __m128i a[K], c[K];
    for (int k = 0; k < K; ++k) {
        const uint8_t* above = k ? rows[k - 1] : prev;
        // The first pixel has no left neighbour: Paeth(0, b, 0) is b.
        for (size_t i = 0; i < Bpp; ++i)
            rows[k][i] = uint8_t(rows[k][i] + (Type == 3 ? above[i] >> 1 : above[i]));
        a[k] = LoadExact<Bpp>(rows[k]);
        c[k] = LoadExact<Bpp>(above);
    }
    // Step s takes pixel s - k of row k, for those that have one.
    auto edge = [&](size_t s) {
        __m128i up[K];
        for (int k = 0; k < K; ++k)
            up[k] = a[k];
        for (int k = 0; k < K; ++k) {
            const size_t j = s - size_t(k);
            if (s < size_t(k) + 1 || j >= count)
                continue;
            const __m128i b = k ? up[k - 1] : LoadAt<Bpp>(prev, j * Bpp, n);
            a[k] = FilterPixel<Type>(a[k], b, c[k], LoadAt<Bpp>(rows[k], j * Bpp, n));
            StorePixel<Bpp>(rows[k] + j * Bpp, a[k]);
            c[k] = b;
        }
    };
    // The last pixel whose wide load stays inside the row.
    const size_t lastWide = n >= WideBytes(Bpp) ? (n - WideBytes(Bpp)) / Bpp : 0;
    size_t s = 1;
    for (; s < size_t(K) && s < count + K - 1; ++s)
        edge(s);
    // Every row has a pixel here, and every wide load stays inside its row, also
    // the next step's. Each row's next pixel is loaded before this one is
    // stored, so that a 3- or 6-byte pixel can be stored as 4 or 8 bytes: the
    // bytes it spills into belong to the next pixel, already loaded, which
    // stores its own over them.
    if (s < lastWide) {
        __m128i x[K];
        for (int k = 0; k < K; ++k)
            x[k] = LoadWide<Bpp>(rows[k] + (s - size_t(k)) * Bpp);
        for (; s < lastWide; ++s) {
            __m128i up[K];
            for (int k = 0; k < K; ++k)
                up[k] = a[k];
            for (int k = 0; k < K; ++k) {
                uint8_t* at = rows[k] + (s - size_t(k)) * Bpp;
                const __m128i b = k ? up[k - 1] : LoadWide<Bpp>(prev + (at - rows[k]));
                a[k] = FilterPixel<Type>(a[k], b, c[k], x[k]);
                x[k] = LoadWide<Bpp>(at + Bpp);
                // (The last step's next pixels are reloaded from memory.)
                if ((Bpp == 3 || Bpp == 6) && s + 1 < lastWide)
                    StoreWide<Bpp>(at, a[k]);
                else
                    StorePixel<Bpp>(at, a[k]);
                c[k] = b;
            }
        }
    }
    for (; s < count + K - 1; ++s)
        edge(s);
}

// K rows of one filter at once for the pixel sizes that have the form.
template <int K, int Type>
void FilterRowsOf(size_t bpp, uint8_t* const* rows, const uint8_t* prev, size_t n) {
    switch (bpp) {
    case 1:
        return FilterRowsSse2<1, K, Type>(rows, prev, n);
    case 2:
        return FilterRowsSse2<2, K, Type>(rows, prev, n);
    case 3:
        return FilterRowsSse2<3, K, Type>(rows, prev, n);
    case 4:
        return FilterRowsSse2<4, K, Type>(rows, prev, n);
    case 6:
        return FilterRowsSse2<6, K, Type>(rows, prev, n);
    default:
        return FilterRowsSse2<8, K, Type>(rows, prev, n);
    }
}
template <int K>
void FilterRows(int type, size_t bpp, uint8_t* const* rows, const uint8_t* prev, size_t n) {
    if (type == 3)
        FilterRowsOf<K, 3>(bpp, rows, prev, n);
    else
        FilterRowsOf<K, 4>(bpp, rows, prev, n);
}
#endif

#if defined(__SSSE3__)
// 8-bit RGB and RGBA rows unfiltered straight into the picture: every filter
// works on each byte alone, so the bytes can be put in the picture's order
// (blue, green, red, alpha) as they are loaded, and the row above is the
// picture's row above. The filtered row is only read, and no row is converted
// afterwards. For RGB the fourth lane carries whatever the sums make of it and
// is made opaque as the pixel is stored.
namespace direct {

// A filtered pixel (the next one's first byte rides along for RGB: the staging
// buffer has room past its end), as 16-bit lanes in the picture's order.
template <size_t Bpp> inline __m128i LoadFiltered(const uint8_t* p) {
    const __m128i order =
        Bpp == 4 ? _mm_setr_epi8(2, -1, 1, -1, 0, -1, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1)
                 : _mm_setr_epi8(2, -1, 1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm_shuffle_epi8(_mm_loadu_si32(p), order);
}
inline __m128i LoadPicture(const uint32_t* p) {
#if defined(__SSE4_1__)
    return _mm_cvtepu8_epi16(_mm_loadu_si32(p));
#else
    return _mm_unpacklo_epi8(_mm_loadu_si32(p), _mm_setzero_si128());
#endif
}
template <size_t Bpp> inline void StorePicture(uint32_t* p, __m128i v16) {
    if (Bpp == 3) // alpha 255 in the fourth lane
        v16 = _mm_or_si128(v16, _mm_setr_epi16(0, 0, 0, 0xFF, 0, 0, 0, 0));
    _mm_storeu_si32(p, _mm_packus_epi16(v16, v16));
}

// Four filtered pixels (12 or 16 bytes of the 16 loaded) in the picture's
// order, RGB with alpha 0.
template <size_t Bpp> inline __m128i Order4(__m128i v) {
    if (Bpp == 4)
        return _mm_shuffle_epi8(
            v, _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
    return _mm_shuffle_epi8(v, _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1));
}

// One pixel of any filter: left, upper and upper-left pixels and the filtered
// one. Starting a row with a = c = 0 gives its first pixel too (Paeth(0, b, 0)
// is b).
template <int Type> inline __m128i Pixel(__m128i a, __m128i b, __m128i c, __m128i x) {
    switch (Type) {
    case 0:
        return x;
    case 1:
        return _mm_add_epi8(x, a);
    case 2:
        return _mm_add_epi8(x, b);
    case 3:
        return _mm_add_epi8(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
    default:
        return PaethPixel(a, b, c, x);
    }
}

// Pixels from `from` to the row's end, one by one; a and c are the pixels
// left and upper-left of the first.
template <size_t Bpp, int Type>
void PixelsFrom(size_t from, const uint8_t* row, const uint32_t* above, uint32_t* out,
                size_t count) {
    __m128i a = from ? LoadPicture(out + from - 1) : _mm_setzero_si128();
    __m128i c = from ? LoadPicture(above + from - 1) : _mm_setzero_si128();
    for (size_t j = from; j < count; ++j) {
        const __m128i b = LoadPicture(above + j);
        a = Pixel<Type>(a, b, c, LoadFiltered<Bpp>(row + j * Bpp));
        StorePicture<Bpp>(out + j, a);
        c = b;
    }
}

// None, Sub and Up: four pixels at a time where the 16-byte load stays in the
// row, Sub by a prefix sum inside the register (each pixel plus the one
// before, then plus the two before those) plus the last pixel before the group.
template <size_t Bpp, int Type>
void GroupRow(const uint8_t* row, const uint32_t* above, uint32_t* out, size_t count) {
    const size_t n = count * Bpp;
    __m128i carry = _mm_setzero_si128();
    size_t j = 0;
    for (; j * Bpp + 16 <= n; j += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j * Bpp));
        if (Type == 1) {
            x = _mm_add_epi8(x, _mm_slli_si128(x, Bpp));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 2 * Bpp));
            x = _mm_add_epi8(x, carry);
            carry = Bpp == 4 ? _mm_shuffle_epi32(x, 0xFF)
                             : _mm_shuffle_epi8(x, _mm_setr_epi8(9, 10, 11, 9, 10, 11, 9, 10, 11, 9,
                                                                 10, 11, -1, -1, -1, -1));
        }
        __m128i v = Order4<Bpp>(x);
        if (Type == 2)
            v = _mm_add_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + j)));
        if (Bpp == 3)
            v = _mm_or_si128(v, _mm_set1_epi32(int(0xFF000000u)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), v);
    }
    PixelsFrom<Bpp, Type>(j, row, above, out, count);
}

// Drives the steps of a wavefront of k rows over count pixels: step s takes
// pixel s - r of row r; the first and last k - 1 steps (edge set) find rows that
// have no pixel there.
template <class Step> void Wavefront(size_t count, int k, Step step) {
    const size_t steps = count + size_t(k) - 1;
    size_t s = 0;
    for (; s < size_t(k - 1) && s < steps; ++s)
        step(s, true);
    for (; s < count; ++s)
        step(s, false);
    for (; s < steps; ++s)
        step(s, true);
}

// Average or Paeth on K consecutive rows at once, as a wavefront (see
// FilterRowsSse2): row k one pixel behind row k - 1, the pixel above from the
// chain of the row above, in a register.
template <size_t Bpp, int K, int Type>
void WaveRows(const uint8_t* const* rows, const uint32_t* above, uint32_t* const* outs,
              size_t count) {
    __m128i a[K], c[K];
    for (int k = 0; k < K; ++k)
        a[k] = c[k] = _mm_setzero_si128();
    // Step s takes pixel s - k of row k, for those that have one.
    auto step = [&](size_t s, bool edge) {
        __m128i up[K];
        for (int k = 0; k < K; ++k)
            up[k] = a[k];
        for (int k = 0; k < K; ++k) {
            const size_t j = s - size_t(k);
            if (edge && (s < size_t(k) || j >= count))
                continue;
            const __m128i b = k ? up[k - 1] : LoadPicture(above + j);
            a[k] = Pixel<Type>(a[k], b, c[k], LoadFiltered<Bpp>(rows[k] + j * Bpp));
            StorePicture<Bpp>(outs[k] + j, a[k]);
            c[k] = b;
        }
    };
    Wavefront(count, K, step);
}

// Average or Paeth on 2P rows at once, two rows to a register: the wavefront
// of WaveRows with rows 2q and 2q + 1 in the low and high half of register q,
// so that one set of operations makes two pixels. Where vector operations take
// two cycles (AMD Zen 5), four rows alone are as fast as two pairs and eight
// rows alone run out of registers; four pairs take a third less time a pixel.
// Before its first pixel a row is fed zeros, which keep its left and upper-left
// pixels zero until it starts; what it makes before its start or after its end
// is stored aside.
template <size_t Bpp, int P, int Type>
void WavePairs(const uint8_t* const* rows, const uint32_t* above, uint32_t* const* outs,
               size_t count) {
    constexpr int K = 2 * P;
    const __m128i order =
        Bpp == 4 ? _mm_setr_epi8(2, -1, 1, -1, 0, -1, 3, -1, 6, -1, 5, -1, 4, -1, 7, -1)
                 : _mm_setr_epi8(2, -1, 1, -1, 0, -1, -1, -1, 6, -1, 5, -1, 4, -1, -1, -1);
    const __m128i opaque = _mm_setr_epi16(0, 0, 0, 0xFF, 0, 0, 0, 0xFF);
    const uint8_t zeros[8] = {};
    const uint32_t none[2] = {};
    uint32_t aside[2];
    __m128i a[P], c[P];
    for (int q = 0; q < P; ++q)
        a[q] = c[q] = _mm_setzero_si128();
    auto step = [&](size_t s, bool edge) {
        const uint8_t* x[K];
        uint32_t* out[K];
        for (int r = 0; r < K; ++r) {
            const size_t j = s - size_t(r);
            const bool in = !edge || (s >= size_t(r) && j < count);
            x[r] = in ? rows[r] + j * Bpp : zeros;
            out[r] = in ? outs[r] + j : aside;
        }
        const uint32_t* up = !edge || s < count ? above + s : none;
        __m128i b[P];
        b[0] = _mm_unpacklo_epi64(LoadPicture(up), a[0]);
        for (int q = 1; q < P; ++q)
            b[q] = _mm_alignr_epi8(a[q], a[q - 1], 8);
        for (int q = 0; q < P; ++q) {
            const __m128i xs = _mm_shuffle_epi8(
                _mm_unpacklo_epi32(_mm_loadu_si32(x[2 * q]), _mm_loadu_si32(x[2 * q + 1])), order);
            a[q] = Pixel<Type>(a[q], b[q], c[q], xs);
            c[q] = b[q];
            __m128i v = a[q];
            if (Bpp == 3)
                v = _mm_or_si128(v, opaque);
            v = _mm_packus_epi16(v, v);
            _mm_storeu_si32(out[2 * q], v);
            _mm_storeu_si32(out[2 * q + 1], _mm_srli_si128(v, 4));
        }
    };
    Wavefront(count, K, step);
}

// k rows of Average or Paeth: six or eight as pairs, up to four alone, and
// the rest alone after them.
template <size_t Bpp, int Type>
void Waves(int k, const uint8_t* const* rows, const uint32_t* above, uint32_t* const* outs,
           size_t count) {
    int done = 0;
    if (k >= 8) {
        WavePairs<Bpp, 4, Type>(rows, above, outs, count);
        done = 8;
    } else if (k >= 6) {
        WavePairs<Bpp, 3, Type>(rows, above, outs, count);
        done = 6;
    } else if (k >= 4) {
        WaveRows<Bpp, 4, Type>(rows, above, outs, count);
        done = 4;
    }
    const uint32_t* up = done ? outs[done - 1] : above;
    switch (k - done) {
    case 3:
        return WaveRows<Bpp, 3, Type>(rows + done, up, outs + done, count);
    case 2:
        return WaveRows<Bpp, 2, Type>(rows + done, up, outs + done, count);
    case 1:
        return WaveRows<Bpp, 1, Type>(rows + done, up, outs + done, count);
    default:
        return;
    }
}

template <size_t Bpp>
bool RowsOf(int type, int k, const uint8_t* const* rows, const uint32_t* above,
            uint32_t* const* outs, size_t count) {
    switch (type) {
    case 0:
        return GroupRow<Bpp, 0>(rows[0], above, outs[0], count), true;
    case 1:
        return GroupRow<Bpp, 1>(rows[0], above, outs[0], count), true;
    case 2:
        return GroupRow<Bpp, 2>(rows[0], above, outs[0], count), true;
    case 3:
        return Waves<Bpp, 3>(k, rows, above, outs, count), true;
    case 4:
        return Waves<Bpp, 4>(k, rows, above, outs, count), true;
    default:
        return false; // unknown filter: the data can't be trusted
    }
}

// k rows of one filter (k > 1 only for Average and Paeth), rows[i] without its
// filter byte; above is the picture's row above the first.
bool Rows(size_t bpp, int type, int k, const uint8_t* const* rows, const uint32_t* above,
          uint32_t* const* outs, size_t count) {
    return bpp == 4 ? RowsOf<4>(type, k, rows, above, outs, count)
                    : RowsOf<3>(type, k, rows, above, outs, count);
}

} // namespace direct
#endif

// Undoes one row's filter in place; prev is the unfiltered row above (zeros for
// the first row of a pass).
bool Unfilter(int type, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
    switch (type) {
    case 0:
        return true;
    case 1:
#if defined(__SSE2__)
        if (SubPixels(bpp, row, n))
            return true;
#endif
        for (size_t i = bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < n; ++i)
            row[i] = uint8_t(row[i] + prev[i]);
        return true;
    case 3:
        for (size_t i = 0; i < bpp && i < n; ++i)
            row[i] = uint8_t(row[i] + (prev[i] >> 1));
#if defined(__SSE2__)
        if (AveragePixels(bpp, row, prev, n))
            return true;
#endif
        for (size_t i = bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
        return true;
    case 4:
        for (size_t i = 0; i < bpp && i < n; ++i)
            row[i] = uint8_t(row[i] + prev[i]); // Paeth(0, b, 0) is b
        if (bpp == 4)
            PaethPixels<4>(row, prev, n);
        else if (bpp == 3)
            PaethPixels<3>(row, prev, n);
        else if (bpp == 6)
            PaethPixels<6>(row, prev, n);
        else if (bpp == 8)
            PaethPixels<8>(row, prev, n);
#if defined(__SSE2__)
        else if (bpp == 2)
            PaethPixels<2>(row, prev, n);
#endif
        else
            for (size_t i = bpp; i < n; ++i)
                row[i] = uint8_t(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
        return true;
    default:
        return false; // unknown filter: the data can't be trusted
    }
}

#if defined(__SSE2__)
// Writes pixels one by one up to the first 16-byte boundary of out, from where
// whole groups can be stored past the cache; returns where that is.
template <class Pixel> int StreamHead(uint32_t* out, int count, Pixel pixel) {
    int x = 0;
    for (; x < count && (reinterpret_cast<uintptr_t>(out + x) & 15) != 0; ++x)
        out[x] = pixel(x);
    return x;
}
#endif

#if defined(__AVX512VBMI__) && defined(__AVX512BW__)
// The pixel table split into its four bytes, 256 of each, for lookups in
// registers: one plane is four 64-byte registers.
struct TablePlanes {
    alignas(64) uint8_t byte[4][256];
};

void SplitTable(const uint32_t* table, TablePlanes* planes) {
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 4; ++b)
            planes->byte[b][i] = uint8_t(table[i] >> (8 * b));
}

// Where each byte of an interleaving comes from: a0 b0 a1 b1 ... of two planes
// (bytes 0-31 and 32-63 of each), then of two such pairs (words 0-15, 16-31).
struct alignas(64) InterleaveOrder {
    uint8_t pairsLo[64], pairsHi[64];
    uint16_t wordsLo[32], wordsHi[32];
};
constexpr InterleaveOrder MakeInterleaveOrder() {
    InterleaveOrder o{};
    for (int k = 0; k < 64; ++k) {
        o.pairsLo[k] = uint8_t(k % 2 ? 64 + k / 2 : k / 2);
        o.pairsHi[k] = uint8_t(k % 2 ? 96 + k / 2 : 32 + k / 2);
    }
    for (int w = 0; w < 32; ++w) {
        o.wordsLo[w] = uint16_t(w % 2 ? 32 + w / 2 : w / 2);
        o.wordsHi[w] = uint16_t(w % 2 ? 48 + w / 2 : 16 + w / 2);
    }
    return o;
}
constexpr InterleaveOrder kInterleave = MakeInterleaveOrder();

// 64 indexes at a time: each byte of the pixel is looked up in its plane by
// two 128-entry permutes (the index's top bit chooses between them), and the
// four planes are interleaved into pixels. Three times faster than table loads,
// which take a load and a store per pixel. Returns the pixels done.
int ExpandIndexesVbmi(const uint8_t* s, uint32_t* out, int count, const TablePlanes& planes) {
    if (count < 64)
        return 0;
    __m512i t[4][4];
    for (int b = 0; b < 4; ++b)
        for (int q = 0; q < 4; ++q)
            t[b][q] = _mm512_load_si512(planes.byte[b] + 64 * q);
    const __m512i pl = _mm512_load_si512(kInterleave.pairsLo);
    const __m512i ph = _mm512_load_si512(kInterleave.pairsHi);
    const __m512i wl = _mm512_load_si512(kInterleave.wordsLo);
    const __m512i wh = _mm512_load_si512(kInterleave.wordsHi);
    int x = 0;
    for (; x + 64 <= count; x += 64) {
        const __m512i idx = _mm512_loadu_si512(s + x);
        const __mmask64 upper = _mm512_movepi8_mask(idx);
        __m512i plane[4];
        for (int b = 0; b < 4; ++b)
            plane[b] =
                _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(t[b][0], idx, t[b][1]),
                                       _mm512_permutex2var_epi8(t[b][2], idx, t[b][3]));
        const __m512i bgLo = _mm512_permutex2var_epi8(plane[0], pl, plane[1]);
        const __m512i bgHi = _mm512_permutex2var_epi8(plane[0], ph, plane[1]);
        const __m512i raLo = _mm512_permutex2var_epi8(plane[2], pl, plane[3]);
        const __m512i raHi = _mm512_permutex2var_epi8(plane[2], ph, plane[3]);
        _mm512_storeu_si512(out + x, _mm512_permutex2var_epi16(bgLo, wl, raLo));
        _mm512_storeu_si512(out + x + 16, _mm512_permutex2var_epi16(bgLo, wh, raLo));
        _mm512_storeu_si512(out + x + 32, _mm512_permutex2var_epi16(bgHi, wl, raHi));
        _mm512_storeu_si512(out + x + 48, _mm512_permutex2var_epi16(bgHi, wh, raHi));
    }
    return x;
}
#endif

// 8-bit indexes (or gray levels) to pixels, eight at a time: a run of one index,
// common in flat areas, takes one lookup. With stream set the pixels bypass the
// cache: a large picture is written once here and would only push the staged
// rows and zlib's window out of it.
void ExpandIndexes8(const uint8_t* s, uint32_t* out, int count, const uint32_t* table,
                    bool stream) {
    int x = 0;
#if defined(__SSE2__)
    if (stream) {
        x = StreamHead(out, count, [&](int at) { return table[s[at]]; });
        for (; x + 8 <= count; x += 8) {
            uint64_t v;
            std::memcpy(&v, s + x, 8);
            __m128i lo, hi;
            if (v == (v & 0xFF) * 0x0101010101010101ull) {
                lo = hi = _mm_set1_epi32(int(table[v & 0xFF]));
            } else {
                lo = _mm_setr_epi32(int(table[uint8_t(v)]), int(table[uint8_t(v >> 8)]),
                                    int(table[uint8_t(v >> 16)]), int(table[uint8_t(v >> 24)]));
                hi = _mm_setr_epi32(int(table[uint8_t(v >> 32)]), int(table[uint8_t(v >> 40)]),
                                    int(table[uint8_t(v >> 48)]), int(table[uint8_t(v >> 56)]));
            }
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), lo);
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + x + 4), hi);
        }
        _mm_sfence(); // the row is complete before anyone reads the picture
    }
#else
    (void)stream;
#endif
    for (; x + 8 <= count; x += 8) {
        uint64_t v;
        std::memcpy(&v, s + x, 8);
        if (v == (v & 0xFF) * 0x0101010101010101ull) {
            const uint32_t p = table[v & 0xFF];
            for (int k = 0; k < 8; ++k)
                out[x + k] = p;
        } else {
            for (int k = 0; k < 8; ++k)
                out[x + k] = table[uint8_t(v >> (8 * k))];
        }
    }
    for (; x < count; ++x)
        out[x] = table[s[x]];
}

// 1-, 2- or 4-bit indexes, the leftmost pixel in the high bits of each byte.
template <int Depth>
void ExpandPacked(const uint8_t* s, uint32_t* out, int count, const uint32_t* table) {
    constexpr int kPerByte = 8 / Depth;
    constexpr unsigned kMask = (1u << Depth) - 1;
    int x = 0;
    for (; x + kPerByte <= count; x += kPerByte) {
        const unsigned b = *s++;
        for (int k = 0; k < kPerByte; ++k)
            out[x + k] = table[(b >> (8 - Depth * (k + 1))) & kMask];
    }
    if (x < count) {
        const unsigned b = *s;
        for (int k = 0; x < count; ++k, ++x)
            out[x] = table[(b >> (8 - Depth * (k + 1))) & kMask];
    }
}

class PngDecoder {
public:
    explicit PngDecoder(PixelSink& sink) : sink_(sink) { std::memset(&zs_, 0, sizeof zs_); }
    ~PngDecoder() {
        if (zInit_)
            inflateEnd(&zs_);
    }
    bool Run(PictureStream& in);

private:
    bool TakeHeader(const uint8_t* d, uint32_t len);
    bool StartImage();
    void BuildTable();
    bool Feed(const uint8_t* data, size_t len);
    bool FinishStream();
    bool RowDone(uint8_t* filtered, bool unfiltered = false);
    int RowRun(size_t pos, size_t need, int most) const;
    bool Drain(bool last);
    void ConvertRow(const uint8_t* src, uint8_t* dst, int count, bool stream) const;
    bool NextRow();
    bool Skip(PictureStream& in, uint32_t len);

    PixelSink& sink_;
    z_stream zs_;
    bool zInit_ = false;
    bool zEnded_ = false;
    bool haveHeader_ = false;
    bool started_ = false;

    int width_ = 0, height_ = 0, depth_ = 0, colorType_ = 0, interlace_ = 0;
    size_t bitsPerPixel_ = 0, filterDistance_ = 1;
    uint8_t palette_[256 * 3] = {};
    int paletteCount_ = 0;
    uint8_t trns_[256] = {};
    int trnsCount_ = 0;
    uint32_t table_[256] = {}; // index or gray level -> BGRA
#if defined(__AVX512VBMI__) && defined(__AVX512BW__)
    TablePlanes planes_;
#endif

    Pass passes_[7] = {};
    int passCount_ = 0;
    int pass_ = 0;
    int row_ = 0; // row within the current pass
    bool complete_ = false;
    // Inflated rows, filter bytes included; no byte past what was filled is used
    // (a load may take one along and drop it), so not cleared (clearing it was
    // a tenth of the time of a small picture).
    std::unique_ptr<uint8_t[]> staging_;
    size_t stagingSize_ = 0;
    size_t filled_ = 0;
    std::vector<uint8_t> prev_, line_;
    const uint8_t* prevRow_ = nullptr; // the unfiltered row above
    bool prevInStaging_ = false;
    uint8_t* out_ = nullptr;
    bool stream_ = false; // rows go to the picture past the cache
    bool direct_ = false; // rows are unfiltered straight into the picture
#if defined(__SSSE3__)
    std::vector<uint32_t> zeroRow_;
    const uint32_t* above_ = nullptr; // the picture's row above
#endif
};

bool PngDecoder::Skip(PictureStream& in, uint32_t len) {
    uint8_t buf[4096];
    while (len) {
        const size_t n = len < sizeof buf ? len : sizeof buf;
        if (in.Read(buf, n) != n)
            return false;
        len -= uint32_t(n);
    }
    return true;
}

bool PngDecoder::TakeHeader(const uint8_t* d, uint32_t len) {
    if (haveHeader_ || len < 13)
        return false;
    const uint32_t w = Be32(d), h = Be32(d + 4);
    depth_ = d[8];
    colorType_ = d[9];
    interlace_ = d[12];
    if (!PictureSizeAllowed(w, h) || !DepthSupported(colorType_, depth_) || interlace_ > 1)
        return false;
    width_ = int(w);
    height_ = int(h);
    bitsPerPixel_ = size_t(depth_) * Channels(colorType_);
    filterDistance_ = bitsPerPixel_ >= 8 ? bitsPerPixel_ / 8 : 1;
    haveHeader_ = true;
    return true;
}

void PngDecoder::BuildTable() {
    if (colorType_ == 3) {
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = palette_ + 3 * i; // entries beyond PLTE are black
            table_[i] =
                uint32_t(c[2]) | (uint32_t(c[1]) << 8) | (uint32_t(c[0]) << 16) | 0xFF000000u;
        }
        // A fully transparent entry hides every pixel of its color, whichever entry
        // it comes from; a pixel's color depends only on its index, so the rule can
        // be applied to the table.
        bool hide[256] = {};
        for (int t = 0; t < trnsCount_; ++t) {
            if (trns_[t] != 0)
                continue;
            for (int i = 0; i < 256; ++i)
                if (((table_[i] ^ table_[t]) & 0x00FFFFFFu) == 0)
                    hide[i] = true;
        }
        for (int i = 0; i < 256; ++i)
            if (hide[i])
                table_[i] = 0;
    } else if (colorType_ == 0 && depth_ <= 8) {
        const int levels = (1 << depth_) - 1;
        for (int i = 0; i <= levels; ++i) {
            const uint32_t g = uint32_t(i * 255 / levels);
            table_[i] = g | (g << 8) | (g << 16) | 0xFF000000u;
        }
    }
#if defined(__AVX512VBMI__) && defined(__AVX512BW__)
    SplitTable(table_, &planes_);
#endif
}

bool PngDecoder::StartImage() {
    if (!haveHeader_)
        return false;
    passCount_ = 0;
    for (int p = 0; p < (interlace_ ? 7 : 1); ++p) {
        Pass ps;
        if (interlace_) {
            ps.x0 = kAdam7[p][0];
            ps.y0 = kAdam7[p][1];
            ps.dx = kAdam7[p][2];
            ps.dy = kAdam7[p][3];
        } else {
            ps.x0 = ps.y0 = 0;
            ps.dx = ps.dy = 1;
        }
        ps.width = width_ > ps.x0 ? (width_ - ps.x0 + ps.dx - 1) / ps.dx : 0;
        ps.height = height_ > ps.y0 ? (height_ - ps.y0 + ps.dy - 1) / ps.dy : 0;
        if (ps.width == 0 || ps.height == 0)
            continue; // a pass without columns or rows contributes nothing
        ps.rowBytes = (size_t(ps.width) * bitsPerPixel_ + 7) / 8;
        passes_[passCount_++] = ps;
    }
    const size_t maxRow = passes_[0].rowBytes > (size_t(width_) * bitsPerPixel_ + 7) / 8
                              ? passes_[0].rowBytes
                              : (size_t(width_) * bitsPerPixel_ + 7) / 8;
    // The picture first: a sink that refuses it costs no row buffers.
    out_ = sink_.Allocate(width_, height_);
    if (!out_)
        return false;
#if defined(__SSSE3__)
    direct_ = depth_ == 8 && (colorType_ == 2 || colorType_ == 6) && !interlace_;
    if (direct_) {
        zeroRow_.assign(size_t(width_), 0);
        above_ = zeroRow_.data();
    }
#endif
    // Direct rows come in runs of up to 8: room for 8 after the 7 a fill may keep.
    stagingSize_ = std::max<size_t>((direct_ ? 16 : 4) * (maxRow + 1), 256 * 1024);
    // Room past the end for loads that take the next bytes along.
    constexpr size_t kSlack = 16;
    staging_.reset(new uint8_t[stagingSize_ + kSlack]);
    std::memset(staging_.get() + stagingSize_, 0, kSlack);
    prev_.assign(maxRow, 0);
    prevRow_ = prev_.data();
    prevInStaging_ = false;
    line_.assign(size_t(width_) * 4, 0);
    // Past a few megabytes the picture can't stay in the cache anyway.
    stream_ = size_t(width_) * size_t(height_) * 4 >= (size_t(4) << 20);
    BuildTable();
    pass_ = 0;
    row_ = 0;
    filled_ = 0;
    started_ = true;
    return true;
}

void PngDecoder::ConvertRow(const uint8_t* s, uint8_t* d, int count, bool stream) const {
    uint32_t* out = reinterpret_cast<uint32_t*>(d);
    if (colorType_ == 3 || (colorType_ == 0 && depth_ <= 8)) {
        switch (depth_) {
        case 8: {
            int done = 0;
#if defined(__AVX512VBMI__) && defined(__AVX512BW__)
            // Written through the cache: the lookups are fast enough that
            // streaming stores would be the limit.
            done = ExpandIndexesVbmi(s, out, count, planes_);
            stream = false;
#endif
            ExpandIndexes8(s + done, out + done, count - done, table_, stream);
            break;
        }
        case 4:
            ExpandPacked<4>(s, out, count, table_);
            break;
        case 2:
            ExpandPacked<2>(s, out, count, table_);
            break;
        default:
            ExpandPacked<1>(s, out, count, table_);
            break;
        }
        return;
    }
    const int step = depth_ == 16 ? 2 : 1; // keep the most significant byte of each sample
    switch (colorType_) {
    case 0:
        for (int x = 0; x < count; ++x) {
            const uint32_t g = s[x * 2];
            out[x] = g | (g << 8) | (g << 16) | 0xFF000000u;
        }
        break;
    case 4:
        for (int x = 0; x < count; ++x) {
            const uint32_t g = s[x * 2 * step], a = s[(x * 2 + 1) * step];
            out[x] = g | (g << 8) | (g << 16) | (a << 24);
        }
        break;
    case 2: {
        int x = 0;
#if defined(__SSSE3__)
        // Four pixels per shuffle; the last ones, whose 16-byte load would pass
        // the row, one at a time.
        if (step == 1) {
            const __m128i order =
                _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
            const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
            auto four = [&](int at) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * at));
                return _mm_or_si128(_mm_shuffle_epi8(v, order), opaque);
            };
            if (stream) {
                x = StreamHead(out, count, [&](int at) {
                    const uint8_t* p = s + 3 * at;
                    return uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16) |
                           0xFF000000u;
                });
                for (; x + 6 <= count; x += 4)
                    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), four(x));
                _mm_sfence();
            }
            for (; x + 6 <= count; x += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), four(x));
        }
#endif
        for (; x < count; ++x) {
            const uint8_t* p = s + x * 3 * step;
            out[x] = uint32_t(p[2 * step]) | (uint32_t(p[step]) << 8) | (uint32_t(p[0]) << 16) |
                     0xFF000000u;
        }
        break;
    }
    case 6:
        if (step == 1) {
            // Red and blue change places: one word per pixel, which vectorizes.
            auto swap = [s](int at) {
                uint32_t v;
                std::memcpy(&v, s + 4 * at, 4);
                return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
            };
            int x = 0;
#if defined(__SSE2__)
            if (stream) {
                x = StreamHead(out, count, swap);
                const __m128i keep = _mm_set1_epi32(int(0xFF00FF00u));
                const __m128i low = _mm_set1_epi32(0xFF);
                for (; x + 4 <= count; x += 4) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
                    const __m128i rb = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                                    _mm_slli_epi32(_mm_and_si128(v, low), 16));
                    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x),
                                     _mm_or_si128(_mm_and_si128(v, keep), rb));
                }
                _mm_sfence();
            }
#endif
            for (; x < count; ++x)
                out[x] = swap(x);
            break;
        }
        for (int x = 0; x < count; ++x) {
            const uint8_t* p = s + x * 4 * step;
            out[x] = uint32_t(p[2 * step]) | (uint32_t(p[step]) << 8) | (uint32_t(p[0]) << 16) |
                     (uint32_t(p[3 * step]) << 24);
        }
        break;
    }
}

bool PngDecoder::RowDone(uint8_t* filtered, bool unfiltered) {
    const Pass& ps = passes_[pass_];
    uint8_t* row = filtered + 1;
    if (!unfiltered && !Unfilter(filtered[0], row, prevRow_, ps.rowBytes, filterDistance_))
        return false;
    const size_t stride = size_t(width_) * 4;
    const int y = ps.y0 + row_ * ps.dy;
    uint8_t* dst = out_ + stride * size_t(height_ - 1 - y);
    if (ps.dx == 1) {
        ConvertRow(row, dst, ps.width, stream_);
    } else {
        ConvertRow(row, line_.data(), ps.width, false);
        const uint32_t* src = reinterpret_cast<const uint32_t*>(line_.data());
        uint32_t* d = reinterpret_cast<uint32_t*>(dst);
        for (int k = 0; k < ps.width; ++k)
            d[ps.x0 + k * ps.dx] = src[k];
    }
    prevRow_ = row;
    prevInStaging_ = true;
    return NextRow();
}

bool PngDecoder::NextRow() {
    if (++row_ < passes_[pass_].height)
        return true;
    row_ = 0;
    if (++pass_ >= passCount_) {
        complete_ = true;
        return true;
    }
    std::memset(prev_.data(), 0, prev_.size()); // a pass starts without a row above
    prevRow_ = prev_.data();
    prevInStaging_ = false;
    return true;
}

// How many rows from `pos` on (up to `most`, and 1 when it can't be more) are
// in the staging buffer, in the current pass and filtered with Average, or all
// with Paeth.
int PngDecoder::RowRun(size_t pos, size_t need, int most) const {
#if defined(__SSE2__)
    const uint8_t type = staging_[pos];
    if (bitsPerPixel_ % 8 != 0 || (type != 3 && type != 4))
        return 1;
    const size_t rowsLeft = size_t(passes_[pass_].height - row_);
    int k = 0;
    while (k < most && size_t(k) < rowsLeft && filled_ - pos >= need * size_t(k + 1) &&
           staging_[pos + need * size_t(k)] == type)
        ++k;
    return k < 2 ? 1 : k;
#else
    (void)pos;
    (void)need;
    (void)most;
    return 1;
#endif
}

// Handles every complete row in the staging buffer and keeps the partial one;
// unless this is the last of the image data, a run of Average or Paeth rows that
// more data could lengthen is kept too.
bool PngDecoder::Drain(bool last) {
    size_t pos = 0;
    while (!complete_) {
        const size_t need = 1 + passes_[pass_].rowBytes;
        if (filled_ - pos < need)
            break;
        const int run = RowRun(pos, need, direct_ ? 8 : 4);
#if defined(__SSSE3__)
        if (direct_) {
            // Eight rows at once take a fifth of the time a row alone takes.
            const uint8_t type = staging_[pos];
            const size_t end = pos + need * size_t(run); // the row after the run
            if (!last && run < 8 && (type == 3 || type == 4) && filled_ - end < need &&
                size_t(height_ - row_) > size_t(run) && (filled_ == end || staging_[end] == type))
                break;
            const uint8_t* rows[8];
            uint32_t* outs[8];
            const size_t stride = size_t(width_) * 4;
            for (int k = 0; k < run; ++k) {
                rows[k] = staging_.get() + pos + need * size_t(k) + 1;
                outs[k] =
                    reinterpret_cast<uint32_t*>(out_ + stride * size_t(height_ - 1 - row_ - k));
            }
            if (!direct::Rows(filterDistance_, staging_[pos], run, rows, above_, outs,
                              size_t(width_)))
                return false;
            for (int k = 0; k < run; ++k) {
                above_ = outs[k];
                NextRow();
                pos += need;
            }
            continue;
        }
#endif
        if (run == 1) {
            if (!RowDone(staging_.get() + pos))
                return false;
            pos += need;
            continue;
        }
#if defined(__SSE2__)
        uint8_t* rows[4];
        for (int k = 0; k < run; ++k)
            rows[k] = staging_.get() + pos + need * size_t(k) + 1;
        const size_t n = passes_[pass_].rowBytes;
        const int type = staging_[pos];
        if (run == 4)
            FilterRows<4>(type, filterDistance_, rows, prevRow_, n);
        else if (run == 3)
            FilterRows<3>(type, filterDistance_, rows, prevRow_, n);
        else
            FilterRows<2>(type, filterDistance_, rows, prevRow_, n);
        for (int k = 0; k < run; ++k) {
            if (!RowDone(rows[k] - 1, true))
                return false;
            pos += need;
        }
#endif
    }
    if (complete_)
        pos = filled_; // image data past the image is dropped, as inflating into
                       // an image-sized buffer would
    if (pos) {
        if (prevInStaging_) {
            std::memcpy(prev_.data(), prevRow_, passes_[complete_ ? 0 : pass_].rowBytes);
            prevRow_ = prev_.data();
            prevInStaging_ = false;
        }
        std::memmove(staging_.get(), staging_.get() + pos, filled_ - pos);
        filled_ -= pos;
    }
    return true;
}

bool PngDecoder::Feed(const uint8_t* data, size_t len) {
    if (!zInit_) {
        if (inflateInit(&zs_) != Z_OK)
            return false;
        zInit_ = true;
        // The stream's check value is ignored like the chunk CRCs; not computing
        // it saves a pass over the image data.
        inflateValidate(&zs_, 0);
    }
    zs_.next_in = const_cast<Bytef*>(data);
    zs_.avail_in = uInt(len);
    // Inflated in large pieces, many rows at a time: zlib's fast path needs room.
    // Once the image is complete the rest of the stream is not inflated at all.
    while (!zEnded_ && !complete_) {
        const size_t want = stagingSize_ - filled_;
        zs_.next_out = staging_.get() + filled_;
        zs_.avail_out = uInt(want);
        const int ret = inflate(&zs_, Z_NO_FLUSH);
        filled_ += want - zs_.avail_out;
        if (!Drain(ret == Z_STREAM_END))
            return false;
        if (ret == Z_STREAM_END)
            zEnded_ = true;
        else if (ret == Z_BUF_ERROR)
            return true; // needs the next chunk
        else if (ret != Z_OK)
            return false;
        if (zs_.avail_in == 0 && zs_.avail_out != 0)
            return true;
    }
    return true;
}

// End of the image data: what the stream never reached is zero data (filter
// None, all bytes 0), as if decompressed into a zero-filled buffer.
bool PngDecoder::FinishStream() {
    if (zInit_ && !zEnded_ && !Feed(nullptr, 0))
        return false;
    if (!Drain(true)) // the rows kept for a longer run
        return false;
    while (!complete_) {
        const size_t need = 1 + passes_[pass_].rowBytes;
        std::memset(staging_.get() + filled_, 0, need - filled_);
        filled_ = need;
        if (!Drain(true))
            return false;
    }
    return true;
}

bool PngDecoder::Run(PictureStream& in) {
    uint8_t sig[8];
    if (in.Read(sig, 8) != 8 || std::memcmp(sig, kSignature, 8) != 0)
        return false;
    std::vector<uint8_t> chunk(1024);
    // Image data of consecutive IDAT chunks is gathered and inflated in large
    // pieces: writers cut it into small chunks, and every inflate call has a cost.
    constexpr size_t kDataSize = 256 * 1024;
    std::unique_ptr<uint8_t[]> data(new uint8_t[kDataSize]);
    size_t pending = 0;
    auto flush = [&] {
        const bool ok = !pending || Feed(data.get(), pending);
        pending = 0;
        return ok;
    };
    bool sawData = false;
    for (;;) {
        uint8_t head[8];
        if (in.Read(head, 8) != 8) {
            if (!sawData)
                return false;
            break; // end of file after image data: decoded as far as it goes
        }
        const uint32_t len = Be32(head);
        const uint32_t type = Be32(head + 4);
        if (len > 0x7FFFFFFFu)
            return false;
        if (type == Tag('I', 'D', 'A', 'T')) {
            if (!started_ && !StartImage())
                return false;
            sawData = true;
            uint32_t left = len;
            while (left) {
                const size_t n = std::min<size_t>(left, kDataSize - pending);
                if (in.Read(data.get() + pending, n) != n)
                    return false;
                pending += n;
                left -= uint32_t(n);
                if (pending == kDataSize && !flush())
                    return false;
            }
        } else if (!flush()) {
            return false;
        } else if (type == Tag('I', 'H', 'D', 'R') || type == Tag('P', 'L', 'T', 'E') ||
                   type == Tag('t', 'R', 'N', 'S')) {
            if (len > 1024) {
                if (type == Tag('I', 'H', 'D', 'R'))
                    return false;
                if (!Skip(in, len))
                    return false;
            } else {
                if (in.Read(chunk.data(), len) != len)
                    return false;
                if (type == Tag('I', 'H', 'D', 'R')) {
                    if (!TakeHeader(chunk.data(), len))
                        return false;
                } else if (type == Tag('P', 'L', 'T', 'E')) {
                    if (haveHeader_ && colorType_ == 3 && len % 3 == 0 && len <= 768 && !started_) {
                        std::memcpy(palette_, chunk.data(), len);
                        paletteCount_ = int(len / 3);
                    }
                } else if (haveHeader_ && colorType_ == 3 && len <= 256 && !started_) {
                    std::memcpy(trns_, chunk.data(), len);
                    trnsCount_ = int(len);
                }
            }
        } else if (type == Tag('I', 'E', 'N', 'D')) {
            if (!Skip(in, len))
                return false;
            break;
        } else if (!Skip(in, len)) {
            return false;
        }
        uint8_t crc[4];
        if (in.Read(crc, 4) != 4)
            return false; // read with the chunk, never checked
    }
    if (!flush())
        return false;
    if (!started_ && !StartImage())
        return false;
    return FinishStream();
}

} // namespace

bool DecodePngPixels(PictureStream& in, PixelSink& sink) {
    PngDecoder decoder(sink);
    return decoder.Run(in);
}

} // namespace pdl::imaging
