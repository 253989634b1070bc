// "View" page (template 51, 60 on Vista): the system-wide icon settings, the Icon
// Color Depth dialog, and their writes in the Apply pass.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "panel/system_items.h"
#include "panel/view_rules.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

constexpr int kHelpIconColorDepth = 201;
constexpr UINT kBcmSetShield = 0x160C; // BCM_SETSHIELD, Vista's common controls

// State of the one View page that can be open. OnSpacingChange and SetSpacingEdit meet in it: the
// first leaves at once while the second has updating set.
struct ViewPage {
    HWND window = nullptr;
    bool updating = false; // the page sets its own edits: no edit of the user's
    // The last accepted number of each edit, which ReadSpacingEdit is given along with the new
    // text.
    int shownX = 0, shownY = 0;
    // Held here because the static controls show these icons without owning them; they are
    // released on WM_DESTROY.
    ScopedIcon vistaPictures[4];
};
ViewPage g_view;

// A control the template does not have is passed over, so one list of rows serves both templates.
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

// Vista shows its pictures at 48 by 48.
void SetVistaPictures(HWND page) {
    static const int kPictures[][2] = {{IDC_VIEW_NOTIFY_ICON, IDI_VISTA_NOTIFY_ICONS},
                                       {IDC_VIEW_SPACING_X_ICON, IDI_VISTA_SPACING_H},
                                       {IDC_VIEW_SPACING_Y_ICON, IDI_VISTA_SPACING_V},
                                       {IDC_VIEW_SPACING_ICON, IDI_VISTA_SPACING}};
    // The count must match both the table above and the vistaPictures array.
    for (int i = 0; i < 4; ++i) {
        // Loaded without LR_SHARED, so each icon belongs to the page and has to be destroyed by
        // it.
        HICON icon = static_cast<HICON>(::LoadImageA(ResourceModule(),
                                                     MAKEINTRESOURCEA(kPictures[i][1]),
                                                     IMAGE_ICON, 48, 48, 0));
        // A picture that fails to load leaves the template's own in place.
        if (!icon)
            continue;
        ::SendDlgItemMessageA(page, kPictures[i][0], STM_SETICON, reinterpret_cast<WPARAM>(icon),
                              0);
        g_view.vistaPictures[i].Reset(icon);
    }
}

