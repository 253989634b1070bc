// The floor the desktop component's frame clock is measured against: a thread
// woken every PERIOD ms by nothing but its timer, with the desktop host's
// message loop, drawing nothing.
//   desktop_timer_loop mm|window PERIOD READY_EVENT QUIT_EVENT [SQUARES]
// mm: a one-shot multimedia timer whose callback posts to the window, armed
// again on the window's thread at each post (the 9x path of the component);
// window: a window timer that repeats (the component's other path). With
// SQUARES, each wake-up also copies that many 32 x 32 squares from a memory
// bitmap to a window covering the screen, in a column as the desktop's icons
// stand, on one DC: the least an animation of that many icons draws. The exit
// code is the number of wake-ups.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kTick = WM_APP + 1;
HWND g_window = nullptr;
UINT g_period = 16;
UINT g_event = 0;
DWORD g_ticks = 0;
int g_squares = 0;
HDC g_memory = nullptr;

void Draw() {
    if (g_squares <= 0 || !g_memory)
        return;
    HDC dc = ::GetDC(g_window);
    if (!dc)
        return;
    for (int i = 0; i < g_squares; ++i)
        ::BitBlt(dc, 23 + (i / 12) * 75, 2 + (i % 12) * 75, 32, 32, g_memory,
                 (static_cast<int>(g_ticks) % 4) * 32, 0, SRCCOPY);
    ::ReleaseDC(g_window, dc);
}

void CALLBACK OnTimer(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    ::PostMessageA(g_window, kTick, 0, 0);
}

void Arm() {
    g_event = ::timeSetEvent(g_period, 4, OnTimer, 0, TIME_ONESHOT);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kTick) {
        ++g_ticks;
        Draw();
        Arm();
        return 0;
    }
    if (msg == WM_TIMER) {
        ++g_ticks;
        Draw();
        return 0;
    }
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: desktop_timer_loop mm|window PERIOD READY_EVENT QUIT_EVENT [SQUARES]\n");
        return 2;
    }
    g_squares = argc == 6 ? std::atoi(argv[5]) : 0;
    const bool mm = std::strcmp(argv[1], "mm") == 0;
    g_period = static_cast<UINT>(std::atoi(argv[2]));
    HANDLE ready = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE quit = ::OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
    if (!ready || !quit || g_period == 0)
        return 2;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "PdlTimerLoop";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1);
    ::RegisterClassA(&wc);
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    g_window = ::CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "",
                                 WS_POPUP | (g_squares > 0 ? WS_VISIBLE : 0), 0, 0,
                                 g_squares > 0 ? cx : 0, g_squares > 0 ? cy : 0, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    if (!g_window)
        return 3;
    if (g_squares > 0) {
        // Four solid squares side by side, one shown per wake-up.
        HDC screen = ::GetDC(g_window);
        g_memory = ::CreateCompatibleDC(screen);
        HBITMAP strip = ::CreateCompatibleBitmap(screen, 4 * 32, 32);
        ::SelectObject(g_memory, strip);
        const COLORREF colors[4] = {0x0000C0, 0x00C000, 0xC00000, 0x00C0C0};
        for (int i = 0; i < 4; ++i) {
            HBRUSH brush = ::CreateSolidBrush(colors[i]);
            RECT rc = {i * 32, 0, i * 32 + 32, 32};
            ::FillRect(g_memory, &rc, brush);
            ::DeleteObject(brush);
        }
        ::ReleaseDC(g_window, screen);
        ::UpdateWindow(g_window);
    }
    if (mm) {
        ::timeBeginPeriod(16);
        ::timeEndPeriod(16);
        Arm();
    } else {
        ::SetTimer(g_window, 1, g_period, nullptr);
    }
    ::SetEvent(ready);
    // The desktop host's loop.
    for (;;) {
        const DWORD wait = ::MsgWaitForMultipleObjects(1, &quit, FALSE, INFINITE, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0)
            break;
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    if (g_event)
        ::timeKillEvent(g_event);
    ::DestroyWindow(g_window);
    return static_cast<int>(g_ticks);
}
