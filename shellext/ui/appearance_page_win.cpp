// What every page of the Appearance dialog does alike: tabs, the radio buttons,
// the Change Icon picker flow, the info tip and title edits, painting, and the
// follow-up of Apply. The kind's own texts and apply step are in page_content_win.cpp.
#include "shellext/ui/page_win.h"

#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "imaging/icon_engine_win.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "shellext/appearance_rules.h"
#include "shellext/change_icon_dialog_win.h"
#include "shellext/readers_support_win.h"
#include "shellext/ui/notices_win.h"
#include "shellext/ui/preview_win.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>

namespace pdl::ui {

namespace {

constexpr UINT kTextTitle = 2163;
constexpr UINT kTextFooter = 2213;
constexpr UINT kTabIcon = 2209, kTabDrive = 2210, kTabEmpty = 2211, kTabFull = 2212;

// Null until the end of WM_INITDIALOG, so PageProc tests it before use.
AppearanceContext* Context(HWND page) {
    return reinterpret_cast<AppearanceContext*>(::GetWindowLongPtrA(page, DWLP_USER));
}

// Any value other than 1 counts as tab 0, so the result can index the two-element arrays in the
// record.
int Tab(const AppearanceContext& ctx) {
    return ctx.dialog.currentTab == 1 ? 1 : 0;
}

void InsertTab(HWND tabs, int position, UINT textId) {
    char text[64];
    LoadText(textId, text, sizeof text);
    TCITEMA item = {};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = text;
    item.iImage = -1;
    ::SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(position),
                   reinterpret_cast<LPARAM>(&item));
}

// The button that stands for "not custom" on the page, for a cancelled picker.
int FallbackButton(const AppearanceContext& ctx, int tab) {
    switch (PageTemplate(ctx.object.kind)) {
    case IDD_PAGE_FOLDER:
        // RunPicker is reached with the choice already at custom, so a cancelled picker normally
        // leads to the default button here; a choice other than custom is kept.
        return ctx.icons.choice[tab] != kChoiceCustom ? ctx.icons.choice[tab] : kChoiceDefault;
    case IDD_PAGE_FILE_TYPE:
        return kChoiceOriginal;
    default:
        return kChoiceDefault;
    }
}

// The stored choice values are the ids of the radio buttons themselves. The three ids must stay
// consecutive for this loop, and Change is enabled only for the custom choice.
void CheckChoice(HWND page, int choice) {
    for (int id = IDC_CHOICE_CUSTOM; id <= IDC_CHOICE_ORIGINAL; ++id)
        ::CheckDlgButton(page, id, id == choice ? BST_CHECKED : BST_UNCHECKED);
    ::EnableWindow(::GetDlgItem(page, IDC_CHANGE), choice == kChoiceCustom);
}

bool TwoPlaces(const AppearanceContext& ctx) {
    return ctx.object.kind == ObjectKind::Folder;
}

// Shows the preview for the current tab, playing or still. It plays only for a custom, animated
// icon; on the special page's first tab the object must also be able to show animation, so an
// animated file on an object that cannot gets the still picture.
void Redraw(HWND page, AppearanceContext& ctx) {
    const int tab = Tab(ctx);
    if (ctx.icons.choice[tab] == kChoiceCustom && ctx.icons.animated[tab] &&
        (tab != 0 || PageTemplate(ctx.object.kind) != IDD_PAGE_SPECIAL || ctx.object.animationCapable)) {
        ComputePreviewSquare(page, ctx);
        // UpdateWindow paints at once, so the still background is on the screen before
        // StartPreview begins to draw frames over it.
        InvalidatePreview(page, TwoPlaces(ctx));
        ::UpdateWindow(page);
        StartPreview(page, ctx);
    } else {
        InvalidatePreview(page, TwoPlaces(ctx));
    }
}

bool AnyPending(const AppearanceContext& ctx) {
    // The second tab exists only for the Recycle Bin, so its choice is ignored for all other
    // objects. The tip counts only for the four kinds named here: an edited flag on a drive does
    // not make this true.
    const bool pending = TabPending(ctx, 0) || (ctx.object.isRecycleBin && TabPending(ctx, 1));
    return pending || (ctx.tip.edited && (ctx.object.kind == ObjectKind::Folder ||
                                      ctx.object.kind == ObjectKind::SpecialItem ||
                                      ctx.object.kind == ObjectKind::Shortcut ||
                                      ctx.object.kind == ObjectKind::FolderShortcut));
}

// "&Change..." or custom without an icon.
void RunPicker(HWND page, AppearanceContext& ctx) {
    const int tab = Tab(ctx);
    // No animation runs while the picker is open. Each way out below either starts the preview
    // again or draws the still one.
    StopPreview(page, ctx);
    if (RunChangeIconPicker(page, ctx) == 1) {
        StopPreview(page, ctx);
        // The record owns the icon handle, so the old icon is destroyed before the new one
        // replaces it.
        if (ctx.icons.customIcon[tab])
            ::DestroyIcon(ctx.icons.customIcon[tab]);
        ctx.icons.customIcon[tab] =
            imaging::ExtractIconHandle(ctx, ctx.icons.customPath[tab], ctx.icons.customIndex[tab]);
        ctx.icons.choice[tab] = kChoiceCustom;
        CheckChoice(page, kChoiceCustom);
        const bool animatable =
            tab != 0 || PageTemplate(ctx.object.kind) != IDD_PAGE_SPECIAL || ctx.object.animationCapable;
        if (ctx.icons.animated[tab] && animatable) {
            ComputePreviewSquare(page, ctx);
            InvalidatePreview(page, TwoPlaces(ctx));
            ::UpdateWindow(page);
            // The size notice belongs to a running animation and is skipped when the preview could
            // not start.
            if (StartPreview(page, ctx))
                ShowSizeNoticeIfNeeded(page, ctx);
        } else {
            InvalidatePreview(page, TwoPlaces(ctx));
        }
        EnableApply(ctx, true);
        return;
    }
    // Cancelled with no custom icon at all: custom cannot stay selected, so the choice, the button
    // and the focus go back. With an earlier icon the choice stays, and Redraw starts the preview
    // stopped above.
    if (!ctx.icons.customIcon[tab]) {
        const int back = FallbackButton(ctx, tab);
        ctx.icons.choice[tab] = back;
        CheckChoice(page, back);
        ::SetFocus(::GetDlgItem(page, back));
    }
    Redraw(page, ctx);
}

void OnChoice(HWND page, AppearanceContext& ctx, int id) {
    const int tab = Tab(ctx);
    // A click notice can come from a button that is not the checked one; the focus then returns to
    // the choice in force and nothing changes.
    if (::IsDlgButtonChecked(page, id) != BST_CHECKED) {
        ::SetFocus(::GetDlgItem(page, ctx.icons.choice[tab]));
        return;
    }
    // Clicking the selected button again does not open the picker; the Change button does that.
    if (id == ctx.icons.choice[tab])
        return;
    StopPreview(page, ctx);
    // The animated flag follows the choice. The default icon, and the original one on the file
    // type page, count as still. Otherwise the file decides: animated cursor files are RIFF files,
    // so the header is tested, on the custom path if there is one and else on the current path.
    if (id == kChoiceDefault || (id == kChoiceOriginal && PageTemplate(ctx.object.kind) == IDD_PAGE_FILE_TYPE))
        ctx.icons.animated[tab] = 0;
    else
        ctx.icons.animated[tab] = FileStartsWithRiff(ctx.icons.customPath[tab][0] ? ctx.icons.customPath[tab]
                                                                      : ctx.icons.currentPath[tab]);
    if (id == kChoiceCustom && !ctx.icons.customIcon[tab]) {
        // Set before the picker runs because FallbackButton reads it: on the folder page, a
        // cancelled picker then ends at the default button and not at the previous choice.
        ctx.icons.choice[tab] = kChoiceCustom;
        RunPicker(page, ctx);
        // Worked out again, since a cancelled picker may have put the choice back to one that
        // changes nothing.
        EnableApply(ctx, AnyPending(ctx));
        return;
    }
    ctx.icons.choice[tab] = id;
    ::EnableWindow(::GetDlgItem(page, IDC_CHANGE), id == kChoiceCustom);
    Redraw(page, ctx);
    EnableApply(ctx, AnyPending(ctx));
}

void OnTabChanged(HWND page, AppearanceContext& ctx) {
    // Stopped before currentTab changes, while the record still describes the tab whose animation
    // is playing.
    StopPreview(page, ctx);
    const LRESULT sel = ::SendMessageA(ctx.dialog.tabControl, TCM_GETCURSEL, 0, 0);
    // The control answers -1 when nothing is selected, which becomes tab 0. The calls below read
    // the new value through Tab.
    ctx.dialog.currentTab = sel == 1 ? 1 : 0;
    CheckChoice(page, ctx.icons.choice[Tab(ctx)]);
    Redraw(page, ctx);
}

void OnTipChanged(HWND page, AppearanceContext& ctx) {
    char text[kInfoTipCap];
    ::GetDlgItemTextA(page, IDC_TIP_EDIT, text, sizeof text);
    // Compared with the stored tip and not just marked, so typing the old text back clears the
    // flag and can disable Apply again.
    ctx.tip.edited = std::strcmp(text, ctx.tip.infoTip) != 0;
    const bool isOriginal = std::strcmp(text, ctx.tip.originalInfoTip) == 0;
    ctx.tip.tipIsOriginal = isOriginal;
    // The button that restores the original tip is enabled only while the edit shows something
    // else.
    if (ctx.tip.originalTipExists)
        ::EnableWindow(::GetDlgItem(page, IDC_TIP_ORIGINAL), !isOriginal);
    // AnyPending ignores the tip for some kinds, so the flag is added here to let an edit enable
    // Apply on any page.
    EnableApply(ctx, AnyPending(ctx) || ctx.tip.edited);
}

// After Apply: the choices in force move forward.
void ApplyFollowUp(HWND page, AppearanceContext& ctx) {
    EnableApply(ctx, false);
    // The applied choices become the state that TabPending compares with, so the next change is
    // measured from here and not from when the dialog opened.
    ctx.icons.committed[0] = ctx.icons.choice[0];
    ctx.icons.committed[1] = ctx.icons.choice[1];
    CheckChoice(page, ctx.icons.choice[Tab(ctx)]);
    InvalidatePreview(page, TwoPlaces(ctx));
}

void PaintSeparator(HWND page, HDC dc) {
    // The control only marks the place and width of the line; a page without it gets no separator.
    HWND place = ::GetDlgItem(page, IDC_SEPARATOR);
    if (!place)
        return;
    RECT r;
    ::GetWindowRect(place, &r);
    ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    ScopedBitmap strip(static_cast<HBITMAP>(::LoadImageA(
        ResourceModule(), MAKEINTRESOURCEA(IDB_SEPARATOR), IMAGE_BITMAP, 0, 0, 0)));
    ScopedMemDc memory(::CreateCompatibleDC(dc));
    if (!strip || !memory)
        return;
    // Declared last and so destroyed first: the bitmap is selected out of the memory DC before the
    // DC and the bitmap are deleted. The 104 by 3 strip is stretched to the width of the control,
    // and its height stays 3.
    ScopedSelectObject select(memory.Get(), strip.Get());
    ::StretchBlt(dc, r.left, r.top, r.right - r.left, 3, memory.Get(), 0, 0, 104, 3, SRCCOPY);
}

} // namespace

