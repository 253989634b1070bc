#include "imaging/vector_level.h"

#include "common/base/vector_state.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace pdl::imaging {

namespace {

std::atomic<int> g_available{-1};
std::atomic<int> g_cap{int(VectorLevel::kAvx512)};

#if defined(__i386__) || defined(__x86_64__)
// XCR0, the register state the system saves; read only where CPUID says the
// system enabled XGETBV. Encoded by hand: the intrinsic needs -mxsave.
unsigned long long SavedRegisterState() {
    unsigned lo, hi;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<unsigned long long>(hi) << 32) | lo;
}
#endif

} // namespace

ProcessorFeatures ReadProcessorFeatures() {
    ProcessorFeatures f;
#if defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    // __get_cpuid checks first that there is a CPUID (a 486 may lack it).
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return f;
    f.sse2 = (d >> 26) & 1;
    f.ssse3 = (c >> 9) & 1;
    f.sse41 = (c >> 19) & 1;
    const bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
    if (osxsave && __get_cpuid_max(0, nullptr) >= 7) {
        const unsigned long long saved = SavedRegisterState();
        __cpuid_count(7, 0, a, b, c, d);
        // The XMM and YMM registers.
        f.avx2 = avx && ((b >> 5) & 1) && (saved & 0x6) == 0x6;
        const bool avx512 = ((b >> 16) & 1) && ((b >> 30) & 1) && ((c >> 1) & 1); // F, BW, VBMI
        // Also the opmasks and both halves of the 32 ZMM registers.
        const unsigned long long needed = 0x2 | 0x4 | 0x20 | 0x40 | 0x80;
        f.avx512vbmi = f.avx2 && avx512 && (saved & needed) == needed;
    }
#endif
    return f;
}

VectorLevel ChooseVectorLevel(const ProcessorFeatures& cpu, bool systemSavesSse,
                              VectorLevel widestBuilt) {
    VectorLevel level = VectorLevel::kPlain;
    if (systemSavesSse && cpu.sse2) {
        level = VectorLevel::kSse2;
        if (cpu.ssse3 && cpu.sse41) {
            level = VectorLevel::kSse41;
            if (cpu.avx2) {
                level = VectorLevel::kAvx2;
                if (cpu.avx512vbmi)
                    level = VectorLevel::kAvx512;
            }
        }
    }
    return level < widestBuilt ? level : widestBuilt;
}

VectorLevel WidestBuiltLevel() {
#if defined(__x86_64__)
    return VectorLevel::kAvx512;
#elif defined(__i386__)
    // Eight vector registers: the AVX-512 forms would spill most of their tables.
    return VectorLevel::kAvx2;
#else
    return VectorLevel::kPlain;
#endif
}

VectorLevel AvailableVectorLevel() {
    int level = g_available.load(std::memory_order_relaxed);
    if (level < 0) {
        level = int(
            ChooseVectorLevel(ReadProcessorFeatures(), SystemSavesSseState(), WidestBuiltLevel()));
        g_available.store(level, std::memory_order_relaxed);
    }
    return VectorLevel(level);
}

VectorLevel ActiveVectorLevel() {
    const VectorLevel available = AvailableVectorLevel();
    const VectorLevel cap = VectorLevel(g_cap.load(std::memory_order_relaxed));
    return available < cap ? available : cap;
}

VectorLevel CapVectorLevel(VectorLevel cap) {
    return VectorLevel(g_cap.exchange(int(cap), std::memory_order_relaxed));
}

} // namespace pdl::imaging
