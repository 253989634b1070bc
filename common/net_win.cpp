#include "common/net_win.h"

#include "common/app_module_win.h"
#include "common/base/scoped_win.h"
#include "common/language_list.h"
#include "resources/PDLApp/pdlapp_res.h"

namespace pdl::app {

WinInet::WinInet(HMODULE module) {
    if (!module)
        return;
    open = ProcOf<OpenFn>(module, "InternetOpenA");
    openUrl = ProcOf<OpenUrlFn>(module, "InternetOpenUrlA");
    read = ProcOf<ReadFn>(module, "InternetReadFile");
    close = ProcOf<CloseFn>(module, "InternetCloseHandle");
    setOption = ProcOf<SetOptionFn>(module, "InternetSetOptionA");
}

bool WinInet::LimitTimes(HINTERNET internet, DWORD ms) const {
    if (!setOption || !internet)
        return false;
    bool ok = true;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                         INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
                         INTERNET_OPTION_DATA_RECEIVE_TIMEOUT}) {
        DWORD value = ms;
        ok = setOption(internet, option, &value, sizeof value) && ok;
    }
    return ok;
}

DWORD NetworkTimeout() {
    DWORD seconds = 0, type = REG_NONE, size = sizeof seconds;
    ScopedKey key;
    bool present = false;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kProductKey, 0, KEY_QUERY_VALUE, key.Put()) ==
        ERROR_SUCCESS)
        present = ::RegQueryValueExA(key.Get(), kNetworkTimeoutValue, nullptr, &type,
                                     reinterpret_cast<BYTE*>(&seconds), &size) == ERROR_SUCCESS &&
                  type == REG_DWORD && size == sizeof seconds;
    return NetworkTimeoutMs(present, seconds);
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
