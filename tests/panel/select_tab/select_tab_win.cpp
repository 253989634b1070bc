// Selects a tab of the running panel, as a click would, and waits until its page
// has painted: pdl_select_tab.exe POSITION [BUTTON]. With BUTTON, that button of the
// page is then clicked and the dialog it opens waited for. Exit code 0 when shown.
// pdl_select_tab.exe close: the panel's open dialog is cancelled and waited away.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

namespace {

// Every wait is on what the panel shows; its bound only means the panel hung.
constexpr DWORD kHungMs = 120000;

HWND FrameDialog(HWND frame) {
    for (HWND child = FindWindowExA(frame, nullptr, "#32770", nullptr); child;
         child = FindWindowExA(frame, child, "#32770", nullptr))
        if (GetDlgItem(child, 201))
            return child;
    return nullptr;
}

// The page shown is the visible child dialog; the popup it opens is owned by the frame.
int ClickAndWaitForDialog(HWND frameDialog, int button) {
    HWND page = nullptr;
    for (HWND child = FindWindowExA(frameDialog, nullptr, "#32770", nullptr); child;
         child = FindWindowExA(frameDialog, child, "#32770", nullptr))
        if (IsWindowVisible(child))
            page = child;
    HWND control = page ? GetDlgItem(page, button) : nullptr;
    if (!control)
        return 1;
    DWORD pid = 0;
    GetWindowThreadProcessId(frameDialog, &pid);
    PostMessageA(control, BM_CLICK, 0, 0);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kHungMs) {
        HWND popup = FindWindowA("#32770", nullptr);
        DWORD owner = 0;
        if (popup)
            GetWindowThreadProcessId(popup, &owner);
        if (popup && owner == pid && IsWindowVisible(popup)) {
            RedrawWindow(popup, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            DWORD_PTR ignored = 0;
            SendMessageTimeoutA(popup, WM_NULL, 0, 0, SMTO_NORMAL, kHungMs, &ignored);
            return 0;
        }
        Sleep(100);
    }
    return 1;
}

int CloseDialog() {
    HWND frame = FindWindowA("VivUroroFrame", nullptr);
    DWORD pid = 0;
    if (!frame || !GetWindowThreadProcessId(frame, &pid))
        return 1;
    HWND popup = nullptr;
    for (HWND w = FindWindowA("#32770", nullptr); w; w = FindWindowExA(nullptr, w, "#32770", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && IsWindowVisible(w))
            popup = w;
    }
    if (!popup)
        return 1;
    PostMessageA(popup, WM_COMMAND, IDCANCEL, 0);
    const DWORD start = GetTickCount();
    while (IsWindow(popup) && IsWindowVisible(popup) && GetTickCount() - start < kHungMs)
        Sleep(50);
    return IsWindow(popup) && IsWindowVisible(popup) ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && lstrcmpA(argv[1], "close") == 0)
        return CloseDialog();
    if (argc != 2 && argc != 3)
        return 2;
    const int position = std::atoi(argv[1]);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kHungMs) {
        HWND frame = FindWindowA("VivUroroFrame", nullptr);
        HWND dialog = frame ? FrameDialog(frame) : nullptr;
        if (dialog) {
            HWND tabs = GetDlgItem(dialog, 201);
            SendMessageA(tabs, TCM_SETCURFOCUS, position, 0);
            if (SendMessageA(tabs, TCM_GETCURSEL, 0, 0) != position)
                return 1;
            // Painted before we return: the frame and its pages, now.
            RedrawWindow(frame, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            DWORD_PTR ignored = 0;
            SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kHungMs, &ignored);
            if (argc == 3)
                return ClickAndWaitForDialog(dialog, std::atoi(argv[2]));
            return 0;
        }
        Sleep(100);
    }
    return 1;
}
