// The PNG decoder's rows in plain C, for processors without SSE2 or systems
// that do not keep its registers; also what the vector forms fall back on for
// the filters and pixel sizes they have no form of.
#include "imaging/png_rows.h"

#include <cstdlib>
#include <cstring>

namespace pdl::imaging::png {

namespace {

// Branch-free: on photographic rows the three-way choice is unpredictable.
inline int Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);         // |p - a|
    const int pb = std::abs(a - c);         // |p - b|
    const int pc = std::abs(a + b - 2 * c); // |p - c|
    const int bc = pb <= pc ? b : c;
    return (pa <= pb && pa <= pc) ? a : bc;
}

// One byte of a Paeth row: a (left) and c (upper left) become this byte and b.
// The same choice as Paeth(), ties included, in two selections that the
// compiler makes conditional moves (the Pentium Pro has them).
inline void PaethStep(int& a, int& c, int b, uint8_t& x) {
    const int p = b - c, q = a - c;
    int pa = p < 0 ? -p : p;       // |p - a|
    const int pb = q < 0 ? -q : q; // |p - b|
    const int r = p + q;
    const int pc = r < 0 ? -r : r; // |p - c|
    int pred = a;
    if (pb < pa) {
        pa = pb;
        pred = b;
    }
    if (pc < pa)
        pred = c;
    a = uint8_t(x + pred);
    x = uint8_t(a);
    c = b;
}

// Paeth over pixels of 1 to 4 bytes (Lanes), or over 3 or 4 of the bytes of
// 6- and 8-byte pixels (Stride), each channel's left and upper-left bytes in
// named locals: each channel is its own chain, and the chains of one pixel
// overlap. (An array indexed in a loop stays in memory at -O2.)
template <size_t Lanes, size_t Stride = Lanes>
void PaethLanes(uint8_t* row, const uint8_t* prev, size_t n) {
    static_assert(Lanes >= 1 && Lanes <= 4, "one to four chains");
    int a0 = row[0], a1 = Lanes > 1 ? row[1] : 0, a2 = Lanes > 2 ? row[2] : 0,
        a3 = Lanes > 3 ? row[3] : 0;
    int c0 = prev[0], c1 = Lanes > 1 ? prev[1] : 0, c2 = Lanes > 2 ? prev[2] : 0,
        c3 = Lanes > 3 ? prev[3] : 0;
    for (size_t i = Stride; i + Lanes <= n; i += Stride) {
        PaethStep(a0, c0, prev[i], row[i]);
        if (Lanes > 1)
            PaethStep(a1, c1, prev[i + 1], row[i + 1]);
        if (Lanes > 2)
            PaethStep(a2, c2, prev[i + 2], row[i + 2]);
        if (Lanes > 3)
            PaethStep(a3, c3, prev[i + 3], row[i + 3]);
    }
}

// Average over pixels of 1 to 4 bytes, each channel's left byte in a local of
// its own: short chains side by side, where the byte loop made each wait for
// its store to come back (a fifth to a half faster on 3- and 4-byte pixels).
template <size_t Bpp> void AverageChannels(uint8_t* row, const uint8_t* prev, size_t n) {
    static_assert(Bpp >= 1 && Bpp <= 4, "pixels of one to four bytes");
    unsigned a0 = row[0], a1 = Bpp > 1 ? row[1] : 0, a2 = Bpp > 2 ? row[2] : 0,
             a3 = Bpp > 3 ? row[3] : 0;
    for (size_t i = Bpp; i + Bpp <= n; i += Bpp) {
        a0 = uint8_t(row[i] + ((a0 + prev[i]) >> 1));
        row[i] = uint8_t(a0);
        if (Bpp > 1) {
            a1 = uint8_t(row[i + 1] + ((a1 + prev[i + 1]) >> 1));
            row[i + 1] = uint8_t(a1);
        }
        if (Bpp > 2) {
            a2 = uint8_t(row[i + 2] + ((a2 + prev[i + 2]) >> 1));
            row[i + 2] = uint8_t(a2);
        }
        if (Bpp > 3) {
            a3 = uint8_t(row[i + 3] + ((a3 + prev[i + 3]) >> 1));
            row[i + 3] = uint8_t(a3);
        }
    }
}

