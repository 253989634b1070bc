// The frame window "VivUroroFrame": the top-level window that holds the frame dialog
// and receives the help menu's commands and the components' messages.
#include <windows.h>

#include "common/base/resource_module_win.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

void CreateColorObjects(PanelState& p);

namespace {

// Byte offsets into the four extra bytes that the frame class reserves; another word needs a
// larger cbWndExtra.
constexpr int kWordPage = 0;      // window word 0: the current page index
constexpr int kWordRowHeight = 2; // window word 2: the list page's row height

// Register once for restart when the system closes the panel to update it (Vista).
void RegisterRestartOnce() {
    PanelState& p = Panel();
    if (!p.windows.vista || !p.registerApplicationRestart || p.restartRegistered)
        return;
    // Set before the call and whatever its result, so both session messages together lead to a
    // single attempt.
    p.restartRegistered = true;
    p.registerApplicationRestart(nullptr, RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_PATCH);
}

// Runs from WM_DESTROY, while the Panel() state itself lives on. Handles added to that state for
// the frame's lifetime need their Reset here.
void ReleaseEverything(PanelState& p) {
    p.frameIcon.Reset();
    p.frameSmallIcon.Reset();
    p.emptyPicture.Reset();
    p.changedMark.Reset();
    p.windowBrush.Reset();
    p.highlightBrush.Reset();
    p.faceBrush.Reset();
    p.desktopBrush.Reset();
    p.lightPen.Reset();
    p.shadowPen.Reset();
    p.darkShadowPen.Reset();
    p.highlightPen.Reset();
    p.controlFont.Reset();
    p.sampleFont.Reset();
    p.helpMenu.Reset();
    p.htmlHelp.Reset();
    if (p.languagePack) {
        // Text loading must let go of the pack before the module is freed, or later lookups would
        // read an unloaded module.
        SetResourceModule(nullptr);
        p.languagePack.Reset();
    }
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PanelState& p = Panel();
    // The message number is known only at run time, so it can't be a case label. Zero means no
    // number was obtained; without that test, WM_NULL would match it.
    if (msg != 0 && msg == p.messages.loadLanguage)
        return HandleLoadLanguage(hwnd, wParam, lParam);
    switch (msg) {
    case WM_SETFOCUS:
        // The frame has no input of its own, so focus arriving here, as after a switch back to the
        // panel, is handed to the dialog.
        if (p.frameDialog)
            ::SetFocus(p.frameDialog);
        return 0;
    case WM_CLOSE:
        ::DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        ReleaseEverything(p);
        // Cleared so that StoreFramePage and StoreFrameRowHeight skip a window that is going away.
        p.frame = nullptr;
        ::PostQuitMessage(0);
        return 0;
    case WM_SYSCOLORCHANGE:
        // The brushes and pens are made anew first, so that the repaint requested below uses the
        // new colors.
        CreateColorObjects(p);
        ResetDesktopColors();
        RecomputeApply();
        // The system sends this message to top-level windows only; the tab control learns of it
        // through the frame.
        if (p.tabs)
            ::SendMessageA(p.tabs, WM_SYSCOLORCHANGE, wParam, lParam);
        if (p.currentPage == kPageFont && p.pages[kPageFont])
            ::InvalidateRect(p.pages[kPageFont], nullptr, TRUE);
        return 0;
    case WM_SETTINGCHANGE:
        HandleSettingChange(hwnd);
        return 0;
    case WM_QUERYENDSESSION:
        if (lParam & ENDSESSION_CLOSEAPP)
            RegisterRestartOnce();
        return TRUE; // the panel never refuses the end of a session
    case WM_ENDSESSION:
        if (lParam & ENDSESSION_CLOSEAPP) {
            RegisterRestartOnce();
            // A zero wParam means the session end was called off, so the panel stays open.
            if (wParam)
                ::DestroyWindow(hwnd);
        }
        return 0;
    case WM_COMMAND:
        HandleHelpCommand(hwnd, LOWORD(wParam));
        return 0;
    }
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

// The icons and the cursor are read from the panel state here, so they must be loaded before this
// call.
bool RegisterFrameClass(HINSTANCE instance) {
    PanelState& p = Panel();
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNWINDOW;
    wc.lpfnWndProc = FrameProc;
    wc.cbWndExtra = 4; // two 16-bit words
    wc.hInstance = instance;
    wc.hIcon = p.frameIcon.Get();
    wc.hIconSm = p.frameSmallIcon.Get();
    wc.hCursor = p.arrow;
    // A system color index plus one, the form a window class expects in place of a brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = kFrameClass;
    return ::RegisterClassExA(&wc) != 0;
}

HWND CreateFrameWindow(HINSTANCE instance) {
    char title[64];
    LoadText(IDS_PRODUCT_NAME, title, sizeof title);
    // Created hidden and without a useful size, since the default values apply to overlapped
    // windows only; the frame dialog sizes and centres it while initializing.
    return ::CreateWindowExA(
        0, kFrameClass, title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}

void StoreFramePage(int page) {
    if (HWND frame = Panel().frame)
        ::SetWindowWord(frame, kWordPage, static_cast<WORD>(page));
}

void StoreFrameRowHeight(int height) {
    if (HWND frame = Panel().frame)
        ::SetWindowWord(frame, kWordRowHeight, static_cast<WORD>(height));
}

} // namespace pdl::panel
