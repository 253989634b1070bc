// Cost of the desktop component inside the shell: the desktop host with PDLDisp
// loaded and N animated desktop icons, against the same desktop without
// animation and against a bare timer loop, in rounds. Every process the
// animation costs (the host, the Wine server, the X server, Wine's desktop
// process) is measured from outside by bench/desktop/run.sh between the
// "BEGIN" and "END" lines this program prints; the frames the component
// stepped come from its trace, so a cheaper figure cannot come from frames
// left out. Then the host's GDI and memory before and after 10,000 frames.
//   desktop_anim_bench [--seconds S] [--rounds R] [--frames N] [--only ID]... [--dump FILE]
//                      [--prepare]
// --dump appends the trace records of every measured window to FILE as text.
#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/desktop/ani_files_win.h"
#include "tests/desktop/disp_support_win.h"
#include "tests/desktop/disp_trace_reader_win.h"

using namespace pdl::test;
using namespace pdl::test::disp;

namespace {

enum class Kind { Component, BareWindowTimer, BareMmTimer };

struct Case {
    const char* id;
    const char* version; // what Wine reports to the host or the loop
    Kind kind;
    int icons; // a bare loop: the squares it copies a wake-up
    std::vector<uint32_t> rates; // jiffies, cycled over the icons
};

const Case kCases[] = {
    {"xp-idle", "winxp", Kind::Component, 0, {}},
    {"xp-bare-window-16ms", "winxp", Kind::BareWindowTimer, 0, {1}},
    {"xp-bare-window-draw3-16ms", "winxp", Kind::BareWindowTimer, 3, {1}},
    {"xp-bare-window-draw30-16ms", "winxp", Kind::BareWindowTimer, 30, {1}},
    {"xp-3x16ms", "winxp", Kind::Component, 3, {1}},
    {"xp-3x16-48-96ms", "winxp", Kind::Component, 3, {1, 3, 6}},
    {"xp-30x16ms", "winxp", Kind::Component, 30, {1}},
    {"xp-30x16-96ms", "winxp", Kind::Component, 30, {1, 2, 3, 4, 5, 6}},
    {"98-idle", "win98", Kind::Component, 0, {}},
    {"98-bare-mm-16ms", "win98", Kind::BareMmTimer, 0, {1}},
    {"98-bare-mm-draw3-16ms", "win98", Kind::BareMmTimer, 3, {1}},
    {"98-3x16ms", "win98", Kind::Component, 3, {1}},
    {"98-30x16ms", "win98", Kind::Component, 30, {1}},
};

constexpr int kMaxIcons = 30;
constexpr int kTraceRecords = 1 << 20;

std::string g_desktop;
std::string g_dump; // the measured windows' records, as text

void SetAppVersion(const char* exe, const char* version) {
    const std::string key = std::string("Software\\Wine\\AppDefaults\\") + exe;
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(h, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>(std::strlen(version) + 1));
    RegCloseKey(h);
}

std::string ShortcutPath(int i) {
    char name[32];
    wsprintfA(name, "\\bench%02d.lnk", i);
    return g_desktop + name;
}

// Exactly `icons` animated shortcuts on the desktop, icon i at rates[i % n].
bool MakeIcons(const Case& c) {
    const std::string dir = g_desktop + "\\pdlbench";
    CreateDirectoryA(dir.c_str(), nullptr);
    for (int i = 0; i < kMaxIcons; ++i)
        DeleteFileA(ShortcutPath(i).c_str());
    for (int i = 0; i < c.icons; ++i) {
        const std::string ani = dir + "\\a" + std::to_string(i) + ".ani";
        const uint32_t rate = c.rates[static_cast<size_t>(i) % c.rates.size()];
        if (!WriteFileBytes(ani, MakeAni(4, 0, rate)) || !MakeShortcut(ShortcutPath(i), ani, 0))
            return false;
    }
    return true;
}

struct Running {
    DesktopHost host;
    TraceReader trace;
    HANDLE loop = nullptr;
    HANDLE loopQuit = nullptr;
};

bool StartHost(const Case& c, Running& run) {
    SetAppVersion("pdl_desktop_host.exe", c.version);
    // Mode 2 (all) keeps playing without the focus; mode 0 animates nothing.
    SetAnimation(true, c.icons > 0 ? (2u | (1u << 11)) : 0u);
    DesktopHostOptions options;
    options.shellItems = true;
    options.focusItem = -1;
    if (!StartWithComponent(run.host, options, kTraceRecords) ||
        SendTo(run.host.ListView(), "pdl_PING") != 7777 || !run.trace.Open(run.host.ProcessId()))
        return false;
    // Every icon started before the measuring begins.
    return run.trace.WaitFor([&](const std::vector<trace::Record>& all) {
        return CountKind(all, trace::kStart) >= static_cast<size_t>(c.icons);
    });
}

bool StartLoop(const Case& c, Running& run) {
    const char* exe = "desktop_timer_loop.exe";
    SetAppVersion(exe, c.version);
    char ready[64], quit[64];
    wsprintfA(ready, "PDLTimerLoopReady-%lu", GetCurrentProcessId());
    wsprintfA(quit, "PDLTimerLoopQuit-%lu", GetCurrentProcessId());
    HANDLE readyEvent = CreateEventA(nullptr, TRUE, FALSE, ready);
    run.loopQuit = CreateEventA(nullptr, TRUE, FALSE, quit);
    const std::string cmd = "\"" + BinaryPath(std::string("bench/desktop/") + exe) + "\" " +
                            (c.kind == Kind::BareMmTimer ? "mm" : "window") + " " +
                            std::to_string(c.rates[0] * 16) + " " + ready + " " + quit + " " +
                            std::to_string(c.icons);
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    CloseHandle(pi.hThread);
    run.loop = pi.hProcess;
    HANDLE waits[2] = {readyEvent, run.loop};
    const bool ok = WaitForMultipleObjects(2, waits, FALSE, kHungMs) == WAIT_OBJECT_0;
    CloseHandle(readyEvent);
    return ok;
}

// Ends the run; the loop's wake-ups (its exit code), 0 for a host.
DWORD Stop(Running& run) {
    DWORD ticks = 0;
    if (run.loop) {
        SetEvent(run.loopQuit);
        WaitForSingleObject(run.loop, kHungMs);
        GetExitCodeProcess(run.loop, &ticks);
        CloseHandle(run.loop);
        CloseHandle(run.loopQuit);
        run.loop = nullptr;
    }
    run.host.Stop();
    return ticks;
}

// One measured window: the script samples every process at BEGIN and END.
bool Measure(const Case& c, int round, DWORD seconds) {
    if (c.kind == Kind::Component && !MakeIcons(c))
        return false;
    Running run;
    const DWORD started = GetTickCount();
    if (!(c.kind == Kind::Component ? StartHost(c, run) : StartLoop(c, run))) {
        std::fprintf(stderr, "%s: cannot start\n", c.id);
        Stop(run);
        return false;
    }
    Sleep(1000); // start-up work (frames loaded and composed) stays out of the figure
    const size_t before = run.trace.Mark();
    std::printf("BEGIN %s %d\n", c.id, round);
    const DWORD t0 = GetTickCount();
    Sleep(seconds * 1000);
    const DWORD wall = GetTickCount() - t0;
    std::printf("END %s %d\n", c.id, round);
    if (c.kind == Kind::Component) {
        const size_t frames = CountKind(run.trace.All(), trace::kStep, before);
        const size_t wakeUps = CountKind(run.trace.All(), trace::kClock, before);
        std::printf("  %s round %d: %lu ms, %.1f frames and %.1f wake-ups a second\n", c.id,
                    round, static_cast<unsigned long>(wall), frames * 1000.0 / wall,
                    wakeUps * 1000.0 / wall);
        if (!g_dump.empty()) {
            if (FILE* f = std::fopen(g_dump.c_str(), "a")) {
                const std::vector<trace::Record>& all = run.trace.All();
                for (size_t i = before; i < all.size(); ++i)
                    std::fprintf(f, "%s %u %u %d %d %d %d\n", c.id, all[i].timeUs, all[i].kind,
                                 all[i].item, all[i].a, all[i].b, all[i].c);
                std::fclose(f);
            }
        }
        // How many items each wake-up stepped: 0 is a wake-up for nothing.
        size_t stepped[4] = {};
        const std::vector<trace::Record>& all = run.trace.All();
        for (size_t i = before; i < all.size(); ++i)
            if (all[i].kind == trace::kClock)
                ++stepped[all[i].a < 3 ? all[i].a : 3];
        if (wakeUps)
            std::printf("    wake-ups stepping 0, 1, 2, 3 or more items: %lu, %lu, %lu, %lu\n",
                        static_cast<unsigned long>(stepped[0]),
                        static_cast<unsigned long>(stepped[1]),
                        static_cast<unsigned long>(stepped[2]),
                        static_cast<unsigned long>(stepped[3]));
        Stop(run);
    } else {
        // Its wake-ups over its whole life, measured part included.
        const DWORD life = GetTickCount() - started;
        const DWORD ticks = Stop(run);
        std::printf("  %s round %d: %.1f wake-ups a second\n", c.id, round, ticks * 1000.0 / life);
    }
    return true;
}

// GDI and memory of the host over `goal` frames stepped (3 icons, 16 ms).
void Frames(long goal) {
    const Case c = {"xp-frames", "winxp", Kind::Component, 3, {1}};
    if (!MakeIcons(c))
        return;
    Running run;
    if (!StartHost(c, run)) {
        std::fprintf(stderr, "frames: cannot start\n");
        Stop(run);
        return;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                 run.host.ProcessId());
    auto pagefile = [&] {
        PROCESS_MEMORY_COUNTERS mem = {};
        mem.cb = sizeof mem;
        return process && GetProcessMemoryInfo(process, &mem, sizeof mem) ? mem.PagefileUsage / 1024
                                                                           : 0;
    };
    Sleep(1000);
    const long topBefore = static_cast<long>(run.host.ListRequest("gdiprobe"));
    const SIZE_T pageBefore = pagefile();
    const size_t mark = run.trace.Mark();
    const DWORD t0 = GetTickCount();
    run.trace.WaitFor(
        [&](const std::vector<trace::Record>& all) {
            return CountKind(all, trace::kStep, mark) >= static_cast<size_t>(goal);
        },
        600000);
    const size_t frames = CountKind(run.trace.All(), trace::kStep, mark);
    std::printf("after %lu frames (%lu ms): GDI top index %ld -> %ld, pagefile %lu -> %lu KB\n",
                static_cast<unsigned long>(frames), static_cast<unsigned long>(GetTickCount() - t0),
                topBefore, static_cast<long>(run.host.ListRequest("gdiprobe")),
                static_cast<unsigned long>(pageBefore), static_cast<unsigned long>(pagefile()));
    if (process)
        CloseHandle(process);
    Stop(run);
}

} // namespace

