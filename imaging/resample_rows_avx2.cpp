// The resampler's row loops with AVX2: one register a pixel's four doubles.
// No fused multiply-add (the build gives no -mfma): the sums stay those of the
// base form, bit for bit.
#if defined(PDL_RESAMPLE_ROWS_AVX2)
#define PDL_RESAMPLE_ROWS_NAME Avx2Rows
#include "imaging/resample_rows.inc"
#else
#include "imaging/resample_rows.h"

const pdl::imaging::resample::RowForms* pdl::imaging::resample::Avx2Rows() {
    return nullptr;
}
#endif
