// "Desktop" page: desktop support and text colors (template 53), or on Vista the
// desktop icons shown (template 59).
#include <windows.h>

#include "desktop/messages_win.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

INT_PTR CALLBACK DesktopPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        InitPageDialog(page);
        if (!Panel().windows.XpOrVista())
            if (HWND shadow = ::GetDlgItem(page, IDC_DESK_SHADOW))
                ::ShowWindow(shadow, SW_HIDE);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_DESK_ANIMATION) {
            ShowNotAvailable(page);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

void SetDesktopSupportOn(HWND desktopPage) {
    ::CheckDlgButton(desktopPage, IDC_DESK_SUPPORT, BST_CHECKED);
}

void ClearTransparent(HWND desktopPage) {
    ::CheckDlgButton(desktopPage, IDC_DESK_TRANSPARENT, BST_UNCHECKED);
}

// The Desktop page's writes arrive with its settings; until then a pending
// change cannot be written, and the Apply pass says so.
bool WriteDesktopIconsShown() {
    return false;
}
bool WriteDesktopSupport() {
    return false;
}

bool WriteAnimationSettings(bool sendFinalState) {
    const PanelSettings& s = Panel().settings;
    // The component was told at the start of the pass that animation is off.
    if (sendFinalState)
        messages::SendAniSupport(s.animationOn.applied, s.animation.applied);
    return !s.animation.Pending() && !s.animationOn.Pending();
}

} // namespace pdl::panel
