#include "common/base/vector_state.h"

#include <windows.h>

namespace pdl {

bool SystemSavesSseState() {
#if defined(_WIN64)
    return true; // SSE2 is part of the 64-bit architecture
#else
    // The kernel reports SSE only where it enabled it, which it does only when
    // it saves the registers; the answer covers every later set that works on
    // the same registers (SSE2 to SSE4.2). Windows 95 has no such function.
    typedef BOOL(WINAPI * FeaturePresent)(DWORD);
    const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    const FeaturePresent present =
        kernel ? reinterpret_cast<FeaturePresent>(
                     reinterpret_cast<void*>(::GetProcAddress(kernel, "IsProcessorFeaturePresent")))
               : nullptr;
    return present &&
           (present(PF_XMMI_INSTRUCTIONS_AVAILABLE) || present(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
#endif
}

} // namespace pdl
