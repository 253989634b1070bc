// The wallpaper snapshot: the desktop without its windows, copied once, so
// that a frame is drawn over what lies behind the item's square.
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

struct WindowList {
    HWND windows[kMaxSnapshotWindows];
    int count;
    bool full;
};

BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM param) {
    auto* list = reinterpret_cast<WindowList*>(param);
    if (!::IsWindowVisible(hwnd) || hwnd == Disp().progman)
        return TRUE;
    if (list->count == kMaxSnapshotWindows) {
        // No room to remember it, so it is not hidden: it may show in the snapshot.
        list->full = true;
        return TRUE;
    }
    list->windows[list->count++] = hwnd;
    return TRUE;
}

} // namespace

} // namespace anim

using namespace anim;

void TakeWallpaperSnapshot() {
    Engine& e = g_engine;
    DispState& s = Disp();
    DeleteSnapshot();
    char wallpaper[kPathCap];
    if (settings::ReadString(HKEY_CURRENT_USER, "Control Panel\\desktop", "Wallpaper", wallpaper,
                             sizeof wallpaper) != ERROR_SUCCESS ||
        !wallpaper[0])
        return;
    static WindowList list; // the desktop thread only
    list.count = 0;
    list.full = false;
    ::EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&list));
    for (int i = 0; i < list.count; ++i)
        ::ShowWindow(list.windows[i], SW_HIDE);
    if (s.progman)
        ::ShowWindow(s.progman, SW_HIDE);
    HWND desktop = ::GetDesktopWindow();
    ::RedrawWindow(desktop, nullptr, nullptr, RDW_NOCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    ::UpdateWindow(desktop);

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
    if (s.progman)
        ::ShowWindow(s.progman, SW_SHOWNA);
    for (int i = 0; i < list.count; ++i)
        ::ShowWindow(list.windows[i], SW_SHOWNA);
    TraceEvent(trace::kSnapshot, -1, e.snapshotDc ? 1 : 0, list.count, 0);
}

} // namespace pdl::desktop
