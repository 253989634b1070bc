// The shell's icon cache: Rebuild System Cache (the icon size away and back, the
// cache file deleted), Remove Damaged Cache (the shell ended while the cache file
// goes), and the restarts that follow them and the Apply pass.
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <new>
#include <vector>

#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

// Clears the shell's icon cache in one of two ways and holds the restarts that go with them. The
// gentle way, RebuildSystemCache, moves the icon size by one and back with a broadcast after each
// write, then deletes the cache file; on Vista it sends change notifications alone. The hard way,
// RemoveDamagedCache, ends the shell process, waits until it is gone and then deletes the file.
// Both reach DeleteIconCacheFile, whose retries go through PumpingWait, so messages are still
// dispatched while they run. RepairInterruptedIconSize undoes a size change that was cut off
// halfway.
constexpr UINT_PTR kWaitTimer = 0x5057;
// Shared by EndWait, which sets it, and PumpingWait, which clears it and loops until it is set.
bool g_waitDone = false;

// Called from the message loop when the timer message is dispatched. A window timer repeats until
// killed, so it is stopped at its first tick.
void CALLBACK EndWait(HWND window, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(window, id);
    g_waitDone = true;
}

bool WriteIconSize(int size) {
    return WriteWindowMetric(settings::kShellIconSizeValue, size);
}

// A null list view is skipped here, so callers can pass the result of their search unchecked. The
// reply is dropped, and a timeout is not reported.
void SendToListView(HWND listView, UINT msg, WPARAM wParam) {
    if (!listView)
        return;
    DWORD_PTR ignored = 0;
    // The desktop belongs to another process: a hung shell must not hang the panel.
    ::SendMessageTimeoutA(listView, msg, wParam, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

// Drawing is turned back on by a posted message: a shell that is only busy (or
// looked hung to the sends before) still gets it, after what was sent, instead
// of keeping its desktop unpainted.
void RedrawListViewAgain(HWND listView) {
    if (!listView)
        return;
    ::PostMessageA(listView, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(listView, nullptr, TRUE);
}

// Builds the path of the cache file: IconCache.db in the user's local application data on XP and
// Vista, ShellIconCache in the Windows folder elsewhere. False when the folder is unknown or the
// path does not fit.
bool CacheFilePath(char* out, size_t cap) {
    const PanelState& p = Panel();
    char folder[MAX_PATH] = {};
    if (p.windows.XpOrVista()) {
        bool ok = false;
        // The function pointer may be null, in which case the older shell call is used; its FALSE
        // argument means the folder is not created.
        if (p.shGetFolderPath)
            ok = SUCCEEDED(p.shGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder));
        else
            ok = ::SHGetSpecialFolderPathA(nullptr, folder, CSIDL_LOCAL_APPDATA, FALSE) != FALSE;
        if (!ok || !folder[0])
            return false;
        const size_t n = std::strlen(folder);
        // A folder that is a drive root already ends in a backslash, so "C:\" gives
        // "C:\IconCache.db" and "C:\Data" gives "C:\Data\IconCache.db". The test above for an
        // empty folder keeps n - 1 from wrapping.
        return FormatText(out, cap, folder[n - 1] == '\\' ? "%sIconCache.db" : "%s\\IconCache.db",
                          folder);
    }
    const UINT n = ::GetWindowsDirectoryA(folder, sizeof folder);
    // When the buffer is too small the call returns the size it needs, so a result at or above the
    // buffer size means that folder was not filled.
    if (n == 0 || n >= sizeof folder)
        return false;
    return FormatText(out, cap, folder[n - 1] == '\\' ? "%sShellIconCache" : "%s\\ShellIconCache",
                      folder);
}

} // namespace

// The metric is stored as decimal text, not as a DWORD. The longest int, -2147483648, takes 11
// characters and the terminator, so 16 bytes are enough.
bool WriteWindowMetric(const char* value, int number) {
    char text[16];
    return FormatText(text, sizeof text, "%d", number) &&
           settings::WriteString(HKEY_CURRENT_USER, settings::kWindowMetrics.path, value, text) ==
               ERROR_SUCCESS;
}

void BroadcastWindowMetrics() {
    DWORD_PTR ignored = 0;
    // Synchronous for every responsive window; a hung one is skipped. A window
    // reads the size when it handles the change, and the rebuild puts the size
    // back right after: a busy one (the shell redoing its image lists on a loaded
    // machine) is given half a minute, so that it still reads the size meant.
    ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS,
                          reinterpret_cast<LPARAM>("WindowMetrics"), SMTO_ABORTIFHUNG, 30000,
                          &ignored);
}

