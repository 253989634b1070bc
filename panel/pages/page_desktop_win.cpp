// "Desktop" page: desktop support and text colors (template 53), or on Vista the
// desktop icons shown (template 59).
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include "config/settings.h"
#include "config/settings_win.h"
#include "desktop/messages_win.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

constexpr char kAdvancedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
constexpr char kShadowValue[] = "ListviewShadow";
constexpr char kAppearanceKey[] = "Control Panel\\Appearance";
constexpr char kCustomColorsValue[] = "CustomColors";
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// What the page read, so that bits it does not edit are written back as found.
struct DesktopPageState {
    settings::DesktopFlags flags;
    settings::TextColorSettings colors;
    COLORREF desktopColor = 0, defaultText = 0;
    ScopedBrush textBrush, backBrush;
};
DesktopPageState g_desk;

HWND ListView() {
    return FindPanelDesktopListView();
}

// Pings on every call and keeps nothing, so two calls in one pass can answer differently once the
// component has been loaded or taken down.
bool ComponentLoaded() {
    return messages::PingDesktop() == messages::kReplyLoaded;
}

// Answers -1 when there is no list view, the send fails or it times out. The timeout and
// SMTO_ABORTIFHUNG keep a hung desktop window from blocking the panel.
LRESULT SendToList(HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR answer = 0;
    if (!list || !::SendMessageTimeoutA(list, msg, wParam, lParam, SMTO_ABORTIFHUNG,
                                        messages::kSendTimeoutMs, &answer))
        return -1;
    return static_cast<LRESULT>(answer);
}

// Text is white only when the display shows the desktop color as black; any other nearest color
// gives black text. On a true-color display RGB(0, 0, 0) leads to white and RGB(0, 0, 128) to
// black.
void DeriveColors() {
    g_desk.desktopColor = ::GetSysColor(COLOR_BACKGROUND);
    HDC dc = ::GetDC(nullptr);
    const COLORREF nearest = ::GetNearestColor(dc, g_desk.desktopColor);
    ::ReleaseDC(nullptr, dc);
    g_desk.defaultText = nearest == kBlack ? kWhite : kBlack;
}

void LoadDesktopSettings() {
    PanelState& p = Panel();
    PanelSettings& s = p.settings;
    // Must come first: the derived colors are the fallbacks used for text and back below.
    DeriveColors();
    const LRESULT listText = SendToList(ListView(), LVM_GETTEXTCOLOR, 0, 0);
    COLORREF text = listText == -1 ? g_desk.defaultText : static_cast<COLORREF>(listText);
    COLORREF back = g_desk.desktopColor;
    g_desk.colors = settings::ReadTextColorSettings();
    using TC = settings::TextColorSettings;
    // A stored custom color overrides both the list view's present color and the derived one. The
    // mask drops the top byte, which is not part of an RGB value: 0x01FF8000 becomes 0xFF8000.
    if (g_desk.colors.Has(TC::kCustomTextColor))
        text = g_desk.colors.textColor & 0xFFFFFF;
    if (g_desk.colors.Has(TC::kCustomBackground))
        back = g_desk.colors.backgroundColor & 0xFFFFFF;
    s.textColor.Load(text);
    s.backColor.Load(back);
    // With a web desktop the box starts clear even if the stored flag is set.
    s.transparent.Load(g_desk.colors.Has(TC::kTransparent) && !p.webDesktop);
    s.useWindowsDefaults.Load(g_desk.colors.Has(TC::kUseWindowsDefaults));
    DWORD shadow = 0;
    // A missing or unreadable value counts as no shadow.
    const bool shadowRead = settings::ReadDword(HKEY_CURRENT_USER, kAdvancedKey, kShadowValue,
                                                &shadow) == ERROR_SUCCESS;
    s.dropShadow.Load(shadowRead && shadow != 0);
    g_desk.flags = settings::ReadDesktopFlags();
    s.desktopSupport.Load(g_desk.flags.SupportEnabled());
    s.trayIcon.Load(g_desk.flags.TrayIconShown());
    // One stored value feeds two pairs, the whole value and its on state. WriteAnimationSettings
    // derives the second from the first again before storing.
    const settings::AnimationSettings animation = settings::ReadAnimationSettings();
    s.animation.Load(animation.value);
    s.animationOn.Load(animation.On());
}

