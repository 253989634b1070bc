// WININET.DLL bound by name while the network is needed, and the modeless progress
// window (template 907) shown meanwhile. Shared by the version check and the
// language packs.
#pragma once

#include <windows.h>
#include <wininet.h>

namespace pdl::app {

template <typename Fn> Fn ProcOf(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The entry points the library uses; missing ones stay null.
struct WinInet {
    using OpenFn = HINTERNET(WINAPI*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
    using OpenUrlFn = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
    using ReadFn = BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, DWORD*);
    using CloseFn = BOOL(WINAPI*)(HINTERNET);
    using SetOptionFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, DWORD);
    explicit WinInet(HMODULE module);
    OpenFn open = nullptr;
    OpenUrlFn openUrl = nullptr;
    ReadFn read = nullptr;
    CloseFn close = nullptr;
    SetOptionFn setOption = nullptr;

    // Limits connecting, sending and receiving (control and data connections
    // alike) through `internet` to `ms` each; false when the library cannot.
    bool LimitTimes(HINTERNET internet, DWORD ms) const;
};

// The time limit of the network steps: the "NetworkTimeout" setting (seconds,
// REG_DWORD under the product key), 30 seconds by default.
inline constexpr char kNetworkTimeoutValue[] = "NetworkTimeout";
DWORD NetworkTimeout();

// The agent every request of the family names itself with.
inline constexpr char kInternetAgent[] = "Microsoft Internet Explorer";

// An internet handle closed through the library's own function.
class NetHandle {
public:
    NetHandle(WinInet::CloseFn close, HINTERNET handle) : close_(close), handle_(handle) {}
    ~NetHandle() { Reset(); }
    NetHandle(const NetHandle&) = delete;
    NetHandle& operator=(const NetHandle&) = delete;
    HINTERNET Get() const { return handle_; }
    void Reset() {
        if (handle_ && close_)
            close_(handle_);
        handle_ = nullptr;
    }

private:
    WinInet::CloseFn close_;
    HINTERNET handle_;
};

// The modeless progress window shown while the network is asked.
class ProgressWindow {
public:
    explicit ProgressWindow(HWND owner);
    ~ProgressWindow() { Close(); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;
    void Show(UINT textId);
    void ShowText(const char* text);
    void Close();

private:
    HWND window_ = nullptr;
};

} // namespace pdl::app