// Waits while messages are still dispatched, so the panel repaints and the timer can reach
// EndWait. Without a frame window or a timer it returns at once, without waiting, and a quit
// message cuts it short.
void PumpingWait(DWORD milliseconds) {
    PanelState& p = Panel();
    // Cleared before the timer starts; a value left from the last wait would end this one
    // immediately.
    g_waitDone = false;
    if (!p.frame || !::SetTimer(p.frame, kWaitTimer, milliseconds, EndWait))
        return;
    // Stays at -1 unless a quit message was taken from the queue. That message is then used up, so
    // it has to be posted again below.
    int quitCode = -1;
    while (!g_waitDone && PumpMessage(&quitCode)) {
    }
    if (quitCode >= 0)
        ::PostQuitMessage(quitCode); // the main loop sees it too
    ::KillTimer(p.frame, kWaitTimer);
}

bool DeleteIconCacheFile() {
    char path[MAX_PATH];
    if (!CacheFilePath(path, sizeof path))
        return false;
    if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; // nothing to delete
    }
    ::SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    // Another program (a scanner, an indexer) may hold the file for a moment:
    // half a minute at most, which a busy machine needs too (the panel pumps its
    // messages meanwhile).
    for (int attempt = 0;; ++attempt) {
        if (::DeleteFileA(path))
            return true;
        if (::GetLastError() != ERROR_SHARING_VIOLATION || attempt == 300)
            return false;
        if (Panel().frame)
            PumpingWait(100);
        else
            ::Sleep(100);
    }
}

bool RebuildSystemCache(bool quiet) {
    PanelState& p = Panel();
    p.rebuildRunning = true;
    bool ok = true;
    if (p.windows.vista) {
        // The shell rebuilds its lists from these two; the icon size stays.
        ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
        ::SHChangeNotify(SHCNE_UPDATEIMAGE, SHCNF_DWORD,
                         reinterpret_cast<void*>(static_cast<INT_PTR>(-1)), nullptr);
    } else {
        if (p.windows.xp)
            TakeIconLayoutSnapshot(); // keeps one already held
        HWND listView = FindPanelDesktopListView();
        SendToListView(listView, WM_SETREDRAW, FALSE);
        const int size = CurrentShellIconSize();
        // Back means the value exactly as it was: one never set goes again.
        RegValueCopy was;
        const bool kept = settings::ReadValueCopy(HKEY_CURRENT_USER, settings::kWindowMetrics.path,
                                                  settings::kShellIconSizeValue,
                                                  &was) == ERROR_SUCCESS;
        ok = WriteIconSize(size - 1);
        if (ok) {
            BroadcastWindowMetrics();
            SendToListView(listView, WM_SETREDRAW, FALSE);
            // Back to the size in use; a failure here is repaired at the next start.
            ok = kept ? settings::WriteValueCopy(HKEY_CURRENT_USER, settings::kWindowMetrics.path,
                                                 settings::kShellIconSizeValue,
                                                 was) == ERROR_SUCCESS
                      : WriteIconSize(size);
            BroadcastWindowMetrics();
            SendToListView(listView, WM_SETREDRAW, FALSE);
        }
        if (!quiet) {
            ReloadItems();
            // Repainted, not refilled: the user's selection stays.
            if (IsListPage(p.currentPage) && p.pages[p.currentPage])
                ::InvalidateRect(::GetDlgItem(p.pages[p.currentPage], IDC_LIST_ITEMS), nullptr,
                                 TRUE);
        }
        if (!DeleteIconCacheFile())
            ok = false;
        RestoreIconLayoutSnapshot();
        FreeIconLayoutSnapshot();
        RedrawListViewAgain(listView);
    }
    p.rebuildRunning = false;
    p.rebuildNeeded = false;
    return ok;
}

// Finishes a rebuild that stopped between its two size writes.
void RepairInterruptedIconSize() {
    PanelState& p = Panel();
    const int size = CurrentShellIconSize();
    // 31 and 47 are what the rebuild leaves behind from the sizes 32 and 48. Any other size is
    // taken as intended and left alone.
    if (size != 31 && size != 47)
        return;
    p.sizeRepairRunning = true;
    if (p.windows.xp)
        TakeIconLayoutSnapshot();
    // Adds back the one that was taken away: 31 becomes 32, 47 becomes 48. The broadcast is sent
    // only if the value was really written.
    if (WriteIconSize(size + 1))
        BroadcastWindowMetrics();
    DeleteIconCacheFile();
    RestoreIconLayoutSnapshot();
    FreeIconLayoutSnapshot();
    p.sizeRepairRunning = false;
}

