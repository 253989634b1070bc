// The PNG decoder's rows with AVX-512 (F, BW, VBMI); the build compiles this file
// for those instructions where the processor family has them.
#if defined(PDL_PNG_ROWS_AVX512)
#define PDL_PNG_ROWS_NAME Avx512Rows
#include "imaging/png_rows_simd.inc"
#else
#include "imaging/png_rows.h"

const pdl::imaging::png::RowForms* pdl::imaging::png::Avx512Rows() {
    return nullptr;
}
#endif
