// The resampler's row loops as the build's own flags compile them (SSE2 on
// x86-64, the x87 on the 32-bit build), and the choice among the forms.
#define PDL_RESAMPLE_ROWS_NAME BaseRowsForm
#include "imaging/resample_rows.inc"

namespace pdl::imaging::resample {

const RowForms& BaseRows() {
    return *BaseRowsForm();
}

const RowForms& RowsFor(VectorLevel level) {
    const RowForms* avx2 = level >= VectorLevel::kAvx2 ? Avx2Rows() : nullptr;
    return avx2 ? *avx2 : BaseRows();
}

} // namespace pdl::imaging::resample
