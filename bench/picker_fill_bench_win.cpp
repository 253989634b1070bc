// Filling the Change Icon picker from a library of 300 icons, against Wine's own
// PickIconDlg on the same file in the same run. Wine 8's PickIconDlg is a stub
// (it shows nothing and returns at once), so the run also times the way the
// system's dialog fills its list: the same template with every icon loaded up
// front by ExtractIconExA, drawn the same way. Each round opens a dialog, waits
// until its list holds every icon and has painted, and cancels it; the time is
// from the call to its return. Rounds alternate the two, so that the machine's
// load falls on both alike.
//   picker_fill_bench LIBRARY.dll [rounds]   (a library of 300 group icons)
#include <windows.h>
#include <shlobj.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock_win.h"
#include "shellext/change_icon_dialog_win.h"

namespace {

using pdl::bench::Median;
using pdl::bench::Now;

constexpr int kIcons = 300;

struct Watch {
    HANDLE thread = nullptr;
    int listed = 0;
};

HWND FindPicker() {
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, "#32770", "Change Icon")) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// Waits for the dialog, for its list to hold every icon and paint, then cancels.
DWORD WINAPI WatchDialog(void* param) {
    auto* w = static_cast<Watch*>(param);
    HWND dialog = nullptr;
    for (int i = 0; i < 20000 && !(dialog = FindPicker()); ++i)
        Sleep(0);
    if (!dialog)
        return 0;
    HWND list = FindWindowExA(dialog, nullptr, "ListBox", nullptr);
    for (int i = 0; i < 200000 && list; ++i) {
        w->listed = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        if (w->listed >= kIcons)
            break;
        Sleep(0);
    }
    if (list)
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return 0;
}

// The eager list: every icon loaded before the dialog shows.
struct Eager {
    const char* path;
    std::vector<HICON> icons;
};

INT_PTR CALLBACK EagerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* e = reinterpret_cast<Eager*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemWidth =
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 48;
        return TRUE;
    case WM_INITDIALOG: {
        e = reinterpret_cast<Eager*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        const UINT n = ExtractIconExA(e->path, -1, nullptr, nullptr, 0);
        e->icons.assign(n, nullptr);
        if (n)
            ExtractIconExA(e->path, 0, e->icons.data(), nullptr, n);
        HWND list = GetDlgItem(dialog, 1025);
        SendMessageA(list, LB_SETCOLUMNWIDTH, 48, 0);
        for (UINT i = 0; i < n; ++i)
            SendMessageA(list, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (e && item->itemID < e->icons.size()) {
            FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_WINDOW));
            if (HICON icon = e->icons[item->itemData])
                DrawIconEx(item->hDC, item->rcItem.left + 8, item->rcItem.top + 8, icon, 32, 32, 0,
                           nullptr, DI_NORMAL);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)
            EndDialog(dialog, 0);
        return TRUE;
    case WM_DESTROY:
        if (e)
            for (HICON icon : e->icons)
                if (icon)
                    DestroyIcon(icon);
        return FALSE;
    }
    return FALSE;
}

template <typename Open> double TimeOne(Open open, int* listed) {
    Watch w;
    w.thread = CreateThread(nullptr, 0, WatchDialog, &w, 0, nullptr);
    const double start = Now();
    open();
    const double took = Now() - start;
    WaitForSingleObject(w.thread, INFINITE);
    CloseHandle(w.thread);
    *listed = w.listed;
    return took;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: picker_fill_bench LIBRARY.dll [rounds]\n");
        return 2;
    }
    const std::string library = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    CoInitialize(nullptr);
    // Wine's dialog is made of common controls.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    using PickIconDlgFn = BOOL(WINAPI*)(HWND, LPWSTR, UINT, int*);
    auto wine = reinterpret_cast<PickIconDlgFn>(reinterpret_cast<void*>(
        GetProcAddress(LoadLibraryA("shell32.dll"), "PickIconDlg")));
    if (!wine) {
        std::printf("shell32 has no PickIconDlg\n");
        return 1;
    }
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    std::vector<double> ours, theirs, eager;
    int oursListed = 0, theirsListed = 0, eagerListed = 0;
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(TimeOne(
            [&] {
                char path[MAX_PATH];
                lstrcpynA(path, library.c_str(), sizeof path);
                int index = 0;
                pdl::ui::IconChoice choice{path, sizeof path, &index};
                pdl::ui::ChooseIcon(nullptr, choice);
            },
            &oursListed));
        theirs.push_back(TimeOne(
            [&] {
                WCHAR path[MAX_PATH];
                MultiByteToWideChar(CP_ACP, 0, library.c_str(), -1, path, MAX_PATH);
                int index = 0;
                wine(owner, path, MAX_PATH, &index);
            },
            &theirsListed));
        eager.push_back(TimeOne(
            [&] {
                Eager e{library.c_str(), {}};
                DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(60), owner, EagerProc,
                                reinterpret_cast<LPARAM>(&e));
            },
            &eagerListed));
    }
    const double a = Median(ours), b = Median(theirs), c = Median(eager);
    std::printf("library: %d icons (listed: picker %d, PickIconDlg %d, eager list %d)\n", kIcons,
                oursListed, theirsListed, eagerListed);
    std::printf("picker            %8.1f ms (median of %d)\n", a * 1000, rounds);
    if (theirsListed >= kIcons)
        std::printf("PickIconDlg       %8.1f ms, ratio %.2f\n", b * 1000, a / b);
    else
        std::printf("PickIconDlg       showed no list (%.1f ms): a stub on this Wine\n", b * 1000);
    std::printf("eager list        %8.1f ms, ratio picker / eager %.2f\n", c * 1000,
                c > 0 ? a / c : 0.0);
    CoUninitialize();
    return 0;
}
