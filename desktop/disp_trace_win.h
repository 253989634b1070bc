// The component's trace of what it did (disp_trace.h): one call per event,
// nothing when no host asked for a trace. Desktop thread only.
#pragma once

#include <cstdint>

#include "desktop/disp_trace.h"

namespace pdl::desktop {

void TraceEvent(trace::Kind kind, int item, int32_t a = 0, int32_t b = 0, int32_t c = 0);
// Unmaps the trace (process detach).
void EndTrace();

} // namespace pdl::desktop
