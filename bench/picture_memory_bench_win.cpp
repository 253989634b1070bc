// The memory a picture's decoding takes under Wine, JPEG against PNG and BMP of
// the same size, as the picker decodes them: each file in a process of its own,
// which reports its peak working set (the memory it touched at once; Wine's
// commit counters say nothing useful).
//   picture_memory_bench PLUGIN_FOLDER FILE...
// A process decodes one file with --decode and prints its peak.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "imaging/picture_win.h"

namespace {

PROCESS_MEMORY_COUNTERS Counters() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

const char* Extension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    return dot ? dot + 1 : "";
}

int Decode(const char* folder, const char* path) {
    pdl::imaging::SetJpegPluginFolder(folder);
    pdl::imaging::LoadJpegPlugin();
    const PROCESS_MEMORY_COUNTERS before = Counters();
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    HBITMAP picture = nullptr;
    if (!lstrcmpiA(Extension(path), "jpg"))
        picture = pdl::imaging::DecodeJpeg(file);
    else if (!lstrcmpiA(Extension(path), "png"))
        picture = pdl::imaging::DecodePng(file);
    else
        picture = pdl::imaging::DecodeBmp(file);
    CloseHandle(file);
    BITMAP bm = {};
    if (picture)
        GetObjectA(picture, sizeof bm, &bm);
    const PROCESS_MEMORY_COUNTERS after = Counters();
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    std::printf("%-20s %5ld x %-5ld  peak working set %7.1f MB (%.1f MB before the decode)\n", name,
                bm.bmWidth, bm.bmHeight, after.PeakWorkingSetSize / 1048576.0,
                before.PeakWorkingSetSize / 1048576.0);
    if (picture)
        DeleteObject(picture);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && !std::strcmp(argv[1], "--decode"))
        return Decode(argv[2], argv[3]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: picture_memory_bench PLUGIN_FOLDER FILE...\n");
        return 2;
    }
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        std::string line =
            std::string("\"") + self + "\" --decode \"" + argv[1] + "\" \"" + argv[i] + "\"";
        STARTUPINFOA startup = {sizeof startup};
        PROCESS_INFORMATION info = {};
        if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &startup, &info)) {
            ++failed;
            continue;
        }
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(info.hProcess, &code);
        failed += code != 0;
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    return failed ? 1 : 0;
}
