// Each kind's page: what it shows at start (Object, Details, which choices, the
// initial choice) and its apply step through the kind's writer.
#include "shellext/ui/page_win.h"

#include "common/base/resource_module_win.h"
#include "common/base/text.h"
#include "config/icon_writers_win.h"
#include "desktop/messages_win.h"
#include "imaging/engine_messages_win.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "shellext/appearance_rules.h"
#include "shellext/ui/notices_win.h"

#include <windows.h>

namespace pdl::ui {

namespace {

// The drive text is a format string whose one argument is the drive kind; the suffix text is the
// ending that InitFileType cuts from a type name.
constexpr UINT kTextDriveName = 2164;
constexpr UINT kTextFileSuffix = 2144;
constexpr UINT kTextOriginal = 2156, kTextCustom = 2157;
constexpr UINT kMsgWriterFailed = 2148;

void Hide(HWND page, int id) {
    ::ShowWindow(::GetDlgItem(page, id), SW_HIDE);
}

void SetText(HWND page, int id, UINT textId) {
    char text[512];
    LoadText(textId, text, sizeof text);
    ::SetDlgItemTextA(page, id, text);
}

// Hiding the edit also matters at apply time: ReadInfoTip looks at its visibility and leaves the
// stored tip alone when it is hidden.
void HideInfoTip(HWND page) {
    Hide(page, IDC_TIP_GROUP);
    Hide(page, IDC_TIP_EDIT);
    Hide(page, IDC_TIP_ORIGINAL);
}

// The Info Tip group as on the special item page.
void InitInfoTip(HWND page, AppearanceContext& ctx) {
    ::SendDlgItemMessageA(page, IDC_TIP_EDIT, EM_LIMITTEXT, kInfoTipCap - 1, 0);
    ::SetDlgItemTextA(page, IDC_TIP_EDIT, ctx.tip.infoTip);
    // Cleared after the edit is filled, so the page starts as unedited even if filling it raised
    // the flag.
    ctx.tip.edited = 0;
    // With no original tip to go back to, the button goes and the edit grows to the button's right
    // edge. Both rectangles are in screen coordinates, which is enough because only differences
    // are used: an edit starting at 20 beside a button ending at 260 becomes 240 wide.
    if (!ctx.tip.originalTipExists) {
        HWND button = ::GetDlgItem(page, IDC_TIP_ORIGINAL);
        HWND edit = ::GetDlgItem(page, IDC_TIP_EDIT);
        RECT b, e;
        ::GetWindowRect(button, &b);
        ::GetWindowRect(edit, &e);
        ::ShowWindow(button, SW_HIDE);
        ::SetWindowPos(edit, nullptr, 0, 0, b.right - e.left, e.bottom - e.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    ::EnableWindow(::GetDlgItem(page, IDC_TIP_ORIGINAL),
                   lstrcmpA(ctx.tip.infoTip, ctx.tip.originalInfoTip) != 0);
}

// Flattens the context into the plain facts InitialChoice decides on. Only the custom icon depends
// on the tab; the default icon is looked up in slot 1 for either tab, and an original counts as
// recorded when either of its two flags is set.
ChoiceFacts Facts(const AppearanceContext& ctx, int tab) {
    ChoiceFacts f;
    f.kind = ctx.object.kind;
    f.typeFlags = ctx.object.typeFlags;
    f.hasCustomIcon = ctx.icons.customIcon[tab] != nullptr;
    f.hasDefaultIcon = ctx.icons.defaultIcon[1] != nullptr;
    f.driveHasCustomIcon = ctx.object.driveHasCustomIcon != 0;
    f.loadsFromFile = ctx.object.loadsFromFile != 0;
    f.hasOriginalPath = ctx.icons.originalPath[0] != '\0';
    f.originalRecorded = ctx.object.originalRecorded || ctx.object.iniHasOriginal;
    f.iconIsClassLevel = ctx.object.iconIsClassLevel != 0;
    f.iniHasIcon = ctx.object.iniHasIcon != 0;
    return f;
}

// Builds the Details text from up to three strings: a format, a noun put into it, and a second
// text appended to the result.
void InitSpecialItem(HWND page, AppearanceContext& ctx) {
    ::SetDlgItemTextA(page, IDC_OBJECT_NAME, ctx.object.displayName);
    const DetailsText d = SpecialItemDetails(ctx.object.kind, ctx.object.descriptionId);
    // The noun starts empty, so a format without a noun id is still given a valid string.
    char noun[128] = {}, text[640], second[256] = {};
    if (d.noun)
        LoadText(d.noun, noun, sizeof noun);
    FormatResource(text, sizeof text, d.first, noun);
    if (d.second) {
        LoadText(d.second, second, sizeof second);
        AppendText(text, sizeof text, second);
    }
    ::SetDlgItemTextA(page, IDC_DETAILS, text);
    // Both tabs get a choice here, whether or not the item is the Recycle Bin; ApplyPageContent is
    // where tab 1 is limited to it.
    for (int tab = 0; tab < 2; ++tab)
        ctx.icons.choice[tab] = InitialChoice(Facts(ctx, tab));
    if (ctx.object.kind == ObjectKind::ObjectClass)
        HideInfoTip(page);
    else
        InitInfoTip(page, ctx);
}

// Hides at most one choice button: Original when the rules say so, else Default when the folder
// has a class. A folder with a class also loses the Info Tip group, so its tip is not read back at
// apply.
void InitFolder(HWND page, AppearanceContext& ctx) {
    ::SetDlgItemTextA(page, IDC_OBJECT_NAME, ctx.object.typeName);
    if (FolderOriginalHidden(ctx.icons.originalPath))
        Hide(page, IDC_CHOICE_ORIGINAL);
    else if (ctx.object.hasFolderClass)
        Hide(page, IDC_CHOICE_DEFAULT);
    ctx.icons.choice[0] = InitialChoice(Facts(ctx, 0));
    if (ctx.object.hasFolderClass) {
        SetText(page, IDC_DETAILS, ctx.object.iconIsClassLevel ? 2048 : 2049);
        HideInfoTip(page);
    } else {
        SetText(page, IDC_DETAILS, 2050);
        InitInfoTip(page, ctx);
    }
}

void InitDrive(HWND page, AppearanceContext& ctx) {
    char kind[64], name[128];
    // The id is the base plus the description's numeric value, so the drive kind strings must stay
    // in the order of the DescriptionId values: value 3 loads base + 3.
    LoadText(static_cast<UINT>(kDriveKindNameBase + static_cast<int>(ctx.object.descriptionId)), kind,
             sizeof kind);
    FormatResource(name, sizeof name, kTextDriveName, kind);
    ::SetDlgItemTextA(page, IDC_OBJECT_NAME, name);
    SetText(page, IDC_DETAILS, ctx.object.descriptionId == DescriptionId::NetworkDrive ? 2089 : 2088);
    ctx.icons.choice[0] = InitialChoice(Facts(ctx, 0));
}

void InitFileType(HWND page, AppearanceContext& ctx) {
    ::SetDlgItemTextA(page, IDC_OBJECT_NAME, ctx.object.typeName);
    // An Explorer command relabels both buttons, an application only the custom one. The command
    // flag is tested first and wins when both are set.
    if (ctx.object.typeFlags & kTypeExplorerCommand) {
        SetText(page, IDC_CHOICE_ORIGINAL, kTextOriginal);
        SetText(page, IDC_CHOICE_CUSTOM, kTextCustom);
    } else if (ctx.object.typeFlags & kTypeApplication) {
        SetText(page, IDC_CHOICE_CUSTOM, kTextCustom);
    }
    ctx.icons.choice[0] = InitialChoice(Facts(ctx, 0));
    bool hideChoices = false;
    // Returns the id of the Details format and also reports whether this type can offer a choice
    // at all; if not, the Original and Custom buttons are hidden below.
    const unsigned details = FileTypeDetails(ctx.object.typeFlags, ctx.object.loadsFromFile != 0,
                                             ctx.icons.defaultIcon[1] != nullptr, &hideChoices);
    if (hideChoices) {
        Hide(page, IDC_CHOICE_ORIGINAL);
        Hide(page, IDC_CHOICE_CUSTOM);
    }
    char suffix[32], name[kTypeNameCap], text[640];
    LoadText(kTextFileSuffix, suffix, sizeof suffix);
    // The Details format gets the type name without its usual ending, while the object name above
    // shows it in full.
    TrimTypeSuffix(ctx.object.typeName, suffix, name, sizeof name);
    FormatResource(text, sizeof text, details, name);
    ::SetDlgItemTextA(page, IDC_DETAILS, text);
    // Posted, not sent, so the warning comes up from the message loop after this initialisation
    // has returned instead of in the middle of it.
    if (ctx.object.loadsFromFile && ctx.icons.choice[0] == kChoiceOriginal && ctx.object.typeFlags == 0)
        ::PostMessageA(page, kPageWarning, 0, 0);
}

void InitShortcut(HWND page, AppearanceContext& ctx) {
    ::SetDlgItemTextA(page, IDC_OBJECT_NAME, ctx.object.typeName);
    ::SendDlgItemMessageA(page, IDC_TITLE_EDIT, EM_LIMITTEXT, kPathCap - 1, 0);
    ::SetDlgItemTextA(page, IDC_TITLE_EDIT, ctx.object.displayName);
    ::SendDlgItemMessageA(page, IDC_TITLE_EDIT, EM_SETMODIFY, FALSE, 0);
    // Keeps the title as it was when the page opened, since ApplyPageContent overwrites
    // displayName with the edited one.
    CopyText(ctx.object.originalTitle, sizeof ctx.object.originalTitle, ctx.object.displayName);
    ctx.tip.edited = 0;
    SetText(page, IDC_DETAILS, ctx.object.kind == ObjectKind::FolderShortcut ? 2103 : 2102);
    ctx.icons.choice[0] = InitialChoice(Facts(ctx, 0));
    // Without an icon in default slot 1 there is nothing to go back to, so the button stays
    // visible but cannot be picked.
    if (!ctx.icons.defaultIcon[1])
        ::EnableWindow(::GetDlgItem(page, IDC_CHOICE_DEFAULT), FALSE);
}

// Runs the writer with the change flags in the committed fields (what the
// writers read), under the wait cursor; then tells the desktop component.
bool RunWriter(HWND page, AppearanceContext& ctx, bool change0, bool change1) {
    // The committed fields normally hold choices, as TakePreviewSnapshot reads them, but carry 0
    // or 1 flags during the writer call. They are put back whether or not the writer succeeds, and
    // callers must work out the flags before calling.
    const int32_t saved[2] = {ctx.icons.committed[0], ctx.icons.committed[1]};
    ctx.icons.committed[0] = change0 ? 1 : 0;
    ctx.icons.committed[1] = change1 ? 1 : 0;
    // The capture set next keeps the wait cursor in place: while the mouse is captured, windows
    // get no WM_SETCURSOR that would change it back.
    HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    ::SetCapture(page);
    const bool done = config::ApplyIcon(ctx) != 0;
    ::ReleaseCapture();
    ::SetCursor(previous ? previous : ::LoadCursor(nullptr, IDC_ARROW));
    ctx.icons.committed[0] = saved[0];
    ctx.icons.committed[1] = saved[1];
    // Posted after a failed write as well, and before the error message, which would hold it up
    // until the user closes it.
    messages::PostAniChange(ctx.object.desktopFocusItem);
    if (!done)
        imaging::ShowEngineMessage(ctx.dialog.owner ? ctx.dialog.owner : ctx.dialog.window, kMsgWriterFailed, nullptr,
                                   MB_OK | MB_ICONSTOP);
    return done;
}

void ReadInfoTip(HWND page, AppearanceContext& ctx) {
    // A hidden edit means the kind has no tip to change, so the stored text is kept.
    if (::IsWindowVisible(::GetDlgItem(page, IDC_TIP_EDIT)))
        ::GetDlgItemTextA(page, IDC_TIP_EDIT, ctx.tip.infoTip, sizeof ctx.tip.infoTip);
}

// Records tab 0's current icon as the previous one. ApplyPageContent calls it only after a
// successful write, so a failed write leaves the older record standing.
void RememberPrevious(AppearanceContext& ctx) {
    CopyText(ctx.icons.previousPath, sizeof ctx.icons.previousPath, ctx.icons.currentPath[0]);
    ctx.icons.previousIndex = ctx.icons.currentIndex[0];
}

} // namespace

void InitPageContent(HWND page, AppearanceContext& ctx) {
    // Gives both tabs a defined choice first, because most kinds set only tab 0 and an unknown
    // kind sets neither.
    ctx.icons.choice[0] = ctx.icons.choice[1] = kChoiceDefault;
    switch (ctx.object.kind) {
    case ObjectKind::SpecialItem:
    case ObjectKind::ObjectClass:
        InitSpecialItem(page, ctx);
        break;
    case ObjectKind::Folder:
        InitFolder(page, ctx);
        break;
    case ObjectKind::Drive:
        InitDrive(page, ctx);
        break;
    case ObjectKind::FileType:
        InitFileType(page, ctx);
        break;
    case ObjectKind::Shortcut:
    case ObjectKind::FolderShortcut:
        InitShortcut(page, ctx);
        break;
    default:
        break;
    }
}

// Only a failed shortcut write or an unknown kind returns false. The other kinds return true even
// when the writer fails, as RunWriter has already shown the message, or when there was nothing to
// write.
bool ApplyPageContent(HWND page, AppearanceContext& ctx) {
    switch (ctx.object.kind) {
    case ObjectKind::SpecialItem:
    case ObjectKind::ObjectClass: {
        const bool change0 = TabPending(ctx, 0);
        const bool change1 = ctx.object.isRecycleBin && TabPending(ctx, 1);
        // An edited tip is reason enough to run the writer, then with both icon flags 0.
        if (change0 || change1 || ctx.tip.edited) {
            ReadInfoTip(page, ctx);
            RunWriter(page, ctx, change0, change1);
        }
        return true;
    }
    // Unlike the other kinds with a tip, a folder runs its writer without checking for a change
    // first; the flag tells it whether the icon changed.
    case ObjectKind::Folder:
        ReadInfoTip(page, ctx);
        RunWriter(page, ctx, TabPending(ctx, 0), false);
        return true;
    case ObjectKind::Drive: {
        const bool change0 = TabPending(ctx, 0), change1 = TabPending(ctx, 1);
        if (change0 || change1)
            RunWriter(page, ctx, change0, change1);
        return true;
    }
    case ObjectKind::FileType:
        if (!TabPending(ctx, 0))
            return true;
        if (ctx.object.loadsFromFile && ctx.icons.choice[0] == kChoiceCustom && ctx.object.typeFlags == 0) {
            ::MessageBeep(MB_ICONEXCLAMATION);
            // Cancel leaves before the writer runs, so the choice stays pending and nothing is
            // stored.
            if (ShowFileTypeWarning(ctx.dialog.window, ctx, true) != IDOK)
                return true;
        }
        if (RunWriter(page, ctx, true, false))
            RememberPrevious(ctx);
        return true;
    case ObjectKind::Shortcut:
    case ObjectKind::FolderShortcut: {
        char title[kPathCap];
        // An emptied edit gives length 0 and the existing name is kept; the empty text is taken
        // over only when there was no name anyway.
        if (::GetDlgItemTextA(page, IDC_TITLE_EDIT, title, sizeof title) || !ctx.object.displayName[0])
            CopyText(ctx.object.displayName, sizeof ctx.object.displayName, title);
        // Runs even when no icon change is pending, so that a new title alone reaches the writer
        // too.
        if (!RunWriter(page, ctx, TabPending(ctx, 0), false))
            return false;
        RememberPrevious(ctx);
        return true;
    }
    default:
        return false;
    }
}

} // namespace pdl::ui
