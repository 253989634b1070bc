// Caption colors on the desktop list view: the plans of caption_colors.h sent
// as list view messages.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "common/base/text.h"
#include "config/settings_win.h"
#include "desktop/caption_colors.h"
#include "desktop/disp_state_win.h"

namespace pdl::desktop {

namespace {

// Read afresh each time; null when the value is missing or unreadable.
const settings::TextColorSettings* ReadColors(settings::TextColorSettings* buffer) {
    // The result points into the caller's buffer, so that buffer must stay alive as long as the
    // pointer is used.
    bool present = false;
    *buffer = settings::ReadTextColorSettings(&present);
    return present ? buffer : nullptr;
}

// Straight to the list view's own procedure: the component's plans are not
// rewritten again on their way.
void Send(const ColorPlan& plan) {
    DispState& s = Disp();
    HWND lv = s.listView;
    if (!lv)
        return;
    // With the hook in, SendMessageA would enter the hook procedure first; calling the saved
    // procedure goes round it. Without a hook or a saved procedure an ordinary message is sent.
    auto send = [&](UINT msg, uint32_t color) {
        if (s.listHooked && s.prevList)
            ::CallWindowProcA(s.prevList, lv, msg, 0, static_cast<LPARAM>(color));
        else
            ::SendMessageA(lv, msg, 0, static_cast<LPARAM>(color));
    };
    if (plan.setText)
        send(LVM_SETTEXTCOLOR, plan.text);
    if (plan.setBackground)
        send(LVM_SETTEXTBKCOLOR, plan.background);
}

void Repaint() {
    HWND lv = Disp().listView;
    if (!lv)
        return;
    ::InvalidateRect(lv, nullptr, TRUE);
    ::UpdateWindow(lv);
}

using GetSettingsProc = void(WINAPI*)(LPSHELLFLAGSTATE, DWORD);

} // namespace

// Uses the web content flag cached in the shared state, which UpdateWebContent refreshes; the
// shell is not asked here.
void ApplyCaptionColors(bool reapply) {
    settings::TextColorSettings buffer;
    const ColorPlan plan = PlanAttachColors(ReadColors(&buffer), reapply, Disp().webContent);
    if (!plan.Any())
        return;
    Send(plan);
    Repaint();
}

// Any message other than LVM_SETTEXTCOLOR is handled as a background request, so callers should
// pass only the two color messages.
LPARAM RewriteColorRequest(UINT msg, LPARAM requested) {
    settings::TextColorSettings buffer;
    const settings::TextColorSettings* colors = ReadColors(&buffer);
    const uint32_t asked = static_cast<uint32_t>(requested);
    if (msg == LVM_SETTEXTCOLOR)
        return static_cast<LPARAM>(RewriteTextColorRequest(colors, asked));
    return static_cast<LPARAM>(RewriteBackgroundRequest(colors, Disp().webContent, asked));
}

bool QueryWebContent() {
    DispState& s = Disp();
    // A negative override means ask the shell; 0 forces web content off and a positive value
    // forces it on.
    if (s.webContentOverride >= 0)
        return s.webContentOverride != 0;
    char path[MAX_PATH];
    UINT n = ::GetSystemDirectoryA(path, MAX_PATH);
    // GetSystemDirectoryA returns the needed length when the buffer is too small, so n >= MAX_PATH
    // is a failure too. The full path keeps the loader from searching other directories for the
    // DLL.
    if (n == 0 || n >= MAX_PATH || !AppendText(path, sizeof path, "\\shell32.dll"))
        return false;
    HMODULE shell = ::LoadLibraryA(path);
    if (!shell)
        return false;
    bool web = false;
    auto get = reinterpret_cast<GetSettingsProc>(
        reinterpret_cast<void*>(::GetProcAddress(shell, "SHGetSettings")));
    if (get) {
        SHELLFLAGSTATE state = {};
        get(&state, SSF_DESKTOPHTML);
        web = state.fDesktopHTML != 0;
    }
    ::FreeLibrary(shell);
    return web;
}

void UpdateWebContent() {
    DispState& s = Disp();
    const bool web = QueryWebContent();
    if (web == s.webContent)
        return;
    // Stored before the plan is sent, because RewriteColorRequest reads this flag for requests
    // that arrive from then on.
    s.webContent = web;
    settings::TextColorSettings buffer;
    const ColorPlan plan =
        PlanWebContentSwitch(ReadColors(&buffer), web, ::GetSysColor(COLOR_BACKGROUND));
    if (!plan.Any())
        return;
    Send(plan);
    Repaint();
}

void ApplyUnloadColors() {
    DispState& s = Disp();
    if (!s.listView || !::IsWindow(s.listView))
        return;
    const COLORREF desktop = ::GetSysColor(COLOR_BACKGROUND);
    // White stays in place when no DC is available, which leads to white text.
    COLORREF nearest = 0xFFFFFF;
    if (HDC dc = ::GetDC(s.listView)) {
        // The mask clears the high byte that ~ sets, since a COLORREF uses it to select palette
        // forms. A white desktop 0xFFFFFF inverts to 0 and gets black text; a black one inverts to
        // 0xFFFFFF and gets white.
        nearest = ::GetNearestColor(dc, (~desktop) & 0xFFFFFF);
        ::ReleaseDC(s.listView, dc);
    }
    const ColorPlan plan = PlanUnloadColors(desktop, nearest);
    // The hooks are out by now: straight to the list view.
    ::SendMessageA(s.listView, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(plan.background));
    ::SendMessageA(s.listView, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(plan.text));
    ::InvalidateRect(s.listView, nullptr, TRUE);
}

} // namespace pdl::desktop
