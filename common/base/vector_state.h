// Whether the system keeps each thread's SSE registers (XMM) across thread
// switches. A processor that has SSE is not enough: Windows 95 and NT 4 never
// save them, so code using them there would compute with another thread's
// values. Pure declaration; one definition per platform.
#pragma once

namespace pdl {

bool SystemSavesSseState();

} // namespace pdl
