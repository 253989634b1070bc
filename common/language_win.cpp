// The language options dialog: which language the texts are in, and the pack's notes.
#include "common/app_module_win.h"
#include "common/language_packs_win.h"
#include "common/base/text.h"
#include "resources/PDLApp/pdlapp_res.h"

namespace {

// Longest pack note shown; the buffer in MoreProc adds one byte for the terminating zero.
constexpr int kAboutPackLimit = 2048;

INT_PTR CALLBACK MoreProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        pdl::app::PrepareDialog(dialog);
        char text[kAboutPackLimit + 1];
        pdl::app::LoadAppText(IDS_PDLAPP_PACK_ABOUT, text, sizeof text);
        ::SetDlgItemTextA(dialog, IDC_PDLAPP_LANG_ABOUT, text);
        return TRUE;
    }
    case WM_COMMAND:
        ::EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// Ends with 1 after a pack was installed or the packs were uninstalled, otherwise with 0.
// DisplayLanguageFeatures hands that on unless a restart is pending.
INT_PTR CALLBACK LanguageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        pdl::app::PrepareDialog(dialog);
        // The built-in English answers these texts itself.
        const struct {
            int control;
            UINT text;
        } fields[] = {
            {IDC_PDLAPP_LANG_LANGUAGE, IDS_PDLAPP_PACK_LANGUAGE},
            {IDC_PDLAPP_LANG_SOURCE, IDS_PDLAPP_PACK_SOURCE},
            {IDC_PDLAPP_LANG_AUTHOR, IDS_PDLAPP_PACK_AUTHOR},
            {IDC_PDLAPP_LANG_DATE, IDS_PDLAPP_PACK_DATE},
        };
        for (const auto& f : fields) {
            char text[256];
            pdl::app::LoadAppText(f.text, text, sizeof text);
            ::SetDlgItemTextA(dialog, f.control, text);
        }
        // Texts coming from another module mean that a pack is loaded. With the built-in English
        // both buttons are disabled, as there is no pack to describe or remove.
        const bool pack = pdl::app::TextModule() != pdl::app::OwnModule();
        ::EnableWindow(::GetDlgItem(dialog, IDC_PDLAPP_LANG_MORE), pack);
        ::EnableWindow(::GetDlgItem(dialog, IDC_PDLAPP_LANG_UNINSTALL), pack);
        ::SetFocus(::GetDlgItem(dialog, IDOK));
        // FALSE keeps the focus just set on OK; TRUE would let the system set its own default
        // focus.
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PDLAPP_LANG_MORE:
            pdl::app::AppDialogBox(IDD_PDLAPP_LANGUAGE_MORE, dialog, MoreProc, 0);
            return TRUE;
        case IDC_PDLAPP_LANG_CHECK: {
            // This dialog is also passed as the one to hide during a download, so after an attempt
            // it is ended even on failure. It stays open only when no installation was asked for.
            bool attempted = false;
            if (pdl::app::RunLanguageList(dialog, dialog, &attempted))
                ::EndDialog(dialog, 1);
            else if (attempted)
                ::EndDialog(dialog, 0);
            return TRUE;
        }
        case IDC_PDLAPP_LANG_UNINSTALL: {
            char text[512];
            pdl::app::LoadAppText(91, text, sizeof text);
            if (::MessageBoxA(dialog, text, pdl::app::DialogCaption(),
                              MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
                pdl::app::UninstallPacks();
                ::EndDialog(dialog, 1);
            }
            return TRUE;
        }
        case IDOK:
        case IDCANCEL:
            ::EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

extern "C" INT_PTR WINAPI DisplayLanguageFeatures(HWND owner) {
    const INT_PTR result = pdl::app::AppDialogBox(IDD_PDLAPP_LANGUAGE, owner, LanguageProc, 0);
    // With files waiting for a restart, the message box's result replaces the dialog's: OK gives
    // IDOK, which is 1, even if the dialog ended with 0.
    if (!pdl::app::RestartPending())
        return result;
    char text[512];
    pdl::app::LoadAppText(92, text, sizeof text);
    return ::MessageBoxA(owner, text, pdl::app::DialogCaption(), MB_OK | MB_ICONINFORMATION);
}
