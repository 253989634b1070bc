// OK and "A&pply": the checks before the pass, the pass over the Win32 target, and
// what the frame shows afterwards.
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "common/base/resource_module_win.h"
#include "common/base/text.h"
#include "desktop/messages_win.h"
#include "panel/apply_pass.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

// The pass over the real system: the pages' writes, then the shell's notifications.
class PanelApplyTarget : public ApplyTarget {
public:
    explicit PanelApplyTarget(PanelState& p) : p_(p) {}

    int ItemCount() override { return SystemItemCount(); }
    bool ItemPending(int index) override { return SystemItemPending(index); }
    ItemKind KindOf(int index) override { return SystemItemKind(index); }
    bool WriteItem(int index) override { return WriteSystemItem(index); }
    void ClearItemChange(int index) override { ClearSystemItemChange(index); }

    // Passes the applied animation, not the edited one, which has not been written at this point.
    void SendAnimationOff() override {
        messages::SendAniSupport(false, p_.settings.animation.applied);
    }
    bool WriteColorDepth() override { return WriteIconColorDepth(); }
    // The qualified name reaches the namespace function; the bare name would call this member
    // again without end.
    bool WriteHideInactiveIcons() override { return pdl::panel::WriteHideInactiveIcons(); }
    bool WriteLargeIcons() override { return pdl::panel::WriteLargeIcons(); }
    bool WriteDesktopIcons() override { return WriteDesktopIconsShown(); }
    bool WriteDesktopSupport() override { return pdl::panel::WriteDesktopSupport(); }
    // The pass calls this when either part is pending, so each is tested again, and a part with
    // nothing to write counts as success. Both results are computed before they are combined: if
    // the spacing fails while a font is pending, the font is still written and the result is
    // false.
    bool WriteSpacingAndFont() override {
        const bool spacing = !(p_.settings.spacingX.Pending() || p_.settings.spacingY.Pending()) ||
                             WriteIconSpacing();
        const bool font =
            !p_.settings.fontPageCreated || !p_.settings.titleFont.Pending() || WriteTitleFont();
        return spacing && font;
    }
    bool WriteAnimationSettings(bool sendFinalState) override {
        return pdl::panel::WriteAnimationSettings(sendFinalState);
    }

    void ReportError() override {
        ::MessageBeep(MB_ICONEXCLAMATION);
        ShowPanelMessage(p_.frame, IDS_APPLY_ERROR, MB_OK | MB_ICONEXCLAMATION);
    }
    void NotifyImagesChanged() override {
        ::SHChangeNotify(SHCNE_UPDATEIMAGE, SHCNF_DWORD,
                         reinterpret_cast<void*>(static_cast<INT_PTR>(-1)), nullptr);
    }
    void ReloadCursors() override { ::SystemParametersInfoA(SPI_SETCURSORS, 0, nullptr, 0); }
    void BroadcastMetricsChange() override {
        // Our own frame gets it too and reloads the items at the new size.
        p_.forceReload = true;
        BroadcastWindowMetrics();
        p_.forceReload = false;
    }
    void TakeLayoutSnapshot() override { TakeIconLayoutSnapshot(); }
    void RestoreLayoutSnapshot() override { RestoreIconLayoutSnapshot(); }
    void FreeLayoutSnapshot() override { FreeIconLayoutSnapshot(); }
    bool RebuildNeeded() override { return p_.rebuildNeeded; }
    void RebuildCache() override { RebuildSystemCache(false); }
    void DeleteShellIconCache() override {
        // "%s\ShellIconCache." with the Windows folder without its backslash.
        char folder[MAX_PATH];
        CopyText(folder, sizeof folder, p_.windowsFolder);
        const size_t n = std::strlen(folder);
        if (n > 0 && folder[n - 1] == '\\')
            folder[n - 1] = '\0';
        char path[MAX_PATH];
        if (folder[0] && FormatText(path, sizeof path, "%s\\ShellIconCache.", folder))
            ::DeleteFileA(path); // a missing file is no error
    }
    void RestartShell() override { pdl::panel::RestartShell(); }
    void AskRestartWindows() override { AskRestartForColorDepth(); }

private:
    // Not owned. The target itself lives only for one RunApply call.
    PanelState& p_;
};

// Ends with 1 for OK and 0 for Cancel or closing; ApplyFromButton goes on only with 1.
INT_PTR CALLBACK NoticeProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        CentreOnScreen(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            ::EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
        return TRUE;
    case WM_CLOSE:
        ::EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

bool RunApply() {
    PanelState& p = Panel();
    PanelApplyTarget target(p);
    ApplyContext context;
    context.win9x = p.windows.win9x;
    context.xp = p.windows.xp;
    context.vista = p.windows.vista;
    p.applyRunning = true;
    const ApplyResult result = RunApplyPass(p.settings, context, target);
    p.applyRunning = false;
    if (result.rebuildRan)
        p.rebuildNeeded = false;
    return result.error;
}

void ApplyFromButton(bool closeAfter) {
    PanelState& p = Panel();
    if (!p.frameDialog)
        return;
    HWND apply = ::GetDlgItem(p.frameDialog, IDC_APPLY);
    // The state of the Apply button is the record of unsaved changes. When it is disabled the
    // checks and the pass are skipped, and OK goes straight to closing.
    const bool needed = ::IsWindowEnabled(apply) != FALSE;
    bool error = false;
    if (needed) {
        // Transparency is not applied together with a web desktop. OK in the message drops the
        // edit, in the settings and on the page alike, before the pass can write it; any other
        // answer leaves everything pending.
        if (p.webDesktop && p.settings.transparent.edited) {
            ::MessageBeep(MB_ICONEXCLAMATION);
            if (ShowPanelMessage(p.frame, IDS_TRANSPARENT_WEB, MB_OKCANCEL | MB_ICONEXCLAMATION) !=
                IDOK)
                return;
            p.settings.transparent.edited = false;
            if (HWND desktop = PageWindow(kPageDesktop))
                ClearTransparent(desktop);
        }
        // The notice appears only when system items have changed and the NT 4 desktop update is
        // present. Any result but 1 stops here, which includes the -1 of a dialog that could not
        // be created.
        if (p.settings.changedItems && p.shell.nt4DesktopUpdate &&
            ::DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(IDD_NT4_NOTICE), p.frame,
                              NoticeProc, 0) != 1)
            return;
        ::SetCapture(p.frame);
        ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        error = RunApply();
        ::ReleaseCapture();
        ::SetCursor(p.arrow);
    }
    // After an error the panel stays open even for OK. The close is posted, so it is handled after
    // this function has returned.
    if (closeAfter && !error) {
        ::PostMessageA(p.frameDialog, WM_CLOSE, 0, 0);
        return;
    }
    // Tested again because the pass can show message boxes, and the frame dialog may have gone
    // while their messages were handled.
    if (!p.frameDialog)
        return;
    // The pass has cleared the items' change marks, so a visible list is repainted to match.
    if (IsListPage(p.currentPage))
        if (HWND list = PageWindow(p.currentPage))
            ::InvalidateRect(::GetDlgItem(list, IDC_LIST_ITEMS), nullptr, TRUE);
    ::EnableWindow(apply, FALSE);
    // The page may have no window, hence the test. With no item change left pending, there is
    // nothing for the button to clear.
    if (HWND list = PageWindow(kPageSystemIcons))
        ::EnableWindow(::GetDlgItem(list, IDC_LIST_CLEAR), FALSE);
}

} // namespace pdl::panel
