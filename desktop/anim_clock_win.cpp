// The frame clock: one timer for every playing item, armed for the earliest
// due step (a window timer; on 9x a one-shot multimedia timer whose thread only
// posts the tick to the desktop thread).
#include <windows.h>
#include <mmsystem.h>

#include "desktop/anim_engine_win.h"
#include "desktop/disp_trace_win.h"

namespace pdl::desktop {

namespace anim {

namespace {

// Items due this close together are drawn in one wake-up of the frame clock.
constexpr int32_t kClockSlackMs = 2;
// A step waits up to this long (and half its delay) for another item's step,
// so that items started apart come to share wake-ups: of two items of one rate
// one always lies within half a step before the other, and waits for it. Half
// of the fastest step (16 ms) is 8; 10 is also the shortest a window timer
// waits, so a step closer than that to another would cost a wake-up of its own.
constexpr int32_t kClockAlignMs = 10;

int32_t AlignMs(int32_t delay) {
    return delay / 2 < kClockAlignMs ? delay / 2 : kClockAlignMs;
}

DWORD ClockNow() {
    LARGE_INTEGER counter = {};
    if (g_engine.clockTicksPerMs > 0 && ::QueryPerformanceCounter(&counter))
        return static_cast<DWORD>(counter.QuadPart / g_engine.clockTicksPerMs);
    return ::timeGetTime();
}

} // namespace

void KillClock() {
    Engine& e = g_engine;
    const DispState& s = Disp();
    if (e.mmClock)
        ::timeKillEvent(e.mmClock);
    e.mmClock = 0;
    if (e.windowTimerSet && s.defView)
        ::KillTimer(s.defView, kFrameTimerBase);
    e.windowTimerSet = false;
    e.clockArmed = false;
}

namespace {

void CALLBACK MmTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    // The tick itself runs on the desktop thread, which owns every record.
    const DispState& s = Disp();
    if (s.defView && g_engine.tickMessage)
        ::PostMessageA(s.defView, g_engine.tickMessage, kFrameTimerBase,
                       static_cast<LPARAM>(user));
}

// Arms the clock for the earliest due item (one-shot); false when it cannot be.
bool ArmClock() {
    Engine& e = g_engine;
    const DispState& s = Disp();
    bool any = false;
    DWORD earliest = 0;
    for (int i = 0; i < e.count; ++i) {
        const AnimatedItem& r = e.items[i];
        if (r.armed && (!any || static_cast<int32_t>(r.due - earliest) < 0))
            earliest = r.due;
        any = any || r.armed;
    }
    if (!any) {
        KillClock();
        return true;
    }
    if (e.clockArmed && static_cast<int32_t>(e.clockDue - earliest) <= 0)
        return true; // fires in time; the tick arms it again
    if (!s.platform.mmTimers && e.windowTimerSet && e.windowFiredAt) {
        // A window timer repeats: when its next firing is when the items are
        // due, it is left as it is (setting it costs a call into the system).
        // Not when it would fire more than a millisecond early: fired a little
        // earlier still, it would find nothing due and cost a wake-up for nothing.
        const DWORD next = e.windowFiredAt + e.windowPeriod;
        const int32_t off = static_cast<int32_t>(earliest - next);
        if (off >= -kClockSlackMs && off <= 1) {
            e.clockArmed = true;
            e.clockDue = next;
            return true;
        }
    }
    const DWORD now = ClockNow();
    int32_t delay = static_cast<int32_t>(earliest - now);
    if (delay < 1)
        delay = 1; // a one-shot multimedia timer refuses 0
    bool ok;
    if (s.platform.mmTimers) {
        if (e.mmClock)
            ::timeKillEvent(e.mmClock);
        ++e.clockGeneration;
        e.mmClock = ::timeSetEvent(static_cast<UINT>(delay), 4, MmTick, e.clockGeneration,
                                   TIME_ONESHOT);
        ok = e.mmClock != 0;
    } else {
        // Setting the same identifier again replaces the timer.
        ok = s.defView && ::SetTimer(s.defView, kFrameTimerBase, static_cast<UINT>(delay), nullptr);
        e.windowTimerSet = e.windowTimerSet || ok;
        e.windowPeriod = static_cast<DWORD>(delay);
        e.windowFiredAt = 0;
    }
    e.clockArmed = ok;
    e.clockDue = now + static_cast<DWORD>(delay);
    return ok;
}

} // namespace

void KillFrameTimer(AnimatedItem& r) {
    if (!r.armed)
        return;
    r.armed = false;
    if (g_engine.clockDepth > 0)
        return; // the tick arms or kills the clock when it ends
    for (int i = 0; i < g_engine.count; ++i)
        if (g_engine.items[i].armed)
            return;
    KillClock();
}

bool ArmFrameTimer(AnimatedItem& r, int32_t delay) {
    if (delay < 1)
        delay = 1;
    r.armed = true;
    r.due = ClockNow() + static_cast<DWORD>(delay);
    // Late by a few ms, never early: this step waits for a step due a little
    // later, or steps due a little earlier wait for it (whichever item was
    // armed first). The wait counts as delay asked for, so that the drift
    // correction does not take it back at the next step.
    bool joined = false;
    for (int i = 0; i < g_engine.count && !joined; ++i) {
        const AnimatedItem& other = g_engine.items[i];
        if (&other == &r || !other.armed)
            continue;
        const int32_t later = static_cast<int32_t>(other.due - r.due);
        // Within the slack it steps with it already; the same due keeps a
        // clock that fires a little early from splitting them.
        if (later >= -kClockSlackMs && later <= AlignMs(delay)) {
            r.due = other.due;
            r.lastDelay = delay + later;
            joined = true;
        }
    }
    for (int i = 0; i < g_engine.count && !joined; ++i) {
        AnimatedItem& other = g_engine.items[i];
        if (&other == &r || !other.armed)
            continue;
        const int32_t earlier = static_cast<int32_t>(r.due - other.due);
        if (earlier > kClockSlackMs && earlier <= AlignMs(delay)) {
            other.due = r.due;
            other.lastDelay += earlier;
        }
    }
    // Inside a tick the clock is armed once all due items have stepped.
    if (g_engine.clockDepth > 0)
        return true;
    if (ArmClock())
        return true;
    r.armed = false;
    return false;
}

// The frame clock fired: every item whose step is due steps, on one DC.
void ClockTick(bool posted, LPARAM generation) {
    Engine& e = g_engine;
    if (posted) {
        if (!e.mmClock || static_cast<UINT>(generation) != e.clockGeneration)
            return; // posted by a clock that was replaced since
        e.mmClock = 0; // a one-shot event ends by itself
    }
    e.clockArmed = false;
    ++e.clockDepth;
    HDC dc = nullptr;
    const DWORD now = ClockNow();
    if (!posted)
        e.windowFiredAt = now ? now : 1;
    int stepped = 0;
    for (int i = 0; i < e.count; ++i) {
        const AnimatedItem& r = e.items[i];
        if (r.armed && static_cast<int32_t>(r.due - now) <= kClockSlackMs) {
            FrameTick(i, &dc);
            ++stepped;
        }
    }
    TraceEvent(trace::kClock, -1, stepped);
    if (dc && Disp().listView)
        ::ReleaseDC(Disp().listView, dc);
    --e.clockDepth;
    if (!ArmClock()) {
        for (int i = 0; i < e.count; ++i)
            if (e.items[i].armed) {
                e.items[i].armed = false;
                e.items[i].playing = false;
            }
    }
}

} // namespace anim

} // namespace pdl::desktop
