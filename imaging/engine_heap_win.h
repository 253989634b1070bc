// The engine's tables on a Win32 heap (a module's private heap).
#pragma once

#include <windows.h>

namespace pdl::imaging {

// Null returns the engine to the C runtime.
void UseEngineHeap(HANDLE heap);

} // namespace pdl::imaging