int main(int argc, char** argv) {
    DWORD seconds = 10;
    int rounds = 3;
    long frames = 10000;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--prepare")
            return 0; // the prefix exists now
        if (i + 1 >= argc) {
            std::fprintf(stderr, "bad arguments\n");
            return 2;
        }
        if (a == "--seconds")
            seconds = static_cast<DWORD>(std::atoi(argv[++i]));
        else if (a == "--rounds")
            rounds = std::atoi(argv[++i]);
        else if (a == "--frames")
            frames = std::atol(argv[++i]);
        else if (a == "--only")
            only.push_back(argv[++i]);
        else if (a == "--dump")
            g_dump = argv[++i];
        else {
            std::fprintf(stderr, "bad arguments\n");
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    WithoutMenuBuilder();
    CoInitialize(nullptr);
    if (!RegisterComponent()) {
        std::fprintf(stderr, "cannot register PDLDisp\n");
        return 1;
    }
    char desktop[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    g_desktop = desktop;
    CreateDirectoryA((g_desktop + "\\pdlbench").c_str(), nullptr);
    UseCornerOverlay(g_desktop + "\\pdlbench\\overlay.ico");
    // Rounds of every case, so that a change in the machine's load falls on all.
    for (int round = 1; round <= rounds; ++round)
        for (const Case& c : kCases) {
            bool wanted = only.empty();
            for (const std::string& id : only)
                wanted = wanted || id == c.id;
            if (wanted && !Measure(c, round, seconds))
                return 1;
        }
    if (frames > 0)
        Frames(frames);
    for (int i = 0; i < kMaxIcons; ++i)
        DeleteFileA(ShortcutPath(i).c_str());
    return 0;
}
