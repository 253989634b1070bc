// Starts and stops tests/fixtures/desktop_host (pdl_desktop_host.exe), the
// stand-in desktop window chain that Wine lacks. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace pdl::test {

struct DesktopHostOptions {
    // Count the registered messages that reach the list view (a subclass of the
    // host's own; leave it off when a component under test hooks the list view).
    bool record = false;
    // Messages answered like a hooked component would: {"pdl_PING", "3333"};
    // the value "focus" answers the focused item's index. Implies record.
    std::vector<std::pair<std::string, std::string>> replies;
    int focusItem = 1;              // -1: no item has the focus
    std::vector<std::string> items; // item texts; empty: the host's default desktop
    std::string stopAt;             // "progman" or "defview": the chain ends there
    bool hidden = false;
    // Loaded at start inside the host: LoadLibrary + DllGetClassObject, or SHLoadInProc.
    std::string loadDll, loadClsid;
    std::string shLoadInProcClsid;
    // Exported functions called before that load: {"C:\\path\\PDLDisp.dll|PdlDispTrace|4096"}.
    std::vector<std::string> beforeLoad;
    // The host quits by itself after this, so that it never outlives a test by
    // long; far past what any test takes on a slow machine.
    DWORD timeoutMs = 900000;
    // Appended to when the windows are destroyed (desktop_host_protocol.h, kReport*).
    std::string reportFile;
    // The desktop folder's own items (item ids as lParam, system image list).
    bool shellItems = false;
    // A bitmap file behind a list view without background of its own.
    std::string wallpaper;
    // Items stay where they are put (no auto-arrange).
    bool freeLayout = false;
    // The shell's saved layout: the bag value written from a file on F5 (a refresh)
    // and when the icon metrics change.
    std::string layoutValue, layoutOnRefresh, layoutOnMetrics;
};

class DesktopHost {
public:
    DesktopHost() = default;
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    static std::string ProgramPath();

    // True once the host's windows exist (and its start-up load ran).
    bool Start(const DesktopHostOptions& options = {}, DWORD readyTimeoutMs = kHungMs);
    // Asks the host to quit and waits; ends it by force after waitMs. True when it
    // quit by itself.
    bool Stop(DWORD waitMs = kHungMs);
    bool Running() const;
    DWORD ExitCode() const;
    DWORD ProcessId() const { return pid_; }

    HWND Progman() const;
    HWND ListView() const;

    // With record: how often the named message reached the list view, and its
    // last parameters; -1 without record or when the host does not answer.
    // Requests to the host wait for its answer however busy it is; only a host
    // that hangs (kHungMs: a loaded machine may take many seconds for what an
    // idle one does at once) gets no answer.
    long Received(const char* messageName) const;
    WPARAM LastWParam(const char* messageName) const;
    LPARAM LastLParam(const char* messageName) const;
    // HRESULT of the last load the host made.
    HRESULT LoadResult() const;
    // Loads into the running host.
    HRESULT LoadLibraryInHost(const std::string& dll, const std::string& clsid) const;
    HRESULT ShLoadInProcInHost(const std::string& clsid) const;
    // Gives the keyboard focus to "defview" or "listview" on the host's thread.
    bool Focus(const char* which) const;
    // Calls EXPORT(value) of a module loaded in the host.
    HRESULT CallExport(const std::string& module, const std::string& name, int value) const;
    // Subclasses the list view now with the host's recording hook.
    HRESULT SubclassListViewNow() const;
    // A list view request on the host's thread (desktop_host_protocol.h, kCopyListRequest).
    LRESULT ListRequest(const std::string& request) const;
    int FindItem(const std::string& text) const;
    bool SelectItems(const std::vector<int>& indexes) const;
    RECT IconRect(int index) const;
    COLORREF Pixel(int x, int y) const;

private:
    LRESULT AskProgman(const char* query, WPARAM wParam, LRESULT fallback) const;
    HRESULT CopyToHost(unsigned long kind, const std::string& text) const;

    HANDLE process_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE quit_ = nullptr;
    DWORD pid_ = 0;
};

} // namespace pdl::test