// Picks the dialog template, and other functions here also use the result to tell the page types
// apart. 0 means the kind has no page, and OpenAppearanceDialog then opens nothing.
int PageTemplate(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::SpecialItem:
    case ObjectKind::ObjectClass:
        return IDD_PAGE_SPECIAL;
    case ObjectKind::Folder:
        return IDD_PAGE_FOLDER;
    case ObjectKind::Drive:
        return IDD_PAGE_DRIVE;
    case ObjectKind::FileType:
        return IDD_PAGE_FILE_TYPE;
    case ObjectKind::Shortcut:
    case ObjectKind::FolderShortcut:
        return IDD_PAGE_SHORTCUT;
    default:
        return 0;
    }
}

bool TabPending(const AppearanceContext& ctx, int tab) {
    // An edited tip makes the first tab pending for folders only; AnyPending adds the tip for the
    // other kinds.
    return TabHasPendingChange(ctx.icons.choice[tab], ctx.icons.committed[tab], ctx.icons.customPath[tab][0] != 0) ||
           (tab == 0 && ctx.object.kind == ObjectKind::Folder && ctx.tip.edited);
}

void EnableApply(const AppearanceContext& ctx, bool enable) {
    if (ctx.dialog.window)
        ::EnableWindow(::GetDlgItem(ctx.dialog.window, IDC_APPLY), enable);
}

