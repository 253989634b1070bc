#include "tools/pdltool/console_text_win.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace pdltool {

namespace {

using CommandLineToArgvWFn = LPWSTR*(WINAPI*)(LPCWSTR, int*);

// One converted stream: the pipe the C runtime writes into, the handle the
// text finally goes to, and the thread in between.
struct Relay {
    HANDLE read = nullptr;
    HANDLE target = nullptr;
    HANDLE thread = nullptr;
};
Relay g_relays[2];
bool g_converting = false;
HANDLE g_stdoutTarget = nullptr; // the real standard output while converting

// ANSI bytes to UTF-8, CR LF to LF. A lead byte or a CR at the end of a chunk
// waits for the next one.
void Convert(std::string& pending, std::string& out) {
    const UINT cp = ::GetACP();
    size_t whole = pending.size();
    if (whole && ::IsDBCSLeadByteEx(cp, static_cast<BYTE>(pending[whole - 1]))) {
        // A lead byte is a lead byte only where a character starts.
        size_t i = 0;
        while (i < whole)
            i += ::IsDBCSLeadByteEx(cp, static_cast<BYTE>(pending[i])) ? 2 : 1;
        if (i > whole)
            --whole;
    }
    if (whole && pending[whole - 1] == '\r')
        --whole;
    std::string text;
    text.reserve(whole);
    for (size_t i = 0; i < whole; ++i)
        if (!(pending[i] == '\r' && i + 1 < pending.size() && pending[i + 1] == '\n'))
            text += pending[i];
    pending.erase(0, whole);
    out.clear();
    if (text.empty())
        return;
    const int wide = ::MultiByteToWideChar(cp, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring w(wide > 0 ? wide : 0, L'\0');
    if (wide > 0)
        ::MultiByteToWideChar(cp, 0, text.data(), int(text.size()), &w[0], wide);
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    out.assign(n > 0 ? n : 0, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &out[0], n, nullptr, nullptr);
}

void WriteAll(HANDLE to, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        if (!::WriteFile(to, bytes.data() + done, DWORD(bytes.size() - done), &wrote, nullptr) ||
            !wrote)
            return;
        done += wrote;
    }
}

DWORD WINAPI RelayText(void* param) {
    Relay* relay = static_cast<Relay*>(param);
    std::string pending, out;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(relay->read, buffer, sizeof buffer, &got, nullptr) && got) {
        pending.append(buffer, got);
        Convert(pending, out);
        WriteAll(relay->target, out);
    }
    Convert(pending, out);
    WriteAll(relay->target, out + pending); // what was left waiting
    return 0;
}

// Points C runtime descriptor `fd` (1 or 2) at a pipe whose other end a relay reads.
bool StartRelay(int fd, DWORD which, Relay& relay) {
    // A handle of our own: moving the descriptor closes the one it had.
    const HANDLE original = ::GetStdHandle(which);
    if (!original || original == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &relay.target, 0,
                           FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    HANDLE write = nullptr;
    if (!::CreatePipe(&relay.read, &write, nullptr, 0)) {
        ::CloseHandle(relay.target);
        relay.target = nullptr;
        return false;
    }
    const int pipeFd = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_BINARY);
    if (pipeFd < 0 || _dup2(pipeFd, fd) != 0) {
        ::CloseHandle(relay.read);
        ::CloseHandle(relay.target);
        relay.read = relay.target = nullptr;
        if (pipeFd >= 0)
            _close(pipeFd);
        else
            ::CloseHandle(write);
        return false;
    }
    _close(pipeFd);
    _setmode(fd, _O_BINARY); // line ends are the relay's business
    relay.thread = ::CreateThread(nullptr, 0, RelayText, &relay, 0, nullptr);
    return relay.thread != nullptr;
}

void FinishTextOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    _close(1); // the relays read to the end
    _close(2);
    for (Relay& relay : g_relays) {
        if (!relay.thread)
            continue;
        // Our own thread, writing what is left: bounded all the same.
        ::WaitForSingleObject(relay.thread, 30000);
        ::CloseHandle(relay.thread);
        ::CloseHandle(relay.read);
        ::CloseHandle(relay.target);
    }
}

} // namespace

bool ArgumentsFitCodePage(int argc, char** argv) {
    // The wide command line, where the system has one (not Windows 9x).
    HMODULE shell = ::LoadLibraryA("shell32.dll");
    auto split = shell ? reinterpret_cast<CommandLineToArgvWFn>(
                             reinterpret_cast<void*>(::GetProcAddress(shell, "CommandLineToArgvW")))
                       : nullptr;
    const wchar_t* line = ::GetCommandLineW();
    int count = 0;
    LPWSTR* wide = split && line && *line ? split(line, &count) : nullptr;
    bool fits = true;
    // The two splits agree on the count unless quoting is unusual; then no check.
    // (A UTF-8 code page holds everything and takes no such question.)
    for (int i = 1; wide && count == argc && i < argc && fits && ::GetACP() != CP_UTF8; ++i) {
        BOOL lost = FALSE;
        const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide[i], -1, nullptr, 0,
                                            nullptr, &lost);
        if (n == 0)
            break; // a system without the flag: nothing to compare
        if (lost) {
            std::fprintf(stderr,
                         "pdltool: %s: holds characters that the ANSI code page (%u) cannot "
                         "hold; the product names files in that code page only, so nothing of "
                         "that name can be reached (rename it, or use a locale whose code page "
                         "holds them)\n",
                         argv[i], ::GetACP());
            fits = false;
        }
    }
    if (wide)
        ::LocalFree(wide);
    return fits;
}

void StartTextOutput() {
    const char* asked = std::getenv("PDL_TOOL_UTF8");
    if (!asked || !*asked || !std::strcmp(asked, "0") || ::GetACP() == CP_UTF8)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_OUTPUT_HANDLE),
                           ::GetCurrentProcess(), &g_stdoutTarget, 0, FALSE, DUPLICATE_SAME_ACCESS))
        g_stdoutTarget = nullptr;
    const bool out = StartRelay(1, STD_OUTPUT_HANDLE, g_relays[0]);
    const bool err = StartRelay(2, STD_ERROR_HANDLE, g_relays[1]);
    g_converting = out || err;
    if (g_converting)
        std::atexit(FinishTextOutput);
}

std::FILE* BinaryStdout() {
    if (!g_converting || !g_stdoutTarget) {
        _setmode(_fileno(stdout), _O_BINARY);
        return stdout;
    }
    static std::FILE* binary = nullptr;
    if (!binary) {
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(g_stdoutTarget), _O_BINARY);
        binary = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    }
    return binary ? binary : stdout;
}

} // namespace pdltool
