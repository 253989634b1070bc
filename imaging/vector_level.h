// Which vector instructions the engine's pixel work may use, chosen once at run
// time: the widest form that this build carries, the processor has, and the
// system keeps the registers of. The 32-bit Windows build is made for the
// Pentium Pro and carries plain C, SSE2, SSE4.1 and AVX2 forms; a 64-bit build
// starts at SSE2 (its baseline) and adds AVX-512. A unit without a form of a
// level takes its widest form below it. Pure: the system's part comes from
// common/base/vector_state.h.
#pragma once

namespace pdl::imaging {

enum class VectorLevel {
    kPlain = 0, // no vector instructions
    kSse2 = 1,
    kSse41 = 2,  // SSSE3 and SSE4.1
    kAvx2 = 3,   // AVX and AVX2, the system keeping the 256-bit registers
    kAvx512 = 4, // AVX-512 F, BW and VBMI (byte permutes)
};

struct ProcessorFeatures {
    bool sse2 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool avx2 = false;       // with AVX, and the system keeps the YMM registers (XCR0)
    bool avx512vbmi = false; // with F and BW, and the system keeps their registers (XCR0)
};

// What this processor reports (CPUID, and XGETBV for the AVX-512 state).
ProcessorFeatures ReadProcessorFeatures();

// The widest level up to `widestBuilt` that the processor has, given whether
// the system saves the SSE registers (every level but plain needs that).
VectorLevel ChooseVectorLevel(const ProcessorFeatures& cpu, bool systemSavesSse,
                              VectorLevel widestBuilt);

// The widest level this build carries.
VectorLevel WidestBuiltLevel();

// The level in force: chosen at the first call, then kept; never above the cap.
VectorLevel ActiveVectorLevel();
// The level this processor and system allow in this build, before any cap.
VectorLevel AvailableVectorLevel();

// Tests and benchmarks run every form by capping the level (kAvx512 lifts the
// cap); returns the previous cap. Not for use while another thread decodes.
VectorLevel CapVectorLevel(VectorLevel cap);

} // namespace pdl::imaging
