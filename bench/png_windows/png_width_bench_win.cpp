// The extension's PNG road as each Windows build has it: a file decoded by the
// engine straight into a DIB section (DecodePng, as PDLSys decodes a chosen
// picture), in this program's width. bench/run_png_windows.sh runs the 32-bit
// and the 64-bit build on the same pictures under Wine and prints one table.
//
//   pdl_png_width_bench [--rounds N] FILE.png...
// Prints "level<TAB>N" (the decoder's vector forms in force), then
// "name<TAB>width x height<TAB>median ms" per file.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/base/scoped_win.h"
#include "imaging/picture_win.h"
#include "imaging/vector_level.h"

namespace {

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// One decode from the start of the file; the time in ms, or -1 when it fails.
double DecodeOnce(HANDLE file, int* width, int* height) {
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    const double start = Now();
    pdl::ScopedBitmap bitmap(pdl::imaging::DecodePng(file));
    const double took = Now() - start;
    BITMAP info = {};
    if (!bitmap || !::GetObjectA(bitmap.Get(), sizeof info, &info))
        return -1;
    *width = info.bmWidth;
    *height = info.bmHeight;
    return took;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(argv[i]);
    }
    static const char* const kLevels[] = {"plain C", "SSE2", "SSE4.1", "AVX2", "AVX-512"};
    const int level = static_cast<int>(pdl::imaging::ActiveVectorLevel());
    std::printf("level\t%s\n", level >= 0 && level < 5 ? kLevels[level] : "?");
    int status = 0;
    for (const char* path : files) {
        pdl::ScopedHandle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        int width = 0, height = 0;
        std::vector<double> times;
        // One untimed decode first: the file in the cache, the heap grown.
        if (!file || DecodeOnce(file.Get(), &width, &height) < 0) {
            std::fprintf(stderr, "%s: not decoded\n", path);
            status = 1;
            continue;
        }
        for (int r = 0; r < rounds; ++r)
            times.push_back(DecodeOnce(file.Get(), &width, &height));
        std::sort(times.begin(), times.end());
        const char* name = std::strrchr(path, '\\');
        std::printf("%s\t%d x %d\t%.2f\n", name ? name + 1 : path, width, height,
                    times[times.size() / 2]);
    }
    return status;
}
