// The frame dialog (template 50): the tab control, page switching, and the OK,
// Cancel, "A&pply" and "Help ^" buttons.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include "common/base/resource_module_win.h"
#include "common/base/text.h"
#include "desktop/messages_win.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

void StoreFramePage(int page);
void StoreFrameRowHeight(int height);

namespace {

DLGPROC PageProc(int page) {
    switch (page) {
    case kPageView:
        return ViewPageProc;
    case kPageFont:
        return FontPageProc;
    case kPageDesktop:
        return DesktopPageProc;
    case kPageStartMenu:
    case kPageSystemIcons:
    case kPageCursor:
        return ListPageProc;
    case kPageAdvanced:
        return AdvancedPageProc;
    }
    return nullptr;
}

// The tab control's display area, in frame dialog coordinates.
RECT PageArea(PanelState& p) {
    RECT rc = {};
    if (!p.tabs)
        return rc;
    ::GetWindowRect(p.tabs, &rc);
    ::MapWindowPoints(nullptr, p.frameDialog, reinterpret_cast<POINT*>(&rc), 2);
    TabCtrl_AdjustRect(p.tabs, FALSE, &rc);
    return rc;
}

HWND CreatePage(PanelState& p, int page) {
    // The three list pages are one window, so any of their slots names it.
    HWND hwnd = IsListPage(page) ? p.pages[kPageSystemIcons] : nullptr;
    if (!hwnd) {
        hwnd = ::CreateDialogParamA(ResourceModule(),
                                    MAKEINTRESOURCEA(PageTemplate(page, p.windows.vista)),
                                    p.frameDialog, PageProc(page), page);
        if (!hwnd)
            return nullptr;
        // All pages sit where the View page sits: centred in the display area.
        RECT area = PageArea(p), rc;
        ::GetWindowRect(hwnd, &rc);
        const int w = rc.right - rc.left, h = rc.bottom - rc.top;
        if (page == kPageView || !p.pages[kPageView]) {
            ::SetWindowPos(hwnd, HWND_TOP, area.left + (area.right - area.left - w) / 2,
                           area.top + (area.bottom - area.top - h) / 2, 0, 0,
                           SWP_NOSIZE | SWP_NOACTIVATE);
        } else {
            RECT view;
            ::GetWindowRect(p.pages[kPageView], &view);
            ::MapWindowPoints(nullptr, p.frameDialog, reinterpret_cast<POINT*>(&view), 2);
            ::SetWindowPos(hwnd, HWND_TOP, view.left, view.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    if (IsListPage(page)) {
        p.pages[kPageStartMenu] = p.pages[kPageSystemIcons] = p.pages[kPageCursor] = hwnd;
    } else {
        p.pages[page] = hwnd;
    }
    if (page == kPageFont)
        p.settings.fontPageCreated = true;
    if (page == kPageDesktop)
        p.settings.desktopPageCreated = true;
    return hwnd;
}

void ShowOnly(PanelState& p, int page) {
    HWND current = p.pages[page];
    for (HWND hwnd : p.pages)
        if (hwnd && hwnd != current)
            ::ShowWindow(hwnd, SW_HIDE);
    if (current)
        ::ShowWindow(current, SW_SHOWNA);
}

// Pages 3 and 4 use the system's large icon size, the cursors SM_CXICON.
void FillListPage(PanelState& p, HWND hwnd, int page) {
    const int iconSize = page == kPageCursor ? p.cxIcon : p.largeIconSize;
    const int rowHeight = iconSize * 3 / 2;
    StoreFrameRowHeight(rowHeight);
    ShowListItems(hwnd, page, iconSize, rowHeight);
}

void ShowPage(PanelState& p, int page) {
    const bool changed = page != p.currentPage || !p.pages[page];
    p.currentPage = page;
    StoreFramePage(page);
    if (!changed)
        return;
    HWND hwnd = p.pages[page] ? p.pages[page] : CreatePage(p, page);
    if (hwnd && IsListPage(page))
        FillListPage(p, hwnd, page);
    ShowOnly(p, page);
}

// The tab control pads each text by a fixed margin, whatever the font; where the
// texts of all tabs would leave the strip (scroll arrows), the margin is narrowed
// step by step, down to 2 pixels, before the arrows are accepted.
void FitTabs(HWND tabs, int count) {
    RECT client;
    if (count < 1 || !::GetClientRect(tabs, &client))
        return;
    for (int pad = 5; pad >= 2; --pad) {
        RECT last;
        if (!::SendMessageA(tabs, TCM_GETITEMRECT, count - 1, reinterpret_cast<LPARAM>(&last)) ||
            last.right <= client.right - 2)
            return;
        ::SendMessageA(tabs, TCM_SETPADDING, 0, MAKELPARAM(pad, 3));
        // The strip is laid out again when an item changes: set one to itself.
        char text[64] = "";
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        if (::SendMessageA(tabs, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
            ::SendMessageA(tabs, TCM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
}

bool InsertTabs(PanelState& p) {
    const bool six = p.windows.XpOrVista();
    int position = 0;
    for (int page = 0; page < kPageCount; ++page) {
        if (TabForPage(page, six) < 0)
            continue; // no Start Menu tab on XP and Vista
        char text[64];
        LoadText(kFirstTabString + page, text, sizeof text);
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        if (::SendMessageA(p.tabs, TCM_INSERTITEMA, position, reinterpret_cast<LPARAM>(&item)) < 0)
            return false;
        ++position;
    }
    FitTabs(p.tabs, position);
    return true;
}

BOOL OnInitDialog(HWND dialog) {
    PanelState& p = Panel();
    p.frameDialog = dialog;
    p.tabs = ::GetDlgItem(dialog, IDC_TABS);

    // The frame takes the dialog's size plus its border and caption, centred.
    RECT rc;
    ::GetWindowRect(dialog, &rc);
    const Size frame =
        FrameSize(rc.right - rc.left, rc.bottom - rc.top, ::GetSystemMetrics(SM_CXFIXEDFRAME),
                  ::GetSystemMetrics(SM_CYFIXEDFRAME), ::GetSystemMetrics(SM_CYCAPTION));
    const Point at = CentredOrigin(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                                   frame.cx, frame.cy);
    ::SetWindowPos(p.frame, nullptr, at.x, at.y, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetForegroundWindow(p.frame);
    ::CoInitialize(nullptr);

    if (!LoadPanelSettings()) {
        // No desktop list view: nothing the panel does would reach the desktop.
        p.closing = true;
        ::PostMessageA(p.frame, WM_CLOSE, 0, 0);
        return TRUE;
    }

    p.currentPage = kPageView;
    p.pages[kPageView] = nullptr;
    CreatePage(p, kPageView);
    if (!InsertTabs(p)) {
        ::DestroyWindow(p.tabs);
        p.tabs = nullptr;
    }
    if (p.tabs)
        TabCtrl_SetCurSel(p.tabs, 0);
    ShowOnly(p, kPageView);
    StoreFramePage(kPageView);
    RecomputeApply();
    if (p.tabs)
        ::SetFocus(p.tabs);
    return FALSE; // the focus is set
}

INT_PTR CALLBACK FrameDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    PanelState& p = Panel();
    switch (msg) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->idFrom == IDC_TABS && hdr->code == static_cast<UINT>(TCN_SELCHANGE) &&
            p.tabs)
            SelectPageForTab(TabCtrl_GetCurSel(p.tabs));
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            ApplyFromButton(true);
            return TRUE;
        case IDCANCEL:
            ::PostMessageA(dialog, WM_CLOSE, 0, 0);
            return TRUE;
        case IDC_APPLY:
            ApplyFromButton(false);
            return TRUE;
        case IDC_HELP_MENU:
            ShowHelpMenu(::GetDlgItem(dialog, IDC_HELP_MENU));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        if (p.pages[kPageView])
            ::DestroyWindow(p.pages[kPageView]);
        ::DestroyWindow(dialog);
        if (p.frame)
            ::PostMessageA(p.frame, WM_CLOSE, 0, 0);
        return TRUE;
    case WM_DESTROY:
        for (HWND& page : p.pages)
            page = nullptr;
        p.settings.fontPageCreated = p.settings.desktopPageCreated = false;
        p.frameDialog = nullptr;
        p.tabs = nullptr;
        ::CoUninitialize();
        return TRUE;
    }
    return FALSE;
}

} // namespace

HWND CreateFrameDialog() {
    PanelState& p = Panel();
    return ::CreateDialogParamA(ResourceModule(), MAKEINTRESOURCEA(IDD_FRAME), p.frame,
                                FrameDialogProc, 0);
}

void SelectPageForTab(int position) {
    PanelState& p = Panel();
    const int page = PageForTab(position, p.windows.XpOrVista());
    if (page >= 0)
        ShowPage(p, page);
}

void RefillListPage() {
    PanelState& p = Panel();
    if (IsListPage(p.currentPage) && p.pages[p.currentPage]) {
        FillListPage(p, p.pages[p.currentPage], p.currentPage);
        ::InvalidateRect(p.pages[p.currentPage], nullptr, TRUE);
    }
}

HWND PageWindow(int page) {
    if (page < 0 || page >= kPageCount)
        return nullptr;
    return Panel().pages[page];
}

void CentreOnScreen(HWND dialog) {
    RECT rc;
    if (!::GetWindowRect(dialog, &rc))
        return;
    const Point at = CentredOrigin(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                                   rc.right - rc.left, rc.bottom - rc.top);
    ::SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int ShowPanelMessage(HWND owner, UINT textId, UINT flags) {
    char caption[64];
    LoadText(IDS_PRODUCT_NAME, caption, sizeof caption);
    return ShowTextMessage(owner, textId, caption, flags);
}

namespace {

bool ProcessElevated() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw))
        return false;
    ScopedHandle token(raw);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    if (!::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size))
        return false;
    return elevation.TokenIsElevated != 0;
}

} // namespace

bool RequireAdministrator(HWND owner) {
    if (!Panel().windows.vista || ProcessElevated())
        return true;
    ShowPanelMessage(owner, IDS_ADMIN_ONLY, MB_OK | MB_ICONINFORMATION);
    return false;
}

void ShowOutOfMemory(HWND owner) {
    // The stop icon brings its own beep.
    ShowPanelMessage(owner, IDS_OUT_OF_MEMORY, MB_OK | MB_ICONHAND);
}

void InitPageDialog(HWND page) {
    PanelState& p = Panel();
    if (p.enableThemeDialogTexture)
        p.enableThemeDialogTexture(page, ETDT_ENABLETAB);
}

void RecomputeApply() {
    PanelState& p = Panel();
    if (!p.frameDialog)
        return;
    ::EnableWindow(::GetDlgItem(p.frameDialog, IDC_APPLY), ApplyEnabled(p.settings, p.Platform()));
}

HWND FindPanelDesktopListView() {
    if (HWND list = messages::FindDesktopListView())
        return list;
    // Some shells keep the desktop's view in a WorkerW window instead of Progman.
    HWND worker = nullptr;
    while ((worker = ::FindWindowExA(nullptr, worker, "WorkerW", nullptr)) != nullptr) {
        HWND view = ::FindWindowExA(worker, nullptr, messages::kDefViewClass, nullptr);
        if (!view)
            continue;
        if (HWND list = ::FindWindowExA(view, nullptr, messages::kListViewClass, nullptr))
            return list;
    }
    return nullptr;
}

bool LoadPanelSettings() {
    PanelState& p = Panel();
    if (!FindPanelDesktopListView())
        return false;
    // A rebuild cut short leaves the icon size one below the size in use.
    RepairInterruptedIconSize();
    // Each page loads its own pairs; until a page does, its pairs stay at their defaults.
    p.settings = PanelSettings{};
    LoadViewSettings(); // compared from the start, like the changed items
    return true;
}

} // namespace pdl::panel
