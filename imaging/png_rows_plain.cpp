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

// Paeth over whole pixels, the left and upper-left pixel kept in registers.
template <size_t Bpp> void PaethPixels(uint8_t* row, const uint8_t* prev, size_t n) {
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
}

bool Unfilter(int type, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
    switch (type) {
    case 0:
        return true;
    case 1:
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
        else
            for (size_t i = bpp; i < n; ++i)
                row[i] = uint8_t(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
        return true;
    default:
        return false; // unknown filter: the data can't be trusted
    }
}

// Eight at a time: a run of one index, common in flat areas, takes one lookup.
void ExpandIndexes8(const uint8_t* s, uint32_t* out, int count, const uint32_t* table,
                    const TablePlanes*, bool) {
    int x = 0;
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
