// The desktop animation engine: which desktop items play, starting and
// stopping them, a step of one item and the rotation. Runs on the shell's
// desktop thread; with multimedia timers (Windows 9x) the timer thread only
// posts the tick to that thread.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "desktop/anim_engine_win.h"
#include "desktop/disp_trace_win.h"

namespace pdl::desktop {

namespace anim {

Engine g_engine;

DesktopFrames& FramesOf(const AnimatedItem& r) {
    // An index out of range falls back to slot 0. A record being classified still has index 0, so
    // frames must not be touched before tableIndex is set.
    const int i = r.tableIndex >= 0 && r.tableIndex < kMaxAnimatedItems ? r.tableIndex : 0;
    return g_engine.frames[i];
}

int FrameIndexOfStep(const AnimatedItem& r) {
    const DesktopFrames& frames = FramesOf(r);
    const DesktopFrame* frame = FrameOfStep(frames, r.step);
    return frame ? static_cast<int>(frame - frames.frames) : -1;
}

namespace {

// Frames composed ahead of time, per item and for all items together; past
// that an item composes each frame when it shows.
constexpr size_t kReadyItemBytes = 512 * 1024;
// At S = 32 a frame takes 4096 bytes, so one item may have 128 frames composed, and eight such
// items use up the total.
constexpr size_t kReadyTotalBytes = 4 * 1024 * 1024;
// Limit for the width of the side-by-side bitmap. It is reached before the byte limit only for
// icons smaller than 16 pixels.
constexpr int kReadyMaxWidth = 8192;

bool TimersPossible() {
    // Ticks arrive at the view window and are picked up by the hook on it, so without both of them
    // no item could ever step.
    const DispState& s = Disp();
    return s.parentHooked && s.defView;
}

bool Active() {
    // Items may start while the list view has the focus, or at any time when the settings say not
    // to stop.
    const DispState& s = Disp();
    return g_engine.doNotStop || (s.listView && ::GetFocus() == s.listView);
}

} // namespace

void TakeSettings(uint32_t value, int mode) {
    // The mode comes separately from the value because EngineAniSupport switches playing off with
    // mode 0 while passing the same settings value.
    settings::AnimationSettings a;
    a.value = value;
    g_engine.mode = mode;
    g_engine.playUntilEnd = a.PlayUntilEnd();
    g_engine.doNotStop = a.DoNotStop();
    g_engine.playLength = a.PlayLengthMs();
}

LRESULT ListCall(UINT msg, WPARAM wParam, LPARAM lParam) {
    // With a previous procedure known, the call goes straight to it, so the engine's own requests
    // do not come back through its hook.
    const DispState& s = Disp();
    return ::CallWindowProcA(s.prevList ? s.prevList : ListViewHook, s.listView, msg, wParam,
                             lParam);
}

void StopItem(AnimatedItem& r, bool pendingStart) {
    if (r.busy == 2)
        return;
    r.busy = 2;
    const bool wasPlaying = r.playing;
    r.playing = false;
    r.pendingStart = pendingStart;
    KillFrameTimer(r);
    if (r.bufferDc) {
        ::SelectObject(r.bufferDc, r.bufferOld);
        ::DeleteDC(r.bufferDc);
    }
    r.bufferDc = nullptr;
    r.bufferOld = nullptr;
    if (r.backBuffer)
        ::DeleteObject(r.backBuffer);
    r.backBuffer = nullptr;
    ReleaseReady(r);
    if (r.isRecycleBin && !pendingStart)
        r.loadedPath[0] = '\0';
    if (wasPlaying || r.itemRegion)
        RestoreRegionAfter(r);
    r.busy = 0;
    if (wasPlaying)
        TraceEvent(trace::kStop, r.listIndex, 1, pendingStart ? 1 : 0);
}

namespace {

// The order matters: StopItem needs the handles and the square, and FramesOf needs tableIndex,
// both of which the reset at the end wipes.
void ReleaseRecord(AnimatedItem& r) {
    StopItem(r, false);
    ReleaseDesktopFrames(FramesOf(r));
    r = AnimatedItem{};
}

} // namespace

void StartItem(AnimatedItem& r) {
    DispState& s = Disp();
    if (!TimersPossible() || r.playing)
        return;
    if (r.isRecycleBin) {
        if (!r.binKnown) {
            RememberBin(r);
        } else if (BinChanged(r)) {
            StopItem(r, false);
            r.loadedPath[0] = '\0';
            ClassifyInto(r, r.listIndex);
            RememberBin(r);
            if (!r.animated)
                return;
        }
    }
    if (!r.iconPath[0])
        return;
    SquareOf(r);
    if (s.platform.shell471)
        UpdateWebContent();
    if (!r.animated)
        return;
    const int S = s.iconSize;
    if (std::strcmp(r.iconPath, r.loadedPath) != 0 || FramesOf(r).size != S) {
        const bool regions = g_engine.savedRegion != nullptr;
        const bool loaded = LoadDesktopFrames(
            r.iconPath, S, regions, r.shortcutKind == 1 && g_engine.drawOverlay, FramesOf(r));
        TraceEvent(trace::kLoad, r.listIndex, loaded ? 1 : 0);
        if (!loaded)
            return;
        CopyText(r.loadedPath, sizeof r.loadedPath, r.iconPath);
    }
    {
        ScopedWindowDc dc(s.listView);
        if (r.bufferDc) {
            ::SelectObject(r.bufferDc, r.bufferOld);
            ::DeleteDC(r.bufferDc);
            r.bufferDc = nullptr;
        }
        if (r.backBuffer)
            ::DeleteObject(r.backBuffer);
        r.backBuffer = nullptr;
        ReleaseReady(r);
        // Every frame composed once, when the budget allows; else one square.
        const uint32_t frames = FramesOf(r).capacity;
        const size_t bytes = static_cast<size_t>(S) * S * 4 * frames;
        if (dc.Get() && frames > 0 && static_cast<int64_t>(S) * frames <= kReadyMaxWidth &&
            bytes <= kReadyItemBytes && ReadyBytesInUse() + bytes <= kReadyTotalBytes) {
            r.backBuffer =
                ::CreateCompatibleBitmap(dc.Get(), S * static_cast<int>(frames), S);
            if (r.backBuffer) {
                r.readyCount = frames;
                r.readyBytes = bytes;
            }
        }
        if (!r.backBuffer && dc.Get())
            r.backBuffer = ::CreateCompatibleBitmap(dc.Get(), S, S);
        r.bufferDc = r.backBuffer ? ::CreateCompatibleDC(dc.Get()) : nullptr;
        if (r.bufferDc)
            r.bufferOld = ::SelectObject(r.bufferDc, r.backBuffer);
    }
    if (!r.backBuffer || !r.bufferDc)
        return;
    if (g_engine.savedRegion) {
        HRGN square = ::CreateRectRgnIndirect(&r.square);
        HRGN item = ::CreateRectRgn(0, 0, 0, 0);
        if (square && item && ::CombineRgn(item, g_engine.savedRegion, square, RGN_AND) != ERROR) {
            r.itemRegion = item;
            item = nullptr;
        }
        if (square)
            ::DeleteObject(square);
        if (item)
            ::DeleteObject(item);
    }
    ::InvalidateRect(s.listView, &r.square, FALSE);
    ::UpdateWindow(s.listView);

    r.step = 1;
    LARGE_INTEGER counter = {};
    r.drift = false;
    if (g_engine.clockTicksPerMs >= 1000 && ::QueryPerformanceCounter(&counter)) {
        r.lastCounter = counter.QuadPart;
        r.drift = true;
    }
    const uint32_t rate = FramesOf(r).timing.steps[0].rate;
    r.lastDelay = StepDelayMs(rate, 0);
    if (!ArmFrameTimer(r, r.lastDelay))
        return;
    r.playing = true;
    r.pendingStart = false;
    if (g_engine.mode == 3)
        ::SetTimer(s.defView, kPlayLengthTimer, RotationTurnMs(g_engine.playLength), nullptr);
    TraceEvent(trace::kStart, r.listIndex, FrameIndexOfStep(r), r.lastDelay);
    DrawFrame(r, nullptr);
}

void AdvanceRotation() {
    Engine& e = g_engine;
    if (e.count <= 0)
        return;
    if (e.rotation < e.count && e.items[e.rotation].playing)
        StopItem(e.items[e.rotation], false);
    e.rotation = (e.rotation + 1) % e.count;
    TraceEvent(trace::kTurn, e.items[e.rotation].listIndex, e.rotation);
    StartItem(e.items[e.rotation]);
}

void FrameTick(int index, HDC* dc) {
    Engine& e = g_engine;
    if (index < 0 || index >= e.count)
        return;
    AnimatedItem& r = e.items[index];
    if (r.busy != 0)
        return;
    r.busy = 1;
    KillFrameTimer(r);
    if (!r.playing || FramesOf(r).timing.stepCount == 0) {
        r.busy = 0;
        return;
    }
    ++r.step;
    if (r.step > FramesOf(r).timing.stepCount) {
        r.step = 1;
        if (BinChanged(r)) {
            r.busy = 0;
            StopItem(r, false);
            r.loadedPath[0] = '\0';
            if (!e.advancePending && ClassifyInto(r, r.listIndex))
                StartItem(r);
            if (!e.advancePending)
                return;
        }
        if (e.advancePending) {
            e.advancePending = false;
            r.busy = 0;
            AdvanceRotation();
            return;
        }
    }
    int32_t correction = 0;
    if (r.drift) {
        LARGE_INTEGER now = {};
        if (::QueryPerformanceCounter(&now)) {
            const int32_t elapsed =
                static_cast<int32_t>((now.QuadPart - r.lastCounter) / g_engine.clockTicksPerMs);
            r.lastCounter = now.QuadPart;
            correction = DriftCorrectionMs(elapsed, r.lastDelay);
        }
    }
    const int32_t delay = StepDelayMs(FramesOf(r).timing.steps[r.step - 1].rate, correction);
    r.lastDelay = delay;
    if (r.playing) {
        // Before drawing: a frame of the wrong size restarts the item there.
        TraceEvent(trace::kStep, r.listIndex, static_cast<int32_t>(r.step), FrameIndexOfStep(r),
                   delay);
        ShapeForFrame(r);
        DrawFrame(r, dc);
        if (r.playing && !ArmFrameTimer(r, delay))
            r.playing = false;
    }
    r.busy = 0;
}

void StartAll() {
    Engine& e = g_engine;
    // In mode 3 only the item whose turn it is starts, whether or not it is marked as pending.
    if (e.mode == 3) {
        if (e.rotation < e.count)
            StartItem(e.items[e.rotation]);
        return;
    }
    // Items stopped for good, for instance by a drag, carry no pending mark and stay still here.
    for (int i = 0; i < e.count; ++i)
        if (e.items[i].pendingStart)
            StartItem(e.items[i]);
}

} // namespace anim

using namespace anim;

void EngineProcessAttach() {
    DispState& s = Disp();
    // Without a stored configuration the mode is 0, and nothing plays until EngineAniSupport
    // switches it on.
    TakeSettings(s.animation.value, s.animationConfigured ? StoredMode(s.animation.value) : 0);
    // A registered message has a number that the shell's own messages do not use. It is 0 when
    // registration fails, which MmTick and EngineParentMessage both test for.
    g_engine.tickMessage = ::RegisterWindowMessageA("PDLDisp_TICK");
    LARGE_INTEGER frequency = {};
    // A whole number of ticks a millisecond: 3579545 Hz gives 3579. A counter slower than 1000 Hz
    // gives 0, and timeGetTime is used instead.
    g_engine.clockTicksPerMs =
        ::QueryPerformanceFrequency(&frequency) ? frequency.QuadPart / 1000 : 0;
    RefreshOverlayDecision();
}

void EngineProcessDetach() {
    Engine& e = g_engine;
    for (int i = 0; i < e.count; ++i)
        ReleaseRecord(e.items[i]);
    e.count = 0;
    KillClock();
    EndWallpaperSnapshot();
    DeleteSnapshot();
    DropSavedRegion();
    if (e.sourceDc)
        ::DeleteDC(e.sourceDc);
    e.sourceDc = nullptr;
    if (e.overlay)
        ::DestroyIcon(e.overlay);
    e.overlay = nullptr;
}

void EngineStopAll(int pendingStart) {
    Engine& e = g_engine;
    // Only playing items are touched, so one that is already stopped keeps its pending mark as it
    // was.
    for (int i = 0; i < e.count; ++i)
        if (e.items[i].playing)
            StopItem(e.items[i], pendingStart != 0);
}

void EngineKillAllTimers() {
    Engine& e = g_engine;
    const DispState& s = Disp();
    for (int i = 0; i < e.count; ++i)
        KillFrameTimer(e.items[i]);
    KillClock();
    if (s.defView) {
        ::KillTimer(s.defView, kPlayLengthTimer);
        ::KillTimer(s.defView, kRebuildTimer);
    }
    e.rebuildRunning = false;
    EndWallpaperSnapshot();
}

void EngineFreeTable() {
    Engine& e = g_engine;
    for (int i = 0; i < e.count; ++i)
        ReleaseRecord(e.items[i]);
    e.count = 0;
    e.rotation = 0;
    DropSavedRegion();
}

void EngineBuildTable() {
    Engine& e = g_engine;
    DispState& s = Disp();
    EngineStopAll(0);
    EngineFreeTable();
    e.skippedItems = false;
    if (!s.listView)
        return;
    UpdateWebContent();
    if (s.webContent) {
        HRGN region = ::CreateRectRgn(0, 0, 0, 0);
        if (region && ::GetWindowRgn(s.listView, region) == COMPLEXREGION) {
            e.savedRegion = region;
            region = nullptr;
            const DWORD bytes = ::GetRegionData(e.savedRegion, 0, nullptr);
            if (bytes && s.heap) {
                e.savedRegionData = static_cast<RGNDATA*>(::HeapAlloc(s.heap, 0, bytes));
                if (e.savedRegionData)
                    ::GetRegionData(e.savedRegion, bytes, e.savedRegionData);
            }
        }
        if (region)
            ::DeleteObject(region);
    }
    if (e.mode == 2 || e.mode == 3) {
        const int items = static_cast<int>(ListCall(LVM_GETITEMCOUNT, 0, 0));
        e.listCountAtBuild = items;
        for (int i = 0; i < items; ++i) {
            AnimatedItem& r = e.items[e.count < kMaxAnimatedItems ? e.count : 0];
            if (e.count == kMaxAnimatedItems) {
                // The table is full: later items keep their still icons.
                AnimatedItem probe = {};
                if (ClassifyInto(probe, i) && probe.animated)
                    e.skippedItems = true;
                continue;
            }
            r = AnimatedItem{};
            if (!ClassifyInto(r, i) || !r.animated) {
                r = AnimatedItem{};
                continue;
            }
            r.tableIndex = e.count;
            r.pendingStart = true;
            ++e.count;
        }
        if (e.rotation >= e.count)
            e.rotation = 0;
    } else if (e.mode == 1) {
        e.items[0] = AnimatedItem{};
        e.items[0].listIndex = -1;
        e.count = 1;
    }
    TraceEvent(trace::kBuild, -1, e.count, e.listCountAtBuild);
}

void EngineStartAllIfActive() {
    if (Active())
        StartAll();
}

} // namespace pdl::desktop
