// Linked into a test program that declares the memory it needs (pdl_add_test
// MEMORY_MB): its address space is capped there, so that a runaway allocation
// fails this test alone instead of pushing a machine running several test runs
// into the kernel's out-of-memory killer. ctest reserves the same amount from the
// run's memory budget (tools/test.sh) before it starts the test.
#if defined(__linux__)
#include <sys/resource.h>

namespace {

struct AddressSpaceCap {
    AddressSpaceCap() {
        const rlim_t bytes = static_cast<rlim_t>(PDL_TEST_MEMORY_MB) << 20;
        rlimit limit{};
        if (getrlimit(RLIMIT_AS, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > bytes)) {
            limit.rlim_cur = bytes;
            setrlimit(RLIMIT_AS, &limit);
        }
    }
} g_cap;

} // namespace
#endif