void SetCheck(HWND page, int id, bool on) {
    ::CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void ShowDepthText(HWND page) {
    char label[96], name[48], text[160];
    LoadText(IDS_DEPTH_LABEL, label, sizeof label);
    LoadText(DepthNameString(Panel().settings.colorDepth.edited), name, sizeof name);
    // The two texts are joined without a separator; a space between them has to be part of the
    // label string.
    FormatText(text, sizeof text, "%s%s", label, name);
    ::SetDlgItemTextA(page, IDC_VIEW_DEPTH_TEXT, text);
}

void SetSpacingEdit(HWND page, int spinId, int shown) {
    // Changing the position or the text sends EN_CHANGE before the call returns. Without the flag,
    // OnSpacingChange would take the page's own number for typing. The range is set before the
    // position, since the up-down limits a position to its range.
    g_view.updating = true;
    ::SendDlgItemMessageA(page, spinId, UDM_SETRANGE32, kSpacingMin, kSpacingMax);
    ::SendDlgItemMessageA(page, spinId, UDM_SETPOS32, 0, shown);
    // The buddy's text, also where an up-down does not set it itself.
    ::SetDlgItemInt(page, spinId == IDC_VIEW_SPACING_X_SPIN ? IDC_VIEW_SPACING_X : IDC_VIEW_SPACING_Y,
                    static_cast<UINT>(shown), FALSE);
    g_view.updating = false;
}

// Shows the edited values and loads none itself, so LoadViewSettings must have filled them for the
// page to match the system.
void InitPage(HWND page) {
    PanelState& p = Panel();
    g_view.window = page;
    InitPageDialog(page);
    ShowRowsForSystem(page);
    // The large icons box is set before Vista only; on Vista the overlays button gets the shield,
    // as its dialog needs an administrator.
    if (p.windows.vista) {
        SetVistaPictures(page);
        ::SendDlgItemMessageA(page, IDC_VIEW_OVERLAYS, kBcmSetShield, 0, TRUE);
    } else {
        SetCheck(page, IDC_VIEW_LARGE_ICONS, p.settings.largeIcons.edited);
    }
    if (p.windows.XpOrVista())
        SetCheck(page, IDC_VIEW_HIDE_INACTIVE, p.settings.hideInactiveIcons.edited);
    else
        ShowDepthText(page);
    // Kept before the edits are filled, so the first edit by the user already has a number to go
    // back to.
    g_view.shownX = ShownSpacing(p.settings.spacingX.edited, p.largeIconSize);
    g_view.shownY = ShownSpacing(p.settings.spacingY.edited, p.largeIconSize);
    SetSpacingEdit(page, IDC_VIEW_SPACING_X_SPIN, g_view.shownX);
    SetSpacingEdit(page, IDC_VIEW_SPACING_Y_SPIN, g_view.shownY);
}

// EN_CHANGE of a spacing edit: the number, or a beep and the number put right.
void OnSpacingChange(HWND page, int editId) {
    if (g_view.updating)
        return;
    PanelState& p = Panel();
    const bool horizontal = editId == IDC_VIEW_SPACING_X;
    // A reference, so the accepted number written below stays in the page state for the next edit.
    int& shown = horizontal ? g_view.shownX : g_view.shownY;
    char text[24] = {};
    ::GetDlgItemTextA(page, editId, text, sizeof text);
    const SpacingEdit edit = ReadSpacingEdit(text, shown);
    if (edit.beep)
        ::MessageBeep(MB_OK);
    shown = edit.shown;
    // The corrected number is put back and selected whole, so the next key typed replaces it.
    // SetSpacingEdit holds the flag, so this does not come round again.
    if (edit.rewrite) {
        SetSpacingEdit(page, horizontal ? IDC_VIEW_SPACING_X_SPIN : IDC_VIEW_SPACING_Y_SPIN, shown);
        ::SendDlgItemMessageA(page, editId, EM_SETSEL, 0, -1);
    }
    SettingPair<int32_t>& spacing = horizontal ? p.settings.spacingX : p.settings.spacingY;
    // The edit shows the gap between icons, while the setting counts the icon as well: a gap of 43
    // with 32 pixel icons is stored as 75.
    const int iconSize = p.largeIconSize;
    // The number the stored spacing shows stands for the stored spacing, which
    // may lie beyond what the edit can show (never written back by itself).
    spacing.edited =
        shown == ShownSpacing(spacing.applied, iconSize) ? spacing.applied : shown + iconSize;
    RecomputeApply();
}

// The display's depth; a test run names another in PDL_DISPLAY_DEPTH, since its
// display cannot be switched to fewer colors.
int DisplayDepth() {
    char text[8] = {};
    const DWORD n = ::GetEnvironmentVariableA("PDL_DISPLAY_DEPTH", text, sizeof text);
    // Zero means the variable is unset or empty, and a value of sizeof text or more means it did
    // not fit. Both cases, and a text that gives no positive depth, fall through to the panel's
    // own figure.
    if (n > 0 && n < sizeof text) {
        const int depth = ParseIconDepth(text);
        if (depth > 0)
            return depth;
    }
    return Panel().displayDepth;
}

// Works on the edited depth alone. It ends with 1 for OK and 0 for Cancel or closing, and
// ViewPageProc refreshes its text and the Apply state on 1.
INT_PTR CALLBACK DepthDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    // The position in this table is the button number that the depth rules take and return, so the
    // order must agree with them. The first and last entries also bound the range CheckRadioButton
    // clears.
    static const int kButtons[kDepthButtons] = {IDC_DEPTH_4, IDC_DEPTH_16, IDC_DEPTH_24};
    PanelState& p = Panel();
    switch (msg) {
    case WM_INITDIALOG: {
        CentreOnScreen(dialog);
        char notice[256];
        const int display = DisplayDepth();
        LoadText(DepthNoticeString(display), notice, sizeof notice);
        ::SetDlgItemTextA(dialog, IDC_DEPTH_NOTICE, notice);
        ::CheckRadioButton(dialog, IDC_DEPTH_4, IDC_DEPTH_24,
                           kButtons[DepthButtonFor(p.settings.colorDepth.edited)]);
        for (int b = 0; b < kDepthButtons; ++b)
            ::EnableWindow(::GetDlgItem(dialog, kButtons[b]),
                           DepthButtonEnabled(b, display));
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            // Stays -1 when no button is checked; DepthAfterDialog gets that together with the old
            // depth and decides what to keep.
            int checked = -1;
            for (int b = 0; b < kDepthButtons; ++b)
                if (::IsDlgButtonChecked(dialog, kButtons[b]) == BST_CHECKED)
                    checked = b;
            p.settings.colorDepth.edited = DepthAfterDialog(p.settings.colorDepth.edited, checked);
            ::EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            ::EndDialog(dialog, 0);
            return TRUE;
        case IDC_DEPTH_MORE_INFO:
            ShowContextHelp(dialog, kHelpIconColorDepth);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        ::EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// planes times bits of the bitmap behind the shell's large image list; 0 when unknown.
int SystemImageListDepth() {
    SHFILEINFOA info = {};
    // With SHGFI_SYSICONINDEX the call returns the system image list itself. It belongs to the
    // shell and must not be destroyed here.
    auto list = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_LARGEICON));
    IMAGEINFO image = {};
    // Image 0 is asked about, so the list needs at least one image. Any failure gives 0, which
    // LoadViewSettings reads as "keep the registry's depth".
    if (!list || ImageList_GetImageCount(list) < 1 || !ImageList_GetImageInfo(list, 0, &image) ||
        !image.hbmImage)
        return 0;
    BITMAP bm = {};
    if (::GetObjectA(image.hbmImage, sizeof bm, &bm) != sizeof bm)
        return 0;
    // One plane of 32 bits gives 32.
    return bm.bmPlanes * bm.bmBitsPixel;
}

bool ReadText(HKEY root, const char* path, const char* value, char* out, size_t cap) {
    return settings::ReadString(root, path, value, out, cap) == ERROR_SUCCESS;
}

// The slot number, put through the format, is the name of the registry value. A value that cannot
// be read is passed on as null, which keeps it apart from one that is present but empty.
uint32_t ReadOverlayState(int slot) {
    char value[MAX_PATH + 16];
    char name[8];
    FormatText(name, sizeof name, settings::kShellIconValueFormat, slot);
    const bool present = ReadText(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, name, value,
                                  sizeof value);
    return OverlayChoiceFor(present ? value : nullptr, slot, PanelLeadBytes());
}

// Sent, never waited on for a hung window.
void BroadcastSettingChange(WPARAM what, const char* area) {
    // Receives the reply SendMessageTimeoutA hands back; neither it nor a timeout is reported to
    // the caller.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, what, reinterpret_cast<LPARAM>(area),
                          SMTO_ABORTIFHUNG, 5000, &ignored);
}


} // namespace

