/*
 * Finds a shell entry point at run time, calls it, then searches the top-level windows while
 * pumping messages until the property sheet turns up. Two nested enumerations do the search,
 * handing their results back through the LPARAM pointer. Once found, the sheet is moved out of
 * sight, brought to the foreground and given a Return key press, and the focus goes back to the
 * dialog.
 */
#include "shellext/ui/start_menu_refresh_win.h"

#include "common/base/scoped_win.h"
#include "desktop/messages_win.h"

#include <cstring>

namespace pdl::ui {

namespace {

struct Search {
    HWND sheet = nullptr;
};

// Property pages are child dialogs and share the sheet's class, so the title decides; FALSE ends
// the enumeration.
BOOL CALLBACK FindTaskbarPage(HWND child, LPARAM lParam) {
    char title[64];
    char cls[16];
    if (::GetClassNameA(child, cls, sizeof cls) && std::strcmp(cls, "#32770") == 0 &&
        ::GetWindowTextA(child, title, sizeof title) && std::strcmp(title, "Taskbar") == 0) {
        *reinterpret_cast<bool*>(lParam) = true;
        return FALSE;
    }
    return TRUE;
}

// A longer class name arrives cut to 15 characters, which still cannot equal the dialog class.
BOOL CALLBACK FindSheet(HWND window, LPARAM lParam) {
    char cls[16];
    if (!::GetClassNameA(window, cls, sizeof cls) || std::strcmp(cls, "#32770") != 0)
        return TRUE;
    bool found = false;
    ::EnumChildWindows(window, FindTaskbarPage, reinterpret_cast<LPARAM>(&found));
    if (!found)
        return TRUE;
    reinterpret_cast<Search*>(lParam)->sheet = window;
    return FALSE;
}

} // namespace

void RefreshStartMenu(HWND dialog) {
    ScopedModule shell(::LoadLibraryA("shell32.dll"));
    using OptionsFn = void(WINAPI*)(HWND, HINSTANCE, LPSTR, int);
    auto options = shell ? reinterpret_cast<OptionsFn>(reinterpret_cast<void*>(
                               ::GetProcAddress(shell.Get(), "Options_RunDLL")))
                         : nullptr;
    if (!options)
        return;
    // First column right of all monitors: an origin of -1280 and a width of 3200 give 1920.
    const int right = ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int bottom = ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    char argument[] = "1";
    options(nullptr, nullptr, argument, 1);
    HWND desktop = ::GetDesktopWindow();
    Search search;
    for (int attempt = 0; attempt < 100 && !search.sheet; ++attempt) {
        MSG msg;
        // At most three messages are handled per attempt, so a busy queue cannot hold up the
        // search.
        for (int i = 0; i < 3; ++i) {
            ::SendMessageA(dialog, WM_ENTERIDLE, 0, 0);
            if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                break;
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::SendMessageA(desktop, WM_SETREDRAW, FALSE, 0);
        ::EnumWindows(FindSheet, reinterpret_cast<LPARAM>(&search));
        // On success redrawing stays off until the sheet has been moved away.
        if (!search.sheet)
            ::SendMessageA(desktop, WM_SETREDRAW, TRUE, 0);
    }
    if (!search.sheet) {
        ::UpdateWindow(desktop);
        return;
    }
    ::SetWindowPos(search.sheet, nullptr, right, bottom, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageA(desktop, WM_SETREDRAW, TRUE, 0);
    ::UpdateWindow(search.sheet);
    ::SetForegroundWindow(search.sheet);
    ::keybd_event(VK_RETURN, 0, 0, 0);
    ::keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    if (HWND list = messages::FindDesktopListView())
        ::SetFocus(list);
    ::SetFocus(dialog);
}

} // namespace pdl::ui
