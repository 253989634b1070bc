// The wallpaper snapshot: the desktop without its windows, copied once, so
// that a frame is drawn over what lies behind the item's square.
//
// The windows to hide belong to other programs, and the desktop thread never
// waits on another program: a window whose thread is hung is left as it is,
// the others are hidden and shown with the asynchronous calls, and a timer of
// this thread looks each few milliseconds whether they are gone and the
// desktop window has repainted. The whole snapshot is bounded: windows that
// have not gone by then (a program that stopped answering a moment ago, a
// machine too busy) are left in the picture, as windows past the 256 it can
// remember are, and every window hidden is shown again.
#include <windows.h>

#include "config/settings_win.h"
#include "desktop/anim_engine_win.h"
#include "desktop/disp_trace_win.h"

namespace pdl::desktop {

namespace anim {

void DeleteSnapshot() {
    Engine& e = g_engine;
    ++e.snapshotGeneration; // composed frames showed the old one
    if (e.snapshotDc) {
        ::SelectObject(e.snapshotDc, e.snapshotOld);
        ::DeleteDC(e.snapshotDc);
    }
    if (e.snapshotBitmap)
        ::DeleteObject(e.snapshotBitmap);
    e.snapshotDc = nullptr;
    e.snapshotBitmap = nullptr;
    e.snapshotOld = nullptr;
}

namespace {

constexpr int kMaxSnapshotWindows = 256;
// How often the snapshot looks whether the windows have gone and the desktop
// window has repainted.
constexpr UINT kPollMs = 15;
// The longest the user's windows stay hidden for a snapshot.
constexpr DWORD kBoundMs = 2000;

enum class Phase { Idle, Hiding, Painting };

struct Snapshot {
    Phase phase = Phase::Idle;
    UINT_PTR timer = 0;
    DWORD startedAt = 0;
    bool again = false; // asked for while one was being taken
    HWND windows[kMaxSnapshotWindows];
    int count = 0;
    bool full = false;
    int hung = 0; // skipped: their thread does not answer
    bool progmanHidden = false;
};

Snapshot g_snapshot; // the desktop thread only

using IsHungProc = BOOL(WINAPI*)(HWND);

// IsHungAppWindow is not in the 9x family's user32: there the asynchronous
// calls and the bound alone keep the desktop thread free.
bool IsHung(HWND hwnd) {
    static IsHungProc proc = reinterpret_cast<IsHungProc>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("user32.dll"), "IsHungAppWindow")));
    return proc && proc(hwnd);
}

bool OnThisThread(HWND hwnd) {
    return ::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId();
}

// ShowWindow on another thread's window waits for that thread; ShowWindowAsync
// leaves the request in its queue.
void ShowWithoutWaiting(HWND hwnd, int command) {
    if (OnThisThread(hwnd))
        ::ShowWindow(hwnd, command);
    else
        ::ShowWindowAsync(hwnd, command);
}

BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM param) {
    auto* snapshot = reinterpret_cast<Snapshot*>(param);
    if (!::IsWindowVisible(hwnd) || hwnd == Disp().progman)
        return TRUE;
    if (!OnThisThread(hwnd) && IsHung(hwnd)) {
        ++snapshot->hung;
        return TRUE;
    }
    if (snapshot->count == kMaxSnapshotWindows) {
        // No room to remember it, so it is not hidden: it may show in the snapshot.
        snapshot->full = true;
        return TRUE;
    }
    snapshot->windows[snapshot->count++] = hwnd;
    return TRUE;
}

bool Gone(HWND hwnd) {
    return !::IsWindow(hwnd) || !::IsWindowVisible(hwnd) || IsHung(hwnd);
}

bool AllGone(const Snapshot& snapshot) {
    for (int i = 0; i < snapshot.count; ++i)
        if (!Gone(snapshot.windows[i]))
            return false;
    const HWND progman = Disp().progman;
    return !progman || !::IsWindow(progman) || !::IsWindowVisible(progman);
}