namespace {

using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
using EnumProcessModulesFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
using GetModuleBaseNameFn = DWORD(WINAPI*)(HANDLE, HMODULE, char*, DWORD);

// The process functions of PSAPI.DLL, looked up at run time so the panel starts without that
// library. The pointers may be called only after Load has returned true and while this object
// lives, because it holds the library.
struct ProcessApi {
    ScopedModule library;
    EnumProcessesFn enumProcesses = nullptr;
    EnumProcessModulesFn enumModules = nullptr;
    GetModuleBaseNameFn baseName = nullptr;

    bool Load() {
        library.Reset(::LoadLibraryA("PSAPI.DLL"));
        if (!library)
            return false;
        enumProcesses = reinterpret_cast<EnumProcessesFn>(
            reinterpret_cast<void*>(::GetProcAddress(library.Get(), "EnumProcesses")));
        enumModules = reinterpret_cast<EnumProcessModulesFn>(
            reinterpret_cast<void*>(::GetProcAddress(library.Get(), "EnumProcessModules")));
        baseName = reinterpret_cast<GetModuleBaseNameFn>(
            reinterpret_cast<void*>(::GetProcAddress(library.Get(), "GetModuleBaseNameA")));
        // All three are needed; with one missing the library is released again and the caller
        // gives up.
        if (enumProcesses && enumModules && baseName)
            return true;
        library.Reset();
        return false;
    }
};

// Procedure of a modeless dialog that shows the steps. The user can close it at any time, which
// does not stop the work.
INT_PTR CALLBACK ProgressProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        CentreOnScreen(dialog);
        ::SetFocus(::GetDlgItem(dialog, IDOK));
        // FALSE because the focus was set here; TRUE would let the dialog manager choose the
        // control.
        return FALSE;
    case WM_COMMAND:
        ::DestroyWindow(dialog); // any command closes it
        return TRUE;
    }
    return FALSE;
}

// Steps appear by showing hidden controls. A null dialog is accepted, so the work goes on when the
// dialog could not be created.
void ShowStep(HWND progress, int id) {
    if (progress)
        ::ShowWindow(::GetDlgItem(progress, id), SW_SHOW);
}

// The process ids, in a buffer that doubles while the list fills it.
bool ListProcesses(const ProcessApi& api, std::vector<DWORD>& ids) {
    // Starts with room for 256 ids (1024 bytes of four each) and stops with a failure beyond 16
    // MB.
    for (DWORD bytes = 1024; bytes <= (1u << 24); bytes *= 2) {
        try {
            ids.assign(bytes / sizeof(DWORD), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        DWORD returned = 0;
        if (!api.enumProcesses(ids.data(), bytes, &returned))
            return false;
        // EnumProcesses does not report a short buffer. A completely filled one may be cut off, so
        // only a result below the size is taken as whole: 400 bytes of 1024 means 100 ids.
        if (returned < bytes) {
            ids.resize(returned / sizeof(DWORD));
            return true;
        }
    }
    return false;
}

// The first process named explorer.exe that could be ended, still open; null when none.
HANDLE EndShellProcess(const ProcessApi& api, const std::vector<DWORD>& ids, HWND progress) {
    for (DWORD id : ids) {
        // Query and read rights are needed to list the modules, SYNCHRONIZE for the later wait in
        // ProcessGone. Processes that cannot be opened this way are passed over.
        ScopedHandle process(::OpenProcess(
            PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
            id));
        if (!process)
            continue;
        HMODULE first = nullptr;
        DWORD needed = 0;
        char name[MAX_PATH] = {};
        // There is room for one module only, which is enough: the first one listed is the program
        // itself, and its base name identifies the process.
        if (!api.enumModules(process.Get(), &first, sizeof first, &needed) || !first ||
            !api.baseName(process.Get(), first, name, sizeof name))
            continue;
        if (EndsWithNoCase(name, "NTVDM.EXE") || !EqualsNoCase(name, "explorer.exe"))
            continue;
        ShowStep(progress, IDC_PROGRESS_INSPECT_DONE);
        ShowStep(progress, IDC_PROGRESS_CLOSE);
        if (::TerminateProcess(process.Get(), 1))
            return process.Release();
        // Refused: the next process of that name is tried.
    }
    return nullptr;
}

// The wait with a zero timeout only asks whether the process has ended. Modules that can no longer
// be listed count as gone too.
bool ProcessGone(const ProcessApi& api, HANDLE process) {
    if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
        return true;
    HMODULE first = nullptr;
    DWORD needed = 0;
    return !api.enumModules(process, &first, sizeof first, &needed);
}

} // namespace

bool RemoveDamagedCache() {
    PanelState& p = Panel();
    ProcessApi api;
    if (!api.Load())
        return false;
    HWND progress = ::CreateDialogParamA(ResourceModule(), MAKEINTRESOURCEA(IDD_CACHE_PROGRESS),
                                         p.frame, ProgressProc, 0);
    if (progress)
        ::ShowWindow(progress, SW_SHOW);
    bool removed = false;
    std::vector<DWORD> ids;
    if (ListProcesses(api, ids)) {
        if (HANDLE ended = EndShellProcess(api, ids, progress)) {
            ScopedHandle shell(ended);
            PumpingWait(2000);
            // Until the ended process is gone (its modules no longer listed), for
            // two minutes at most: a shell that stays keeps its cache in use. An
            // ended process can take long to go on a loaded machine, and giving up
            // early would report a failure where nothing hung.
            bool gone = ProcessGone(api, shell.Get());
            for (int polls = 0; !gone && polls < 1200; ++polls) {
                PumpingWait(100);
                gone = ProcessGone(api, shell.Get());
            }
            if (gone) {
                ShowStep(progress, IDC_PROGRESS_CLOSE_DONE);
                ShowStep(progress, IDC_PROGRESS_REMOVE);
                removed = DeleteIconCacheFile();
                PumpingWait(2000);
                if (p.windows.vista) {
                    char program[MAX_PATH];
                    char commandLine[] = "explorer.exe";
                    STARTUPINFOA startup = {};
                    startup.cb = sizeof startup;
                    PROCESS_INFORMATION started = {};
                    if (FormatText(program, sizeof program, "%sexplorer.exe", p.windowsFolder) &&
                        ::CreateProcessA(program, commandLine, nullptr, nullptr, FALSE,
                                         NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &started)) {
                        ::CloseHandle(started.hThread);
                        ::CloseHandle(started.hProcess);
                    }
                } else {
                    ShowStep(progress, IDC_PROGRESS_REMOVE_DONE);
                }
            }
        }
    }
    PumpingWait(3000);
    if (progress && ::IsWindow(progress))
        ::DestroyWindow(progress);
    return removed;
}

namespace {

bool EnableShutdownPrivilege() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw))
        return false;
    ScopedHandle token(raw);
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        return false;
    ::SetLastError(ERROR_SUCCESS);
    ::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    // AdjustTokenPrivileges can return success without granting anything and says so only through
    // the last error, which is why that was cleared just before.
    return ::GetLastError() == ERROR_SUCCESS;
}

} // namespace

