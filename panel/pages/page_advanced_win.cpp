// "Advanced" page (template 55): system information and icon-cache maintenance.
#include <windows.h>

#include "common/base/resource_module_win.h"
#include "common/base/text.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

void SetText(HWND dialog, int id, const char* text) {
    ::SetDlgItemTextA(dialog, id, text);
}

// The pattern comes from the string resources and receives all four integers; c and d stay 0 for
// patterns that use two. If the pattern cannot be loaded or the result does not fit, the control
// keeps the text it had.
void SetFormatted(HWND dialog, int id, UINT formatId, int a, int b, int c = 0, int d = 0) {
    char format[128], text[160];
    if (LoadText(formatId, format, sizeof format) &&
        FormatText(text, sizeof text, format, a, b, c, d))
        SetText(dialog, id, text);
}

INT_PTR CALLBACK SystemInfoProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    const PanelState& p = Panel();
    switch (msg) {
    case WM_INITDIALOG: {
        CentreOnScreen(dialog);
        char product[64];
        LoadText(IDS_PRODUCT_NAME, product, sizeof product);
        SetText(dialog, IDC_INFO_PRODUCT, product);
        SetText(dialog, IDC_INFO_OS, p.windows.osName);
        SetText(dialog, IDC_INFO_BUILD, p.buildText);
        SetText(dialog, IDC_INFO_LEVEL, p.windows.systemLevel);
        SetText(dialog, IDC_INFO_SHELL, p.shell.versionText);
        SetFormatted(dialog, IDC_INFO_DISPLAY, IDS_INFO_DISPLAY, p.dpi, p.displayDepth);
        // Icons are square, so each edge length goes in twice as width and height: sizes 32 and 16
        // give the arguments 32, 32, 16, 16.
        SetFormatted(dialog, IDC_INFO_ICONS, IDS_INFO_ICONS, p.largeIconSize, p.largeIconSize,
                     p.smallIconSize, p.smallIconSize);
        return TRUE;
    }
    case WM_COMMAND:
        // Esc and the close box reach a dialog as IDCANCEL, so both ids have to end it.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            ::EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

// "Rebuild System Cache": the wait cursor while it runs, then the result.
void RebuildFromButton(HWND page) {
    // While the page holds the mouse capture, Windows sends no WM_SETCURSOR for mouse moves, so
    // the wait cursor is not replaced until the capture is released.
    const PanelState& p = Panel();
    ::SetCapture(page);
    ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    const bool rebuilt = RebuildSystemCache(false);
    ::ReleaseCapture();
    ::SetCursor(p.arrow);
    if (rebuilt) {
        ::MessageBeep(MB_ICONASTERISK);
        ShowPanelMessage(page, IDS_REBUILD_DONE, MB_OK);
    } else {
        // Never reported as done when a step failed.
        ::MessageBeep(MB_ICONEXCLAMATION);
        ShowPanelMessage(page, IDS_APPLY_ERROR, MB_OK | MB_ICONEXCLAMATION);
    }
}

void InitAdvancedPage(HWND page) {
    const PanelState& p = Panel();
    if (p.windows.vista)
        return;
    // Before Vista the procedure ends with a restart of the computer.
    char text[256], note[64];
    ::GetDlgItemTextA(page, IDC_ADV_DAMAGED_TEXT, text, sizeof text);
    // The && chain makes this all or nothing: the control is rewritten only after the note has
    // loaded and both the two spaces and the note have fitted in the 256 bytes.
    if (LoadText(IDS_REBOOT_REQUIRED, note, sizeof note) && AppendText(text, sizeof text, "  ") &&
        AppendText(text, sizeof text, note))
        SetText(page, IDC_ADV_DAMAGED_TEXT, text);
}

} // namespace

INT_PTR CALLBACK AdvancedPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        InitPageDialog(page);
        InitAdvancedPage(page);
        return TRUE;
    case WM_COMMAND:
        // The high word is the notification code. Anything but a click is left to the default
        // handling.
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        switch (LOWORD(wParam)) {
        // The dialog is modal and owned by the frame, not the page, so the panel takes no input
        // until SystemInfoProc calls EndDialog.
        case IDC_ADV_INFO_BUTTON:
            ::DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(IDD_SYSTEM_INFO), Panel().frame,
                              SystemInfoProc, 0);
            return TRUE;
        case IDC_ADV_CACHE_BUTTON:
            RebuildFromButton(page);
            return TRUE;
        case IDC_ADV_DAMAGED_BUTTON:
            RemoveDamagedCacheAndReboot(page);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace pdl::panel
