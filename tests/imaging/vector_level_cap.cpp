// Runs every test of a binary with the engine's vector level capped at
// PDL_TEST_VECTOR_LEVEL (vector_level.h: 0 plain C, 1 SSE2, 2 SSE4.1), so that
// each form of the pixel work is tested; skips them all where this processor
// or system cannot run that form.
#include "imaging/vector_level.h"

#include <gtest/gtest.h>

namespace {

using pdl::imaging::VectorLevel;

class CappedVectorLevel : public ::testing::Environment {
public:
    void SetUp() override {
        const VectorLevel want = VectorLevel(PDL_TEST_VECTOR_LEVEL);
        if (pdl::imaging::AvailableVectorLevel() < want)
            GTEST_SKIP() << "this processor or system cannot run vector level "
                         << PDL_TEST_VECTOR_LEVEL;
        pdl::imaging::CapVectorLevel(want);
        ASSERT_EQ(pdl::imaging::ActiveVectorLevel(), want);
    }
};

const auto* const kCap = ::testing::AddGlobalTestEnvironment(new CappedVectorLevel);

} // namespace
