// The Appearance dialog's frame (template 50): the tab control, OK, Cancel,
// Apply and System..., the page of the kind placed over the tab's display area.
#include "shellext/ui/appearance_dialog_win.h"

#include "common/base/module_folder_win.h"
#include "common/base/resource_module_win.h"
#include "common/base/text.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "imaging/engine_messages_win.h"
#include "imaging/icon_engine_win.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "common/record/platform_entries_win.h"
#include "shellext/ui/page_win.h"
#include "shellext/ui/preview_win.h"
#include "shellext/ui/start_menu_refresh_win.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>

namespace pdl::ui {

namespace {

// Runs the Appearance dialog around a private copy of the record, modal or modeless, and ends that
// copy's life with the window. OpenAppearanceDialog allocates a Frame; FrameProc takes it over at
// WM_INITDIALOG, creates the page for the object's kind and passes OK, Apply and tab changes on to
// it as messages. AfterApply then does the work that is left to the frame. WM_DESTROY releases
// what the dialog gathered, and WM_NCDESTROY frees the record and the Frame. Modeless frames also
// register with a message hook for their keyboard handling.
constexpr UINT kMsgConfigureAnimation = 2107;
constexpr UINT kMsgNoHelp = 2162;
constexpr UINT kMsgNoHelpFile = 2166;
constexpr DWORD kThemeTabTexture = 6; // ETDT_ENABLETAB
constexpr UINT kHelpTopic = 111;

// State of one dialog, reached through DWLP_USER. The window owns it from WM_INITDIALOG to
// WM_NCDESTROY; if the window is never made, OpenAppearanceDialog still owns it and frees it.
struct Frame {
    AppearanceContext* ctx;
    bool modal;
    bool* freed; // while the dialog is being made: set when WM_NCDESTROY freed it
};

// Raised in WM_INITDIALOG and lowered in WM_NCDESTROY, where the Frame pointer is known, so the
// two stay balanced.
long g_openDialogs = 0;

// Modeless frames of this thread: their keyboard messages go through
// IsDialogMessage, which the host's message loop does not call for them.
constexpr int kMaxModeless = 8;
HWND g_modeless[kMaxModeless];
HHOOK g_keyboardHook = nullptr;
HMODULE g_helpLibrary = nullptr;

LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // PM_REMOVE limits this to messages really taken from the queue; one that is merely peeked at
    // would otherwise be handled twice.
    if (code >= 0 && wParam == PM_REMOVE && msg && msg->message >= WM_KEYFIRST &&
        msg->message <= WM_KEYLAST) {
        for (HWND frame : g_modeless)
            if (frame && (msg->hwnd == frame || ::IsChild(frame, msg->hwnd)) &&
                ::IsDialogMessageA(frame, msg)) {
                // The host still dispatches whatever its GetMessage call returns, so a key the
                // dialog has used is turned into WM_NULL.
                msg->message = WM_NULL;
                msg->wParam = msg->lParam = 0;
                break;
            }
    }
    return ::CallNextHookEx(g_keyboardHook, code, wParam, lParam);
}

void TrackModeless(HWND frame, bool open) {
    int used = 0;
    for (HWND& slot : g_modeless) {
        // Once the frame has a slot, open is cleared so that it does not fill the other empty ones
        // too. With the eight slots taken, a further frame is not tracked and its keys are left to
        // the host's loop.
        if (open && !slot) {
            slot = frame;
            open = false;
        } else if (!open && slot == frame) {
            slot = nullptr;
        }
        used += slot != nullptr;
    }
    // The first tracked frame installs the hook and the last one to close removes it.
    if (used && !g_keyboardHook)
        g_keyboardHook = ::SetWindowsHookExA(WH_GETMESSAGE, KeyboardHook, nullptr,
                                             ::GetCurrentThreadId());
    else if (!used && g_keyboardHook) {
        ::UnhookWindowsHookEx(g_keyboardHook);
        g_keyboardHook = nullptr;
    }
}

// Centred on the screen, the left edge on a multiple of 8 pixels.
void CenterOnScreen(HWND dialog) {
    RECT r;
    ::GetWindowRect(dialog, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    int x = (::GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    int y = (::GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    // On a 1024-pixel screen a 405-pixel dialog gives x = 309, which the mask lowers to 304. A
    // dialog wider than the screen gets 0, so that its left edge stays in view.
    x = x > 0 ? x & ~7 : 0;
    ::SetWindowPos(dialog, nullptr, x, y > 0 ? y : 0, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

struct ShiftArgs {
    HWND page;
    int dx, dy;
};
BOOL CALLBACK ShiftChild(HWND child, LPARAM lParam) {
    auto* a = reinterpret_cast<ShiftArgs*>(lParam);
    // EnumChildWindows also visits grandchildren. Those move along with their parent, so shifting
    // them as well would displace them twice.
    if (::GetParent(child) != a->page)
        return TRUE;
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, a->page, reinterpret_cast<POINT*>(&r), 2);
    ::SetWindowPos(child, nullptr, r.left + a->dx, r.top + a->dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

// The page fills the tab's display area, its controls centred in it.
void PlacePage(HWND frame, HWND tabs, HWND page) {
    RECT area;
    ::GetWindowRect(tabs, &area);
    ::MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&area), 2);
    // FALSE converts the control's window rectangle into its display area, which leaves out the
    // row of tabs.
    TabCtrl_AdjustRect(tabs, FALSE, &area);
    ::InflateRect(&area, -::GetSystemMetrics(SM_CXBORDER), -::GetSystemMetrics(SM_CYBORDER));
    // The page's template size has to be read before SetWindowPos changes it. A page 380 wide in
    // an area 400 wide gives dx = 10, and its controls move right by that much.
    RECT client;
    ::GetClientRect(page, &client);
    ShiftArgs shift = {page, ((area.right - area.left) - client.right) / 2,
                       ((area.bottom - area.top) - client.bottom) / 2};
    ::SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_NOACTIVATE);
    if (shift.dx || shift.dy)
        ::EnumChildWindows(page, ShiftChild, reinterpret_cast<LPARAM>(&shift));
}

// Runs "pdlpanel.exe" from the programs' folder (this module's, in 32 bits).
void LaunchPanel(HWND owner, const char* parameters) {
    char folder[kPathCap], program[kPathCap];
    if (!ProgramsFolderAt(reinterpret_cast<const void*>(&LaunchPanel), folder, sizeof folder) ||
        !FormatText(program, sizeof program, "%s\\pdlpanel.exe", folder))
        return;
    ::ShellExecuteA(owner, nullptr, program, parameters, folder, SW_SHOWNORMAL);
}

// Desktop animation is configured unless the key is missing or its low four bits
// are clear; a key whose value cannot be read counts as configured.
bool DesktopAnimationConfigured() {
    bool keyOpened = false;
    const settings::AnimationSettings animation = settings::ReadAnimationSettings(&keyOpened);
    if (!keyOpened)
        return false;
    if (animation.value == settings::AnimationSettings::kUnreadableValue)
        return true;
    // A value of 0x20 has its low four bits clear and counts as not configured; 0x21 counts as
    // configured.
    return (animation.value & 0xF) != 0;
}

void ShowHelp(HWND window) {
    using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
    // Loaded on first use and kept for later calls. After a failure the handle stays null, so the
    // next request tries again.
    if (!g_helpLibrary)
        g_helpLibrary = ::LoadLibraryA("hhctrl.ocx");
    auto help = g_helpLibrary ? reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(
                                    ::GetProcAddress(g_helpLibrary, "HtmlHelpA")))
                              : nullptr;
    char folder[kPathCap], file[kPathCap];
    if (!help || !ProgramsFolderAt(reinterpret_cast<const void*>(&ShowHelp), folder, sizeof folder) ||
        !FormatText(file, sizeof file, "%s\\PDLHelp.chm", folder)) {
        imaging::ShowEngineMessage(window, kMsgNoHelp, nullptr, MB_OK | MB_ICONSTOP);
        return;
    }
    // The viewer shows nothing for a file that is not there.
    if (::GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) {
        imaging::ShowEngineMessage(window, kMsgNoHelpFile, file, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    help(window, file, 0x000F /* HH_HELP_CONTEXT */, kHelpTopic);
}

// The frame's part of OK and Apply, after the page's apply step.
void AfterApply(HWND frame, AppearanceContext& ctx) {
    // The question comes up when the object can be animated, its first icon slot is marked
    // animated and the desktop animation is not set up. Yes starts the panel with the animation
    // parameters.
    if (ctx.object.animationCapable && ctx.icons.animated[0] && !DesktopAnimationConfigured()) {
        ::MessageBeep(MB_ICONQUESTION);
        if (imaging::ShowEngineMessage(frame, kMsgConfigureAnimation, nullptr,
                                       MB_YESNO | MB_ICONQUESTION) == IDYES)
            LaunchPanel(frame, "vivuroro.exe -ani");
    }
    // Clearing the flag along with the path keeps WM_DESTROY from deleting the same name a second
    // time.
    if (ctx.icons.convertedPictureExists) {
        ::DeleteFileA(ctx.icons.convertedPicture);
        ctx.icons.convertedPictureExists = 0;
        ctx.icons.convertedPicture[0] = '\0';
    }
    // The request is cleared once served, so a second Apply does not refresh again unless the flag
    // has been set anew.
    if (ctx.object.refreshStartMenu) {
        RefreshStartMenu(frame);
        ctx.object.refreshStartMenu = 0;
    }
}

// DestroyWindow delivers WM_DESTROY and WM_NCDESTROY before it returns, so for a modeless frame f
// is freed memory afterwards and the caller must not touch it. EndDialog merely marks a modal
// dialog for closing.
void CloseFrame(HWND frame, const Frame& f) {
    if (f.modal)
        ::EndDialog(frame, 0);
    else
        ::DestroyWindow(frame);
}

INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* f = reinterpret_cast<Frame*>(::GetWindowLongPtrA(frame, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        f = reinterpret_cast<Frame*>(lParam);
        ::SetWindowLongPtrA(frame, DWLP_USER, reinterpret_cast<LONG_PTR>(f));
        ++g_openDialogs;
        // A modal dialog runs the system's own dialog loop, which handles its keys, so it needs no
        // slot.
        if (!f->modal)
            TrackModeless(frame, true);
        AppearanceContext& ctx = *f->ctx;
        ctx.dialog.window = frame;
        ctx.dialog.tabControl = ::GetDlgItem(frame, IDC_TABS);
        HWND page = ::CreateDialogParamA(ResourceModule(), MAKEINTRESOURCEA(PageTemplate(ctx.object.kind)),
                                         frame, PageProc, reinterpret_cast<LPARAM>(&ctx));
        // When the page cannot be created the frame opens all the same; the handlers below test
        // dialog.page before they use it.
        if (page) {
            PlacePage(frame, ctx.dialog.tabControl, page);
            if (auto texture = PlatformEntryPoints().enableThemeDialogTexture)
                texture(page, kThemeTabTexture);
            ::ShowWindow(page, SW_SHOW);
        }
        CenterOnScreen(frame);
        return TRUE;
    }
    case WM_COMMAND:
        // Messages can arrive before WM_INITDIALOG has stored the Frame.
        if (!f)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDC_APPLY: {
            const bool apply = LOWORD(wParam) == IDC_APPLY;
            // The command can come from something other than a click, so a disabled Apply button
            // has to be checked for here.
            if (apply && !::IsWindowEnabled(::GetDlgItem(frame, IDC_APPLY)))
                return TRUE;
            if (f->ctx->dialog.page)
                ::SendMessageA(f->ctx->dialog.page, kPageApply, 0, apply ? 1 : 0);
            // Has to come before CloseFrame, which may free both the Frame and the record.
            AfterApply(frame, *f->ctx);
            if (!apply)
                CloseFrame(frame, *f);
            return TRUE;
        }
        case IDCANCEL:
            CloseFrame(frame, *f);
            return TRUE;
        case IDC_SYSTEM:
            LaunchPanel(frame, nullptr);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<NMHDR*>(lParam);
        if (f && n->idFrom == IDC_TABS && n->code == TCN_SELCHANGE && f->ctx->dialog.page)
            ::SendMessageA(f->ctx->dialog.page, kPageTabChanged, 0, 0);
        return FALSE;
    }
    case WM_HELP:
        ShowHelp(frame);
        return TRUE;
    case WM_DESTROY:
        if (f) {
            AppearanceContext& ctx = *f->ctx;
            // The page was given this same record, so it is destroyed while the record still
            // exists.
            if (ctx.dialog.page)
                ::DestroyWindow(ctx.dialog.page);
            ctx.dialog.page = nullptr;
            imaging::ReleaseIconListing16(ctx.picker.listing16);
            // A picture converted and never applied leaves no temporary file.
            if (ctx.icons.convertedPictureExists)
                ::DeleteFileA(ctx.icons.convertedPicture);
            if (!f->modal)
                TrackModeless(frame, false);
        }
        return FALSE;
    case WM_NCDESTROY:
        if (f) {
            // WM_NCDESTROY is the last message a window gets, so nothing can reach the record
            // through it later. The count goes down after the frees, which keeps the DLL in use
            // until they are done.
            FreeAppearanceCopy(f->ctx);
            // OpenAppearanceDialog is still running while this pointer is set, and it reads the
            // flag because the Frame itself is gone.
            if (f->freed)
                *f->freed = true;
            std::free(f);
            ::SetWindowLongPtrA(frame, DWLP_USER, 0);
            --g_openDialogs;
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace

HWND OpenAppearanceDialog(AppearanceContext& ctx, HWND owner, bool modal) {
    // A kind without a page is refused before the handles are taken over, so the caller's record
    // stays as it was.
    if (!PageTemplate(ctx.object.kind))
        return nullptr;
    auto* f = static_cast<Frame*>(std::calloc(1, sizeof(Frame)));
    if (!f)
        return nullptr;
    f->ctx = TakeAppearanceCopy(ctx);
    f->modal = modal;
    if (!f->ctx) {
        std::free(f);
        return nullptr;
    }
    f->ctx->dialog.owner = owner;
    bool freed = false;
    f->freed = &freed;
    HWND frame = nullptr;
    if (modal)
        ::DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(IDD_APPEARANCE_FRAME), owner, FrameProc,
                          reinterpret_cast<LPARAM>(f));
    else
        frame = ::CreateDialogParamA(ResourceModule(), MAKEINTRESOURCEA(IDD_APPEARANCE_FRAME),
                                     owner, FrameProc, reinterpret_cast<LPARAM>(f));
    if (freed)
        return nullptr; // the dialog ran and closed (modal), or failed after it was made
    if (!frame) {
        // The template never became a window: nothing took the copy.
        FreeAppearanceCopy(f->ctx);
        std::free(f);
        return nullptr;
    }
    // The local flag is about to go out of scope, so the window must not write to it when it
    // closes later.
    f->freed = nullptr;
    ::ShowWindow(frame, SW_SHOW);
    return frame;
}

long OpenAppearanceDialogs() {
    return g_openDialogs;
}

void ReleaseHelpLibrary() {
    if (g_helpLibrary)
        ::FreeLibrary(g_helpLibrary);
    // Null makes a second call do nothing and lets ShowHelp load the library again.
    g_helpLibrary = nullptr;
}

} // namespace pdl::ui
