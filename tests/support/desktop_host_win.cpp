#include "tests/support/desktop_host_win.h"

#include "tests/fixtures/desktop_host/desktop_host_protocol.h"
#include "tests/support/test_support.h"

namespace pdl::test {

namespace {

// Wraps one argument for the command line so that spaces do not split it; a"b becomes "a\"b".
std::string Quote(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg)
        out += (c == '"') ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
}

// Clearing the handle makes a second call harmless, which Stop relies on when it runs again from
// Start or the destructor.
void CloseIf(HANDLE* h) {
    if (*h) {
        CloseHandle(*h);
        *h = nullptr;
    }
}

} // namespace

DesktopHost::~DesktopHost() {
    Stop();
}

std::string DesktopHost::ProgramPath() {
    return BinaryPath("tests/fixtures/desktop_host/pdl_desktop_host.exe");
}

bool DesktopHost::Start(const DesktopHostOptions& options, DWORD readyTimeoutMs) {
    Stop();
    static unsigned counter = 0;
    char suffix[64];
    wsprintfA(suffix, "-%lu-%u", GetCurrentProcessId(), ++counter);
    std::string readyName = std::string(desktop_host::kReadyEventDefault) + suffix;
    std::string quitName = std::string(desktop_host::kQuitEventDefault) + suffix;
    ready_ = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    quit_ = CreateEventA(nullptr, TRUE, FALSE, quitName.c_str());
    if (!ready_ || !quit_) {
        Stop();
        return false;
    }

    std::string cmd = Quote(ProgramPath());
    cmd += " --ready-event " + Quote(readyName) + " --quit-event " + Quote(quitName);
    cmd += " --timeout " + std::to_string(options.timeoutMs);
    cmd += " --focus " + std::to_string(options.focusItem);
    if (options.record)
        cmd += " --record";
    for (const auto& r : options.replies)
        cmd += " --reply " + Quote(r.first + "=" + r.second);
    for (const auto& item : options.items)
        cmd += " --item " + Quote(item);
    if (!options.stopAt.empty())
        cmd += " --stop-at " + options.stopAt;
    if (options.hidden)
        cmd += " --hidden";
    if (!options.loadDll.empty())
        cmd += " --load " + Quote(options.loadDll) + " --clsid " + Quote(options.loadClsid);
    if (!options.reportFile.empty())
        cmd += " --report " + Quote(options.reportFile);
    if (options.shellItems)
        cmd += " --shell-items";
    if (!options.wallpaper.empty())
        cmd += " --wallpaper " + Quote(options.wallpaper);
    if (options.freeLayout)
        cmd += " --free-layout";
    if (!options.layoutValue.empty())
        cmd += " --layout-value " + Quote(options.layoutValue);
    if (!options.layoutOnRefresh.empty())
        cmd += " --layout-on-refresh " + Quote(options.layoutOnRefresh);
    if (!options.layoutOnMetrics.empty())
        cmd += " --layout-on-metrics " + Quote(options.layoutOnMetrics);
    if (!options.shLoadInProcClsid.empty())
        cmd += " --shloadinproc " + Quote(options.shLoadInProcClsid);
    for (const auto& call : options.beforeLoad)
        cmd += " --before-load " + Quote(call);

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        ADD_FAILURE() << "cannot start " << ProgramPath() << ": error " << GetLastError();
        Stop();
        return false;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;

    HANDLE waits[2] = {ready_, process_};
    DWORD w = WaitForMultipleObjects(2, waits, FALSE, readyTimeoutMs);
    if (w != WAIT_OBJECT_0) {
        ADD_FAILURE() << "desktop host did not get ready (wait " << w << ", exit " << ExitCode()
                      << ")";
        Stop(0);
        return false;
    }
    return true;
}

bool DesktopHost::Stop(DWORD waitMs) {
    bool clean = true;
    if (process_) {
        if (quit_)
            SetEvent(quit_);
        if (WaitForSingleObject(process_, waitMs) != WAIT_OBJECT_0) {
            clean = false;
            TerminateProcess(process_, 99);
            WaitForSingleObject(process_, kHungMs);
        }
    }
    // The process handle stays for ExitCode() until the next Start.
    CloseIf(&ready_);
    CloseIf(&quit_);
    return clean;
}

bool DesktopHost::Running() const {
    return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// STILL_ACTIVE comes back both for a running host and when none was ever started; Running() tells
// the two apart.
DWORD DesktopHost::ExitCode() const {
    DWORD code = STILL_ACTIVE;
    if (process_)
        GetExitCodeProcess(process_, &code);
    return code;
}

HWND DesktopHost::Progman() const {
    // The host's own window: the one whose process is the host.
    HWND hwnd = nullptr;
    // Passing the last hit back in continues the search behind it, so a Progman window of another
    // process is stepped over.
    while ((hwnd = FindWindowExA(nullptr, hwnd, "Progman", "Program Manager")) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == pid_)
            return hwnd;
    }
    return nullptr;
}

