// The PNG decoder's rows with SSE2; the build compiles this file
// for those instructions where the processor family has them.
#if defined(PDL_PNG_ROWS_SSE2)
#define PDL_PNG_ROWS_NAME Sse2Rows
#include "imaging/png_rows_simd.inc"
#else
#include "imaging/png_rows.h"

const pdl::imaging::png::RowForms* pdl::imaging::png::Sse2Rows() {
    return nullptr;
}
#endif
