// The item list page (template 54) shared by "Start Menu", "System Icons" and
// "Cursor": an owner-drawn list of the page's items with "C&hange...", "Use
// &Default" and "&Clear Update".
#include <windows.h>

#include "common/base/resource_module_win.h"
#include "common/base/text.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/pages/system_items_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

// Shared by the painting and measuring code and overwritten by ShowListItems. The starting values
// matter because WM_MEASUREITEM can arrive while the dialog is still being created.
int g_rowHeight = 48;
int g_iconSize = 32;
int g_page = kPageSystemIcons;

HWND List(HWND page) {
    return ::GetDlgItem(page, IDC_LIST_ITEMS);
}

// The list entries carry an index into the system item table as their data, not a position on the
// page. Returns null when nothing is selected, which each caller checks.
SystemItem* SelectedItem(HWND page) {
    HWND list = List(page);
    const LRESULT at = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR)
        return nullptr;
    return FindSystemItem(static_cast<int>(::SendMessageA(list, LB_GETITEMDATA, at, 0)));
}

void Enable(HWND page, int id, bool on) {
    ::EnableWindow(::GetDlgItem(page, id), on ? TRUE : FALSE);
}

void RepaintList(HWND page) {
    ::InvalidateRect(List(page), nullptr, TRUE);
}

// Runs on a selection change and after the list is filled. Without a selected item all three
// buttons go grey; "Clear Update" also needs a pending change on the item.
void UpdateButtonsForSelection(HWND page) {
    const PanelState& p = Panel();
    const SystemItem* item = SelectedItem(page);
    Enable(page, IDC_LIST_CHANGE, item != nullptr);
    Enable(page, IDC_LIST_CLEAR, item && item->changed);
    Enable(page, IDC_LIST_DEFAULT,
           item && UseDefaultOnSelect(item->row, item->chosenIndex == 1 && !item->location[0],
                                      p.coolPresent));
}

// Called once an item has taken a new choice, so there is surely something to clear. "Use Default"
// is left to the caller, because picking an item turns it on and taking the default turns it off.
void AfterChange(HWND page) {
    Enable(page, IDC_LIST_CLEAR, true);
    RepaintList(page);
    RecomputeApply();
}

// "C&hange..." and a double click.
void ChangeSelected(HWND page) {
    SystemItem* item = SelectedItem(page);
    if (!item)
        return;
    char file[MAX_PATH] = {};
    // Cursors are changed without the administrator check that icons need.
    if (item->row.kind == kKindCursor) {
        // A cancelled dialog or a file SetChosenCursor refuses ends here, with the buttons, the
        // list and the Apply state as they were.
        if (!BrowseForCursor(page, file, sizeof file) || !SetChosenCursor(*item, file))
            return;
        Enable(page, IDC_LIST_DEFAULT, true);
        AfterChange(page);
        return;
    }
    if (!RequireAdministrator(page))
        return;
    int index = 0;
    if (!ChooseItemIcon(page, *item, file, sizeof file, &index) ||
        !SetChosenIcon(*item, file, index))
        return;
    Enable(page, IDC_LIST_DEFAULT, true);
    AfterChange(page);
}

void UseDefaultForSelected(HWND page) {
    const PanelState& p = Panel();
    SystemItem* item = SelectedItem(page);
    if (!item)
        return;
    if (item->row.kind == kKindCursor) {
        if (!SetCursorDefault(*item))
            return;
    } else {
        if (!RequireAdministrator(page))
            return;
        char file[MAX_PATH] = {};
        // The default is the row's shell32 number with an empty file name. The library at coolPath
        // replaces it when there is no desktop update, the library is present and the row has a
        // positive number in it; a row with library 0 keeps the shell32 number even then.
        int index = item->row.shell32;
        if (!p.shell.desktopUpdate && p.coolPresent && item->row.library > 0) {
            CopyText(file, sizeof file, p.coolPath);
            index = item->row.library;
        }
        if (!SetChosenIcon(*item, file, index))
            return;
        // Set after SetChosenIcon has accepted the default, so a refusal leaves the flag alone. An
        // icon picked through ChangeSelected does not set it here.
        item->useAsIs = true;
    }
    // The default is now the choice, so offering it again would do nothing.
    Enable(page, IDC_LIST_DEFAULT, false);
    AfterChange(page);
}

void ClearSelected(HWND page) {
    const PanelState& p = Panel();
    SystemItem* item = SelectedItem(page);
    if (!item)
        return;
    // Must precede the lines below: the Apply state, the repaint and the button rules read the
    // item as it is after clearing.
    ClearSystemItemUpdate(*item);
    RecomputeApply();
    RepaintList(page);
    Enable(page, IDC_LIST_CLEAR, false);
    // A cursor is judged by the same test as on selection, using its fields after the clear. Other
    // kinds have a rule of their own that looks at the row and the library.
    Enable(page, IDC_LIST_DEFAULT,
           item->row.kind == kKindCursor
               ? UseDefaultOnSelect(item->row, item->chosenIndex == 1 && !item->location[0],
                                    p.coolPresent)
               : UseDefaultAfterClear(item->row, p.coolPresent));
}

