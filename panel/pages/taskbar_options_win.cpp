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

// The focus of the sheet's thread (null when that thread has none).
HWND FocusOf(HWND sheet) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(sheet, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

// The tab the sheet shows, asked of its tab control (no pointers: another process).
int CurrentTab(HWND tabs) {
    DWORD_PTR current = 0;
    if (!::SendMessageTimeoutA(tabs, TCM_GETCURSEL, 0, 0, SMTO_NORMAL, kForegroundWaitMs, &current))
        return -1;
    return static_cast<int>(static_cast<INT_PTR>(current));
}

// Pumps until `done` holds, half a minute at most.
template <typename Done> bool PumpUntil(Done done) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start > kForegroundWaitMs || !PumpOneMessage())
            return false;
    }
    return true;
}

// Vista opens its sheet on the Taskbar tab and has the box on the third: the sheet
// is brought to the front and Shift+Tab, Right, Right typed, as a user would. On a
// busy machine the sheet's thread takes its activation, and each key, in its own
// time, and a key typed before the focus is where the last one put it lands
// elsewhere: each key waits for the sheet to show the step before it, and a step
// that did not come is typed again (the focus back in front first).
bool ReachThirdTab(HWND sheet) {
    HWND tabs = ::GetDlgItem(sheet, kSheetTabControl);
    for (int round = 0; round < 8; ++round) {
        const int current = CurrentTab(tabs);
        if (current < 0)
            return false;
        if (current >= 2)
            return current == 2;
        if (::GetForegroundWindow() != sheet)
            ::SetForegroundWindow(sheet);
        if (!WaitForForeground(sheet) || !PumpUntil([&] {
                HWND focus = FocusOf(sheet);
                return focus && (focus == sheet || ::IsChild(sheet, focus));
            }))
            return false;
        if (FocusOf(sheet) != tabs) {
            const HWND before = FocusOf(sheet);
            ::keybd_event(VK_SHIFT, 0, 0, 0);
            PressKey(VK_TAB);
            ::keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
            PumpUntil([&] { return FocusOf(sheet) != before || ::GetForegroundWindow() != sheet; });
            continue;
        }
        PressKey(VK_RIGHT);
        PumpUntil([&] { return CurrentTab(tabs) != current || ::GetForegroundWindow() != sheet; });
    }
    return CurrentTab(tabs) == 2;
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
    // A flag of its own: a tick count made odd to mark "seen" could lie one ahead
    // of the clock, and the difference then wrapped round and ended the wait at once.
    bool sheetSeen = false;
    DWORD sheetSeenAt = 0;
    while (sheetSeen ? ::GetTickCount() - sheetSeenAt < kForegroundWaitMs
                     : ::GetTickCount() - start < kSheetWaitMs) {
        for (int i = 0; i < 3; ++i) {
            if (p.frame)
                ::SendMessageA(p.frame, WM_ENTERIDLE, MSGF_DIALOGBOX, 0);
            if (!PumpOneMessage())
                return false;
        }
        TaskbarDialogs found;
        ::EnumWindows(FindSheet, reinterpret_cast<LPARAM>(&found));
        if (found.sheet && !sheetSeen) {
            sheetSeen = true;
            sheetSeenAt = ::GetTickCount();
        }
        if (found.sheet && p.windows.vista && !tabReached) {
            tabReached = true;
            ::SetForegroundWindow(found.sheet);
            if (!ReachThirdTab(found.sheet))
                return false;
            sheetSeenAt = ::GetTickCount(); // the page's half minute starts now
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
