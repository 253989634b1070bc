// Each kind's page: what it shows at start (Object, Details, which choices, the
// initial choice) and its apply step through the kind's writer.
#include "shellext/ui/page_win.h"

#include "common/base/resource_module.h"
#include "common/base/text.h"
#include "config/icon_writers_win.h"
#include "desktop/messages.h"
#include "imaging/engine_messages_win.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "shellext/appearance_rules.h"
#include "shellext/ui/notices_win.h"

#include <windows.h>

namespace pdl::ui {

namespace {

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

void HideInfoTip(HWND page) {
    Hide(page, IDC_TIP_GROUP);
    Hide(page, IDC_TIP_EDIT);
    Hide(page, IDC_TIP_ORIGINAL);
}

// The Info Tip group as on the special item page.
void InitInfoTip(HWND page, AppearanceContext& ctx) {
    ::SendDlgItemMessageA(page, IDC_TIP_EDIT, EM_LIMITTEXT, kInfoTipCap - 1, 0);
    ::SetDlgItemTextA(page, IDC_TIP_EDIT, ctx.infoTip);
    ctx.edited = 0;
    if (!ctx.originalTipExists) {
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
                   lstrcmpA(ctx.infoTip, ctx.originalInfoTip) != 0);
}

ChoiceFacts Facts(const AppearanceContext& ctx, int tab) {
    ChoiceFacts f;
    f.kind = ctx.kind;
    f.typeFlags = ctx.typeFlags;
    f.hasCustomIcon = ctx.customIcon[tab] != nullptr;
    f.hasDefaultIcon = ctx.defaultIcon[1] != nullptr;
    f.driveHasCustomIcon = ctx.driveHasCustomIcon != 0;
    f.loadsFromFile = ctx.loadsFromFile != 0;
    f.hasOriginalPath = ctx.originalPath[0] != '\0';
    f.originalRecorded = ctx.originalRecorded || ctx.iniHasOriginal;
    f.iconIsClassLevel = ctx.iconIsClassLevel != 0;
    f.iniHasIcon = ctx.iniHasIcon != 0;
    return f;
}

void InitSpecialItem(HWND page, AppearanceContext& ctx) {
    ::SetDlgItemTextA(page, IDC_OBJECT_NAME, ctx.displayName);
    const DetailsText d = SpecialItemDetails(ctx.kind, ctx.descriptionId);
    char noun[128] = {}, text[640], second[256] = {};
    if (d.noun)
        LoadText(d.noun, noun, sizeof noun);
    FormatResource(text, sizeof text, d.first, noun);
    if (d.second) {
        LoadText(d.second, second, sizeof second);
        AppendText(text, sizeof text, second);
    }
    ::SetDlgItemTextA(page, IDC_DETAILS, text);
    for (int tab = 0; tab < 2; ++tab)
        ctx.choice[tab] = InitialChoice(Facts(ctx, tab));
    if (ctx.kind == ObjectKind::ObjectClass)
        HideInfoTip(page);
    else
        InitInfoTip(page, ctx);
}

void InitFolder(HWND page, AppearanceContext& ctx) {
    ::SetDlgItemTextA(page, IDC_OBJECT_NAME, ctx.typeName);
    if (FolderOriginalHidden(ctx.originalPath))
        Hide(page, IDC_CHOICE_ORIGINAL);
    else if (ctx.hasFolderClass)
        Hide(page, IDC_CHOICE_DEFAULT);
    ctx.choice[0] = InitialChoice(Facts(ctx, 0));
    if (ctx.hasFolderClass) {
        SetText(page, IDC_DETAILS, ctx.iconIsClassLevel ? 2048 : 2049);
        HideInfoTip(page);
    } else {
        SetText(page, IDC_DETAILS, 2050);
        InitInfoTip(page, ctx);
    }
}

void InitDrive(HWND page, AppearanceContext& ctx) {
    char kind[64], name[128];
    LoadText(static_cast<UINT>(kDriveKindNameBase + static_cast<int>(ctx.descriptionId)), kind,
             sizeof kind);
    FormatResource(name, sizeof name, kTextDriveName, kind);
    ::SetDlgItemTextA(page, IDC_OBJECT_NAME, name);
    SetText(page, IDC_DETAILS, ctx.descriptionId == DescriptionId::NetworkDrive ? 2089 : 2088);
    ctx.choice[0] = InitialChoice(Facts(ctx, 0));
}

void InitFileType(HWND page, AppearanceContext& ctx) {
    ::SetDlgItemTextA(page, IDC_OBJECT_NAME, ctx.typeName);
    if (ctx.typeFlags & kTypeExplorerCommand) {
        SetText(page, IDC_CHOICE_ORIGINAL, kTextOriginal);
        SetText(page, IDC_CHOICE_CUSTOM, kTextCustom);
    } else if (ctx.typeFlags & kTypeApplication) {
        SetText(page, IDC_CHOICE_CUSTOM, kTextCustom);
    }
    ctx.choice[0] = InitialChoice(Facts(ctx, 0));
    bool hideChoices = false;
    const unsigned details = FileTypeDetails(ctx.typeFlags, ctx.loadsFromFile != 0,
                                             ctx.defaultIcon[1] != nullptr, &hideChoices);
    if (hideChoices) {
        Hide(page, IDC_CHOICE_ORIGINAL);
        Hide(page, IDC_CHOICE_CUSTOM);
    }
    char suffix[32], name[kTypeNameCap], text[640];
    LoadText(kTextFileSuffix, suffix, sizeof suffix);
    TrimTypeSuffix(ctx.typeName, suffix, name, sizeof name);
    FormatResource(text, sizeof text, details, name);
    ::SetDlgItemTextA(page, IDC_DETAILS, text);
    if (ctx.loadsFromFile && ctx.choice[0] == kChoiceOriginal && ctx.typeFlags == 0)
        ::PostMessageA(page, kPageWarning, 0, 0);
}

void InitShortcut(HWND page, AppearanceContext& ctx) {
    ::SetDlgItemTextA(page, IDC_OBJECT_NAME, ctx.typeName);
    ::SendDlgItemMessageA(page, IDC_TITLE_EDIT, EM_LIMITTEXT, kPathCap - 1, 0);
    ::SetDlgItemTextA(page, IDC_TITLE_EDIT, ctx.displayName);
    ::SendDlgItemMessageA(page, IDC_TITLE_EDIT, EM_SETMODIFY, FALSE, 0);
    CopyText(ctx.originalTitle, sizeof ctx.originalTitle, ctx.displayName);
    ctx.edited = 0;
    SetText(page, IDC_DETAILS, ctx.kind == ObjectKind::FolderShortcut ? 2103 : 2102);
    ctx.choice[0] = InitialChoice(Facts(ctx, 0));
    if (!ctx.defaultIcon[1])
        ::EnableWindow(::GetDlgItem(page, IDC_CHOICE_DEFAULT), FALSE);
}

// Runs the writer with the change flags in the committed fields (what the
// writers read), under the wait cursor; then tells the desktop component.
bool RunWriter(HWND page, AppearanceContext& ctx, bool change0, bool change1) {
    const int32_t saved[2] = {ctx.committed[0], ctx.committed[1]};
    ctx.committed[0] = change0 ? 1 : 0;
    ctx.committed[1] = change1 ? 1 : 0;
    HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    ::SetCapture(page);
    const bool done = config::ApplyIcon(ctx) != 0;
    ::ReleaseCapture();
    ::SetCursor(previous ? previous : ::LoadCursor(nullptr, IDC_ARROW));
    ctx.committed[0] = saved[0];
    ctx.committed[1] = saved[1];
    messages::PostAniChange(ctx.desktopFocusItem);
    if (!done)
        imaging::ShowEngineMessage(ctx.owner ? ctx.owner : ctx.dialog, kMsgWriterFailed, nullptr,
                                   MB_OK | MB_ICONSTOP);
    return done;
}

void ReadInfoTip(HWND page, AppearanceContext& ctx) {
    if (::IsWindowVisible(::GetDlgItem(page, IDC_TIP_EDIT)))
        ::GetDlgItemTextA(page, IDC_TIP_EDIT, ctx.infoTip, sizeof ctx.infoTip);
}

void RememberPrevious(AppearanceContext& ctx) {
    CopyText(ctx.previousPath, sizeof ctx.previousPath, ctx.currentPath[0]);
    ctx.previousIndex = ctx.currentIndex[0];
}

} // namespace

void InitPageContent(HWND page, AppearanceContext& ctx) {
    ctx.choice[0] = ctx.choice[1] = kChoiceDefault;
    switch (ctx.kind) {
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

bool ApplyPageContent(HWND page, AppearanceContext& ctx) {
    switch (ctx.kind) {
    case ObjectKind::SpecialItem:
    case ObjectKind::ObjectClass: {
        const bool change0 = TabPending(ctx, 0);
        const bool change1 = ctx.isRecycleBin && TabPending(ctx, 1);
        if (change0 || change1 || ctx.edited) {
            ReadInfoTip(page, ctx);
            RunWriter(page, ctx, change0, change1);
        }
        return true;
    }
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
        if (ctx.loadsFromFile && ctx.choice[0] == kChoiceCustom && ctx.typeFlags == 0) {
            ::MessageBeep(MB_ICONEXCLAMATION);
            if (ShowFileTypeWarning(ctx.dialog, ctx, true) != IDOK)
                return true;
        }
        if (RunWriter(page, ctx, true, false))
            RememberPrevious(ctx);
        return true;
    case ObjectKind::Shortcut:
    case ObjectKind::FolderShortcut: {
        char title[kPathCap];
        if (::GetDlgItemTextA(page, IDC_TITLE_EDIT, title, sizeof title) || !ctx.displayName[0])
            CopyText(ctx.displayName, sizeof ctx.displayName, title);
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
