// Vista's "Desktop" page (template 59): the standard desktop icons shown, and a
// shortcut to the panel on the user's desktop.
#include <windows.h>
#include <shlobj.h>

#include "common/base/registry_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "panel/desktop_icons.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

constexpr char kShortcutName[] = "Pictora Deskline.lnk";
constexpr char kShortcutDescription[] = "Pictora Deskline";
constexpr int kLabelCap = 80;

// The panel shortcut found on, or put on, the desktop; empty when there is none.
char g_shortcutPath[MAX_PATH] = {};

// Bit i of a mask stands for kDesktopIcons[i], so index 2 gives 4. The uint8_t limits the table to
// eight entries, and its order must match wherever such masks are compared.
uint8_t Bit(int index) {
    return static_cast<uint8_t>(1u << index);
}

const char* HideIconsKey() {
    return settings::kHideDesktopIcons.path;
}

// An absent value is passed on as present = false with value 0, and DesktopIconShown decides what
// that means for the icon. The result becomes the mask that InitVistaDesktopPage loads.
uint8_t ReadShownFlags() {
    uint8_t shown = 0;
    for (int i = 0; i < kDesktopIconCount; ++i) {
        const DesktopIcon& icon = kDesktopIcons[i];
        DWORD value = 0;
        const bool present = settings::ReadDword(HKEY_CURRENT_USER, HideIconsKey(), icon.clsid,
                                                 &value) == ERROR_SUCCESS;
        if (DesktopIconShown(icon, present, value))
            shown |= Bit(i);
    }
    return shown;
}

// The class's own name in the system's language; the template's English text
// stays on any failure.
void LabelFromClass(HWND page, const DesktopIcon& icon) {
    if (!icon.labelClsid)
        return;
    char key[64], value[MAX_PATH], expanded[MAX_PATH], module[MAX_PATH];
    unsigned id = 0;
    if (!FormatText(key, sizeof key, settings::kClassClsid.path, icon.labelClsid) ||
        ReadRegString(HKEY_CLASSES_ROOT, key, settings::kLocalizedStringValue, value,
                      sizeof value) != ERROR_SUCCESS ||
        value[0] != '@')
        return;
    // The leading '@' is skipped before expansion. The returned length counts the terminator, and
    // a length above the buffer size means the text did not fit, so both that and 0 leave the
    // label alone.
    const DWORD n = ::ExpandEnvironmentStringsA(value + 1, expanded, sizeof expanded);
    if (n == 0 || n > sizeof expanded ||
        !SplitResourceReference(expanded, module, sizeof module, &id))
        return;
    // Loaded as a data file, the module runs none of its code; it is needed only for its string
    // table.
    ScopedModule library(::LoadLibraryExA(
        module, nullptr, DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE));
    char text[kLabelCap + 1] = {};
    if (library && ::LoadStringA(library.Get(), id, text, sizeof text) > 0)
        ::SetDlgItemTextA(page, icon.box, text);
}

// The caller's buffer must hold MAX_PATH characters, as neither shell call is told a size. The
// function pointer may be null, and then the older shell call is used. Success with an empty path
// still counts as failure, because callers build file names on the result.
bool DesktopFolder(char* out) {
    out[0] = '\0';
    const PanelState& p = Panel();
    const bool ok = p.shGetFolderPath
                        ? SUCCEEDED(p.shGetFolderPath(nullptr, CSIDL_DESKTOP, nullptr, 0, out))
                        : ::SHGetSpecialFolderPathA(nullptr, out, CSIDL_DESKTOP, FALSE) != FALSE;
    return ok && out[0];
}

bool WidePath(const char* path, WCHAR (&wide)[MAX_PATH]) {
    return ::MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) != 0;
}

// Any failure, including COM not being initialized on this thread, answers false: a link that
// cannot be read is treated as not pointing to the panel.
bool LinkTargetsPanel(const char* lnk) {
    WCHAR wide[MAX_PATH];
    ComPtr<IShellLinkA> link;
    ComPtr<IPersistFile> file;
    if (!WidePath(lnk, wide) ||
        FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  link.PutVoid())) ||
        !link || FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid())) || !file ||
        FAILED(file->Load(wide, STGM_READ)))
        return false;
    char target[MAX_PATH] = {};
    // The stored path as it is: resolving could search the disk for a moved target.
    if (FAILED(link->GetPath(target, sizeof target, nullptr, SLGP_RAWPATH)))
        return false;
    target[sizeof target - 1] = '\0';
    return IsPanelTarget(target);
}

// Clears the remembered path first, so a failed search leaves nothing for DeletePanelShortcut to
// remove. The search goes by target and not by file name, so a renamed shortcut is still found;
// the first match ends it.
bool FindPanelShortcut() {
    g_shortcutPath[0] = '\0';
    char folder[MAX_PATH], pattern[MAX_PATH];
    if (!DesktopFolder(folder) || !FormatText(pattern, sizeof pattern, "%s\\*.lnk", folder))
        return false;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool match = false;
    do {
        char path[MAX_PATH];
        // In a do-while loop, continue jumps to the condition, so FindNextFileA still moves on to
        // the next entry.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (FormatText(path, sizeof path, "%s\\%s", folder, found.cFileName) &&
            LinkTargetsPanel(path)) {
            CopyText(g_shortcutPath, sizeof g_shortcutPath, path);
            match = true;
        }
    } while (!match && ::FindNextFileA(search, &found));
    ::FindClose(search);
    return match;
}

