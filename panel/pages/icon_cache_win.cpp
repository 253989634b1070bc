// The shell's icon cache: Rebuild System Cache (the icon size away and back, the
// cache file deleted), Remove Damaged Cache (the shell ended while the cache file
// goes), and the restarts that follow them and the Apply pass.
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "common/base/resource_module.h"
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

constexpr UINT_PTR kWaitTimer = 0x5057;
bool g_waitDone = false;

void CALLBACK EndWait(HWND window, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(window, id);
    g_waitDone = true;
}

bool WriteIconSize(int size) {
    char text[16];
    return FormatText(text, sizeof text, "%d", size) &&
           settings::WriteString(HKEY_CURRENT_USER, settings::kWindowMetrics.path,
                                 settings::kShellIconSizeValue, text) == ERROR_SUCCESS;
}

void SendToListView(HWND listView, UINT msg, WPARAM wParam) {
    if (!listView)
        return;
    DWORD_PTR ignored = 0;
    // The desktop belongs to another process: a hung shell must not hang the panel.
    ::SendMessageTimeoutA(listView, msg, wParam, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

bool CacheFilePath(char* out, size_t cap) {
    const PanelState& p = Panel();
    char folder[MAX_PATH] = {};
    if (p.windows.XpOrVista()) {
        bool ok = false;
        if (p.shGetFolderPath)
            ok = SUCCEEDED(p.shGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder));
        else
            ok = ::SHGetSpecialFolderPathA(nullptr, folder, CSIDL_LOCAL_APPDATA, FALSE) != FALSE;
        if (!ok || !folder[0])
            return false;
        const size_t n = std::strlen(folder);
        return FormatText(out, cap, folder[n - 1] == '\\' ? "%sIconCache.db" : "%s\\IconCache.db",
                          folder);
    }
    const UINT n = ::GetWindowsDirectoryA(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder)
        return false;
    return FormatText(out, cap, folder[n - 1] == '\\' ? "%sShellIconCache" : "%s\\ShellIconCache",
                      folder);
}

} // namespace

void BroadcastWindowMetrics() {
    DWORD_PTR ignored = 0;
    // Synchronous for every responsive window; a hung one is skipped.
    ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS,
                          reinterpret_cast<LPARAM>("WindowMetrics"), SMTO_ABORTIFHUNG, 5000,
                          &ignored);
}

void PumpingWait(DWORD milliseconds) {
    PanelState& p = Panel();
    g_waitDone = false;
    if (!p.frame || !::SetTimer(p.frame, kWaitTimer, milliseconds, EndWait))
        return;
    MSG msg;
    while (!g_waitDone) {
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam)); // the main loop sees it too
            break;
        }
        if (got == -1)
            break;
        if (p.frameDialog && ::IsDialogMessageA(p.frameDialog, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    ::KillTimer(p.frame, kWaitTimer);
}

bool DeleteIconCacheFile() {
    char path[MAX_PATH];
    if (!CacheFilePath(path, sizeof path))
        return false;
    {
        ScopedHandle probe(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe)
            return true; // nothing to delete
    }
    ::SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileA(path) != FALSE;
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
        ok = WriteIconSize(size - 1);
        if (ok) {
            BroadcastWindowMetrics();
            SendToListView(listView, WM_SETREDRAW, FALSE);
            // Back to the size in use; a failure here is repaired at the next start.
            ok = WriteIconSize(size);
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
        SendToListView(listView, WM_SETREDRAW, TRUE);
        if (listView)
            ::InvalidateRect(listView, nullptr, TRUE);
    }
    p.rebuildRunning = false;
    p.rebuildNeeded = false;
    return ok;
}

void RepairInterruptedIconSize() {
    PanelState& p = Panel();
    const int size = CurrentShellIconSize();
    if (size != 31 && size != 47)
        return;
    p.sizeRepairRunning = true;
    if (p.windows.xp)
        TakeIconLayoutSnapshot();
    if (WriteIconSize(size + 1))
        BroadcastWindowMetrics();
    DeleteIconCacheFile();
    RestoreIconLayoutSnapshot();
    FreeIconLayoutSnapshot();
    p.sizeRepairRunning = false;
}

} // namespace pdl::panel
