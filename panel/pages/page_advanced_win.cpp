// "Advanced" page (template 55): system information and icon-cache maintenance.
#include <windows.h>

#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

INT_PTR CALLBACK AdvancedPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        InitPageDialog(page);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED &&
            (LOWORD(wParam) == IDC_ADV_INFO_BUTTON || LOWORD(wParam) == IDC_ADV_CACHE_BUTTON ||
             LOWORD(wParam) == IDC_ADV_DAMAGED_BUTTON)) {
            ShowNotAvailable(page);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

void RestartShell() {}

} // namespace pdl::panel