// The path is remembered only after Save succeeds, so DeletePanelShortcut acts on a file that was
// either found or written here.
bool MakePanelShortcut() {
    char folder[MAX_PATH], path[MAX_PATH], target[MAX_PATH];
    WCHAR wide[MAX_PATH];
    if (!DesktopFolder(folder) || !FormatText(path, sizeof path, "%s\\%s", folder, kShortcutName) ||
        !FormatText(target, sizeof target, "%s\\pdlpanel.exe", Panel().installFolder) ||
        !WidePath(path, wide))
        return false;
    // A file of that name that is not a shortcut to the panel is the user's.
    if (::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        return false;
    ComPtr<IShellLinkA> link;
    ComPtr<IPersistFile> file;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  link.PutVoid())) ||
        !link || FAILED(link->SetPath(target)) ||
        FAILED(link->SetDescription(kShortcutDescription)) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid())) || !file ||
        FAILED(file->Save(wide, TRUE)))
        return false;
    CopyText(g_shortcutPath, sizeof g_shortcutPath, path);
    return true;
}

bool DeletePanelShortcut() {
    // With no remembered path there is nothing to delete, which counts as success. A file already
    // gone does too; on other errors the path is kept so a later attempt can try again.
    if (!g_shortcutPath[0])
        return true;
    if (!::DeleteFileA(g_shortcutPath) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        return false;
    g_shortcutPath[0] = '\0';
    return true;
}

void SetCheck(HWND page, int id, bool on) {
    ::CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace

void InitVistaDesktopPage(HWND page) {
    PanelSettings& s = Panel().settings;
    // Both settings are loaded from the registry and the desktop before the boxes are set, since
    // the boxes below take their state from the applied values.
    s.desktopIcons.Load(ReadShownFlags());
    s.panelShortcut.Load(FindPanelShortcut());
    for (int i = 0; i < kDesktopIconCount; ++i) {
        LabelFromClass(page, kDesktopIcons[i]);
        SetCheck(page, kDesktopIcons[i].box, (s.desktopIcons.applied & Bit(i)) != 0);
    }
    SetCheck(page, IDC_VDESK_SHORTCUT, s.panelShortcut.applied);
}

bool OnVistaDesktopCommand(HWND page, WPARAM wParam) {
    if (HIWORD(wParam) != BN_CLICKED)
        return false;
    PanelSettings& s = Panel().settings;
    const int id = LOWORD(wParam);
    const bool checked = ::IsDlgButtonChecked(page, id) == BST_CHECKED;
    if (id == IDC_VDESK_SHORTCUT) {
        s.panelShortcut.edited = checked;
        RecomputeApply();
        return true;
    }
    // The control id is looked up in the icon table. An id that is not there returns false, so the
    // page procedure reports the command as not handled.
    for (int i = 0; i < kDesktopIconCount; ++i) {
        if (kDesktopIcons[i].box != id)
            continue;
        // Only this icon's bit changes. With edited 0b0101, checking index 1 gives 0b0111, and
        // unchecking index 0 then gives 0b0110.
        s.desktopIcons.edited = static_cast<uint8_t>(
            checked ? s.desktopIcons.edited | Bit(i) : s.desktopIcons.edited & ~Bit(i));
        RecomputeApply();
        return true;
    }
    return false;
}

// A failed write is reported: the desktop would not show what the boxes say.
bool WriteDesktopIconsShown() {
    PanelSettings& s = Panel().settings;
    bool ok = true;
    // The XOR leaves a bit for each icon whose state differs: applied 0b0101 and edited 0b0110
    // give 0b0011, so only indexes 0 and 1 are written.
    const uint8_t changed = s.desktopIcons.applied ^ s.desktopIcons.edited;
    for (int i = 0; i < kDesktopIconCount; ++i) {
        if (!(changed & Bit(i)))
            continue;
        // The registry value says hidden while the mask says shown, so the sense is reversed: a
        // set bit writes 0, a clear bit writes 1.
        const DWORD hidden = (s.desktopIcons.edited & Bit(i)) ? 0 : 1;
        if (settings::WriteDword(HKEY_CURRENT_USER, HideIconsKey(), kDesktopIcons[i].clsid,
                                 hidden) != ERROR_SUCCESS)
            ok = false;
    }
    // Reached even when an icon write failed: one failure sets the result to false without holding
    // back the remaining changes.
    if (s.panelShortcut.Pending() &&
        !(s.panelShortcut.edited ? MakePanelShortcut() : DeletePanelShortcut()))
        ok = false;
    return ok;
}

} // namespace pdl::panel