// Sub the same way.
template <size_t Bpp> void SubChannels(uint8_t* row, size_t n) {
    static_assert(Bpp >= 1 && Bpp <= 4, "pixels of one to four bytes");
    unsigned a0 = row[0], a1 = Bpp > 1 ? row[1] : 0, a2 = Bpp > 2 ? row[2] : 0,
             a3 = Bpp > 3 ? row[3] : 0;
    for (size_t i = Bpp; i + Bpp <= n; i += Bpp) {
        row[i] = uint8_t(a0 += row[i]);
        if (Bpp > 1)
            row[i + 1] = uint8_t(a1 += row[i + 1]);
        if (Bpp > 2)
            row[i + 2] = uint8_t(a2 += row[i + 2]);
        if (Bpp > 3)
            row[i + 3] = uint8_t(a3 += row[i + 3]);
    }
}

bool Unfilter(int type, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
    switch (type) {
    case 0:
        return true;
    case 1:
        if (bpp == 4)
            SubChannels<4>(row, n);
        else if (bpp == 3)
            SubChannels<3>(row, n);
        else if (bpp == 2)
            SubChannels<2>(row, n);
        else if (bpp == 1)
            SubChannels<1>(row, n);
        else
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
        if (bpp == 4)
            AverageChannels<4>(row, prev, n);
        else if (bpp == 3)
            AverageChannels<3>(row, prev, n);
        else if (bpp == 2)
            AverageChannels<2>(row, prev, n);
        else if (bpp == 1)
            AverageChannels<1>(row, prev, n);
        else
            for (size_t i = bpp; i < n; ++i)
                row[i] = uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
        return true;
    case 4:
        for (size_t i = 0; i < bpp && i < n; ++i)
            row[i] = uint8_t(row[i] + prev[i]); // Paeth(0, b, 0) is b
        switch (bpp) {
        case 1:
            return PaethLanes<1>(row, prev, n), true;
        case 2:
            return PaethLanes<2>(row, prev, n), true;
        case 3:
            return PaethLanes<3>(row, prev, n), true;
        case 4:
            return PaethLanes<4>(row, prev, n), true;
        case 6: // 16-bit RGB: the chains of the first three bytes, then the rest's
            PaethLanes<3, 6>(row, prev, n);
            return PaethLanes<3, 6>(row + 3, prev + 3, n - 3), true;
        case 8: // 16-bit RGBA
            PaethLanes<4, 8>(row, prev, n);
            return PaethLanes<4, 8>(row + 4, prev + 4, n - 4), true;
        default:
            for (size_t i = bpp; i < n; ++i)
                row[i] = uint8_t(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
            return true;
        }
    default:
        return false; // unknown filter: the data can't be trusted
    }
}

// Eight at a time: a run of one index, common in flat areas, takes one lookup.
// The eight are two 32-bit words: a 64-bit test costs a 32-bit processor a
// multiplication of three.
void ExpandIndexes8(const uint8_t* s, uint32_t* out, int count, const uint32_t* table,
                    const TablePlanes*, bool) {
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, s + x, 4);
        std::memcpy(&hi, s + x + 4, 4);
        if (lo == hi && lo == (lo & 0xFF) * 0x01010101u) {
            const uint32_t p = table[lo & 0xFF];
            for (int k = 0; k < 8; ++k)
                out[x + k] = p;
        } else {
            for (int k = 0; k < 4; ++k) {
                out[x + k] = table[uint8_t(lo >> (8 * k))];
                out[x + 4 + k] = table[uint8_t(hi >> (8 * k))];
            }
        }
    }
    for (; x < count; ++x)
        out[x] = table[s[x]];
}

void RgbRow(const uint8_t* s, uint32_t* out, int count, bool) {
    for (int x = 0; x < count; ++x) {
        const uint8_t* p = s + x * 3;
        out[x] = uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16) | 0xFF000000u;
    }
}

// Red and blue change places: one word per pixel, which vectorizes.
void RgbaRow(const uint8_t* s, uint32_t* out, int count, bool) {
    for (int x = 0; x < count; ++x) {
        uint32_t v;
        std::memcpy(&v, s + 4 * x, 4);
        out[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    }
}

constexpr RowForms kPlain = {Unfilter,       1,      nullptr, nullptr, nullptr,
                             ExpandIndexes8, RgbRow, RgbaRow};

} // namespace

const RowForms& PlainRows() {
    return kPlain;
}

const RowForms& RowsFor(VectorLevel level) {
    const RowForms* forms = nullptr;
    if (level >= VectorLevel::kAvx512)
        forms = Avx512Rows();
    if (!forms && level >= VectorLevel::kSse41)
        forms = Sse41Rows();
    if (!forms && level >= VectorLevel::kSse2)
        forms = Sse2Rows();
    return forms ? *forms : kPlain;
}

} // namespace pdl::imaging::png
