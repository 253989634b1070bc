/*
 * Looks up WinINet entry points by name in a module the caller has loaded, and drives the modeless
 * window that shows progress while requests run.
 */
#include "common/net_win.h"

#include "common/app_module_win.h"
#include "resources/PDLApp/pdlapp_res.h"

namespace pdl::app {

WinInet::WinInet(HMODULE module) {
    // A null module leaves every pointer null, so callers test them before use.
    if (!module)
        return;
    open = ProcOf<OpenFn>(module, "InternetOpenA");
    openUrl = ProcOf<OpenUrlFn>(module, "InternetOpenUrlA");
    read = ProcOf<ReadFn>(module, "InternetReadFile");
    close = ProcOf<CloseFn>(module, "InternetCloseHandle");
}

namespace {

INT_PTR CALLBACK ProgressProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        PrepareDialog(dialog);
        return TRUE;
    }
    return FALSE;
}

} // namespace

ProgressWindow::ProgressWindow(HWND owner) {
    window_ = ::CreateDialogParamA(DialogModule(IDD_PDLAPP_PROGRESS),
                                   MAKEINTRESOURCEA(IDD_PDLAPP_PROGRESS), owner, ProgressProc, 0);
}

void ProgressWindow::Show(UINT textId) {
    char text[512];
    LoadAppText(textId, text, sizeof text);
    ShowText(text);
}

void ProgressWindow::ShowText(const char* text) {
    // Without a window the text is dropped. UpdateWindow paints at once, because a blocking
    // request keeps this thread from handling paint messages.
    if (!window_)
        return;
    ::SetDlgItemTextA(window_, IDC_PDLAPP_PROGRESS_TEXT, text);
    ::UpdateWindow(window_);
}

void ProgressWindow::Close() {
    // Clearing the handle makes a second call, such as the destructor's, do nothing.
    if (window_) {
        ::DestroyWindow(window_);
        window_ = nullptr;
    }
}

} // namespace pdl::app
