/*
 * Gives tests their paths, whole-file reading and writing, and on Windows also temporary folders,
 * window searches and bounded waits. Paths into the source and build trees come from environment
 * variables and pass through one conversion to the host's form. The waits report a timeout as
 * false instead of blocking for good, so a test can fail with a message.
 */
#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <shlwapi.h>
#endif

namespace pdl::test {

std::string HostPath(const std::string& unixPath) {
#ifdef _WIN32
    std::string out = "Z:";
    for (char c : unixPath)
        out += (c == '/') ? '\\' : c;
    return out;
#else
    return unixPath;
#endif
}

// Without the variable the path is taken relative to the current directory.
static std::string FromEnv(const char* var, const std::string& relative) {
    const char* base = std::getenv(var);
    std::string root = base ? base : ".";
    return HostPath(root + "/" + relative);
}

std::string SourcePath(const std::string& relative) {
    return FromEnv("PDL_SOURCE_DIR", relative);
}
std::string BinaryPath(const std::string& relative) {
    return FromEnv("PDL_BINARY_DIR", relative);
}
// Falls back to the build tree when no separate 32-bit tree is named.
std::string Win32BinaryPath(const std::string& relative) {
    return std::getenv("PDL_WIN32_BINARY_DIR") ? FromEnv("PDL_WIN32_BINARY_DIR", relative)
                                               : BinaryPath(relative);
}

bool FileExists(const std::string& path) {
#ifdef _WIN32
    // Without opening it: an open handle would make the product's own delete of
    // the file fail while a test polls for it.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
#endif
}

// An empty result stands for an empty file as well as for one that can't be opened. Callers that
// must tell them apart need FileExists.
std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    std::vector<unsigned char> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed whatever the write gave, and a failed close counts as failure because
    // buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

#ifdef _WIN32
// Wine's ntdll exports wine_get_version and that of Windows does not, so the lookup itself is the
// test.
const char* WineVersion() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll)
        return nullptr;
    using Fn = const char*(__cdecl*)();
    auto fn =
        reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    return fn ? fn() : nullptr;
}

namespace {

// What MatchShown looks for, and where it leaves its answer. A null caption matches any.
struct ShownSearch {
    DWORD pid;
    const char* windowClass;
    const char* caption;
    HWND found;
};

// Called by EnumWindows for one top-level window after another. FALSE ends the search at the first
// match, TRUE goes on. Class and caption must match in case too.
BOOL CALLBACK MatchShown(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<ShownSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    char cls[64] = {}, text[256] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    GetWindowTextA(hwnd, text, sizeof text);
    if (owner == s->pid && IsWindowVisible(hwnd) && !lstrcmpA(cls, s->windowClass) &&
        (!s->caption || !lstrcmpA(text, s->caption))) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

void* FindShownWindow(unsigned long pid, const char* windowClass, const char* caption) {
    ShownSearch search{pid, windowClass, caption, nullptr};
    // EnumWindows returns only after the last callback, so the search can live on the stack.
    EnumWindows(MatchShown, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Goes depth first, since RemoveDirectoryA takes only empty folders. Failures are passed over, so
// what can't be deleted stays behind.
static void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string full = dir + "\\" + name;
            // A read-only file would refuse deletion. The folder test below uses the attributes
            // found earlier, so this reset does not disturb it.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(h, &fd));
        // An open search handle would keep the folder itself from being removed.
        FindClose(h);
    }
    SetFileAttributesA(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(dir.c_str());
}

TempDir::TempDir() {
    char base[MAX_PATH];
    DWORD n = GetTempPathA(sizeof base, base);
    if (n == 0 || n >= sizeof base)
        lstrcpyA(base, "C:\\");
    // Process id and counter keep names apart between programs running at once and between folders
    // of one program, as in pdltest-1234-1 and pdltest-1234-2.
    static unsigned counter = 0;
    for (;;) {
        char name[MAX_PATH];
        wsprintfA(name, "%spdltest-%lu-%u", base, GetCurrentProcessId(), ++counter);
        if (CreateDirectoryA(name, nullptr)) {
            path_ = name;
            break;
        }
        // A name left by an earlier process with the same id only moves on to the next number. Any
        // other error ends the loop with an empty path.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
}

TempDir::~TempDir() {
    // An empty path means no folder was made. Without this check RemoveTree would start at "\*",
    // the root of the current drive.
    if (!path_.empty())
        RemoveTree(path_);
}

// A key that was not there counts as deleted, so cleanup can run twice.
bool DeleteKeyTree(void* root, const char* path) {
    LONG rc = SHDeleteKeyA(static_cast<HKEY>(root), path);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool WaitForProcessEnd(void* process, unsigned long* code) {
    if (WaitForSingleObject(static_cast<HANDLE>(process), kHungMs) != WAIT_OBJECT_0) {
        TerminateProcess(static_cast<HANDLE>(process), 99);
        // TerminateProcess only starts the ending, so this waits until the child is really gone
        // and its files are free.
        WaitForSingleObject(static_cast<HANDLE>(process), kHungMs);
        return false;
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(static_cast<HANDLE>(process), &exitCode))
        return false;
    if (code)
        *code = exitCode;
    return true;
}

// The condition is tested before the time, so it is looked at once even with a limit of 0.
bool PollUntil(const std::function<bool()>& done, unsigned long ms) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (GetTickCount() - start >= ms)
            return false;
        Sleep(10); // another process or thread: nothing to wait on
    }
    return true;
}
#endif

} // namespace pdl::test
