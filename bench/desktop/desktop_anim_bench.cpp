// Cost of the desktop component inside the shell: the desktop host with PDLDisp
// loaded and three animated desktop icons, against the same desktop without
// animation. Reports the host's CPU time over 10 s (GetProcessTimes), and its
// GDI/USER object counts and memory before and after 10,000 frames.
//   desktop_anim_bench [seconds] [frames] [rate in jiffies] [icons]
#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/desktop/disp_support_win.h"
#include "tests/desktop/ani_files_win.h"

using namespace pdl::test;
using namespace pdl::test::disp;

namespace {

struct Figures {
    double cpuMs = 0;
    DWORD gdi = 0, user = 0;
    long gdiTop = 0; // highest GDI handle index of 64 new objects in the host
    SIZE_T pagefile = 0;
};

// The host reports its own times and counts: Wine gives another process's as 0.
Figures Measure(const DesktopHost& host, HANDLE process) {
    Figures f;
    f.cpuMs = static_cast<double>(host.ListRequest("cputime"));
    f.gdi = static_cast<DWORD>(host.ListRequest("gdiobjects"));
    f.user = static_cast<DWORD>(host.ListRequest("userobjects"));
    f.gdiTop = static_cast<long>(host.ListRequest("gdiprobe"));
    PROCESS_MEMORY_COUNTERS mem = {};
    mem.cb = sizeof mem;
    if (GetProcessMemoryInfo(process, &mem, sizeof mem))
        f.pagefile = mem.PagefileUsage;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const DWORD seconds = argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 10;
    const long frameGoal = argc > 2 ? std::atol(argv[2]) : 10000;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    CoInitialize(nullptr);
    if (!RegisterComponent()) {
        std::fprintf(stderr, "cannot register PDLDisp\n");
        return 1;
    }
    char desktop[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    const std::string dir = std::string(desktop) + "\\pdlbench";
    CreateDirectoryA(dir.c_str(), nullptr);
    // 1: 16 ms per step, the fastest an .ani can ask for.
    const uint32_t rate = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 1;
    const int icons = argc > 4 ? std::atoi(argv[4]) : 3;
    for (int i = 0; i < 3; ++i)
        DeleteFileA((std::string(desktop) + "\\bench" + std::to_string(i) + ".lnk").c_str());
    for (int i = 0; i < icons && i < 3; ++i) {
        const std::string ani = dir + "\\a" + std::to_string(i) + ".ani";
        WriteFileBytes(ani, MakeAni(4, 0, rate));
        MakeShortcut(std::string(desktop) + "\\bench" + std::to_string(i) + ".lnk", ani, 0);
    }

    UseCornerOverlay(dir + "\\overlay.ico");
    for (int pass = 0; pass < 2; ++pass) {
        const bool animated = pass == 1;
        // Mode 2 (all) keeps playing without the focus; mode 0 animates nothing.
        SetAnimation(true, animated ? (2u | (1u << 11)) : 0u);
        DesktopHost host;
        DesktopHostOptions options;
        options.shellItems = true;
        options.focusItem = -1;
        options.timeoutMs = 600000;
        options.shLoadInProcClsid = pdl::kClsidPdlDispText;
        if (!host.Start(options) || SendTo(host.ListView(), "pdl_PING") != 7777) {
            std::fprintf(stderr, "the component is not loaded\n");
            return 1;
        }
        HANDLE process =
            OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, host.ProcessId());
        const int item = host.FindItem("bench0");
        RECT rc = host.IconRect(item);
        const POINT centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        Sleep(1000); // let the start settle
        const Figures a = Measure(host, process);
        const DWORD t0 = GetTickCount();
        Sleep(seconds * 1000);
        const DWORD wall = GetTickCount() - t0;
        const Figures b = Measure(host, process);
        if (animated)
            std::printf("%d icons, rate %u jiffies (%u ms a step): ", icons, rate, rate * 16);
        std::printf("%s: CPU %.0f ms in %lu ms = %.2f%% of one core; GDI %lu -> %lu (top index %ld "
                    "-> %ld), "
                    "USER %lu -> %lu, pagefile %lu -> %lu KB\n",
                    animated ? "animated" : "idle desktop", b.cpuMs - a.cpuMs,
                    static_cast<unsigned long>(wall), 100.0 * (b.cpuMs - a.cpuMs) / wall, a.gdi,
                    b.gdi, a.gdiTop, b.gdiTop, a.user, b.user,
                    static_cast<unsigned long>(a.pagefile / 1024),
                    static_cast<unsigned long>(b.pagefile / 1024));
        if (animated && frameGoal > 0) {
            // Frames counted on one icon (all share the rate), until icons x that
            // reaches the goal. Sampling costs the host time: only in this phase.
            long changes = 0;
            int last = -1;
            const DWORD s0 = GetTickCount();
            while (changes * icons < frameGoal && GetTickCount() - s0 < 600000) {
                const int p = PaletteIndex(host.Pixel(centre.x, centre.y));
                if (p >= 0 && p != last) {
                    if (last >= 0)
                        changes += (p - last + 4) % 4; // a skipped sample still counts its frames
                    last = p;
                }
                Sleep(2);
            }
            const Figures c = Measure(host, process);
            std::printf("after %ld frames (%lu ms): GDI %lu -> %lu (top index %ld -> %ld), USER "
                        "%lu -> %lu, "
                        "pagefile %lu -> %lu KB\n",
                        changes * icons, static_cast<unsigned long>(GetTickCount() - s0), b.gdi, c.gdi,
                        b.gdiTop, c.gdiTop, b.user, c.user,
                        static_cast<unsigned long>(b.pagefile / 1024),
                        static_cast<unsigned long>(c.pagefile / 1024));
        }
        CloseHandle(process);
        host.Stop();
    }
    return 0;
}