void Capture() {
    Engine& e = g_engine;
    DeleteSnapshot();
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ::GetVersionExA(&version);
    int x = 0, y = 0, cx, cy;
    if (version.dwMajorVersion == 4) {
        cx = ::GetSystemMetrics(SM_CXFULLSCREEN);
        cy = ::GetSystemMetrics(SM_CYFULLSCREEN);
    } else {
        x = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
        y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
        cx = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
        cy = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    }
    HWND desktop = ::GetDesktopWindow();
    if (HDC screen = ::GetDC(desktop)) {
        if (cx > 0 && cy > 0) {
            e.snapshotDc = ::CreateCompatibleDC(screen);
            e.snapshotBitmap = ::CreateCompatibleBitmap(screen, cx, cy);
            if (e.snapshotDc && e.snapshotBitmap) {
                e.snapshotOld = ::SelectObject(e.snapshotDc, e.snapshotBitmap);
                ::BitBlt(e.snapshotDc, 0, 0, cx, cy, screen, x, y, SRCCOPY);
                e.snapshotOrigin = {x, y};
            } else {
                DeleteSnapshot();
            }
        }
        ::ReleaseDC(desktop, screen);
    }
}

void Begin();

// Shows every window hidden again; with `capture` the picture is taken first.
void Finish(bool capture) {
    Snapshot& s = g_snapshot;
    if (s.phase == Phase::Idle)
        return;
    if (s.timer)
        ::KillTimer(nullptr, s.timer);
    s.timer = 0;
    if (capture)
        Capture();
    const HWND progman = Disp().progman;
    if (s.progmanHidden && progman && ::IsWindow(progman))
        ShowWithoutWaiting(progman, SW_SHOWNA);
    s.progmanHidden = false;
    for (int i = 0; i < s.count; ++i)
        ShowWithoutWaiting(s.windows[i], SW_SHOWNA);
    s.phase = Phase::Idle;
    TraceEvent(trace::kSnapshot, -1, g_engine.snapshotDc ? 1 : 0, s.count, s.hung);
    s.count = 0;
    if (s.again && capture) {
        s.again = false;
        Begin();
    }
    s.again = false;
}

// One look: the next phase once the windows are gone and the desktop painted.
void Step() {
    Snapshot& s = g_snapshot;
    if (s.phase == Phase::Idle)
        return;
    if (!Disp().progman || !::IsWindow(Disp().progman)) {
        Finish(false); // the desktop is gone
        return;
    }
    if (::GetTickCount() - s.startedAt >= kBoundMs) {
        Finish(true);
        return;
    }
    HWND desktop = ::GetDesktopWindow();
    if (s.phase == Phase::Hiding) {
        if (!AllGone(s))
            return;
        ::RedrawWindow(desktop, nullptr, nullptr, RDW_NOCHILDREN | RDW_ERASE | RDW_INVALIDATE);
        if (OnThisThread(desktop))
            ::UpdateWindow(desktop);
        s.phase = Phase::Painting;
    }
    // Another thread paints the desktop window; its update region empties then.
    if (!::GetUpdateRect(desktop, nullptr, FALSE))
        Finish(true);
}

void CALLBACK SnapshotTimer(HWND, UINT, UINT_PTR, DWORD) {
    Step();
}

void Begin() {
    Snapshot& s = g_snapshot;
    const DispState& disp = Disp();
    s.count = 0;
    s.full = false;
    s.hung = 0;
    ::EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&s));
    for (int i = 0; i < s.count; ++i)
        ShowWithoutWaiting(s.windows[i], SW_HIDE);
    s.progmanHidden = disp.progman && ::IsWindowVisible(disp.progman);
    if (s.progmanHidden)
        ShowWithoutWaiting(disp.progman, SW_HIDE);
    s.phase = Phase::Hiding;
    s.startedAt = ::GetTickCount();
    // A timer of the thread, not of a window: it outlives the hooks and the
    // desktop windows, and ends with the snapshot.
    s.timer = ::SetTimer(nullptr, 0, kPollMs, SnapshotTimer);
    if (!s.timer) {
        Finish(true); // nothing to wait with: the picture as it is
        return;
    }
    Step();
}

} // namespace

} // namespace anim

using namespace anim;

void TakeWallpaperSnapshot() {
    Snapshot& s = g_snapshot;
    if (s.phase != Phase::Idle) {
        s.again = true; // the wallpaper may have changed since this one began
        return;
    }
    char wallpaper[kPathCap];
    if (settings::ReadString(HKEY_CURRENT_USER, "Control Panel\\desktop", "Wallpaper", wallpaper,
                             sizeof wallpaper) != ERROR_SUCCESS ||
        !wallpaper[0]) {
        DeleteSnapshot();
        TraceEvent(trace::kSnapshot, -1, 0, 0, 0);
        return;
    }
    // The previous picture stays until the new one is taken.
    Begin();
}

void EndWallpaperSnapshot() {
    g_snapshot.again = false;
    Finish(false);
}

} // namespace pdl::desktop
