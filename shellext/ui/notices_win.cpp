/*
 * Shows two modal dialogs: a notice that an animation's frames differ from the desktop icon size,
 * and a warning about changing a file type, which either informs or asks for confirmation. Each
 * entry point puts a small structure on its stack and passes it through DialogBoxParamA. The
 * dialog procedure stores that pointer in DWLP_USER during WM_INITDIALOG, so handlers that can run
 * earlier test it for null. The size notice can be switched off, both in the current context and
 * in the registry, while the warning returns the user's answer.
 */
#include "shellext/ui/notices_win.h"

#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "imaging/ani_icon_win.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "shellext/appearance_rules.h"
#include "shellext/ui/page_win.h"
#include "shellext/ui/preview_win.h"

namespace pdl::ui {

namespace {

constexpr UINT kTextSizeNotice = 2130;
constexpr UINT kTextWarnLine1 = 2120, kTextWarnLine2 = 2121, kTextWarnLeave = 2122;
constexpr UINT kTextWarnCancel = 2123, kTextContinue = 2127;

// Holds the frame's width and height and the desktop icon size, which is a single number because
// desktop icons are square.
struct SizeNotice {
    AppearanceContext* ctx;
    int width, height, size;
};

INT_PTR CALLBACK SizeNoticeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* n = reinterpret_cast<SizeNotice*>(::GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        n = reinterpret_cast<SizeNotice*>(lParam);
        ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        char format[512], text[640];
        LoadText(kTextSizeNotice, format, sizeof format);
        // The desktop size is passed twice, as width and height: a 48 by 48 animation on a 32
        // pixel desktop gives 48, 48, 32, 32.
        FormatText(text, sizeof text, format, n->width, n->height, n->size, n->size);
        ::SetDlgItemTextA(dialog, IDC_SIZE_TEXT, text);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_SIZE_NEVER:
            if (n && ::IsDlgButtonChecked(dialog, IDC_SIZE_NEVER) == BST_CHECKED) {
                // Set before the registry is tried, so the notice stays off for this context even
                // if the key cannot be opened.
                n->ctx->dialog.sizeNoticeOff = 1;
                ScopedKey key;
                if (settings::CreateProductKey(settings::kAnimationKey, KEY_SET_VALUE, &key) ==
                    ERROR_SUCCESS) {
                    const DWORD flags = settings::kAnimationNoSizeNotice;
                    ::RegSetValueExA(key.Get(), settings::kAnimationFlagsValue, 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&flags), sizeof flags);
                }
            }
            return TRUE;
        case IDOK:
        case IDCANCEL:
            ::EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// `bold` starts as null, is created in WM_INITDIALOG and is released in WM_DESTROY.
struct Warning {
    AppearanceContext* ctx;
    bool confirming;
    HFONT bold;
};

// Returns a new font that the caller must delete, or null when the control has no font set or its
// description cannot be read.
HFONT BoldCopy(HWND control) {
    auto font = reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
    LOGFONTA lf = {};
    if (!font || !::GetObjectA(font, sizeof lf, &lf))
        return nullptr;
    lf.lfWeight = FW_BOLD;
    return ::CreateFontIndirectA(&lf);
}

INT_PTR CALLBACK WarningProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* w = reinterpret_cast<Warning*>(::GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        w = reinterpret_cast<Warning*>(lParam);
        ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        char extension[kExtensionCap + 8];
        WarningExtension(w->ctx->object.objectPath, extension, sizeof extension);
        char format[512], text[640];
        LoadText(kTextWarnLine1, format, sizeof format);
        FormatText(text, sizeof text, format, extension, extension);
        ::SetDlgItemTextA(dialog, IDC_WARN_LINE1, text);
        FormatResource(text, sizeof text, kTextWarnLine2, extension);
        ::SetDlgItemTextA(dialog, IDC_WARN_LINE2, text);
        w->bold = BoldCopy(::GetDlgItem(dialog, IDC_WARN_TITLE));
        // Without a bold font the title keeps its normal one, and the dialog still works.
        if (w->bold)
            ::SendDlgItemMessageA(dialog, IDC_WARN_TITLE, WM_SETFONT,
                                  reinterpret_cast<WPARAM>(w->bold), FALSE);
        if (w->confirming) {
            LoadText(kTextWarnCancel, text, sizeof text);
            ::SetDlgItemTextA(dialog, IDC_WARN_ADVICE, text);
            if (w->bold)
                ::SendDlgItemMessageA(dialog, IDC_WARN_ADVICE, WM_SETFONT,
                                      reinterpret_cast<WPARAM>(w->bold), FALSE);
            LoadText(kTextContinue, text, sizeof text);
            ::SetDlgItemTextA(dialog, IDOK, text);
            // When confirming, Cancel becomes visible and gets both the default button and the
            // focus, so pressing Enter straight away does not go ahead with the change.
            HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
            ::ShowWindow(cancel, SW_SHOW);
            ::SendMessageA(dialog, DM_SETDEFID, IDCANCEL, 0);
            ::SetFocus(cancel);
            // FALSE keeps the focus on Cancel; TRUE would let the dialog manager move it to the
            // first control.
            return FALSE;
        }
        FormatResource(text, sizeof text, kTextWarnLeave, extension);
        ::SetDlgItemTextA(dialog, IDC_WARN_ADVICE, text);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // Escape on the informational form, where only OK shows, is OK too.
            const int result = w && !w->confirming ? IDOK : LOWORD(wParam);
            ::EndDialog(dialog, result);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // Deleted only now because WM_SETFONT does not hand the font over: the controls go on
        // using it while they are on show.
        if (w && w->bold) {
            ::DeleteObject(w->bold);
            w->bold = nullptr;
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace

// Returns without a notice when there is no animation, when notices are off, or when both frame
// dimensions equal the desktop size. One differing side is enough to show it.
void ShowSizeNoticeIfNeeded(HWND page, AppearanceContext& ctx) {
    auto* animation = static_cast<imaging::AnimatedIcon*>(ctx.preview.animation);
    if (!animation || ctx.dialog.sizeNoticeOff)
        return;
    const int size = DesktopIconSize();
    if (animation->frameWidth == size && animation->frameHeight == size)
        return;
    ::MessageBeep(MB_ICONASTERISK);
    SizeNotice notice = {&ctx, animation->frameWidth, animation->frameHeight, size};
    ::DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(IDD_SIZE_NOTICE), page, SizeNoticeProc,
                      reinterpret_cast<LPARAM>(&notice));
}

int ShowFileTypeWarning(HWND owner, AppearanceContext& ctx, bool confirming) {
    Warning w = {&ctx, confirming, nullptr};
    const INT_PTR result =
        ::DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(IDD_FILE_TYPE_WARNING), owner,
                          WarningProc, reinterpret_cast<LPARAM>(&w));
    // Anything but IDOK counts as a refusal, including the -1 that DialogBoxParamA returns when
    // the dialog cannot be created.
    return result == IDOK ? IDOK : IDCANCEL;
}

} // namespace pdl::ui
