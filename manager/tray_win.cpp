// The tray program's window, notification icon and menu, and its part in
// bringing the desktop component up.
#include "manager/tray_win.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstring>

#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings_win.h"
#include "desktop/messages_win.h"
#include "manager/tray_rules.h"
#include "resources/PDLMgr/pdlmgr_res.h"

namespace pdl::tray {

namespace {

using messages::Message;

constexpr char kCaption[] = "Pictora Deskline";
constexpr char kTip[] = "Pictora Deskline";
constexpr char kLanguagePack[] = "PDLmgr.lpk";
constexpr char kPanelProgram[] = "PDLPanel.exe";
constexpr UINT kCommandOpen = 101;
constexpr UINT kCommandUnload = 102;
// The notification data of the version with a 128-character tip.
constexpr DWORD kNotifyIconDataSize = 488;
constexpr int kMenuTextCap = 32;
// One tray program per session: a per-machine and a per-user installation side
// by side each start theirs at logon, at the same moment.
constexpr char kInstanceMutex[] = "Pictora Deskline tray program";
// WM_COPYDATA asking the running tray program whether it is the same program
// file (a second start of it) or another installation's.
constexpr ULONG_PTR kSameProgramQuery = 0x4D4C4450; // "PDLM"
constexpr LRESULT kSameProgram = 1, kOtherProgram = 2;
// How long a second tray program waits for the first one's window or answer.
constexpr DWORD kFirstInstanceWait = 10000;

// One instance serves the whole process. RunTray fills it before creating the window, because
// WM_CREATE already reads the platform and the icon flag.
struct TrayState {
    HINSTANCE instance = nullptr;
    bool multibyte = false;
    char folder[MAX_PATH] = {};
    HMODULE pack = nullptr;
    bool iconShown = false;
    TrayPlatform platform;
    HWND hwnd = nullptr;
    UINT msgTaskbarCreated = 0, msgUnload = 0, msgPing = 0, msgReload = 0, msgTrayIcon = 0,
         msgLoadLanguage = 0;
};

TrayState g_tray;

bool IsLeadByte(unsigned char c) {
    return ::IsDBCSLeadByte(c) != 0;
}

void FindOwnFolder(TrayState& t) {
    char path[MAX_PATH] = {};
    // A return equal to the buffer size means the path was cut, so it is refused like 0 and the
    // folder stays empty.
    const DWORD n = ::GetModuleFileNameA(t.instance, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return;
    // On a double-byte code page the second byte of a character can equal a backslash; the
    // lead-byte test keeps such a byte from being taken for a separator.
    if (const char* slash = FindLastChar(path, '\\', t.multibyte ? IsLeadByte : nullptr))
        path[slash - path] = '\0';
    CopyText(t.folder, sizeof t.folder, path);
}

// The pack's texts replace the built-in ones; data only, nothing of it runs.
void LoadLanguagePack(TrayState& t) {
    char path[MAX_PATH];
    if (!FormatText(path, sizeof path, "%s\\%s", t.folder, kLanguagePack))
        return;
    HMODULE pack = ::LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A failed load returns before the old pack is touched, so its texts stay in use.
    if (!pack)
        return;
    if (t.pack) {
        // The lookup must let go of the old pack before it is freed, or a text could be sought in
        // an unmapped module.
        SetResourceModule(nullptr);
        ::FreeLibrary(t.pack);
    }
    t.pack = pack;
    SetResourceModule(pack);
}

// May run more than once, as WM_CLOSE and the end of RunTray both call it: the handle is nulled
// after the free, so a second call frees nothing.
void DropLanguagePack(TrayState& t) {
    SetResourceModule(nullptr);
    if (t.pack)
        ::FreeLibrary(t.pack);
    t.pack = nullptr;
}

// The shell knows the icon by window and id together, so adding and deleting both start here to
// address the same one.
void FillNotifyData(NOTIFYICONDATAA& data, const TrayState& t) {
    ZeroMemory(&data, sizeof data);
    // Headers that define a larger structure still report 488 bytes; a smaller structure reports
    // its own size.
    data.cbSize = sizeof data < kNotifyIconDataSize ? sizeof data : kNotifyIconDataSize;
    data.hWnd = t.hwnd;
    data.uID = messages::kTrayIconId;
}

bool AddIcon(TrayState& t) {
    NOTIFYICONDATAA data;
    FillNotifyData(data, t);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = messages::kTrayCallbackMessage;
    data.hIcon = static_cast<HICON>(::LoadImageA(
        t.instance, MAKEINTRESOURCEA(TrayIconResource(t.platform)), IMAGE_ICON, 16, 16, 0));
    CopyText(data.szTip, sizeof data.szTip, kTip);
    const bool ok = ::Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
    // The shell keeps its own copy of the icon, so the handle is released whether or not the add
    // succeeded.
    if (data.hIcon)
        ::DestroyIcon(data.hIcon);
    return ok;
}

void DeleteIcon(TrayState& t) {
    NOTIFYICONDATAA data;
    FillNotifyData(data, t);
    ::Shell_NotifyIconA(NIM_DELETE, &data);
}

void ShowMessage(const char* text) {
    ::MessageBoxA(nullptr, text, kCaption, MB_OK | MB_ICONINFORMATION);
}

void BringUpComponent(TrayState& t) {
    const messages::BringUpOutcome out = messages::BringUpDesktopComponent();
    // Only a load request made just now has a result to judge; the other outcomes end without a
    // message.
    if (out.result != messages::BringUpResult::LoadRequested)
        return;
    const auto hr = static_cast<uint32_t>(out.loadResult);
    if (LoadResultAccepted(hr, t.platform))
        return;
    char format[256], text[320];
    LoadText(IDS_PDLMGR_LOAD_STATUS, format, sizeof format);
    if (!FormatText(text, sizeof text, format, static_cast<unsigned>(hr)))
        return;
    ShowMessage(text);
}

// Runs at window creation and again when the taskbar is re-created, since a restarted shell has
// neither the icon nor the component.
void Created(TrayState& t) {
    if (t.iconShown)
        AddIcon(t);
    BringUpComponent(t);
}

bool OwnPath(const TrayState& t, char* out, size_t cap) {
    const DWORD n = ::GetModuleFileNameA(t.instance, out, static_cast<DWORD>(cap));
    return n > 0 && n < cap;
}

LRESULT AnswerSameProgram(const TrayState& t, const COPYDATASTRUCT* data) {
    char asked[MAX_PATH] = {};
    char own[MAX_PATH];
    if (!data || !data->lpData || data->cbData == 0 || data->cbData >= sizeof asked ||
        !OwnPath(t, own, sizeof own))
        return 0;
    ::memcpy(asked, data->lpData, data->cbData);
    return CompareNoCase(asked, own) == 0 ? kSameProgram : kOtherProgram;
}

// Whether the tray program that runs already is this same program file started
// again (the user is told) rather than another installation's (nothing said).
// A first one of an older version does not answer: it counts as the same.
bool SameProgramRuns(const TrayState& t) {
    HWND first = nullptr;
    const DWORD start = ::GetTickCount();
    // The other one may be starting at this very moment: its window follows.
    while (!(first = ::FindWindowA(messages::kTrayClass, nullptr))) {
        if (::GetTickCount() - start > kFirstInstanceWait)
            return false; // it ended (desktop support off) or never got that far
        ::Sleep(50);      // another process's window: nothing to wait on
    }
    char own[MAX_PATH];
    if (!OwnPath(t, own, sizeof own))
        return true;
    COPYDATASTRUCT data = {};
    data.dwData = kSameProgramQuery;
    data.cbData = static_cast<DWORD>(std::strlen(own) + 1);
    data.lpData = own;
    DWORD_PTR answer = 0;
    // Busy bringing the component up, it answers once that is done.
    if (!::SendMessageTimeoutA(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                               kFirstInstanceWait, &answer))
        return false;
    return answer != kOtherProgram;
}

void StartPanel(const TrayState& t) {
    char path[MAX_PATH];
    if (!FormatText(path, sizeof path, "%s\\%s", t.folder, kPanelProgram))
        return;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // An empty folder is passed as null, so the panel inherits the current directory. Both handles
    // are closed at once because nothing waits for the panel; closing them does not end it.
    if (::CreateProcessA(path, nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                         t.folder[0] ? t.folder : nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
}

void ShowMenu(TrayState& t) {
    HMENU menu = ::CreatePopupMenu();
    if (!menu)
        return;
    char open[kMenuTextCap], unload[kMenuTextCap];
    LoadText(IDS_PDLMGR_OPEN, open, sizeof open);
    LoadText(IDS_PDLMGR_UNLOAD, unload, sizeof unload);
    ::AppendMenuA(menu, MF_STRING, kCommandOpen, open);
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(menu, MF_STRING, kCommandUnload, unload);
    // The window must be in the foreground before the menu opens, or a click elsewhere would not
    // close it. The choice arrives at TrayProc as WM_COMMAND, because the flags do not ask for it
    // as a return value.
    POINT pt = {};
    ::GetCursorPos(&pt);
    ::SetForegroundWindow(t.hwnd);
    ::TrackPopupMenu(menu, TPM_LEFTBUTTON, pt.x, pt.y, 0, t.hwnd, nullptr);
    ::SetForegroundWindow(t.hwnd);
    ::DestroyMenu(menu);
}

LRESULT CALLBACK TrayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TrayState& t = g_tray;
    if (msg >= 0xC000) {
        if (msg == t.msgTaskbarCreated) {
            Created(t);
            return 0;
        }
        if (msg == t.msgTrayIcon) {
            const bool want = wParam != 0;
            if (want != t.iconShown) {
                if (want)
                    AddIcon(t);
                else
                    DeleteIcon(t);
                t.iconShown = want;
            }
            return ::DefWindowProcA(hwnd, msg, wParam, lParam);
        }
        if (msg == t.msgLoadLanguage) {
            if (wParam)
                LoadLanguagePack(t);
            else
                DropLanguagePack(t);
            return messages::kReplyDone;
        }
    }
    switch (msg) {
    case WM_CREATE:
        t.hwnd = hwnd;
        Created(t);
        return 0;
    case messages::kTrayCallbackMessage:
        if (lParam == WM_LBUTTONDBLCLK)
            StartPanel(t);
        else if (lParam == WM_RBUTTONDOWN)
            ShowMenu(t);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kCommandOpen) {
            StartPanel(t);
            return 0;
        }
        if (LOWORD(wParam) == kCommandUnload) {
            messages::SendUnloadSupport(nullptr);
            ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_COPYDATA:
        if (lParam && reinterpret_cast<const COPYDATASTRUCT*>(lParam)->dwData == kSameProgramQuery)
            return AnswerSameProgram(t, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        break;
    case WM_CLOSE:
        DropLanguagePack(t);
        break;
    case WM_DESTROY:
        if (t.iconShown)
            DeleteIcon(t);
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

int RunTray(HINSTANCE instance) {
    TrayState& t = g_tray;
    t.instance = instance;
    CPINFO ansi = {}, oem = {};
    t.multibyte = (::GetCPInfo(CP_ACP, &ansi) && ansi.MaxCharSize > 1) ||
                  (::GetCPInfo(CP_OEMCP, &oem) && oem.MaxCharSize > 1);
    FindOwnFolder(t);
    LoadLanguagePack(t);

    // Held until the program ends; the system closes it then.
    ScopedHandle instanceMark(::CreateMutexA(nullptr, FALSE, kInstanceMutex));
    const bool another = instanceMark && ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (another || ::FindWindowA(messages::kTrayClass, nullptr)) {
        if (SameProgramRuns(t)) {
            char text[256];
            LoadText(IDS_PDLMGR_ALREADY_ACTIVE, text, sizeof text);
            ShowMessage(text);
        }
        DropLanguagePack(t);
        return 0;
    }
    bool present = false;
    const settings::DesktopFlags flags = settings::ReadDesktopFlags(&present);
    if (!present || !flags.SupportEnabled()) {
        DropLanguagePack(t);
        return 0;
    }
    t.iconShown = flags.TrayIconShown();

    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ::GetVersionExA(&version);
    t.platform =
        DetectTrayPlatform(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);

    DWORD handle = 0;
    if (::GetFileVersionInfoSizeA("SHELL32.DLL", &handle) == 0) {
        DropLanguagePack(t);
        return 0;
    }

    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    t.msgTaskbarCreated = messages::Register(Message::TaskbarCreated);
    t.msgUnload = messages::Register(Message::UnloadSupport);
    t.msgPing = messages::Register(Message::Ping);
    t.msgReload = messages::Register(Message::Reload);
    t.msgTrayIcon = messages::Register(Message::TrayIcon);
    t.msgLoadLanguage = messages::Register(Message::LoadLanguage);

    WNDCLASSA wc = {};
    wc.style = CS_BYTEALIGNCLIENT;
    wc.lpfnWndProc = TrayProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = messages::kTrayClass;
    if (!::RegisterClassA(&wc) ||
        !::CreateWindowExA(0, messages::kTrayClass, messages::kTrayTitle, WS_OVERLAPPEDWINDOW,
                           CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance,
                           nullptr)) {
        DropLanguagePack(t);
        return 0;
    }
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    DropLanguagePack(t);
    return static_cast<int>(msg.wParam);
}

} // namespace pdl::tray
