// The Change Icon picker. Icons are drawn on demand: filling the
// list counts the container's icons (and makes sure one of them loads), and each
// item loads its icon the first time it is painted, so that a large library
// opens at once.
#include "shellext/change_icon_dialog_win.h"

#include "common/base/module_folder_win.h"
#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "common/record/platform.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "imaging/engine_messages_win.h"
#include "imaging/icon_engine_win.h"
#include "imaging/picture_win.h"
#include "imaging/synth_win.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "shellext/appearance_rules.h"
#include "shellext/readers_support_win.h"
#include "shellext/ui/recent_icon_files_win.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

namespace pdl::ui {

namespace {

// Lets the user pick an icon from a file, turns a chosen picture into an icon file first, and
// writes the choice back to the record. RunPicker sets the shared look and item size, then
// PickerProc drives the rest: BuildCandidates gathers files in the record's picker cache,
// FillCombo shows them and FillIcons lists the icons of the selected one. Browse puts a new file
// in front, and Accept stores path and index for the current tab. Combo rows double as candidate
// indexes, so the two lists must keep the same order. Close frees the cached lists before the
// dialog ends.
constexpr PickerLook kExtensionLook = {
    IDD_CHANGE_ICON, IDC_PICK_FILES, IDC_PICK_ICONS, IDC_PICK_BROWSE, IDI_BROWSE,
    2051, 2054, 2055, imaging::kMsgOutOfMemory, 2208, 2240, 2241, "Pictora",
    true, false, false, false, false};

// The item size the list box measures with and the look of the picker on show,
// set before the template is created (WM_MEASUREITEM arrives before WM_INITDIALOG).
int g_measureSize = 32;
// Points at the caller's look while a picker runs. RunPicker puts the earlier value back, so one
// picker may open inside another.
const PickerLook* g_look = &kExtensionLook;
// Counted from 1, as the file dialog does. It outlives a picker run, so a look with
// keepFilterIndex opens with the filter used last.
DWORD g_filterIndex = 1;

int Message(HWND owner, UINT textId, const char* argument, UINT flags) {
    return imaging::ShowEngineMessage(owner, textId, argument, flags, g_look->caption);
}

void OutOfMemory(HWND owner) {
    Message(owner, g_look->outOfMemoryText, nullptr, MB_OK | MB_ICONSTOP);
}

// State of one run, living in RunPicker's stack frame. The icon handles and candidates sit in the
// record's PickerCache; tried runs parallel to the handles and tells "not loaded yet" from "failed
// to load", which are both null there.
struct Picker {
    AppearanceContext* ctx = nullptr;
    char* tried = nullptr;         // per icon: its handle was asked for
    char convertedSource[kPathCap]; // the picture converted while open ("" none)
};

// Values other than 1 fall back to 0, so the result is a valid slot whatever the field holds.
int Tab(const AppearanceContext& ctx) {
    return ctx.dialog.currentTab == 1 ? 1 : 0;
}

PickerCache& Cache(AppearanceContext& ctx) {
    return ctx.picker;
}

// Runs before a refill, after a failed allocation and on closing. It ends with null arrays and a
// count of 0, so a second call does nothing.
void FreeIconHandles(Picker& p) {
    PickerCache& c = Cache(*p.ctx);
    if (c.iconHandles) {
        for (int i = 0; i < c.iconCount; ++i)
            if (c.iconHandles[i])
                ::DestroyIcon(c.iconHandles[i]);
        std::free(c.iconHandles);
    }
    std::free(p.tried);
    c.iconHandles = nullptr;
    p.tried = nullptr;
    c.iconCount = 0;
}

// The capacity is reset along with the pointer, so that GrowCandidates starts over with a new
// block.
void FreeCandidates(AppearanceContext& ctx) {
    std::free(Cache(ctx).candidatePaths);
    Cache(ctx).candidatePaths = nullptr;
    Cache(ctx).candidateCapacity = Cache(ctx).candidateCount = 0;
}

// Whether any of the `count` icons of `path` loads; it stops at the first.
bool AnyIconLoads(AppearanceContext& ctx, const char* path, int count) {
    for (int i = 0; i < count; ++i) {
        // The handle serves as proof and is destroyed at once; IconOf loads the icon again when
        // its item is painted.
        if (HICON icon = imaging::ExtractIconHandle(ctx, path, i)) {
            ::DestroyIcon(icon);
            return true;
        }
    }
    return false;
}

// The icons of a container: the shell's count, else the 16-bit listing (which
// then serves ExtractIconHandle). A listing of another file is dropped first, so
// that the 16-bit route is only taken for the file it lists. The shell counts
// any .ico as one icon, however cut short: a file none of whose icons loads
// holds none.
int CountIcons(AppearanceContext& ctx, const char* path) {
    imaging::ReleaseIconListing16(ctx.picker.listing16);
    if (!path || !path[0])
        return 0;
    // With index -1 ExtractIconA returns the number of icons in place of a handle, hence the casts
    // to an integer.
    const auto shell = static_cast<UINT>(reinterpret_cast<UINT_PTR>(
        ::ExtractIconA(::GetModuleHandleA(nullptr), path, static_cast<UINT>(-1))));
    int count = 0;
    // A count from 1 to 65535 is taken from the shell. With 0 or a larger value the file is tried
    // as RIFF and then through the 16-bit listing.
    if (shell >= 1 && shell < 0x10000) {
        count = static_cast<int>(shell);
    } else if (FileStartsWithRiff(path)) {
        return 1; // an animated cursor file is one icon; the preview reads it
    } else {
        const int listed = imaging::ListIconGroups16(ctx.picker.listing16, path);
        count = listed > 0 ? listed : 0;
    }
    if (count > 0 && !AnyIconLoads(ctx, path, count)) {
        // The listing goes too, so that no later extraction takes the 16-bit route for a file just
        // refused.
        imaging::ReleaseIconListing16(ctx.picker.listing16);
        return 0;
    }
    // A 16-bit listing made above stays in the picker cache, because the icons are extracted
    // later, while the list paints.
    return count;
}

// Probes a file with CountIcons but leaves no listing behind, since the file may not be the one
// shown next.
bool HoldsIcons(AppearanceContext& ctx, const char* path) {
    const bool holds = CountIcons(ctx, path) >= 1;
    imaging::ReleaseIconListing16(ctx.picker.listing16);
    return holds;
}

// The comparison ignores case, as Windows file names do, so "C:\A.ico" and "c:\a.ico" are one
// candidate.
bool InCandidates(AppearanceContext& ctx, const char* path) {
    const PickerCache& c = Cache(ctx);
    for (int i = 0; i < c.candidateCount; ++i)
        if (EqualsNoCase(c.candidatePaths[i], path))
            return true;
    return false;
}

bool GrowCandidates(AppearanceContext& ctx) {
    PickerCache& c = Cache(ctx);
    if (c.candidateCount < c.candidateCapacity)
        return true;
    // The capacity runs 8, 13, 18 and so on, one step whenever the list is full.
    const int capacity = c.candidateCapacity ? c.candidateCapacity + 5 : 8;
    // On failure realloc leaves the old block alone, so the result is tested before it replaces
    // candidatePaths and the present entries survive.
    void* grown = std::realloc(c.candidatePaths, static_cast<size_t>(capacity) * kPathCap);
    if (!grown) {
        OutOfMemory(ctx.dialog.owner);
        return false;
    }
    c.candidatePaths = static_cast<char(*)[kPathCap]>(grown);
    c.candidateCapacity = capacity;
    return true;
}

void AppendCandidate(AppearanceContext& ctx, const char* path) {
    // Empty paths, duplicates and a failed growth end here without a result, so BuildCandidates
    // need not check for them.
    if (!path[0] || InCandidates(ctx, path) || !GrowCandidates(ctx))
        return;
    PickerCache& c = Cache(ctx);
    CopyText(c.candidatePaths[c.candidateCount++], kPathCap, path);
}

// The chosen file goes first; an entry already there moves to the front.
void PutCandidateFirst(AppearanceContext& ctx, const char* path) {
    PickerCache& c = Cache(ctx);
    int at = -1;
    for (int i = 0; i < c.candidateCount; ++i)
        if (EqualsNoCase(c.candidatePaths[i], path))
            at = i;
    // A new path takes the slot behind the last entry as its starting place, so the move below
    // shifts the whole list.
    if (at < 0) {
        if (!GrowCandidates(ctx))
            return;
        at = c.candidateCount++;
    }
    // For A, B, C with C chosen, at is 2: two entries move down and C is written to slot 0, giving
    // C, A, B. The path must not point into this array, as the move would overwrite it first.
    std::memmove(c.candidatePaths[1], c.candidatePaths[0], static_cast<size_t>(at) * kPathCap);
    CopyText(c.candidatePaths[0], kPathCap, path);
}

// The order decides what is offered first: the tab's own file, the original, the previous one,
// then the recent files. PickerProc relies on the first entry when it preselects an icon.
void BuildCandidates(AppearanceContext& ctx) {
    FreeCandidates(ctx);
    const int tab = Tab(ctx);
    const char* custom = ctx.icons.customPath[tab];
    if (custom[0] && HoldsIcons(ctx, custom))
        AppendCandidate(ctx, custom);
    // For other kinds the original path is not offered, even when it is filled.
    const bool withOriginal = ctx.object.kind == ObjectKind::Shortcut ||
                              ctx.object.kind == ObjectKind::FolderShortcut ||
                              ctx.object.kind == ObjectKind::FileType;
    if (withOriginal && ctx.icons.originalPath[0] && !EqualsNoCase(ctx.icons.originalPath, custom) &&
        HoldsIcons(ctx, ctx.icons.originalPath))
        AppendCandidate(ctx, ctx.icons.originalPath);
    // The name comparisons come before HoldsIcons, so a file that was already probed is not opened
    // a second time.
    if (ctx.icons.previousPath[0] && !EqualsNoCase(ctx.icons.previousPath, custom) &&
        !EqualsNoCase(ctx.icons.previousPath, ctx.icons.originalPath) && HoldsIcons(ctx, ctx.icons.previousPath))
        AppendCandidate(ctx, ctx.icons.previousPath);
    const RecentList recent = ReadRecentIconFiles();
    for (int i = 0; i < recent.count; ++i) {
        const char* path = recent.paths[i];
        // Recent files are not probed here; one without icons is reported by FillIcons when it is
        // selected. Skipping the three paths above also keeps out one that was just refused.
        if (!EqualsNoCase(path, custom) && !EqualsNoCase(path, ctx.icons.previousPath) &&
            !EqualsNoCase(path, ctx.icons.originalPath))
            AppendCandidate(ctx, path);
    }
}

// Rebuilds the combo in candidate order and selects row 0. CB_SETCURSEL sends no CBN_SELCHANGE, so
// the caller has to fill the icon list itself.
void FillCombo(HWND dialog, AppearanceContext& ctx) {
    HWND combo = ::GetDlgItem(dialog, g_look->files);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    char current[kPathCap] = {};
    const DWORD n = ::GetCurrentDirectoryA(sizeof current, current);
    // A result as large as the buffer is the size needed, which means that the path did not fit.
    if (n == 0 || n >= sizeof current)
        current[0] = '\0';
    size_t length = std::strlen(current);
    // A root folder comes back as "C:\" while other folders have no trailing backslash; cutting it
    // gives PickerDisplayPath one form.
    if (length && current[length - 1] == '\\')
        current[length - 1] = '\0';
    char icons[kPathCap] = {};
    if (ProgramsFolderAt(reinterpret_cast<const void*>(&RunChangeIconPicker), icons, sizeof icons))
        AppendText(icons, sizeof icons, "\\icons");
    char prefix[64];
    LoadText(g_look->iconsPrefixText, prefix, sizeof prefix);
    const PickerCache& c = Cache(ctx);
    for (int i = 0; i < c.candidateCount; ++i) {
        char shown[kPathCap + 64];
        PickerDisplayPath(c.candidatePaths[i], current, icons, prefix, shown, sizeof shown);
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown));
    }
    ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

// Selections made by code send no LBN_SELCHANGE, so FillIcons calls this itself after changing the
// list. A look without okNeedsSelection leaves the button alone, and Accept deals with a missing
// selection.
void EnableOk(HWND dialog) {
    if (g_look->okNeedsSelection)
        ::EnableWindow(::GetDlgItem(dialog, IDOK),
                       ::SendDlgItemMessageA(dialog, g_look->icons, LB_GETCURSEL, 0, 0) != LB_ERR);
}

// Lists the icons of `path`: counts them, and adds one item per icon whose
// handle is loaded when it is first drawn; `select` (-1: none) is selected when
// listed. False (with the "cannot be accessed" message) for a file without icons.
bool FillIcons(HWND dialog, Picker& p, const char* path, int select = -1) {
    AppearanceContext& ctx = *p.ctx;
    HWND list = ::GetDlgItem(dialog, g_look->icons);
    // The old handles go first. With iconCount at 0, IconOf returns null for an item painted
    // before the new arrays are ready.
    FreeIconHandles(p);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const int count = CountIcons(ctx, path);
    if (count <= 0) {
        EnableOk(dialog);
        Message(dialog, g_look->cannotAccessText, path, MB_OK | MB_ICONSTOP);
        return false;
    }
    PickerCache& c = Cache(ctx);
    c.iconHandles = static_cast<HICON*>(std::calloc(static_cast<size_t>(count), sizeof(HICON)));
    p.tried = static_cast<char*>(std::calloc(static_cast<size_t>(count), 1));
    // One allocation may have failed alone. iconCount is still 0 here, so FreeIconHandles frees
    // the arrays without walking them.
    if (!c.iconHandles || !p.tried) {
        FreeIconHandles(p);
        EnableOk(dialog);
        OutOfMemory(dialog);
        return false;
    }
    c.iconCount = count;
    // While the list fills, mouse input goes to the dialog and the list does not redraw, so a file
    // with thousands of icons does not repaint for each added item.
    HCURSOR arrow = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    ::SetCapture(dialog);
    ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(list, LB_INITSTORAGE, static_cast<WPARAM>(count), 0);
    // The items have no text: the number passed in its place is kept as item data and is the
    // icon's index, which DrawItem and Accept read back.
    for (int i = 0; i < count; ++i)
        ::SendMessageA(list, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    // A stored index may lie past the end of the file's present icons; it is then ignored and
    // nothing is selected.
    if (select >= 0 && select < count)
        ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
    // Must follow LB_SETCURSEL, because it reads the current selection.
    EnableOk(dialog);
    ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
    ::ReleaseCapture();
    ::SetCursor(arrow);
    return true;
}

HICON IconOf(Picker& p, int n, const char* path) {
    PickerCache& c = Cache(*p.ctx);
    if (n < 0 || n >= c.iconCount || !c.iconHandles)
        return nullptr;
    // The mark is set before the load, so an icon that fails is asked for once and its cell stays
    // empty, without a new attempt at each paint.
    if (!p.tried[n]) {
        p.tried[n] = 1;
        c.iconHandles[n] = imaging::ExtractIconHandle(*p.ctx, path, n);
    }
    return c.iconHandles[n];
}

// The path whose icons the list shows: the converted icon file while the
// selected candidate is the converted picture, else the candidate.
const char* ListedPath(const Picker& p, int candidate) {
    const AppearanceContext& ctx = *p.ctx;
    const PickerCache& c = ctx.picker;
    // No selection arrives here as -1. The empty path then makes CountIcons return 0.
    if (candidate < 0 || candidate >= c.candidateCount)
        return "";
    const char* path = c.candidatePaths[candidate];
    // The candidate remains the picture the user picked, which is not an icon container, so the
    // lookup is redirected to the icon file made from it.
    if (p.convertedSource[0] && EqualsNoCase(path, p.convertedSource) &&
        ctx.icons.convertedPictureExists)
        return ctx.icons.convertedPicture;
    return path;
}

int SelectedCandidate(HWND dialog) {
    const LRESULT sel = ::SendDlgItemMessageA(dialog, g_look->files, CB_GETCURSEL, 0, 0);
    return sel == CB_ERR ? -1 : static_cast<int>(sel);
}

void DrawItem(Picker& p, HWND dialog, const DRAWITEMSTRUCT& item) {
    // An empty list box sends itemID -1 when it gets the focus, and there is no item to draw.
    if (item.itemID == static_cast<UINT>(-1))
        return;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(item.hDC, &item.rcItem,
               ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // Same rule as in RunPicker, so icon and cell agree: size 32 in a cell of 48 leaves the
    // 8-pixel margin used below.
    const int size = p.ctx->dialog.displayIconSize > 0 ? p.ctx->dialog.displayIconSize : 32;
    // The path comes from the combo's current row, so that row must belong to the icons listed, or
    // the wrong file would be read.
    HICON icon = IconOf(p, static_cast<int>(item.itemData), ListedPath(p, SelectedCandidate(dialog)));
    if (icon)
        ::DrawIconEx(item.hDC, item.rcItem.left + 8, item.rcItem.top + 8, icon, size, size, 0,
                     nullptr, DI_NORMAL);
    if (item.itemState & ODS_FOCUS)
        ::DrawFocusRect(item.hDC, &item.rcItem);
}

bool PicturePath(const char* path) {
    return g_look->pictures && PictureKindOf(path) != PictureKind::None;
}

// A filter text from the resources: description and pattern pairs, separated by
// NUL or '|', ending in two NULs.
void LoadFilter(UINT id, char* out, int cap) {
    // For a buffer of 512 the call gets 510 and copies at most 509 characters, which leaves
    // indexes 509 and 510 for the two NULs.
    const int length = ::LoadStringA(ResourceModule(), id, out, cap - 2);
    const int end = length > 0 ? length : 0;
    out[end] = out[end + 1] = '\0';
    // "Icons|*.ico" becomes the two strings "Icons" and "*.ico", the form the file dialog expects.
    for (int i = 0; i < end; ++i)
        if (out[i] == '|')
            out[i] = '\0';
}

// A picture into the converted icon file (the tab's custom path then names it).
bool ConvertPicture(AppearanceContext& ctx, const char* path) {
    ScopedHandle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    HBITMAP picture = nullptr;
    switch (PictureKindOf(path)) {
    case PictureKind::Bmp:
        picture = imaging::DecodeBmp(file.Get());
        break;
    case PictureKind::Jpeg:
        picture = imaging::DecodeJpeg(file.Get());
        break;
    case PictureKind::Png:
        picture = imaging::DecodePng(file.Get());
        break;
    default:
        break;
    }
    // The decoders are done with the file, so it is closed before the icon is built.
    file.Reset();
    // A failed decode or an unknown kind leaves picture null, and the icon is then not built at
    // all.
    return picture && imaging::BuildIconFromPicture(picture, ctx);
}

void Close(HWND dialog, Picker& p, int result) {
    // The dialog may still be asked to paint after these frees. Both counts are 0 by then, so
    // IconOf returns null and ListedPath an empty path.
    FreeIconHandles(p);
    FreeCandidates(*p.ctx);
    ::EndDialog(dialog, result);
}

void Browse(HWND dialog, Picker& p) {
    AppearanceContext& ctx = *p.ctx;
    const int tab = Tab(ctx);
    char filter[512] = {};
    LoadFilter(ctx.object.animationCapable ? g_look->filterAnimatedText : g_look->filterText, filter,
               sizeof filter);
    char initial[kPathCap] = {};
    // If one of these steps fails, the initial folder is passed as null and the file dialog
    // chooses its own.
    const bool haveDocuments =
        SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, initial)) && initial[0] &&
        AppendText(initial, sizeof initial, "\\Icons and Cursors\\Pictora Sample Files");
    char chosen[kPathCap];
    for (;;) {
        // Refilled in each round, because GetOpenFileNameA has written the refused choice into the
        // same buffer.
        CopyText(chosen, sizeof chosen, ctx.icons.customPath[tab]);
        OPENFILENAMEA ofn = {};
        ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A; // the size every version accepts
        ofn.hwndOwner = dialog;
        ofn.lpstrFilter = filter;
        ofn.nFilterIndex = g_look->keepFilterIndex ? g_filterIndex : 0;
        ofn.lpstrFile = chosen;
        ofn.nMaxFile = sizeof chosen;
        ofn.lpstrInitialDir = haveDocuments ? initial : nullptr;
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        const bool opened = ::GetOpenFileNameA(&ofn) != FALSE;
        if (opened && g_look->keepFilterIndex)
            g_filterIndex = ofn.nFilterIndex;
        // A picture is accepted by its kind alone and decoded after the loop; other files must
        // pass HoldsIcons.
        if (opened && (PicturePath(chosen) || HoldsIcons(ctx, chosen)))
            break;
        // Cancel in the file dialog ends without a message. A file without icons brings up the
        // question, and OK there opens the file dialog again.
        if (!opened || Message(dialog, g_look->noIconsText, nullptr,
                               MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
            if (g_look->closeWhenEmpty && Cache(ctx).candidateCount == 0)
                Close(dialog, p, 0);
            return;
        }
    }
    const char* listed = chosen;
    if (PicturePath(chosen)) {
        if (!ConvertPicture(ctx, chosen))
            return; // the previous state stays
        // Remembers which candidate stands for the converted file; ListedPath and Accept compare
        // against it.
        CopyText(p.convertedSource, sizeof p.convertedSource, chosen);
        listed = ctx.icons.convertedPicture;
    }
    // FillCombo selects the front entry, so this order makes the combo row match the icons listed
    // next, which painting looks up through that row.
    PutCandidateFirst(ctx, chosen);
    // The old index belonged to the file chosen before.
    ctx.icons.customIndex[tab] = 0;
    FillCombo(dialog, ctx);
    const bool filled = FillIcons(dialog, p, listed);
    char folder[kPathCap];
    CopyText(folder, sizeof folder, chosen);
    if (char* slash = const_cast<char*>(FindLastChar(folder, '\\', LeadBytes())))
        *slash = '\0';
    settings::WriteProductStringBestEffort(nullptr, settings::kLastBrowseValue, folder);
    // A single icon leaves nothing to choose, so OK is pressed for the user. Posting it lets
    // Browse return before Close frees the lists.
    if (filled && Cache(ctx).iconCount == 1)
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

bool Accept(HWND dialog, Picker& p) {
    AppearanceContext& ctx = *p.ctx;
    HWND list = ::GetDlgItem(dialog, g_look->icons);
    LRESULT item = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    // A lone icon counts as chosen without a click, which is also what lets the OK posted by
    // Browse succeed.
    if (item == LB_ERR) {
        if (Cache(ctx).iconCount != 1) {
            Message(dialog, g_look->selectIconText, nullptr, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        item = 0;
    }
    const int index = static_cast<int>(::SendMessageA(list, LB_GETITEMDATA, item, 0));
    const int candidate = SelectedCandidate(dialog);
    if (candidate < 0 || candidate >= Cache(ctx).candidateCount)
        return false;
    const char* path = Cache(ctx).candidatePaths[candidate];
    // Files with a single icon are not added to the recent list.
    if (Cache(ctx).iconCount > 1)
        AddRecentIconFile(path);
    const int tab = Tab(ctx);
    // Written after the checks above, so a refused OK leaves the stored index and path as they
    // were.
    ctx.icons.customIndex[tab] = index;
    // A converted picture keeps its icon file as the custom path; any other
    // candidate chosen after the conversion is taken as itself.
    const bool pictureChosen = p.convertedSource[0] && EqualsNoCase(path, p.convertedSource);
    if (!pictureChosen)
        CopyText(ctx.icons.customPath[tab], sizeof ctx.icons.customPath[tab], path);
    // Reads the path settled just above, so it must come after the copy. For an object that cannot
    // be animated the mark keeps its value.
    if (ctx.object.animationCapable)
        ctx.icons.animated[tab] = ctx.icons.customPath[tab][0] && FileStartsWithRiff(ctx.icons.customPath[tab]);
    return true;
}

INT_PTR CALLBACK PickerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* p = reinterpret_cast<Picker*>(::GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // The Picker is not attached yet at this point, so the size comes from the global. The 16
        // is 8 pixels on either side: 32 gives a cell of 48.
        m->itemWidth = m->itemHeight = static_cast<UINT>(g_measureSize + 16);
        return TRUE;
    }
    case WM_INITDIALOG: {
        p = reinterpret_cast<Picker*>(lParam);
        ::SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
        // Loaded without LR_SHARED, so the dialog owns this icon and destroys it in WM_DESTROY.
        HICON browse = static_cast<HICON>(::LoadImageA(
            ResourceModule(), MAKEINTRESOURCEA(g_look->browseIcon), IMAGE_ICON, 32, 32, 0));
        ::SendDlgItemMessageA(dialog, g_look->browse, BM_SETIMAGE, IMAGE_ICON,
                              reinterpret_cast<LPARAM>(browse));
        ::SendDlgItemMessageA(dialog, g_look->icons, LB_SETCOLUMNWIDTH,
                              static_cast<WPARAM>(g_measureSize + 16), 0);
        BuildCandidates(*p->ctx);
        FillCombo(dialog, *p->ctx);
        EnableOk(dialog);
        // With no candidate the Browse command is posted, so the file dialog opens after this
        // handler has returned.
        if (Cache(*p->ctx).candidateCount > 0) {
            // The current file is the first candidate when it holds icons.
            const AppearanceContext& ctx = *p->ctx;
            // The stored index means something for the custom file alone; with another file in
            // front, -1 leaves the list unselected.
            const bool current = EqualsNoCase(Cache(*p->ctx).candidatePaths[0], ctx.icons.customPath[Tab(ctx)]);
            FillIcons(dialog, *p, ListedPath(*p, 0),
                      g_look->preselect && current ? ctx.icons.customIndex[Tab(ctx)] : -1);
        } else {
            ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(g_look->browse, BN_CLICKED), 0);
        }
        ::SetFocus(::GetDlgItem(dialog, g_look->icons));
        // FALSE keeps the focus set just above; TRUE would let the system move it to the default
        // control.
        return FALSE;
    }
    case WM_DRAWITEM:
        if (p && wParam == g_look->icons)
            DrawItem(*p, dialog, *reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (!p)
            return FALSE;
        if (LOWORD(wParam) == IDOK) {
            if (Accept(dialog, *p))
                Close(dialog, *p, 1);
        } else if (LOWORD(wParam) == IDCANCEL) {
            Close(dialog, *p, 0);
        } else if (LOWORD(wParam) == g_look->browse) {
            if (HIWORD(wParam) == BN_CLICKED)
                Browse(dialog, *p);
        } else if (LOWORD(wParam) == g_look->files) {
            // Comes from a choice by the user and not from the CB_SETCURSEL in FillCombo, so
            // Browse does not list the icons twice.
            if (HIWORD(wParam) == CBN_SELCHANGE)
                FillIcons(dialog, *p, ListedPath(*p, SelectedCandidate(dialog)));
        } else if (LOWORD(wParam) == g_look->icons) {
            if (HIWORD(wParam) == LBN_SELCHANGE)
                EnableOk(dialog);
            else if (HIWORD(wParam) == LBN_DBLCLK && Accept(dialog, *p))
                Close(dialog, *p, 1);
        } else {
            return FALSE;
        }
        return TRUE;
    case WM_DESTROY: {
        // Child controls still exist during the parent's WM_DESTROY, so the button can hand its
        // icon back.
        HICON browse = reinterpret_cast<HICON>(
            ::SendDlgItemMessageA(dialog, g_look->browse, BM_GETIMAGE, IMAGE_ICON, 0));
        if (browse)
            ::DestroyIcon(browse);
        return FALSE;
    }
    }
    return FALSE;
}

int RunPicker(HWND owner, AppearanceContext& ctx, const PickerLook& look) {
    Picker picker;
    picker.ctx = &ctx;
    picker.convertedSource[0] = '\0';
    // Kept in the record, so a later run with the same record skips the lookup.
    if (!ctx.object.desktopIconExtractor)
        ctx.object.desktopIconExtractor = imaging::DesktopIconExtractor();
    g_measureSize = ctx.dialog.displayIconSize > 0 ? ctx.dialog.displayIconSize : 32;
    const PickerLook* outer = g_look;
    g_look = &look;
    const INT_PTR result =
        ::DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(look.dialog), owner, PickerProc,
                          reinterpret_cast<LPARAM>(&picker));
    g_look = outer;
    // A dialog that could not be made returns -1 or 0, which counts as cancelled.
    return result == 1 ? 1 : 0;
}

} // namespace

const PickerLook& ExtensionPickerLook() {
    return kExtensionLook;
}

int RunChangeIconPicker(HWND owner, AppearanceContext& ctx) {
    return RunPicker(owner, ctx, kExtensionLook);
}

bool ChooseIcon(HWND owner, const IconChoice& choice) {
    if (!choice.path || !choice.cap || !choice.index)
        return false;
    // The zeroed record stands in for a shell object: the current tab is 0, and the empty original
    // and previous paths add no candidates. Slot 0 carries the caller's path and index in and the
    // result out.
    auto* ctx = static_cast<AppearanceContext*>(std::calloc(1, sizeof(AppearanceContext)));
    if (!ctx)
        return false;
    ctx->dialog.owner = owner;
    ctx->object.kind = ObjectKind::None;
    ctx->dialog.displayIconSize =
        choice.iconSize > 0 ? choice.iconSize : ::GetSystemMetrics(SM_CXICON);
    ctx->object.animationCapable = choice.animated ? 1 : 0;
    CopyText(ctx->icons.customPath[0], sizeof ctx->icons.customPath[0], choice.path);
    ctx->icons.customIndex[0] = *choice.index;
    const bool picked = RunPicker(owner, *ctx, choice.look ? *choice.look : kExtensionLook) == 1;
    // After a cancel the caller's path and index keep their values.
    if (picked) {
        CopyText(choice.path, choice.cap, ctx->icons.customPath[0]);
        *choice.index = ctx->icons.customIndex[0];
    }
    // False when another candidate was picked after a conversion, even though the converted file
    // exists.
    const bool converted = ctx->icons.convertedPictureExists &&
                           EqualsNoCase(ctx->icons.customPath[0], ctx->icons.convertedPicture);
    // True tells the caller that the returned path is the converted icon file, which is then left
    // on disk for it.
    if (choice.temporary)
        *choice.temporary = picked && converted;
    // Covers a cancelled picker and a final choice of another file; in both cases nothing refers
    // to the converted file.
    if (ctx->icons.convertedPictureExists && !(picked && converted))
        ::DeleteFileA(ctx->icons.convertedPicture);
    imaging::ReleaseIconListing16(ctx->picker.listing16);
    FreeAppearanceCopy(ctx);
    return picked;
}

} // namespace pdl::ui
