// The resampler's two row loops in each form the processor may run: the base
// build's (SSE2 on x86-64, the x87 on the Pentium Pro build) and AVX2, each a
// translation unit of its own (resample_rows_*.cpp), chosen at run time
// (vector_level.h). Both sum the same doubles in the same order, so every form
// gives the same bytes. Pure: no windows.h.
#pragma once

#include "imaging/vector_level.h"

#include <cstddef>
#include <cstdint>

namespace pdl::imaging::resample {

// One axis's contributor lists as plain arrays (ContributorLists' data).
struct Lists {
    const int* first;
    const int* count;
    const size_t* offset;
    const double* weights;
    const double* sums;
};

struct RowForms {
    // Horizontal: source row s of srcWidth pixels, expanded into line (four
    // doubles a pixel), to dstWidth pixels at d. Bytes 3 or 4 a pixel.
    void (*horizontal3)(const uint8_t* s, int srcWidth, double* line, const Lists& cols,
                        int dstWidth, uint8_t* d);
    void (*horizontal4)(const uint8_t* s, int srcWidth, double* line, const Lists& cols,
                        int dstWidth, uint8_t* d);
    // Vertical: output row i of dstWidth pixels at d from the intermediate rows
    // (interStride bytes apart); acc holds dstWidth * 4 doubles.
    void (*vertical3)(const uint8_t* inter, size_t interStride, const Lists& rows, int i,
                      int dstWidth, double* acc, uint8_t* d);
    void (*vertical4)(const uint8_t* inter, size_t interStride, const Lists& rows, int i,
                      int dstWidth, double* acc, uint8_t* d);
};

const RowForms& BaseRows();
const RowForms* Avx2Rows(); // null where this build does not carry it
const RowForms& RowsFor(VectorLevel level);

} // namespace pdl::imaging::resample
