// The desktop icon layout kept across an Apply or a rebuild on XP, where the shell
// rearranges the desktop after icon changes: the shell's own saved layout is
// flushed, kept, and put back afterwards.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <new>
#include <vector>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "panel/frame_win.h"
#include "panel/icon_layout.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"

namespace pdl::panel {

namespace {

constexpr char kBagKey[] = "Software\\Microsoft\\Windows\\Shell\\Bags\\1\\Desktop";
constexpr UINT_PTR kFlushTimer = 0x5058;
constexpr DWORD kLayoutValueLimit = 1u << 20; // far above any desktop's layout

struct Snapshot {
    std::vector<uint8_t> value;
    int itemCount = -1;
};

Snapshot* g_snapshot = nullptr;

bool LayoutValueName(char* out, size_t cap) {
    int attached = 0;
    for (DWORD i = 0; i < 4; ++i) {
        DISPLAY_DEVICEA device = {};
        device.cb = sizeof device; // the 424-byte form
        if (!::EnumDisplayDevicesA(nullptr, i, &device, 0))
            break;
        if (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)
            ++attached;
    }
    return FormatText(out, cap, "ItemPos%dx%d(%d)", ::GetSystemMetrics(SM_CXSCREEN),
                      ::GetSystemMetrics(SM_CYSCREEN), attached);
}

bool LastWriteTime(FILETIME* time) {
    ScopedKey key;
    HKEY raw = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kBagKey, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS)
        return false;
    key.Reset(raw);
    return ::RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, time) == ERROR_SUCCESS;
}

// One 500 ms wait on the frame window's timer.
void FlushWait(HWND frame) {
    if (!frame || !::SetTimer(frame, kFlushTimer, 500, nullptr))
        return;
    MSG msg;
    for (;;) {
        if (::PeekMessageA(&msg, frame, WM_TIMER, WM_TIMER, PM_REMOVE) && msg.wParam == kFlushTimer)
            break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_TIMER);
    }
    ::KillTimer(frame, kFlushTimer);
}

// The shell writes its layout again when the desktop is refreshed (F5).
void FlushLayout(const char* valueName) {
    PanelState& p = Panel();
    {
        HKEY raw = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, kBagKey, 0, KEY_SET_VALUE, &raw) == ERROR_SUCCESS) {
            ScopedKey key(raw);
            ::RegDeleteValueA(key.Get(), valueName);
        }
    }
    FILETIME seen = {};
    if (!LastWriteTime(&seen))
        return;
    if (HWND listView = FindPanelDesktopListView()) {
        // The foreground is a top-level window: the desktop window that holds the view.
        HWND top = ::GetAncestor(listView, GA_ROOT);
        ::SetForegroundWindow(top ? top : listView);
        // The focus of another thread's window needs that thread's input for a moment.
        const DWORD theirs = ::GetWindowThreadProcessId(listView, nullptr);
        const DWORD ours = ::GetCurrentThreadId();
        const bool attached = theirs != ours && ::AttachThreadInput(ours, theirs, TRUE);
        ::SetFocus(listView);
        if (attached)
            ::AttachThreadInput(ours, theirs, FALSE);
        ::keybd_event(VK_F5, 0, 0, 0);
        ::keybd_event(VK_F5, 0, KEYEVENTF_KEYUP, 0);
    }
    // Ten seconds for the first write (a busy shell takes a while to get to the
    // key; missing its write would put back an older layout), then exactly one
    // further wait for a second one.
    const int firstWriteWaits = 20;
    int waits = firstWriteWaits;
    for (int i = 0; i < waits; ++i) {
        FlushWait(p.frame);
        FILETIME now = {};
        if (LastWriteTime(&now) && ::CompareFileTime(&now, &seen) > 0) {
            seen = now;
            waits = i + 2;
            if (waits > firstWriteWaits)
                waits = firstWriteWaits;
        }
    }
}

// A copy of the current layout value (no flush); false when there is none.
bool ReadLayoutValue(const char* valueName, std::vector<uint8_t>& out) {
    HKEY raw = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kBagKey, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS)
        return false;
    ScopedKey key(raw);
    BYTE probe[2];
    DWORD size = sizeof probe, type = 0;
    const LONG rc = ::RegQueryValueExA(key.Get(), valueName, nullptr, &type, probe, &size);
    if ((rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) || type != REG_BINARY || size == 0 ||
        size > kLayoutValueLimit)
        return false;
    try {
        out.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    DWORD read = size;
    if (::RegQueryValueExA(key.Get(), valueName, nullptr, &type, out.data(), &read) !=
            ERROR_SUCCESS ||
        type != REG_BINARY || read != size) {
        out.clear();
        return false;
    }
    return true;
}

bool WriteLayoutValue(const char* valueName, const std::vector<uint8_t>& value) {
    HKEY raw = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kBagKey, 0, KEY_SET_VALUE, &raw) != ERROR_SUCCESS)
        return false;
    ScopedKey key(raw);
    return ::RegSetValueExA(key.Get(), valueName, 0, REG_BINARY, value.data(),
                            static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
}

int DesktopItemCount() {
    HWND listView = FindPanelDesktopListView();
    if (!listView)
        return -1;
    DWORD_PTR count = 0;
    if (!::SendMessageTimeoutA(listView, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count))
        return -1;
    return static_cast<int>(count);
}

void MoveItem(HWND listView, int item, int x, int y) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(listView, LVM_SETITEMPOSITION, item,
                          MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)), SMTO_ABORTIFHUNG,
                          5000, &ignored);
}

} // namespace

void TakeIconLayoutSnapshot() {
    if (g_snapshot)
        return; // one at a time: the first one holds the layout before the changes
    char name[64];
    if (!LayoutValueName(name, sizeof name))
        return;
    // The value is dropped for the flush; when the shell does not write it again,
    // the user's layout is put back as it was instead of being lost.
    std::vector<uint8_t> before;
    const bool had = ReadLayoutValue(name, before);
    FlushLayout(name);
    auto* snapshot = new (std::nothrow) Snapshot;
    if (!snapshot)
        return;
    if (!ReadLayoutValue(name, snapshot->value)) {
        if (!had || !WriteLayoutValue(name, before)) {
            delete snapshot;
            return;
        }
        snapshot->value.swap(before);
    }
    snapshot->itemCount = DesktopItemCount();
    g_snapshot = snapshot;
}

void RestoreIconLayoutSnapshot() {
    if (!g_snapshot)
        return;
    const PanelState& p = Panel();
    char name[64];
    std::vector<uint8_t> current;
    if (!LayoutValueName(name, sizeof name) || !ReadLayoutValue(name, current))
        return;
    HWND listView = FindPanelDesktopListView();
    const int count = DesktopItemCount();
    // Everything to the far right first, so that the recorded places are free.
    if (listView) {
        const int width = p.windows.multiMonitor ? ::GetSystemMetrics(SM_CXVIRTUALSCREEN)
                                                 : ::GetSystemMetrics(SM_CXFULLSCREEN);
        const int x = width - 2 * CurrentShellIconSize();
        for (int i = 0; i < count; ++i)
            MoveItem(listView, i, x, 2);
    }
    const std::vector<LayoutMove> moves =
        RestoreLayout(g_snapshot->value, g_snapshot->itemCount, current, count);
    if (listView)
        for (const LayoutMove& move : moves)
            MoveItem(listView, move.item, move.x, move.y);
    WriteLayoutValue(name, current);
}

void FreeIconLayoutSnapshot() {
    delete g_snapshot;
    g_snapshot = nullptr;
}

} // namespace pdl::panel