void DrawRow(const DRAWITEMSTRUCT& draw) {
    const PanelState& p = Panel();
    // An empty list box sends -1 to have its focus drawn; there is no item data to look up then.
    if (draw.itemID == static_cast<UINT>(-1))
        return;
    const SystemItem* item = FindSystemItem(static_cast<int>(draw.itemData));
    if (!item)
        return;
    const bool selected = (draw.itemState & ODS_SELECTED) != 0;
    HDC dc = draw.hDC;
    // The full row is painted whatever part of the drawing was asked for, so selection, mark and
    // text cannot be left from an earlier state.
    RECT row = draw.rcItem;
    ::FillRect(dc, &row, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));

    const int size = g_iconSize;
    // The icon keeps a quarter of its size as margin: at 32 pixels it starts 40 from the right
    // edge, leaving 8, and lies 8 below the top.
    const int iconLeft = row.right - size * 5 / 4;
    const int iconTop = row.top + size / 4;
    // The small picture is used when the drawn size equals the system's small icon height and the
    // item has one. Otherwise the large one is scaled to the drawn size.
    HICON picture = size == ::GetSystemMetrics(SM_CYSMICON) && item->small ? item->small.Get()
                                                                           : item->large.Get();
    if (picture)
        ::DrawIconEx(dc, iconLeft, iconTop, picture, size, size, 0, nullptr, DI_NORMAL);
    // The mark is 32 pixels wide and fills the strip just left of the icon. The name ends where
    // that strip begins, so the two do not overlap.
    if (item->changed && p.changedMark)
        ::DrawIconEx(dc, iconLeft - 32, row.top + (row.bottom - row.top - 32) / 2,
                     p.changedMark.Get(), 32, 32, 0, nullptr, DI_NORMAL);

    // The name centred between the left margin and 32 pixels before the icon.
    RECT text = {row.left + 3 * p.listTextMargin, row.top, iconLeft - 32, row.bottom};
    // DT_CALCRECT draws nothing but changes the rectangle it is given, so the measuring is done on
    // a copy.
    RECT measure = text;
    ::DrawTextA(dc, item->name, -1, &measure, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    // DT_VCENTER works for single lines only, and names may wrap, so the block is centred by hand:
    // a 26 pixel text in a 48 pixel row starts 11 below the top.
    const int height = measure.bottom - measure.top;
    text.top = row.top + (row.bottom - row.top - height) / 2;
    text.bottom = text.top + height;
    ::DrawTextA(dc, item->name, -1, &text, DT_CENTER | DT_WORDBREAK);
    if (draw.itemState & ODS_FOCUS)
        ::DrawFocusRect(dc, &row);
}

} // namespace

// Refills the one list for another page and selects the first entry, so a selection made on the
// previous page is lost.
void ShowListItems(HWND listPage, int page, int iconSize, int rowHeight) {
    const PanelState& p = Panel();
    // Stored before the list is touched, because adding entries can ask for the row height and
    // painting reads the icon size.
    g_page = page;
    g_iconSize = iconSize;
    g_rowHeight = rowHeight;
    HWND list = List(listPage);
    if (!list)
        return;
    ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    ListPlatform platform;
    platform.xp = p.windows.xp;
    platform.vista = p.windows.vista;
    platform.desktopUpdate = p.shell.desktopUpdate;
    // An index into the item table, unlike the list position used for the selection; it stays -1
    // when no item belongs to the page.
    int first = -1;
    for (int i = 0; i < kSystemItemCount; ++i) {
        const SystemItem* item = FindSystemItem(i);
        if (!item || !ListedOnPage(item->row, page, platform))
            continue;
        // The table index goes in as the entry's data, which SelectedItem and DrawRow look up
        // again. A negative result means the entry was not added and has no height to set.
        const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, i);
        if (at >= 0)
            ::SendMessageA(list, LB_SETITEMHEIGHT, at, rowHeight);
        if (first < 0)
            first = i;
    }
    ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the buttons are updated by hand. It must run before
    // the step below, which replaces the "Use Default" state for icons. Without desktop update and
    // library, a first item in slot 41 ends disabled and one in slot 3 enabled.
    UpdateButtonsForSelection(listPage);
    // After filling, "Use &Default" follows the shell rather than the entry.
    if (const SystemItem* item = FindSystemItem(first); item && item->row.kind != kKindCursor)
        Enable(listPage, IDC_LIST_DEFAULT,
               p.shell.desktopUpdate || !(item->row.slot >= 40 && !p.coolPresent));
}

INT_PTR CALLBACK ListPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        InitPageDialog(page);
        return TRUE;
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (measure && measure->CtlID == IDC_LIST_ITEMS) {
            // The TRUE returned below only tells the dialog manager that the message was handled;
            // the message's own result has to be stored in DWLP_MSGRESULT.
            measure->itemHeight = static_cast<UINT>(g_rowHeight);
            ::SetWindowLongPtrA(page, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DRAWITEM: {
        auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (draw && draw->CtlID == IDC_LIST_ITEMS) {
            DrawRow(*draw);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_LIST_ITEMS:
            // A double click is preceded by the click that selects the row, so ChangeSelected
            // finds the row under the mouse.
            if (HIWORD(wParam) == LBN_SELCHANGE)
                UpdateButtonsForSelection(page);
            else if (HIWORD(wParam) == LBN_DBLCLK)
                ChangeSelected(page);
            return TRUE;
        case IDC_LIST_CHANGE:
            if (HIWORD(wParam) == BN_CLICKED)
                ChangeSelected(page);
            return TRUE;
        case IDC_LIST_DEFAULT:
            if (HIWORD(wParam) == BN_CLICKED)
                UseDefaultForSelected(page);
            return TRUE;
        case IDC_LIST_CLEAR:
            if (HIWORD(wParam) == BN_CLICKED)
                ClearSelected(page);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace pdl::panel
