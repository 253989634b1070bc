// The PNG decoder's row work in each form the processor may run: plain C (the
// Pentium Pro), SSE2, SSSE3 with SSE4.1, and AVX-512 with byte permutes. Each
// form is a translation unit of its own compiled for its instructions
// (png_rows_*.cpp); the decoder takes the one of ActiveVectorLevel(). Every form
// gives the same bytes. Pure: no windows.h.
#pragma once

#include "imaging/vector_level.h"

#include <cstddef>
#include <cstdint>

namespace pdl::imaging::png {

// The pixel table split into its four bytes, 256 of each, for lookups in
// registers (the AVX-512 form).
struct TablePlanes {
    alignas(64) uint8_t byte[4][256];
};

struct RowForms {
    // Undoes one row's filter in place; prev is the unfiltered row above (zeros
    // for the first row of a pass). False for an unknown filter.
    bool (*unfilter)(int type, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp);
    // Average (3) or Paeth (4) on k consecutive rows at once, 2 <= k <= runRows,
    // whole bytes per pixel; rows[i] without its filter byte, prev the row above
    // the first. Null with runRows 1.
    int runRows;
    void (*filterRows)(int type, int k, size_t bpp, uint8_t* const* rows, const uint8_t* prev,
                       size_t n);
    // 8-bit RGB (bpp 3) and RGBA (4) rows unfiltered straight into the picture:
    // k rows of one filter (k > 1 only for Average and Paeth, up to 8), above the
    // picture's row above the first. Null where the form has none.
    bool (*directRows)(size_t bpp, int type, int k, const uint8_t* const* rows,
                       const uint32_t* above, uint32_t* const* outs, size_t count);
    // Fills the planes from the table; null where expandIndexes8 takes none.
    void (*splitTable)(const uint32_t* table, TablePlanes* planes);
    // 8-bit indexes (or gray levels) to pixels; with stream set the pixels may
    // go past the cache.
    void (*expandIndexes8)(const uint8_t* s, uint32_t* out, int count, const uint32_t* table,
                           const TablePlanes* planes, bool stream);
    // 8-bit RGB and RGBA to BGRA pixels.
    void (*rgbRow)(const uint8_t* s, uint32_t* out, int count, bool stream);
    void (*rgbaRow)(const uint8_t* s, uint32_t* out, int count, bool stream);
};

const RowForms& PlainRows();
// Null where this build does not carry the form.
const RowForms* Sse2Rows();
const RowForms* Sse41Rows();
const RowForms* Avx512Rows();

// The widest form carried up to `level`.
const RowForms& RowsFor(VectorLevel level);

} // namespace pdl::imaging::png
