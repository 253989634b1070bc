// The online version check and the maker's web pages. WININET.DLL is loaded by
// name only while it is needed, so the library runs where it is missing.
#include "common/app_module_win.h"
#include "common/app_text.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "common/net_win.h"
#include "resources/PDLApp/pdlapp_res.h"

#include <shellapi.h>
#include <wininet.h>

namespace {

using GetConnectedStateFn = BOOL(WINAPI*)(DWORD*, DWORD);
using AttemptConnectFn = DWORD(WINAPI*)(DWORD);
using pdl::app::NetHandle;
using pdl::app::ProcOf;
using pdl::app::ProgressWindow;

constexpr DWORD kAnswerLimit = 4096;
constexpr char kUpdateHostValue[] = "UpdateHost";
constexpr char kWebHostValue[] = "WebHost";

// The build is padded to four digits: 6, 1 and 45 give "6.1.0045".
void FormatVersion(char* out, size_t cap, const pdl::app::ProductVersion& v) {
    pdl::FormatText(out, cap, "%d.%d.%.4d", v.major, v.minor, v.build);
}

// Handed to VersionProc as a pointer in lParam. It lives on the stack of CheckProductVersion,
// which is enough because the dialog is modal.
struct VersionDialogData {
    pdl::app::ProductVersion server;
};

// Serves both the "newer" and the "current" dialog. It ends with the button's id, so the caller
// can tell IDOK from IDCANCEL.
INT_PTR CALLBACK VersionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        pdl::app::PrepareDialog(dialog);
        const auto* data = reinterpret_cast<const VersionDialogData*>(lParam);
        char text[32];
        FormatVersion(text, sizeof text, data->server);
        ::SetDlgItemTextA(dialog, IDC_PDLAPP_SERVER_VERSION, text);
        FormatVersion(text, sizeof text, pdl::app::kThisVersion);
        ::SetDlgItemTextA(dialog, IDC_PDLAPP_THIS_VERSION, text);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// NoConnection ends the check without a message. Failed means no byte of an answer arrived, Read
// that at least one did; this picks the failure text.
enum class FetchResult { NoConnection, Failed, Read };

// Steps 2 to 6 of the check: the answer of the version server, at most 4096 bytes.
FetchResult FetchVersionAnswer(HMODULE wininet, HWND owner, char* answer, DWORD* length) {
    *length = 0;
    auto connected = ProcOf<GetConnectedStateFn>(wininet, "InternetGetConnectedState");
    if (!connected)
        return FetchResult::NoConnection;
    DWORD flags = 0;
    const BOOL online = connected(&flags, 0);
    const DWORD anyLink =
        INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_PROXY;
    // Gives up only when the call reports offline and no kind of link is flagged. Offline with
    // just the modem flag set still goes on, so that the request can bring up the dial-up
    // connection.
    if (!online && !(flags & anyLink))
        return FetchResult::NoConnection;

    // Tested before the progress window is created, so an incomplete library shows no window.
    const pdl::app::WinInet net(wininet);
    if (!net.open || !net.close || !net.openUrl || !net.read)
        return FetchResult::Failed;

    // Declared before the two handles, so on return the request is closed first, then the session,
    // then this window. All of it happens before the caller frees the library whose close function
    // the handles use.
    ProgressWindow progress(owner);
    progress.Show(64);
    NetHandle internet(net.close, net.open(pdl::app::kInternetAgent, INTERNET_OPEN_TYPE_PRECONFIG,
                                           nullptr, nullptr, 0));
    if (!internet.Get())
        return FetchResult::Failed;
    progress.Show(65);
    char host[260];
    pdl::app::ReadHostSetting(kUpdateHostValue, host, sizeof host);
    char url[512];
    if (!pdl::FormatText(url, sizeof url, "http://%s/vcheck/pdl610.asp?%s", host,
                         pdl::app::kVersionQuery))
        return FetchResult::Failed;
    // INTERNET_FLAG_RELOAD fetches the answer from the server instead of a cached copy.
    NetHandle request(net.close,
                      net.openUrl(internet.Get(), url, nullptr, 0, INTERNET_FLAG_RELOAD, 0));
    if (!request.Get())
        return FetchResult::Failed;
    // A reply may arrive in pieces; the answer is its first 4096 bytes.
    while (*length < kAnswerLimit) {
        DWORD got = 0;
        // A successful read of 0 bytes marks the end of the reply. An error also ends the loop but
        // keeps what came before. After a first piece of 1500 bytes the next read may take at most
        // 2596, so the buffer's limit of 4096 holds.
        if (!net.read(request.Get(), answer + *length, kAnswerLimit - *length, &got) || got == 0)
            break;
        *length += got;
    }
    return *length > 0 ? FetchResult::Read : FetchResult::Failed;
}

// Text 67 is for an answer that came but could not be used, text 66 for none at all.
void ShowCheckFailure(HWND owner, bool somethingRead) {
    char caption[128];
    pdl::app::LoadAppText(129, caption, sizeof caption);
    pdl::app::ShowWarning(owner, somethingRead ? 67 : 66, caption);
}

} // namespace

