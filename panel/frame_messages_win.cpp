// The frame's reactions to the system and the other components: a language
// switch (pct_LOADLANGUAGE) and a settings change (WM_SETTINGCHANGE).
#include <windows.h>

#include "common/base/resource_module_win.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "panel/pdlapp_imports_win.h"
#include "resources/PDLPanel/panel_ids.h"

#include <cstdlib>

namespace pdl::panel {

bool LoadPanelLanguagePack();
void DropPanelLanguagePack();
void MeasureIconSizes();

// Loads or drops the language pack, then recreates the frame dialog when rebuild is non-zero.
// Every path answers 1, so the sender can't tell a failed load from a finished one.
LRESULT HandleLoadLanguage(HWND frame, WPARAM load, LPARAM rebuild) {
    PanelState& p = Panel();
    if (load) {
        // The panel's own pack is tried only after the PDLApp resources have loaded. If either
        // fails, the dialog on screen stays as it is.
        if (!LoadPDLAppResources(frame, 1) || !LoadPanelLanguagePack())
            return 1;
    } else if (p.languagePack) {
        DropPanelLanguagePack();
        FreePDLAppResources(1);
    }
    if (!rebuild)
        return 1;
    if (SettingsPending(p.settings, p.Platform()) || p.settings.changedItems) {
        // Rebuilding now would lose the pending edits.
        ShowPanelMessage(frame, IDS_LANGUAGE_NEXT_START, MB_OK);
        return 1;
    }
    char title[64];
    LoadText(IDS_PRODUCT_NAME, title, sizeof title);
    ::SetWindowTextA(frame, title);
    // Destroying the dialog runs its WM_DESTROY branch, which clears the page handles, the tab
    // control and both page-created flags, so the new dialog starts from empty slots.
    if (p.frameDialog)
        ::DestroyWindow(p.frameDialog);
    p.frameDialog = CreateFrameDialog();
    // The new dialog sets closing during its creation when there is no desktop list view; it then
    // stays hidden until the posted WM_CLOSE arrives.
    if (p.frameDialog && !p.closing)
        ::ShowWindow(p.frameDialog, SW_SHOW);
    return 1;
}

namespace {

// "Shell Icon Size" in HKCU\Control Panel\desktop\WindowMetrics; 32 when missing.
int ReadShellIconSize() {
    char text[16] = {};
    if (settings::ReadString(HKEY_CURRENT_USER, settings::kWindowMetrics.path,
                             settings::kShellIconSizeValue, text, sizeof text) != ERROR_SUCCESS)
        return settings::kDefaultShellIconSize;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Text without leading digits, or a number outside 1 to 256, counts as missing: "48" gives 48,
    // "abc" and "300" give 32.
    if (end == text || value <= 0 || value > 256)
        return settings::kDefaultShellIconSize;
    return static_cast<int>(value);
}

} // namespace

int CurrentShellIconSize() {
    return ReadShellIconSize();
}

void HandleSettingChange(HWND frame) {
    PanelState& p = Panel();
    // A change reported during either run is dropped, not queued.
    if (p.rebuildRunning || p.sizeRepairRunning)
        return;
    if (!p.forceReload) {
        ResetDesktopColors();
        RecomputeApply();
        if (p.currentPage == kPageFont && p.pages[kPageFont])
            ::InvalidateRect(p.pages[kPageFont], nullptr, TRUE);
        // Colors are refreshed on every change, but the costly reload below runs only when the
        // stored size differs from the one in use. forceReload skips this test.
        if (ReadShellIconSize() == p.largeIconSize)
            return;
    }
    if (p.windows.nt && p.fileIconInit)
        p.fileIconInit(FALSE);
    // Must come before the refill, which takes its row height from the measured size: 48 gives
    // rows of 72.
    MeasureIconSizes();
    ReloadItems();
    RefillListPage();
}

} // namespace pdl::panel