// Restarts Windows. A test run names a file in PDL_REBOOT_RECORD, and the restart
// is written there instead, so that it never reaches the machine running the tests.
void RebootWindows(UINT flags) {
    char record[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableA("PDL_REBOOT_RECORD", record, sizeof record);
    if (n > 0 && n < sizeof record) {
        ScopedHandle file(::CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        char line[32];
        DWORD written = 0;
        // One line is appended for each restart: EWX_REBOOT gives "reboot 2", together with
        // EWX_FORCE it gives "reboot 6".
        if (file && FormatText(line, sizeof line, "reboot %u\r\n", flags))
            ::WriteFile(file.Get(), line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
        // Returns even when the record could not be opened or written, so a named record still
        // prevents the restart.
        return;
    }
    ::ExitWindowsEx(flags, 0);
}

// Asks, removes the cache and restarts Windows. On Vista neither the questions nor the restart
// take place. Cancel is the default button, because the restart closes programs by force.
void RemoveDamagedCacheAndReboot(HWND owner) {
    PanelState& p = Panel();
    if (!p.windows.vista) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        if (ShowPanelMessage(owner, IDS_DAMAGED_CONFIRM,
                             MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDOK)
            return;
        ShowPanelMessage(owner, IDS_DAMAGED_CLOSE_PROGRAMS, MB_OK);
    }
    const bool removed = RemoveDamagedCache();
    if (p.windows.vista)
        return; // the shell has been started again
    ::SetWindowPos(p.frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::MessageBeep(MB_ICONASTERISK);
    ShowPanelMessage(owner, removed ? IDS_DAMAGED_DONE : IDS_DAMAGED_FAILED,
                     MB_OK | MB_ICONINFORMATION);
    // No restart follows a failed removal, nor one for which the shutdown privilege was not
    // granted.
    if (removed && EnableShutdownPrivilege())
        RebootWindows(EWX_REBOOT | EWX_FORCE);
}

void RestartShell() {
    ShowPanelMessage(nullptr, IDS_SHELL_RESTART, MB_OK | MB_ICONINFORMATION);
    RemoveDamagedCache();
}

// Unlike the restart after a cache removal, this one is not forced, so a program with unsaved work
// can still hold it up.
void AskRestartForColorDepth() {
    PanelState& p = Panel();
    if (ShowPanelMessage(p.frame, IDS_DEPTH_RESTART, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (p.windows.nt)
        EnableShutdownPrivilege(); // errors ignored
    RebootWindows(EWX_REBOOT);
}

} // namespace pdl::panel