namespace pdl::app {

// Lets a dial-up connection be made, then hands the address to the browser.
void OpenWebPage(HWND owner, const char* url) {
    // ShellExecuteA also opens files and programs, so addresses IsWebUrl rejects stop here. This
    // matters for the address taken from the server's answer.
    if (!IsWebUrl(url))
        return;
    // A missing library or function only skips the connection attempt; the address still goes to
    // the shell.
    if (HMODULE wininet = ::LoadLibraryA("WININET.DLL")) {
        if (auto attempt = ProcOf<AttemptConnectFn>(wininet, "InternetAttemptConnect"))
            attempt(0);
        ::FreeLibrary(wininet);
    }
    ::ShellExecuteA(owner, nullptr, url, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace pdl::app

namespace {

struct Destination {
    int id;
    const char* path;
};

// Each path starts with a slash because it is appended directly to the host name.
constexpr Destination kDestinations[] = {
    {IDC_PDLAPP_SITE_HOME, "/"},
    {IDC_PDLAPP_SITE_SHOP, "/shopentr.asp"},
    {IDC_PDLAPP_SITE_SUPPORT, "/support.asp"},
    {IDC_PDLAPP_SITE_SERVICE, "/contact/servicerequest.asp"},
};

// Ends with 0 on Cancel and with 1 on OK, after opening the page of the checked destination.
INT_PTR CALLBACK NetOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        pdl::app::PrepareDialog(dialog);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDCANCEL) {
            ::EndDialog(dialog, 0);
            return TRUE;
        }
        if (id == IDOK) {
            const Destination* chosen = nullptr;
            for (const auto& d : kDestinations) {
                if (::IsDlgButtonChecked(dialog, d.id) == BST_CHECKED)
                    chosen = &d;
            }
            if (chosen) {
                char host[260], url[600];
                pdl::app::ReadHostSetting(kWebHostValue, host, sizeof host);
                if (pdl::FormatText(url, sizeof url, "http://%s%s", host, chosen->path))
                    pdl::app::OpenWebPage(dialog, url);
            }
            ::EndDialog(dialog, 1);
            return TRUE;
        }
        // Clicking a destination enables OK; other notifications from these buttons are ignored.
        for (const auto& d : kDestinations) {
            if (id == d.id && HIWORD(wParam) == BN_CLICKED)
                ::EnableWindow(::GetDlgItem(dialog, IDOK), TRUE);
        }
        break;
    }
    }
    return FALSE;
}

} // namespace

extern "C" {

// Loads the library, fetches and parses the answer, then shows one of the two version dialogs or a
// failure text. The result is 1 on every path, so it says nothing about the outcome.
int WINAPI CheckProductVersion(HWND owner) {
    HMODULE wininet = ::LoadLibraryA("WININET.DLL");
    if (!wininet) {
        ShowCheckFailure(owner, false);
        return 1;
    }
    // The extra zeroed byte keeps the answer terminated even when all 4096 bytes are filled.
    char answer[kAnswerLimit + 1] = {};
    DWORD length = 0;
    // The library can be freed right after this call, since the handles were closed inside it and
    // no WinINet pointer outlives it.
    const FetchResult fetched = FetchVersionAnswer(wininet, owner, answer, &length);
    ::FreeLibrary(wininet);
    if (fetched == FetchResult::NoConnection)
        return 1;

    // A failed fetch is parsed too, with length 0. The version is copied into the dialog data,
    // while the page address is read from the parsed answer once the user presses OK.
    const pdl::app::VersionAnswer parsed = pdl::app::ParseVersionAnswer(answer, length);
    VersionDialogData data{parsed.server};
    switch (parsed.kind) {
    case pdl::app::VersionAnswerKind::Newer:
        if (pdl::app::AppDialogBox(IDD_PDLAPP_VERSION_NEWER, owner, VersionProc,
                                   reinterpret_cast<LPARAM>(&data)) == IDOK)
            pdl::app::OpenWebPage(owner, parsed.url);
        break;
    case pdl::app::VersionAnswerKind::Current:
        pdl::app::AppDialogBox(IDD_PDLAPP_VERSION_CURRENT, owner, VersionProc,
                               reinterpret_cast<LPARAM>(&data));
        break;
    // Any other kind of answer is reported as a failure, worded by whether something was read.
    default:
        ShowCheckFailure(owner, fetched == FetchResult::Read);
        break;
    }
    return 1;
}

int WINAPI NetOptions(HWND owner) {
    return static_cast<int>(
        pdl::app::AppDialogBox(IDD_PDLAPP_NETOPTIONS, owner, NetOptionsProc, 0));
}

} // extern "C"
