// The item list page (template 54) shared by "Start Menu", "System Icons" and
// "Cursor": an owner-drawn list of the page's items.
#include <windows.h>

#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {
int g_rowHeight = 48;
}

// The item table and its pictures arrive with the list page's items; until then
// the table is empty and nothing is pending.
void ReloadItems() {}
int SystemItemCount() {
    return 0;
}
bool SystemItemPending(int) {
    return false;
}
ItemKind SystemItemKind(int) {
    return ItemKind::StockIcon;
}
bool WriteSystemItem(int) {
    return false;
}
void ClearSystemItemChange(int) {}

void ShowListItems(HWND listPage, int page, int iconSize, int rowHeight) {
    (void)page;
    (void)iconSize;
    g_rowHeight = rowHeight;
    HWND list = ::GetDlgItem(listPage, IDC_LIST_ITEMS);
    if (!list)
        return;
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
}

INT_PTR CALLBACK ListPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        InitPageDialog(page);
        return TRUE;
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (measure && measure->CtlID == IDC_LIST_ITEMS) {
            measure->itemHeight = static_cast<UINT>(g_rowHeight);
            ::SetWindowLongPtrA(page, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED &&
            (LOWORD(wParam) == IDC_LIST_CHANGE || LOWORD(wParam) == IDC_LIST_DEFAULT ||
             LOWORD(wParam) == IDC_LIST_CLEAR)) {
            ShowNotAvailable(page);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace pdl::panel