// Reads the system's current values into the settings; the page shows them and the write functions
// below send the edited ones back.
void LoadViewSettings() {
    PanelState& p = Panel();
    PanelSettings& s = p.settings;
    char text[32];
    int depth = ParseIconDepth(ReadText(HKEY_CURRENT_USER, settings::kWindowMetrics.path,
                                        settings::kShellIconBppValue, text, sizeof text)
                                   ? text
                                   : nullptr);
    // The depth of the image list in use wins over the registry text, which counts only when that
    // depth is unknown.
    if (const int listDepth = SystemImageListDepth())
        depth = listDepth;
    s.colorDepth.Load(depth);

    // Without the value the shell hides inactive icons: its own default.
    DWORD autoTray = 1;
    // The value is set to 1 again on failure, so the result does not depend on what a failed read
    // left in it.
    if (settings::ReadDword(HKEY_CURRENT_USER, settings::kExplorer.path,
                            settings::kEnableAutoTrayValue, &autoTray) != ERROR_SUCCESS)
        autoTray = 1;
    s.hideInactiveIcons.Load(autoTray != 0);
    s.largeIcons.Load(CurrentShellIconSize() == kLargeIconSize);

    ICONMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoA(SPI_GETICONMETRICS, sizeof metrics, &metrics, 0)) {
        s.spacingX.Load(metrics.iHorzSpacing);
        s.spacingY.Load(metrics.iVertSpacing);
    } else {
        // Without the icon metrics the spacing comes from the system metrics, which also count the
        // icon in the spacing.
        s.spacingX.Load(::GetSystemMetrics(SM_CXICONSPACING));
        s.spacingY.Load(::GetSystemMetrics(SM_CYICONSPACING));
    }

    // The overlays are plain values and not pairs, so they are assigned directly.
    s.overlays[kOverlayShortcut] = ReadOverlayState(kShortcutSlot);
    s.overlays[kOverlayShare] = ReadOverlayState(kShareSlot);
    // The shields count as on unless Vista's stored choice says otherwise; before Vista it is not
    // looked up at all.
    s.overlays[kOverlayShield] = kShieldsOn;
    if (p.windows.vista) {
        char down[8];
        s.overlays[kOverlayShield] = ShieldChoiceFor(
            settings::ReadProductString(settings::kHandlerDataKey, settings::kShieldsDownValue,
                                        down, sizeof down) == ERROR_SUCCESS
                ? down
                : nullptr);
    }
}