void Enable(HWND page, int id, bool on) {
    if (HWND control = ::GetDlgItem(page, id))
        ::EnableWindow(control, on ? TRUE : FALSE);
}

// Works from the edited values, not from the boxes, so a handler has to update those first.
// Controls absent from the template are skipped by Enable.
void UpdateEnabling(HWND page) {
    const PanelSettings& s = Panel().settings;
    const bool support = s.desktopSupport.edited;
    for (int id : {IDC_DESK_TRAY, IDC_DESK_ICON, IDC_DESK_ANIMATION, IDC_DESK_ANIMATION_ICON,
                   IDC_DESK_DEFAULTS, IDC_DESK_SHADOW})
        Enable(page, id, support);
    // The color controls need support on and both Windows defaults and the drop shadow off.
    // Checking the shadow alone therefore grays them and hides the sample.
    const bool colors = support && !s.useWindowsDefaults.edited && !s.dropShadow.edited;
    // Walks the ids as a range, so those from the text label to the transparent box must stay
    // consecutive and contain nothing but color controls.
    for (int id = IDC_DESK_TEXT_LABEL; id <= IDC_DESK_TRANSPARENT; ++id)
        Enable(page, id, colors);
    if (HWND sample = ::GetDlgItem(page, IDC_DESK_SAMPLE))
        ::ShowWindow(sample, colors ? SW_SHOWNA : SW_HIDE);
    ::InvalidateRect(page, nullptr, TRUE);
}

