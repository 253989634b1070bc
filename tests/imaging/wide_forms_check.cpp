// Skips every test of a binary whose PNG decoder was compiled for instructions
// this processor lacks (PDL_WIDE_LEVEL 1: SSSE3 and SSE4.1; 2: also AVX2 and
// AVX-512 with byte permutes).
#include <gtest/gtest.h>

namespace {

bool Supported() {
    bool ok = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
#if PDL_WIDE_LEVEL >= 2
    ok = ok && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
#endif
    return ok;
}

class NeedsWideForms : public ::testing::Environment {
public:
    void SetUp() override {
        if (!Supported())
            GTEST_SKIP() << "this processor lacks the instructions the decoder was built for";
    }
};

const auto* const kCheck = ::testing::AddGlobalTestEnvironment(new NeedsWideForms);

} // namespace
