// The choice of the engine's vector forms: what the processor has, whether the
// system keeps the registers, and what the build carries.
#include "imaging/vector_level.h"

#include "common/base/vector_state.h"
#include "imaging/png_rows.h"
#include "imaging/resample_rows.h"

#include <gtest/gtest.h>

namespace pdl::imaging {
namespace {

TEST(VectorLevel, ChoiceFollowsProcessorSystemAndBuild) {
    ProcessorFeatures none, sse2, ssse3, sse41, all;
    sse2.sse2 = true;
    ssse3 = sse2;
    ssse3.ssse3 = true;
    sse41 = ssse3;
    sse41.sse41 = true;
    ProcessorFeatures avx2 = sse41;
    avx2.avx2 = true;
    all = avx2;
    all.avx512vbmi = true;
    ProcessorFeatures sse41WithoutSsse3 = sse2;
    sse41WithoutSsse3.sse41 = true;
    const struct {
        const char* what;
        ProcessorFeatures cpu;
        bool systemSaves;
        VectorLevel built, want;
    } cases[] = {
        {"Pentium Pro", none, true, VectorLevel::kAvx512, VectorLevel::kPlain},
        {"SSE2 processor, Windows 95 or NT 4", sse2, false, VectorLevel::kAvx512,
         VectorLevel::kPlain},
        {"everything, the system saves no SSE registers", all, false, VectorLevel::kAvx512,
         VectorLevel::kPlain},
        {"SSE2 processor", sse2, true, VectorLevel::kAvx512, VectorLevel::kSse2},
        {"SSSE3 without SSE4.1", ssse3, true, VectorLevel::kAvx512, VectorLevel::kSse2},
        {"SSE4.1 without SSSE3", sse41WithoutSsse3, true, VectorLevel::kAvx512, VectorLevel::kSse2},
        {"SSE4.1 processor", sse41, true, VectorLevel::kAvx512, VectorLevel::kSse41},
        {"AVX2 processor", avx2, true, VectorLevel::kAvx512, VectorLevel::kAvx2},
        {"AVX-512 processor", all, true, VectorLevel::kAvx512, VectorLevel::kAvx512},
        {"AVX-512 processor, 32-bit build", all, true, VectorLevel::kAvx2, VectorLevel::kAvx2},
        {"AVX-512 processor, plain build", all, true, VectorLevel::kPlain, VectorLevel::kPlain},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseVectorLevel(c.cpu, c.systemSaves, c.built), c.want) << c.what;
}

// Every processor this runs on has SSE2 (the test machines do; Wine answers
// IsProcessorFeaturePresent from the host's processor whatever Windows version
// it reports, so the Windows 95 and NT 4 answer is the table's case above).
TEST(VectorLevel, ThisMachineRunsTheVectorForms) {
    EXPECT_TRUE(SystemSavesSseState());
    EXPECT_TRUE(ReadProcessorFeatures().sse2);
    EXPECT_GE(AvailableVectorLevel(), VectorLevel::kSse2);
    EXPECT_LE(AvailableVectorLevel(), WidestBuiltLevel());
#if defined(__i386__)
    EXPECT_EQ(WidestBuiltLevel(), VectorLevel::kAvx2);
#elif defined(__x86_64__)
    EXPECT_EQ(WidestBuiltLevel(), VectorLevel::kAvx512);
#endif
}

TEST(VectorLevel, CapHoldsTheDecoderToNarrowerForms) {
    const VectorLevel before = CapVectorLevel(VectorLevel::kPlain);
    EXPECT_EQ(ActiveVectorLevel(), VectorLevel::kPlain);
    EXPECT_EQ(&png::RowsFor(ActiveVectorLevel()), &png::PlainRows());
    CapVectorLevel(VectorLevel::kSse2);
    EXPECT_EQ(ActiveVectorLevel(), VectorLevel::kSse2);
    EXPECT_EQ(&png::RowsFor(ActiveVectorLevel()), png::Sse2Rows());
    CapVectorLevel(before);
    EXPECT_EQ(ActiveVectorLevel(), AvailableVectorLevel());
    // A level a unit has no form of takes its widest form below it.
    EXPECT_EQ(&png::RowsFor(VectorLevel::kAvx2), png::Sse41Rows());
    EXPECT_EQ(&resample::RowsFor(VectorLevel::kSse41), &resample::BaseRows());
    if (resample::Avx2Rows()) {
        EXPECT_EQ(&resample::RowsFor(VectorLevel::kAvx512), resample::Avx2Rows());
    }
}

} // namespace
} // namespace pdl::imaging
