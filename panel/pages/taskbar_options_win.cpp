// "Hide Inactive Notification Icons" has no documented setter: the shell reads
// it from its own Taskbar properties, so the panel opens them, sets the box and
// presses Enter, with the dialog moved off the screen.
#include <windows.h>
#include <commctrl.h>

#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"

namespace pdl::panel {

namespace {

constexpr int kSheetTabControl = 12320; // the property sheet's tab control
constexpr int kHideInactiveBox = 1000;
constexpr DWORD kMessageWaitMs = 10;
// The shell shows its properties in its own time: on a busy machine the sheet, its
// page and its activation each take seconds. Half a minute for each, so that a busy
// shell still gets the choice while a hung one cannot hold the pass for long (the
// panel pumps its messages meanwhile).
constexpr DWORD kSheetWaitMs = 30000;
constexpr DWORD kForegroundWaitMs = 30000;

struct TaskbarDialogs {
    HWND sheet = nullptr;
    HWND page = nullptr;
};

bool IsDialogClass(HWND hwnd) {
    char name[16] = {};
    return ::GetClassNameA(hwnd, name, sizeof name) && lstrcmpA(name, "#32770") == 0;
}

BOOL CALLBACK FindPage(HWND child, LPARAM param) {
    auto* found = reinterpret_cast<TaskbarDialogs*>(param);
    if (IsDialogClass(child) && ::GetDlgItem(child, kHideInactiveBox)) {
        found->page = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindSheet(HWND top, LPARAM param) {
    auto* found = reinterpret_cast<TaskbarDialogs*>(param);
    if (!IsDialogClass(top) || !::GetDlgItem(top, kSheetTabControl))
        return TRUE;
    found->sheet = top;
    found->page = nullptr;
    ::EnumChildWindows(top, FindPage, param);
    return found->page ? FALSE : TRUE; // a sheet without the page: look on
}

void PressKey(BYTE key) {
    ::keybd_event(key, 0, 0, 0);
    ::keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
}

// One message of the panel's own, if one comes soon: the wait is bounded, so a
// quiet queue cannot hold the pass. False at WM_QUIT (posted again for the loop).
bool PumpOneMessage() {
    MSG peek;
    if (!::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kMessageWaitMs, QS_ALLINPUT);
        if (!::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE))
            return true;
    }
    int quitCode = 0;
    if (!PumpMessage(&quitCode)) {
        ::PostQuitMessage(quitCode);
        return false;
    }
    return true;
}

// The window comes to the front a little after it is asked to on some systems,
// later still on a busy one; half a minute at most, so the pass cannot hang.
// The request is repeated every second: one made while another window was still
// coming up is lost on a busy machine.
bool WaitForForeground(HWND window) {
    const DWORD start = ::GetTickCount();
    DWORD askedAt = start;
    while (::GetForegroundWindow() != window) {
        const DWORD now = ::GetTickCount();
        if (now - start > kForegroundWaitMs || !PumpOneMessage())
            return false;
        if (now - askedAt >= 1000) {
            ::SetForegroundWindow(window);
            askedAt = now;
        }
    }
    return true;
}

} // namespace

bool ApplyThroughTaskbarProperties(bool hideInactive) {
    PanelState& p = Panel();
    using OptionsRunDllFn = void(WINAPI*)(HWND, HINSTANCE, LPSTR, int);
    if (HMODULE shell = ::LoadLibraryA("shell32.dll")) {
        auto run = reinterpret_cast<OptionsRunDllFn>(
            reinterpret_cast<void*>(::GetProcAddress(shell, "Options_RunDLL")));
        char page[] = "1"; // the Taskbar and Start Menu properties
        if (run)
            run(nullptr, nullptr, page, SW_SHOWNORMAL);
        ::FreeLibrary(shell);
    }
    bool tabReached = false;
    // Once the sheet is there, its page may still take a while on a busy system
    // (Vista makes it when the keys reach the tab): up to half a minute more.
    const DWORD start = ::GetTickCount();
    DWORD sheetSeenAt = 0;
    while (sheetSeenAt ? ::GetTickCount() - sheetSeenAt < kForegroundWaitMs
                       : ::GetTickCount() - start < kSheetWaitMs) {
        for (int i = 0; i < 3; ++i) {
            if (p.frame)
                ::SendMessageA(p.frame, WM_ENTERIDLE, MSGF_DIALOGBOX, 0);
            if (!PumpOneMessage())
                return false;
        }
        TaskbarDialogs found;
        ::EnumWindows(FindSheet, reinterpret_cast<LPARAM>(&found));
        if (found.sheet && !sheetSeenAt)
            sheetSeenAt = ::GetTickCount() | 1;
        if (found.sheet && p.windows.vista && !tabReached) {
            // Vista opens on the Taskbar tab; the box is on the third.
            tabReached = true;
            ::SetForegroundWindow(found.sheet);
            if (!WaitForForeground(found.sheet))
                return false;
            ::keybd_event(VK_SHIFT, 0, 0, 0);
            PressKey(VK_TAB);
            ::keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
            PressKey(VK_RIGHT);
            PressKey(VK_RIGHT);
            continue;
        }
        if (!found.sheet || !found.page)
            continue;
        ::SetWindowPos(found.sheet, nullptr, p.screen.right, p.screen.bottom, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        HWND box = ::GetDlgItem(found.page, kHideInactiveBox);
        const WPARAM state = hideInactive ? BST_CHECKED : BST_UNCHECKED;
        ::SendMessageA(box, BM_SETCHECK, state, 0);
        if (p.windows.vista)
            ::SendMessageA(box, BM_SETCHECK, state, 0);
        // The sheet's own OK, as Enter would press it; a message to the sheet
        // itself, so that no key can land on whatever else is in front (the
        // panel's own OK among them) however long the sheet takes to come up.
        ::PostMessageA(found.sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return true;
    }
    ::UpdateWindow(::GetDesktopWindow());
    return false;
}

} // namespace pdl::panel
