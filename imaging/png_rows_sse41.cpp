// The PNG decoder's rows with SSSE3 and SSE4.1; the build compiles this file
// for those instructions where the processor family has them.
#if defined(PDL_PNG_ROWS_SSE41)
#define PDL_PNG_ROWS_NAME Sse41Rows
#include "imaging/png_rows_simd.inc"
#else
#include "imaging/png_rows.h"

const pdl::imaging::png::RowForms* pdl::imaging::png::Sse41Rows() {
    return nullptr;
}
#endif