// The text must hold at most one %s, since just one argument is passed; a null argument prints as
// empty. cap must be at least 1, because the last byte is written when formatting fails.
void FormatResource(char* out, size_t cap, UINT id, const char* argument) {
    char format[512];
    LoadText(id, format, sizeof format);
    if (!FormatText(out, cap, format, argument ? argument : ""))
        out[cap - 1] = '\0';
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    AppearanceContext* ctx = Context(page);
    switch (message) {
    case WM_INITDIALOG: {
        ctx = reinterpret_cast<AppearanceContext*>(lParam);
        // Stored first, as the frame reaches the page through this field to apply, to switch tabs
        // and to destroy it.
        ctx->dialog.page = page;
        char title[kPathCap + 64];
        FormatResource(title, sizeof title, kTextTitle, ctx->object.displayName);
        ::SetWindowTextA(ctx->dialog.window, title);
        if (ctx->object.isRecycleBin) {
            InsertTab(ctx->dialog.tabControl, 0, kTabEmpty);
            InsertTab(ctx->dialog.tabControl, 1, kTabFull);
        } else {
            InsertTab(ctx->dialog.tabControl, 0, ctx->object.kind == ObjectKind::Drive ? kTabDrive : kTabIcon);
        }
        ctx->dialog.currentTab = 0;
        char footer[128];
        LoadText(kTextFooter, footer, sizeof footer);
        ::SetDlgItemTextA(page, IDC_FOOTER, footer);
        ctx->preview.size = DesktopIconSize();
        InitPageContent(page, *ctx);
        // Known from here on: filling the edits above sent their change notices.
        ::SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
        // What the dialog shows at the start is the committed state, so nothing is pending until
        // the user changes something.
        ctx->icons.committed[0] = ctx->icons.choice[0];
        ctx->icons.committed[1] = ctx->icons.choice[1];
        CheckChoice(page, ctx->icons.choice[0]);
        // An animated icon that is not the custom choice gets its preview square worked out but
        // does not play yet; Redraw starts it once custom is selected.
        if (ctx->icons.animated[0]) {
            ComputePreviewSquare(page, *ctx);
            if (ctx->icons.choice[0] == kChoiceCustom)
                StartPreview(page, *ctx);
        }
        // FALSE keeps the dialog manager from setting the focus, which stays with the frame.
        return FALSE;
    }
    case WM_COMMAND:
        if (!ctx)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_CHOICE_CUSTOM:
        case IDC_CHOICE_DEFAULT:
        case IDC_CHOICE_ORIGINAL:
            if (HIWORD(wParam) == BN_CLICKED)
                OnChoice(page, *ctx, LOWORD(wParam));
            return TRUE;
        case IDC_CHANGE:
            if (HIWORD(wParam) == BN_CLICKED)
                RunPicker(page, *ctx);
            return TRUE;
        case IDC_TIP_EDIT:
            if (HIWORD(wParam) == EN_CHANGE)
                OnTipChanged(page, *ctx);
            return TRUE;
        case IDC_TIP_ORIGINAL:
            // Setting the text sends EN_CHANGE, which runs OnTipChanged first. The lines below
            // then mark the tip as edited even when the original equals the stored text, so that
            // Apply writes it.
            if (HIWORD(wParam) == BN_CLICKED && ctx->tip.originalTipExists) {
                ::SetDlgItemTextA(page, IDC_TIP_EDIT, ctx->tip.originalInfoTip);
                ::EnableWindow(::GetDlgItem(page, IDC_TIP_ORIGINAL), FALSE);
                ctx->tip.edited = 1;
                ctx->tip.tipIsOriginal = 1;
                EnableApply(*ctx, true);
            }
            return TRUE;
        case IDC_TITLE_EDIT:
            // The modify flag is set by typing and not by SetWindowText, so only the user's own
            // changes to the title count. Once edited is set, further keystrokes have nothing left
            // to do.
            if (HIWORD(wParam) == EN_CHANGE && !ctx->tip.edited &&
                ::SendDlgItemMessageA(page, IDC_TITLE_EDIT, EM_GETMODIFY, 0, 0)) {
                ctx->tip.edited = 1;
                EnableApply(*ctx, true);
            }
            return TRUE;
        }
        return FALSE;
    case kPageApply:
        // ApplyFollowUp runs only when the content was applied and the request came from Apply.
        // After OK the frame closes, so there is nothing to reset.
        if (ctx && ApplyPageContent(page, *ctx) && lParam == 1)
            ApplyFollowUp(page, *ctx);
        return TRUE;
    case kPageTabChanged:
        if (ctx)
            OnTabChanged(page, *ctx);
        return TRUE;
    case kPageWarning:
        if (ctx)
            ShowFileTypeWarning(ctx->dialog.window, *ctx, false);
        return TRUE;
    case kPageSnapshot:
        if (ctx)
            TakePreviewSnapshot(page, *ctx);
        return TRUE;
    case WM_TIMER:
        if (wParam == kPreviewTimer)
            PreviewTick(page);
        return TRUE;
    case WM_PAINT: {
        if (!ctx)
            return FALSE;
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(page, &ps);
        PaintSeparator(page, dc);
        const bool themed = PlatformThemed();
        // Posted and not sent, so the snapshot is taken after this paint has ended. Until a
        // background exists, a themed page skips the still preview.
        if (themed && !ctx->preview.background)
            ::PostMessageA(page, kPageSnapshot, 0, 0);
        else
            DrawStillPreview(page, *ctx, dc);
        ::EndPaint(page, &ps);
        // A playing animation is not part of the still preview: its frame comes back
        // at once instead of at the next step.
        RedrawCurrentFrame(page, *ctx);
        ::SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    case WM_HELP:
        // Help is handled in one place: the page passes the request to the frame, whose WM_HELP
        // opens the help file.
        if (ctx && ctx->dialog.window)
            ::SendMessageA(ctx->dialog.window, WM_HELP, wParam, lParam);
        return TRUE;
    case WM_DESTROY:
        if (ctx) {
            // Must happen while the record exists. The frame frees it in its WM_NCDESTROY, after
            // this page is gone.
            StopPreview(page, *ctx);
            DeletePreviewSnapshot(*ctx);
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace pdl::ui
