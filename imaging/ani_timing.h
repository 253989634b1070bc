// The timing of an animated cursor's steps as every player of one keeps it:
// the desktop component and the Appearance dialog's preview. Pure: no windows.h.
#pragma once

#include <cstdint>

namespace pdl::imaging {

// A step lasts its rate in jiffies of 16 ms.
inline constexpr uint32_t kJiffyMs = 16;

// The next delay with drift correction: rate x 16 - correction, or rate x 16
// when that is not above 0. A rate of 0 counts as one jiffy: the timer's floor
// would step the item a hundred times a second and more.
inline int32_t StepDelayMs(uint32_t rate, int32_t correctionMs) {
    if (rate > 0x07FFFFFFu)
        rate = 0x07FFFFFFu; // keeps rate x 16 within a signed 32-bit delay
    // A one-shot multimedia timer refuses a delay of 0, and a refused timer would
    // stop the player for good: a delay is never below 1 ms.
    const int32_t plain = static_cast<int32_t>((rate ? rate : 1) * kJiffyMs);
    const int32_t corrected = plain - correctionMs;
    return corrected <= 0 ? plain : corrected;
}

// The correction from the time since the last tick and the delay asked for then:
// how late that tick came (negative: early). A tick on time asks for the plain
// delay; a further 2 ms taken off here would make every step 2 ms longer than
// the file says (18 ms a jiffy), however punctual the timer.
inline int32_t DriftCorrectionMs(int32_t elapsedMs, int32_t lastDelayMs) {
    return elapsedMs - lastDelayMs;
}

} // namespace pdl::imaging