void SetCheck(HWND page, int id, bool on) {
    ::CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void InitDesktopPage(HWND page) {
    PanelSettings& s = Panel().settings;
    LoadDesktopSettings();
    s.componentLoaded = ComponentLoaded();
    // Checked means support is on and the component answered; indeterminate means support is on
    // but it did not answer; unchecked means support is off, whatever the ping said.
    const UINT support = !s.desktopSupport.applied ? BST_UNCHECKED
                         : s.componentLoaded       ? BST_CHECKED
                                                   : BST_INDETERMINATE;
    ::CheckDlgButton(page, IDC_DESK_SUPPORT, support);
    SetCheck(page, IDC_DESK_TRAY, s.trayIcon.applied);
    SetCheck(page, IDC_DESK_TRANSPARENT, s.transparent.applied);
    SetCheck(page, IDC_DESK_SHADOW, s.dropShadow.applied);
    SetCheck(page, IDC_DESK_DEFAULTS, s.useWindowsDefaults.applied);
    UpdateEnabling(page);
}

// The user's custom colors: 16 COLORREFs, read before and written after every OK.
void ReadCustomColors(COLORREF (&custom)[16]) {
    for (COLORREF& c : custom)
        c = kWhite;
    // Read into a separate array so that a short or failed read cannot disturb the white defaults.
    // A stored value of 60 bytes instead of 64 is ignored as a whole.
    COLORREF stored[16];
    DWORD size = 0;
    if (settings::ReadBinary(HKEY_CURRENT_USER, kAppearanceKey, kCustomColorsValue, stored,
                             sizeof stored, &size) == ERROR_SUCCESS &&
        size == sizeof stored)
        for (int i = 0; i < 16; ++i)
            custom[i] = stored[i];
}

void ChooseButtonColor(HWND page, int id) {
    PanelSettings& s = Panel().settings;
    COLORREF custom[16];
    ReadCustomColors(custom);
    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = page;
    cc.rgbResult = g_desk.desktopColor;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_SOLIDCOLOR;
    // Cancel and failure both return here, leaving the edited color and the stored custom colors
    // as they were.
    if (!::ChooseColorA(&cc))
        return;
    settings::WriteBinaryBestEffort(HKEY_CURRENT_USER, kAppearanceKey, kCustomColorsValue, custom,
                                    sizeof custom);
    (id == IDC_DESK_TEXT_COLOR ? s.textColor : s.backColor).edited = cc.rgbResult & 0xFFFFFF;
    ::InvalidateRect(::GetDlgItem(page, id), nullptr, TRUE);
    ::InvalidateRect(::GetDlgItem(page, IDC_DESK_SAMPLE), nullptr, TRUE);
    RecomputeApply();
}

// Paints the whole owner-drawn button: face, edge, swatch, then the focus rectangle. Colors come
// from the edited values, so a choice is visible before Apply.
void DrawColorButton(const DRAWITEMSTRUCT& item) {
    const PanelSettings& s = Panel().settings;
    RECT rc = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(item.hDC, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DrawEdge(item.hDC, &rc, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // DrawEdge is called without BF_ADJUST, so rc is still the full button and the inset of 4
    // covers the edge too: a 60 by 20 button gets a 52 by 12 swatch.
    RECT swatch = rc;
    ::InflateRect(&swatch, -4, -4);
    const bool gray = s.useWindowsDefaults.edited || (item.itemState & ODS_DISABLED);
    const COLORREF color = gray ? ::GetSysColor(COLOR_GRAYTEXT)
                           : item.CtlID == IDC_DESK_TEXT_COLOR ? s.textColor.edited
                                                               : s.backColor.edited;
    HBRUSH brush = ::CreateSolidBrush(color);
    if (brush) {
        ::FillRect(item.hDC, &swatch, brush);
        ::DeleteObject(brush);
    }
    // An inset of 3 puts the focus rectangle one pixel outside the swatch, so the two do not
    // overlap.
    if (item.itemState & ODS_FOCUS) {
        RECT focus = rc;
        ::InflateRect(&focus, -3, -3);
        ::DrawFocusRect(item.hDC, &focus);
    }
}

// Sets up the sample text's colors and returns the brush for its background. The dialog manager
// does not free that brush, and it must stay alive after the return, so it belongs to the panel
// state.
INT_PTR SampleColors(HDC dc) {
    const PanelSettings& s = Panel().settings;
    if (s.useWindowsDefaults.edited) {
        ::SetTextColor(dc, g_desk.defaultText);
        ::SetBkColor(dc, g_desk.desktopColor);
    } else {
        ::SetTextColor(dc, s.textColor.edited);
        if (s.transparent.edited) {
            ::SetBkMode(dc, TRANSPARENT);
        } else {
            ::SetBkMode(dc, OPAQUE);
            ::SetBkColor(dc, s.backColor.edited);
        }
    }
    return reinterpret_cast<INT_PTR>(Panel().desktopBrush.Get());
}

// The check boxes change an edited value and then share the update at the end. The color and
// animation cases return early, because the functions they call recompute Apply themselves.
bool OnCommand(HWND page, WPARAM wParam) {
    if (HIWORD(wParam) != BN_CLICKED)
        return false;
    PanelSettings& s = Panel().settings;
    const int id = LOWORD(wParam);
    const bool checked = ::IsDlgButtonChecked(page, id) == BST_CHECKED;
    switch (id) {
    case IDC_DESK_SUPPORT:
        // Two states for the user: the indeterminate state only shows a component not loaded.
        s.desktopSupport.edited = !s.desktopSupport.edited;
        // Puts the box in step with the edited value, whatever state the click left. Starting from
        // indeterminate, where support is on, one click turns support off and clears the box.
        SetCheck(page, id, s.desktopSupport.edited);
        break;
    case IDC_DESK_TRAY:
        s.trayIcon.edited = checked;
        break;
    case IDC_DESK_TRANSPARENT:
        s.transparent.edited = checked;
        break;
    case IDC_DESK_DEFAULTS:
        s.useWindowsDefaults.edited = checked;
        break;
    case IDC_DESK_SHADOW:
        s.dropShadow.edited = checked;
        break;
    case IDC_DESK_TEXT_COLOR:
    case IDC_DESK_BACK_COLOR:
        ChooseButtonColor(page, id);
        return true;
    case IDC_DESK_ANIMATION:
        ShowAnimationDialog(page);
        return true;
    default:
        return false;
    }
    UpdateEnabling(page);
    RecomputeApply();
    return true;
}

// The load step's results that are normal: the component answers through the
// shell's own loading, not through the class object.
bool NormalLoadResult(HRESULT hr) {
    return SUCCEEDED(hr) || hr == E_NOTIMPL || hr == CLASS_E_CLASSNOTAVAILABLE;
}

// The tray window is the sign that the program already runs, so a second copy is not started. A
// failed start is not reported.
void StartTrayProgram() {
    if (messages::FindTrayWindow())
        return;
    // The 16 extra bytes cover the backslash, the 10-character program name and the terminator, 12
    // in all.
    char program[MAX_PATH + 16];
    wsprintfA(program, "%s\\PDLmgr.exe", Panel().installFolder);
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    if (::CreateProcessA(program, nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                         nullptr, nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
}

// False when the manager could not be registered to start with Windows; the
// component is brought up all the same.
bool LoadDesktopSupport() {
    const PanelState& p = Panel();
    // The quotes keep a folder name with spaces together when Windows reads the command line at
    // logon.
    char run[MAX_PATH + 16];
    wsprintfA(run, "\"%s\\PDLmgr.exe\"", p.installFolder);
    const bool registered =
        settings::WriteString(settings::RootKey(settings::kRun.hive), settings::kRun.path,
                              settings::kRunValue, run) == ERROR_SUCCESS;
    const messages::BringUpOutcome up = messages::BringUpDesktopComponent();
    // Only a load that was requested and came back with an unusual result gets a message. After
    // the message the tray program is still started; the Windows Me case returns before that.
    if (up.result == messages::BringUpResult::LoadRequested && !NormalLoadResult(up.loadResult)) {
        // Windows Me refuses the load inside an input-synchronous call: silently.
        if (p.windows.me && up.loadResult == RPC_E_CANTCALLOUT_ININPUTSYNCCALL)
            return registered;
        char format[128] = {}, text[160];
        if (::LoadStringA(p.languagePack ? p.languagePack.Get() : p.instance, IDS_LOAD_STATUS,
                          format, sizeof format) > 0) {
            wsprintfA(text, format, static_cast<unsigned>(up.loadResult));
            ::MessageBoxA(nullptr, text, "Pictora Deskline", MB_ICONINFORMATION);
        }
    }
    StartTrayProgram();
    return registered;
}

bool AskToLoad() {
    return ShowPanelMessage(Panel().frame, IDS_LOAD_SUPPORT_ASK,
                            MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

// The colors reach the desktop list view at once, whether the component runs or not.
void ColorListView() {
    const PanelSettings& s = Panel().settings;
    HWND list = ListView();
    if (!list)
        return;
    COLORREF text = s.textColor.edited, back = s.backColor.edited;
    // Windows defaults win over transparency, and transparency wins over a chosen background.
    if (s.useWindowsDefaults.edited) {
        text = kWhite;
        back = g_desk.desktopColor;
    } else if (s.transparent.edited) {
        // CLR_NONE tells the list view to paint no background behind the item text, so the
        // wallpaper shows through.
        back = CLR_NONE;
    }
    SendToList(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(text));
    SendToList(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
    ::InvalidateRect(list, nullptr, TRUE);
    ::UpdateWindow(list);
}

bool WriteTextColors() {
    PanelSettings& s = Panel().settings;
    using TC = settings::TextColorSettings;
    // Starts from the settings as they were read, so flags not touched here go back unchanged.
    TC& c = g_desk.colors;
    c.Set(TC::kUseWindowsDefaults, s.useWindowsDefaults.edited);
    // Only a changed color gets its custom flag. Without this test, applying another setting would
    // store a color merely derived from the desktop as the user's own choice.
    if (s.textColor.Pending()) {
        c.Set(TC::kCustomTextColor, true);
        c.textColor = s.textColor.edited;
    }
    if (s.backColor.Pending()) {
        c.Set(TC::kCustomBackground, true);
        c.backgroundColor = s.backColor.edited;
    }
    if (s.transparent.Pending())
        c.Set(TC::kTransparent, s.transparent.edited);
    // The pairs are committed even when the write fails. The false result carries the error to the
    // Apply pass, while the list view already has the new colors.
    const bool stored = settings::WriteTextColorSettings(c) == ERROR_SUCCESS;
    ColorListView();
    s.textColor.Commit();
    s.backColor.Commit();
    s.transparent.Commit();
    s.useWindowsDefaults.Commit();
    return stored;
}

// The "Desktop Animation" dialog edits a working copy; OK makes it the edited value.
settings::AnimationSettings g_working;

// Seconds shown for the stored length: 5 when none, else within 2..60.
int ShownSeconds(const settings::AnimationSettings& a) {
    // Whole seconds, rounded down and then limited: 0 ms shows 5, 1500 ms gives 1 and shows 2,
    // 90000 ms gives 90 and shows 60.
    const int seconds = static_cast<int>(a.PlayLengthMs() / 1000);
    if (a.PlayLengthMs() == 0)
        return 5;
    return seconds < 2 ? 2 : seconds > 60 ? 60 : seconds;
}

// Setting the edit field raises EN_CHANGE, so callers set g_settingLength around this call.
void ShowLength(HWND dialog) {
    ::SendDlgItemMessageA(dialog, IDC_ANI_LENGTH_SPIN, UDM_SETPOS32, 0, ShownSeconds(g_working));
    ::SetDlgItemInt(dialog, IDC_ANI_LENGTH, ShownSeconds(g_working), FALSE);
}

void EnableAnimationRows(HWND dialog) {
    // Modes 2 and 3 allow the do-not-stop box; the length and until-end controls belong to mode 3
    // alone.
    const uint32_t mode = g_working.ModeBits();
    Enable(dialog, IDC_ANI_DO_NOT_STOP, mode == 2 || mode == 3);
    for (int id : {IDC_ANI_LENGTH, IDC_ANI_LENGTH_SPIN, IDC_ANI_UNTIL_END})
        Enable(dialog, id, mode == 3);
}

bool g_settingLength = false; // our own SetDlgItemInt, not the user's typing

void OnLengthChanged(HWND dialog) {
    if (g_settingLength)
        return;
    char text[16] = {};
    ::GetDlgItemTextA(dialog, IDC_ANI_LENGTH, text, sizeof text);
    BOOL number = FALSE;
    const UINT seconds = ::GetDlgItemInt(dialog, IDC_ANI_LENGTH, &number, FALSE);
    if (!text[0])
        return; // the user is still typing
    // An accepted value goes straight into the working copy in milliseconds, so 12 becomes 12000.
    // Anything else, such as 75, beeps and the field returns to the stored length.
    if (number && seconds >= 2 && seconds <= 60) {
        g_working.SetPlayLengthMs(seconds * 1000);
        return;
    }
    ::MessageBeep(MB_OK);
    // EN_CHANGE is sent while SetDlgItemInt is still running, so a flag held just for this call is
    // enough to stop the handler from entering itself.
    g_settingLength = true;
    ShowLength(dialog);
    g_settingLength = false;
}

INT_PTR CALLBACK AnimationDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: {
        CentreOnScreen(dialog);
        const uint32_t mode = g_working.ModeBits();
        // The radio button ids must be consecutive and in the order of the mode numbers, as mode 2
        // selects IDC_ANI_NONE + 2. A mode above 3 has no button, so none is selected.
        if (mode <= 3)
            ::CheckRadioButton(dialog, IDC_ANI_NONE, IDC_ANI_ROTATION,
                               IDC_ANI_NONE + static_cast<int>(mode));
        ::SendDlgItemMessageA(dialog, IDC_ANI_LENGTH_SPIN, UDM_SETRANGE32, 0, 60);
        // Without the flag, filling the field would look like typing and write the shown, limited
        // length over the stored one.
        g_settingLength = true;
        ShowLength(dialog);
        g_settingLength = false;
        SetCheck(dialog, IDC_ANI_UNTIL_END, g_working.PlayUntilEnd());
        SetCheck(dialog, IDC_ANI_DO_NOT_STOP, g_working.DoNotStop());
        EnableAnimationRows(dialog);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // Handled before the click test below, which would otherwise drop this notification.
        if (id == IDC_ANI_LENGTH && HIWORD(wParam) == EN_CHANGE) {
            OnLengthChanged(dialog);
            return TRUE;
        }
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        const bool checked = ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
        if (id >= IDC_ANI_NONE && id <= IDC_ANI_ROTATION) {
            using Mode = settings::AnimationMode;
            const Mode mode = static_cast<Mode>(id - IDC_ANI_NONE);
            g_working.SetMode(mode);
            // Choosing rotation takes over what its controls show, since they may hold values not
            // yet in the working copy. A field that is not a number falls back to the stored
            // length.
            if (mode == Mode::Rotation) {
                BOOL number = FALSE;
                UINT seconds = ::GetDlgItemInt(dialog, IDC_ANI_LENGTH, &number, FALSE);
                if (!number)
                    seconds = static_cast<UINT>(ShownSeconds(g_working));
                // The same limits as in ShownSeconds: 0 becomes 2 and 90 becomes 60.
                seconds = seconds < 2 ? 2 : seconds > 60 ? 60 : seconds;
                g_working.SetPlayLengthMs(seconds * 1000);
                g_working.SetPlayUntilEnd(::IsDlgButtonChecked(dialog, IDC_ANI_UNTIL_END) ==
                                          BST_CHECKED);
            }
            // The two modes that enable the do-not-stop box also take its state. The other modes
            // leave that flag in the working copy alone.
            if (mode == Mode::All || mode == Mode::Rotation)
                g_working.SetDoNotStop(::IsDlgButtonChecked(dialog, IDC_ANI_DO_NOT_STOP) ==
                                       BST_CHECKED);
            EnableAnimationRows(dialog);
            return TRUE;
        }
        switch (id) {
        case IDC_ANI_UNTIL_END:
            g_working.SetPlayUntilEnd(checked);
            return TRUE;
        case IDC_ANI_DO_NOT_STOP:
            g_working.SetDoNotStop(checked);
            return TRUE;
        // The id becomes the result of DialogBoxParamA, where ShowAnimationDialog tells OK from
        // Cancel by it.
        case IDOK:
        case IDCANCEL:
            ::EndDialog(dialog, id);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

} // namespace

void ShowAnimationDialog(HWND owner) {
    PanelState& p = Panel();
    // The dialog works on this copy in g_working, so Cancel needs no undo: the edited value is
    // replaced only after IDOK.
    g_working.value = p.settings.animation.edited;
    // Bits 12-15 are not ours to keep once the dialog has opened.
    g_working.value &= ~0xF000u;
    if (::DialogBoxParamA(p.languagePack ? p.languagePack.Get() : p.instance,
                          MAKEINTRESOURCEA(IDD_DESK_ANIMATION), owner, AnimationDialogProc,
                          0) == IDOK)
        p.settings.animation.edited = g_working.value;
    RecomputeApply();
}

namespace {

// A color button pressed and released outside itself is drawn raised again.
HHOOK g_mouseHook = nullptr;
// Set and cleared together with g_mouseHook; the hook procedure gets no window of its own and
// finds the buttons through it.
HWND g_hookedPage = nullptr;

LRESULT CALLBACK ColorButtonMouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && (wParam == WM_LBUTTONUP || wParam == WM_NCLBUTTONUP) &&
        g_hookedPage && lParam) {
        // The hook's point is in screen coordinates, as is the rectangle from GetWindowRect, so
        // the two compare without conversion.
        const POINT pt = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->pt;
        for (int id : {IDC_DESK_TEXT_COLOR, IDC_DESK_BACK_COLOR}) {
            HWND button = ::GetDlgItem(g_hookedPage, id);
            RECT rc;
            if (button && ::GetWindowRect(button, &rc) && !::PtInRect(&rc, pt) &&
                (::SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED))
                ::SendMessageA(button, BM_SETSTATE, FALSE, 0);
        }
    }
    // Reached for every message, so other hooks still see it and the button release is not
    // swallowed.
    return ::CallNextHookEx(g_mouseHook, code, wParam, lParam);
}

// The hook covers the current thread only and needs no module handle. A second call while one is
// installed does nothing, so there is at most one hook and one hooked page.
void HookColorButtons(HWND page) {
    if (g_mouseHook)
        return;
    g_mouseHook = ::SetWindowsHookExA(WH_MOUSE, ColorButtonMouseHook, nullptr,
                                      ::GetCurrentThreadId());
    g_hookedPage = g_mouseHook ? page : nullptr;
}

// Only the page that installed the hook may remove it. On Vista no hook was installed, so the call
// from WM_DESTROY simply returns.
void UnhookColorButtons(HWND page) {
    if (!g_mouseHook || g_hookedPage != page)
        return;
    ::UnhookWindowsHookEx(g_mouseHook);
    g_mouseHook = nullptr;
    g_hookedPage = nullptr;
}

} // namespace

// A system color or setting change: the derived colors again, and the applied
// text colors become the defaults, so that Apply colors the list view anew (the
// shell itself recolors it on such a change).
void ResetDesktopColors() {
    PanelState& p = Panel();
    // Before the page exists its settings are not loaded, and the Vista page has no text colors.
    // During an Apply pass the applied values must not shift, and that pass itself broadcasts
    // WM_SETTINGCHANGE.
    if (!p.settings.desktopPageCreated || p.windows.vista || p.applyRunning)
        return;
    DeriveColors();
    // Only the applied halves move. If they now differ from the edited colors, those count as
    // changed and WriteTextColors stores and sends them on the next Apply.
    p.settings.textColor.applied = g_desk.defaultText;
    p.settings.backColor.applied = g_desk.desktopColor;
    if (HWND page = p.pages[kPageDesktop])
        ::InvalidateRect(page, nullptr, TRUE);
}

// Serves both templates: on Vista, setup and commands go to the functions for the icon page,
// otherwise to the ones here.
INT_PTR CALLBACK DesktopPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        InitPageDialog(page);
        // The shadow box is hidden on the same systems on which WriteDesktopSupport skips the
        // shadow setting.
        if (!Panel().windows.XpOrVista())
            if (HWND shadow = ::GetDlgItem(page, IDC_DESK_SHADOW))
                ::ShowWindow(shadow, SW_HIDE);
        if (Panel().windows.vista) {
            InitVistaDesktopPage(page);
        } else {
            InitDesktopPage(page);
            HookColorButtons(page);
            // The pairs count from now on, and the component may already disagree
            // with the support box.
            Panel().settings.desktopPageCreated = true;
            RecomputeApply();
        }
        return TRUE;
    case WM_DESTROY:
        UnhookColorButtons(page);
        return FALSE;
    case WM_COMMAND:
        if (Panel().windows.vista)
            return OnVistaDesktopCommand(page, wParam) ? TRUE : FALSE;
        return OnCommand(page, wParam) ? TRUE : FALSE;
    case WM_DRAWITEM: {
        // Drawing requests from controls other than the two color buttons are reported as not
        // handled.
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID != IDC_DESK_TEXT_COLOR && item->CtlID != IDC_DESK_BACK_COLOR)
            return FALSE;
        DrawColorButton(*item);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        // The brush is returned directly, because a dialog procedure's return value is used as the
        // answer to WM_CTLCOLORSTATIC. Other static controls keep their default colors.
        if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(page, IDC_DESK_SAMPLE))
            return SampleColors(reinterpret_cast<HDC>(wParam));
        return FALSE;
    }
    return FALSE;
}

void SetDesktopSupportOn(HWND desktopPage) {
    ::CheckDlgButton(desktopPage, IDC_DESK_SUPPORT, BST_CHECKED);
    // The edited support value must already be on, since the enabling follows that value and not
    // the box just checked.
    UpdateEnabling(desktopPage);
}

void ClearTransparent(HWND desktopPage) {
    ::CheckDlgButton(desktopPage, IDC_DESK_TRANSPARENT, BST_UNCHECKED);
}

// A setting that cannot be stored makes the Apply pass report the error; the
// rest are written and the desktop keeps working with what it was told.
bool WriteDesktopSupport() {
    PanelState& p = Panel();
    PanelSettings& s = p.settings;
    // The flags are changed in the copy read at page setup and written as a whole, so the other
    // bits survive.
    g_desk.flags.SetSupportEnabled(s.desktopSupport.edited);
    g_desk.flags.SetTrayIconShown(s.trayIcon.edited);
    bool stored = settings::WriteDesktopFlags(g_desk.flags) == ERROR_SUCCESS;
    s.desktopSupport.Commit();
    // The running component is told only about a real change, and after the flags have been
    // written.
    if (s.trayIcon.Pending()) {
        messages::SendTrayIcon(s.trayIcon.edited);
        s.trayIcon.Commit();
    }
    if (s.desktopSupport.edited) {
        // The question appears only when animation is wanted and the component does not answer.
        // LoadDesktopSupport stands before && so that it runs even when an earlier write has
        // already failed.
        if (s.animationOn.edited && !ComponentLoaded() && AskToLoad())
            stored = LoadDesktopSupport() && stored;
        // Custom colors need the component as well. It is pinged again here, so a successful load
        // just above means no second question.
        if (!s.useWindowsDefaults.edited && !ComponentLoaded() && AskToLoad())
            stored = LoadDesktopSupport() && stored;
    }
    if (p.windows.XpOrVista() && s.dropShadow.Pending()) {
        if (settings::WriteDword(HKEY_CURRENT_USER, kAdvancedKey, kShadowValue,
                                 s.dropShadow.edited ? 1 : 0) != ERROR_SUCCESS)
            stored = false;
        // Lets running windows pick up the new shadow setting. A window that does not answer
        // delays the pass by at most 5 seconds, and a hung one is skipped.
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETDROPSHADOW, 0,
                              SMTO_ABORTIFHUNG, 5000, &ignored);
        s.dropShadow.Commit();
    }
    // WriteTextColors commits all four pairs together, so a change in any one of them is enough to
    // call it.
    if (s.textColor.Pending() || s.backColor.Pending() || s.transparent.Pending() ||
        s.useWindowsDefaults.Pending())
        stored = WriteTextColors() && stored;
    // Asked afresh, as the steps above may have loaded the component. It is taken down only when
    // support is off and it still answers.
    const bool loaded = ComponentLoaded();
    if (!s.desktopSupport.edited && loaded)
        // A component that took the unload request counts as gone.
        s.componentLoaded = !messages::TakeDownDesktopComponent().unloadAnswered;
    else
        s.componentLoaded = loaded;
    return stored;
}

bool WriteAnimationSettings(bool sendFinalState) {
    PanelSettings& s = Panel().settings;
    bool sent = false;
    bool stored = true;
    if (s.animation.Pending() || s.animationOn.Pending()) {
        settings::AnimationSettings a;
        a.value = s.animation.edited;
        // The on state is derived from the value about to be stored, so the two pairs cannot
        // disagree after the commit.
        s.animationOn.edited = a.On();
        stored = settings::WriteAnimationSettings(a) == ERROR_SUCCESS;
        s.animation.Commit();
        s.animationOn.Commit();
        // The message carries the applied values, so it has to follow the commits; before them it
        // would send the old state.
        if (ComponentLoaded())
            sent = messages::SendAniSupport(s.animationOn.applied, s.animation.applied);
    }
    // The component was told at the start of the pass that animation is off.
    if (!sent && sendFinalState)
        messages::SendAniSupport(s.animationOn.applied, s.animation.applied);
    return stored;
}

} // namespace pdl::panel
