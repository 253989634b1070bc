// "Help ^": the popup menu, HTML help, and the PDLApp services behind the menu.
#include <windows.h>

#include "common/base/resource_module_win.h"
#include "common/base/text.h"
#include "panel/frame_win.h"
#include "panel/panel_state_win.h"
#include "panel/pdlapp_imports_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

constexpr UINT kHhDisplayToc = 0x0001;
constexpr UINT kHhHelpContext = 0x000F;
using HtmlHelpFn = HWND(WINAPI*)(HWND, const char*, UINT, DWORD_PTR);

// hhctrl.ocx is loaded on first use and kept until the frame goes away.
HtmlHelpFn HtmlHelp(HWND owner) {
    PanelState& p = Panel();
    if (!p.htmlHelp)
        p.htmlHelp.Reset(::LoadLibraryA("hhctrl.ocx"));
    HtmlHelpFn fn = nullptr;
    if (p.htmlHelp)
        fn = reinterpret_cast<HtmlHelpFn>(
            reinterpret_cast<void*>(::GetProcAddress(p.htmlHelp.Get(), "HtmlHelpA")));
    if (!fn)
        ShowPanelMessage(owner, IDS_NO_HTML_HELP, MB_OK);
    return fn;
}

// The help viewer shows nothing for a file that is not there: say so instead.
bool HelpFileThere(HWND owner, const char* path) {
    if (::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        return true;
    char format[256], text[MAX_PATH + 256], caption[64];
    LoadText(IDS_NO_HELP_FILE, format, sizeof format);
    FormatText(text, sizeof text, format, path);
    LoadText(IDS_PRODUCT_NAME, caption, sizeof caption);
    ::MessageBoxA(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool AppendMenuText(HMENU menu, UINT command, UINT textId) {
    char text[128];
    LoadText(textId, text, sizeof text);
    return ::AppendMenuA(menu, MF_STRING, command, text) != FALSE;
}

} // namespace

// Whether the online services can work: WININET.DLL loads (and is let go at once).
bool InternetLibraryPresent() {
    HMODULE wininet = ::LoadLibraryA("WININET.DLL");
    if (!wininet)
        return false;
    ::FreeLibrary(wininet);
    return true;
}

void ShowHelpMenu(HWND button) {
    PanelState& p = Panel();
    p.helpMenu.Reset(::CreatePopupMenu()); // the previous one goes
    HMENU menu = p.helpMenu.Get();
    if (!menu || !p.frame)
        return;
    AppendMenuText(menu, IDM_HELP_TOPICS, IDS_MENU_HELP_TOPICS);
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    if (InternetLibraryPresent()) {
        AppendMenuText(menu, IDM_CHECK_VERSION, IDS_MENU_CHECK_VERSION);
        AppendMenuText(menu, IDM_NET_OPTIONS, IDS_MENU_NET_SERVICES);
        ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    }
    AppendMenuText(menu, IDM_ABOUT, IDS_MENU_ABOUT);
    RECT rc;
    ::GetWindowRect(button, &rc);
    // A popup menu of a window that is not in front closes at once.
    ::SetForegroundWindow(p.frame);
    ::TrackPopupMenu(menu, TPM_BOTTOMALIGN | TPM_LEFTALIGN, (rc.left + rc.right) / 2, rc.top, 0,
                     p.frame, nullptr);
}

void ShowHelpContents(HWND owner) {
    char path[MAX_PATH];
    if (!FormatText(path, sizeof path, "%s\\PDLHelp.chm", Panel().installFolder) ||
        !HelpFileThere(owner, path))
        return;
    if (HtmlHelpFn fn = HtmlHelp(owner))
        fn(owner, path, kHhDisplayToc, 0);
}

void ShowContextHelp(HWND owner, DWORD context) {
    char path[MAX_PATH];
    if (!FormatText(path, sizeof path, "%s\\PDLHelp.chm", Panel().installFolder) ||
        !HelpFileThere(owner, path) ||
        !FormatText(path, sizeof path, "%s\\PDLHelp.chm>Context", Panel().installFolder))
        return;
    if (HtmlHelpFn fn = HtmlHelp(owner))
        fn(Panel().frame ? Panel().frame : owner, path, kHhHelpContext, context);
}

void HandleHelpCommand(HWND frame, UINT command) {
    switch (command) {
    case IDM_HELP_TOPICS:
        ShowHelpContents(frame);
        break;
    case IDM_NET_OPTIONS:
        NetOptions(frame);
        break;
    case IDM_CHECK_VERSION:
        CheckProductVersion(frame);
        break;
    case IDM_ABOUT:
        DisplayAboutBox(frame, "Deskline");
        break;
    }
}

} // namespace pdl::panel
