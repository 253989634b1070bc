// Drives PDLPanel.exe as a user would, from another process: start it, find its
// frame, pages and message boxes, click, and wait on conditions.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace pdl::test::panel {

inline constexpr char kFrameClass[] = "VivUroroFrame";
inline constexpr int kTabs = 201, kApply = 271;
inline constexpr int kList = 202, kUseDefault = 203, kChange = 204, kClearUpdate = 205;

// A registry string as a test sets it up (the key made when missing).
inline void WriteText(HKEY root, const char* path, const char* value, const std::string& text,
                      DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

inline void DeleteValue(HKEY root, const char* path, const char* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, value);
        RegCloseKey(key);
    }
}

struct Platform {
    bool win9x, xp, vista;
    bool SixTabs() const { return xp || vista; }
    const char* Name() const { return win9x ? "win98" : vista ? "vista" : xp ? "winxp" : "win2k"; }
};

inline Platform CurrentPlatform() {
    OSVERSIONINFOA v = {sizeof v};
    GetVersionExA(&v);
    Platform p{};
    p.win9x = v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    p.vista = !p.win9x && v.dwMajorVersion == 6;
    p.xp = !p.win9x && v.dwMajorVersion == 5 && v.dwMinorVersion >= 1;
    return p;
}

// Every wait below is on a condition; its bound (kHungMs unless a caller looks only
// once, with 0) means the panel hung, never that it should be done by now.

