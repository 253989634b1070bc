// "View" page (template 51, 60 on Vista): the system-wide icon settings.
#include <windows.h>
#include <commctrl.h>

#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

void ShowRow(HWND page, int id, bool shown) {
    if (HWND control = ::GetDlgItem(page, id))
        ::ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

// Rows by system: the notification option on XP and Vista, the color depth before XP.
void ShowRowsForSystem(HWND page) {
    const PanelState& p = Panel();
    const bool newer = p.windows.XpOrVista();
    ShowRow(page, IDC_VIEW_NOTIFY_ICON, newer);
    ShowRow(page, IDC_VIEW_HIDE_INACTIVE, newer);
    ShowRow(page, IDC_VIEW_DEPTH_ICON, !newer);
    ShowRow(page, IDC_VIEW_DEPTH_TEXT, !newer);
    ShowRow(page, IDC_VIEW_DEPTH_BUTTON, !newer);
}

void SetCheck(HWND page, int id, bool on) {
    ::CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace

INT_PTR CALLBACK ViewPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM) {
    PanelState& p = Panel();
    switch (msg) {
    case WM_INITDIALOG:
        InitPageDialog(page);
        ShowRowsForSystem(page);
        SetCheck(page, IDC_VIEW_LARGE_ICONS, p.settings.largeIcons.edited);
        SetCheck(page, IDC_VIEW_HIDE_INACTIVE, p.settings.hideInactiveIcons.edited);
        ::SendDlgItemMessageA(page, IDC_VIEW_SPACING_X_SPIN, UDM_SETRANGE32, 0, 150);
        ::SendDlgItemMessageA(page, IDC_VIEW_SPACING_Y_SPIN, UDM_SETRANGE32, 0, 150);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_VIEW_LARGE_ICONS:
            p.settings.largeIcons.edited =
                ::IsDlgButtonChecked(page, IDC_VIEW_LARGE_ICONS) == BST_CHECKED;
            RecomputeApply();
            return TRUE;
        case IDC_VIEW_HIDE_INACTIVE:
            p.settings.hideInactiveIcons.edited =
                ::IsDlgButtonChecked(page, IDC_VIEW_HIDE_INACTIVE) == BST_CHECKED;
            RecomputeApply();
            return TRUE;
        case IDC_VIEW_OVERLAYS:
            if (RequireAdministrator(page))
                ShowNotAvailable(page);
            return TRUE;
        case IDC_VIEW_DEPTH_BUTTON:
            ShowNotAvailable(page);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// The View page's writes arrive with its settings; until then a pending change
// cannot be written, and the Apply pass says so.
bool WriteIconColorDepth() {
    return false;
}
bool WriteHideInactiveIcons() {
    return false;
}
bool WriteLargeIcons() {
    return false;
}
bool WriteIconSpacing() {
    return false;
}

} // namespace pdl::panel