// Null as soon as a level is absent, as when stopAt ends the chain early.
HWND DesktopHost::ListView() const {
    HWND progman = Progman();
    HWND defView = progman ? FindWindowExA(progman, nullptr, "SHELLDLL_DefView", nullptr) : nullptr;
    return defView ? FindWindowExA(defView, nullptr, "SysListView32", nullptr) : nullptr;
}

LRESULT DesktopHost::AskProgman(const char* query, WPARAM wParam, LRESULT fallback) const {
    HWND progman = Progman();
    UINT msg = RegisterWindowMessageA(query);
    DWORD_PTR result = 0;
    // Not SMTO_ABORTIFHUNG: a host that is merely busy for a few seconds looks
    // hung to it.
    if (!progman || !msg ||
        !SendMessageTimeoutA(progman, msg, wParam, 0, SMTO_NORMAL, kHungMs, &result))
        return fallback;
    return static_cast<LRESULT>(result);
}

long DesktopHost::Received(const char* messageName) const {
    // The message is named by its registered number, which is the same in both processes for the
    // same string.
    return static_cast<long>(
        AskProgman(desktop_host::kCountMessage, RegisterWindowMessageA(messageName), -1));
}

WPARAM DesktopHost::LastWParam(const char* messageName) const {
    return static_cast<WPARAM>(
        AskProgman(desktop_host::kLastWParamMessage, RegisterWindowMessageA(messageName), 0));
}

LPARAM DesktopHost::LastLParam(const char* messageName) const {
    return AskProgman(desktop_host::kLastLParamMessage, RegisterWindowMessageA(messageName), 0);
}

HRESULT DesktopHost::LoadResult() const {
    return static_cast<HRESULT>(AskProgman(desktop_host::kLoadResultMessage, 0, E_FAIL));
}

HRESULT DesktopHost::CopyToHost(unsigned long kind, const std::string& text) const {
    HWND progman = Progman();
    if (!progman)
        return E_HANDLE;
    COPYDATASTRUCT data = {};
    data.dwData = kind;
    data.cbData = static_cast<DWORD>(text.size() + 1);
    data.lpData = const_cast<char*>(text.c_str());
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(progman, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_NORMAL, kHungMs, &result))
        return E_FAIL;
    return static_cast<HRESULT>(result);
}

HRESULT DesktopHost::LoadLibraryInHost(const std::string& dll, const std::string& clsid) const {
    return CopyToHost(desktop_host::kCopyLoadLibrary, dll + "|" + clsid);
}

HRESULT DesktopHost::ShLoadInProcInHost(const std::string& clsid) const {
    return CopyToHost(desktop_host::kCopyShLoadInProc, clsid);
}

bool DesktopHost::Focus(const char* which) const {
    return CopyToHost(desktop_host::kCopyFocus, which) == S_OK;
}

HRESULT DesktopHost::CallExport(const std::string& module, const std::string& name,
                                int value) const {
    return CopyToHost(desktop_host::kCopyCallExport,
                      module + "|" + name + "|" + std::to_string(value));
}

HRESULT DesktopHost::SubclassListViewNow() const {
    return CopyToHost(desktop_host::kCopySubclassNow, "listview");
}

// Answers share the HRESULT channel, so a failed send appears as a negative number, which callers
// such as FindItem pass on.
LRESULT DesktopHost::ListRequest(const std::string& request) const {
    return static_cast<LRESULT>(CopyToHost(desktop_host::kCopyListRequest, request));
}

int DesktopHost::FindItem(const std::string& text) const {
    return static_cast<int>(ListRequest("find " + text));
}

// Indexes 1 and 3 become "select 1,3"; an empty vector sends the command with no indexes.
bool DesktopHost::SelectItems(const std::vector<int>& indexes) const {
    std::string list;
    for (int i : indexes)
        list += (list.empty() ? "" : ",") + std::to_string(i);
    return ListRequest("select " + list) == S_OK;
}

// One reply carries 32 bits, so each corner takes its own request, with x in the low word and y in
// the high. The casts to short keep negative positions: 0xFFF6 becomes -10, not 65526.
RECT DesktopHost::IconRect(int index) const {
    const LRESULT a = ListRequest("iconrect " + std::to_string(index));
    const LRESULT b = ListRequest("iconrectend " + std::to_string(index));
    RECT rc = {static_cast<short>(LOWORD(a)), static_cast<short>(HIWORD(a)),
               static_cast<short>(LOWORD(b)), static_cast<short>(HIWORD(b))};
    return rc;
}

COLORREF DesktopHost::Pixel(int x, int y) const {
    return static_cast<COLORREF>(
        ListRequest("pixel " + std::to_string(x) + " " + std::to_string(y)));
}

} // namespace pdl::test