// Fetches and dispatches this thread's messages (test windows that must answer
// broadcasts) for at most timeoutMs, until `handle` is signalled.
inline bool PumpUntilSignalled(HANDLE handle, DWORD timeoutMs = kHungMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        const DWORD w =
            MsgWaitForMultipleObjects(1, &handle, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (w == WAIT_OBJECT_0)
            return true;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

template <typename Condition> bool WaitUntil(Condition done, DWORD timeoutMs = kHungMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(20);
    }
    return true;
}

inline std::string WindowText(HWND hwnd) {
    char text[512] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// Message boxes keep their text in static controls.
inline std::string DialogText(HWND box) {
    std::string all;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        all += WindowText(child) + "|";
    return all;
}

class PanelProcess {
public:
    ~PanelProcess() { Kill(); }

    bool Start(const std::string& args = "",
               const std::string& program = Win32BinaryPath("panel/PDLPanel.exe")) {
        std::string cmd = "\"" + program + "\"";
        if (!args.empty())
            cmd += " " + args;
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back('\0');
        STARTUPINFOA si = {sizeof si};
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi))
            return false;
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        pid_ = pi.dwProcessId;
        return true;
    }

    // The visible top-level window of the class owned by the panel, or null.
    HWND FindWindowOfClass(const char* className) const {
        Search s{pid_, className, nullptr};
        EnumWindows(Match, reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
    HWND WaitForWindow(const char* className, DWORD timeoutMs = kHungMs) const {
        HWND found = nullptr;
        WaitUntil(
            [&] {
                found = FindWindowOfClass(className);
                return found || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
            },
            timeoutMs);
        return found;
    }
    HWND WaitForDialog(DWORD timeoutMs = kHungMs) const { return WaitForWindow("#32770", timeoutMs); }
    // The (visible) top-level dialog of the panel for which `pick(window)` holds.
    template <typename Pick>
    HWND WaitForDialogWhere(Pick pick, DWORD timeoutMs = kHungMs, bool visible = true) const {
        HWND found = nullptr;
        WaitUntil(
            [&] {
                for (HWND w = GetTopWindow(nullptr); w && !found; w = GetWindow(w, GW_HWNDNEXT)) {
                    DWORD pid = 0;
                    GetWindowThreadProcessId(w, &pid);
                    char cls[16] = {};
                    GetClassNameA(w, cls, sizeof cls);
                    if (pid == pid_ && lstrcmpiA(cls, "#32770") == 0 &&
                        (!visible || IsWindowVisible(w)) && pick(w))
                        found = w;
                }
                return found || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
            },
            timeoutMs);
        return found;
    }

    HWND WaitForFrame() {
        frame_ = WaitForWindow(kFrameClass);
        return frame_;
    }
    // The frame shows before its dialog: waits until a page can be seen, or the
    // panel has ended. The answer is the look that ended the wait: a second look
    // may fall between two pages while the panel switches tabs ("-ani").
    bool WaitForPage() const {
        bool shown = false;
        WaitUntil(
            [&] {
                shown = VisiblePage() != nullptr;
                return shown || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
            });
        return shown;
    }
    // The frame up with a page shown.
    bool StartWithFrame(const std::string& args = "") {
        return Start(args) && WaitForFrame() && WaitForPage();
    }
    bool Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

    HWND Frame() const { return frame_; }
    HWND FrameDialog() const {
        for (HWND child = FindWindowExA(frame_, nullptr, "#32770", nullptr); child;
             child = FindWindowExA(frame_, child, "#32770", nullptr))
            if (GetDlgItem(child, kTabs))
                return child;
        return nullptr;
    }
    HWND Tabs() const { return GetDlgItem(FrameDialog(), kTabs); }
    HWND VisiblePage() const {
        HWND dialog = FrameDialog();
        for (HWND child = FindWindowExA(dialog, nullptr, "#32770", nullptr); child;
             child = FindWindowExA(dialog, child, "#32770", nullptr))
            if (IsWindowVisible(child))
                return child;
        return nullptr;
    }
    bool ApplyEnabled() const {
        return IsWindowEnabled(GetDlgItem(FrameDialog(), kApply)) != FALSE;
    }
    // Waits until the panel has handled every message posted to it before this
    // call: a button state posted behind them reads back only once they are done
    // (posted messages are handled in order; only a modal loop inside one of them,
    // such as a message box, lets the state through early).
    bool Settle(DWORD timeoutMs = kHungMs) const {
        HWND button = GetDlgItem(FrameDialog(), IDOK);
        // The state is cleared by a sent message (handled before anything posted):
        // a "pushed" read must come from this call's posted state, not an older one.
        DWORD_PTR ignored = 0;
        if (!button ||
            !SendMessageTimeoutA(button, BM_SETSTATE, FALSE, 0, SMTO_NORMAL, timeoutMs, &ignored) ||
            !PostMessageA(button, BM_SETSTATE, TRUE, 0))
            return false;
        const bool done = WaitUntil(
            [&] {
                DWORD_PTR state = 0;
                return SendMessageTimeoutA(button, BM_GETSTATE, 0, 0, SMTO_NORMAL, timeoutMs,
                                           &state) &&
                       (state & BST_PUSHED);
            },
            timeoutMs);
        SendMessageTimeoutA(button, BM_SETSTATE, FALSE, 0, SMTO_NORMAL, timeoutMs, &ignored);
        return done;
    }
    // TCM_SETCURFOCUS selects the tab and notifies the frame dialog, as a click does.
    void SelectTab(int position) const { SendMessageA(Tabs(), TCM_SETCURFOCUS, position, 0); }

    HANDLE Process() const { return process_; }
    DWORD Pid() const { return pid_; }
    bool WaitForExit(DWORD timeoutMs = kHungMs, DWORD* code = nullptr) const {
        if (!process_ || !PumpUntilSignalled(process_, timeoutMs))
            return false;
        if (code)
            GetExitCodeProcess(process_, code);
        return true;
    }
    void Kill() {
        if (!process_)
            return;
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
            if (frame_ && IsWindow(frame_))
                PostMessageA(frame_, WM_CLOSE, 0, 0);
            // A panel that does not close (a box left open) is ended; the next test
            // starts only once it is gone, so that it never meets this one.
            if (!PumpUntilSignalled(process_, 10000)) {
                TerminateProcess(process_, 1);
                WaitForSingleObject(process_, kHungMs);
            }
        }
        CloseHandle(process_);
        process_ = nullptr;
    }

private:
    struct Search {
        DWORD pid;
        const char* className;
        HWND found;
    };
    static BOOL CALLBACK Match(HWND hwnd, LPARAM param) {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        char cls[64] = {};
        GetClassNameA(hwnd, cls, sizeof cls);
        if (pid == s->pid && lstrcmpiA(cls, s->className) == 0 && IsWindowVisible(hwnd)) {
            s->found = hwnd;
            return FALSE;
        }
        return TRUE;
    }

    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
    HWND frame_ = nullptr;
};

// The panel's open-file dialogs, found by their file name box.
struct ChildSearch {
    int id;
    HWND found;
};

inline BOOL CALLBACK MatchChildId(HWND child, LPARAM param) {
    auto* s = reinterpret_cast<ChildSearch*>(param);
    if (GetDlgCtrlID(child) == s->id) {
        s->found = child;
        return FALSE;
    }
    return TRUE;
}

inline HWND FindChildById(HWND parent, int id) {
    ChildSearch s{id, nullptr};
    EnumChildWindows(parent, MatchChildId, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

inline HWND FileNameBox(HWND dialog) {
    HWND name = FindChildById(dialog, 0x47c);
    return name ? name : FindChildById(dialog, 0x480);
}

// The open-file dialog of the panel: the file name typed in, then OK.
inline bool ChooseInOpenDialog(const PanelProcess& panel, const std::string& file) {
    HWND dialog = panel.WaitForDialogWhere([](HWND w) { return FileNameBox(w) != nullptr; });
    if (!dialog)
        return false;
    HWND name = FindChildById(dialog, 0x47c); // the file name box
    if (!name)
        name = FindChildById(dialog, 0x480);
    if (!name)
        return false;
    if (HWND edit = FindWindowExA(name, nullptr, "Edit", nullptr))
        name = edit;
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    return WaitUntil([&] { return !IsWindow(dialog); });
}

// Closes a message box or dialog of the panel with a command and waits until it is gone.
inline bool Dismiss(HWND box, int command = IDOK) {
    PostMessageA(box, WM_COMMAND, command, 0);
    return WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); });
}

} // namespace pdl::test::panel