INT_PTR CALLBACK ViewPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM) {
    PanelState& p = Panel();
    switch (msg) {
    case WM_INITDIALOG:
        InitPage(page);
        return TRUE;
    case WM_DESTROY:
        g_view.window = nullptr;
        // The icons were loaded for this window, so they go with it; the next opening loads them
        // again.
        for (ScopedIcon& icon : g_view.vistaPictures)
            icon.Reset();
        return FALSE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // Tested before the click filter below, which would drop EN_CHANGE.
        if (HIWORD(wParam) == EN_CHANGE &&
            (id == IDC_VIEW_SPACING_X || id == IDC_VIEW_SPACING_Y)) {
            OnSpacingChange(page, id);
            return TRUE;
        }
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        switch (id) {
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
            // The Apply state is worked out again however the overlays dialog ends, since its
            // result is not looked at here.
            if (RequireAdministrator(page)) {
                ShowOverlaysDialog(page);
                RecomputeApply();
            }
            return TRUE;
        case IDC_VIEW_DEPTH_BUTTON:
            // Compared with 1 because DialogBoxParamA gives -1 when the dialog cannot be created,
            // which must not pass for OK.
            if (::DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(IDD_ICON_DEPTH), page,
                                  DepthDialogProc, 0) == 1) {
                ShowDepthText(page);
                RecomputeApply();
            }
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

// "Shell Icon BPP"; the restart question comes at the end of the pass.
bool WriteIconColorDepth() {
    return WriteWindowMetric(settings::kShellIconBppValue, Panel().settings.colorDepth.edited);
}

// Through the shell's own Taskbar properties; the value counts as applied
// whatever the outcome, but a dialog never found is reported.
bool WriteHideInactiveIcons() {
    PanelState& p = Panel();
    const bool done = ApplyThroughTaskbarProperties(p.settings.hideInactiveIcons.edited);
    // Vista gets no broadcast; on other systems it is sent even if the properties dialog was not
    // found.
    if (!p.windows.vista)
        BroadcastSettingChange(0, "TraySettings");
    return done;
}

// Has to run before WriteIconSpacing in a pass: it changes the edited spacings, and that function
// writes what is then pending.
bool WriteLargeIcons() {
    PanelState& p = Panel();
    const bool on = p.settings.largeIcons.edited;
    const int size = on ? kLargeIconSize : kNormalIconSize;
    // If the size cannot be written, the spacings and the known icon size stay as they are, still
    // matching the system.
    if (!WriteWindowMetric(settings::kShellIconSizeValue, size))
        return false;
    // The gaps between icons stay as they were around the bigger or smaller icon.
    p.settings.spacingX.edited = SpacingForIconSize(p.settings.spacingX.edited, on);
    p.settings.spacingY.edited = SpacingForIconSize(p.settings.spacingY.edited, on);
    // The gaps in the spacing edits are counted from this size, so it has to change together with
    // the spacings above.
    p.largeIconSize = size;
    return true;
}

// Each direction is written on its own: a failure in one is remembered for the result but does not
// keep the other from being tried.
bool WriteIconSpacing() {
    PanelState& p = Panel();
    bool ok = true;
    const struct {
        SettingPair<int32_t>& pair;
        UINT action;
    } axes[] = {{p.settings.spacingX, SPI_ICONHORIZONTALSPACING},
                {p.settings.spacingY, SPI_ICONVERTICALSPACING}};
    for (const auto& axis : axes) {
        if (!axis.pair.Pending())
            continue;
        // For these actions the new spacing travels in the second argument and the pointer must be
        // null; with a pointer the call would read the current spacing instead.
        if (!::SystemParametersInfoA(axis.action, static_cast<UINT>(axis.pair.edited), nullptr,
                                     SPIF_UPDATEINIFILE)) {
            ok = false;
            continue;
        }
        // Sent after a successful write only, with the action as the reason, so windows can tell
        // which spacing changed.
        BroadcastSettingChange(axis.action, nullptr);
    }
    return ok;
}

} // namespace pdl::panel
