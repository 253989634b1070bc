// Extracting every group icon of a library: the engine against wrestool
// (icoutils), each writing one icon file per group into a scratch folder.
// Prints each peer's best time and its ratio to the fastest.
#include "imaging/group_icon.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace pdl::imaging;

namespace {

using Clock = std::chrono::steady_clock;

// Returns the shortest run in milliseconds, or -1 as soon as one run fails, so a peer that breaks
// midway gets no time at all.
double Best(int runs, bool (*body)(const std::string&, const std::string&), const std::string& file,
            const std::string& dir) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        // Done before the clock starts, so clearing is not timed and each run writes into an empty
        // folder; mkdir -p also makes the parent that both peers share.
        std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
        const auto t0 = Clock::now();
        if (!body(file, dir))
            return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

// Opening the file and counting its groups happen inside the timed body, since wrestool must also
// open the file on each run.
bool EngineFromFile(const std::string& file, const std::string& dir) {
    StdioSource source(file.c_str());
    const int groups = CountGroupIcons(source);
    if (groups <= 0)
        return false;
    for (int g = 0; g < groups; ++g) {
        IconFile icon;
        if (ExtractGroupIcon(source, g, icon) != GroupResult::Ok)
            return false;
        FILE* out = std::fopen((dir + "/" + std::to_string(g) + ".ico").c_str(), "wb");
        if (!out)
            return false;
        std::fwrite(icon.Data(), 1, icon.Size(), out);
        std::fclose(out);
    }
    return true;
}

// The measured time includes starting a shell and the wrestool process. A missing program makes
// the shell return a nonzero status, which counts as failure just like a failed extraction.
bool Wrestool(const std::string& file, const std::string& dir) {
    return std::system(
               ("wrestool -x -t14 -o '" + dir + "' '" + file + "' >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string file =
        argc > 1 ? argv[1] : "/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    StdioSource probe(file.c_str());
    const int groups = CountGroupIcons(probe);
    if (groups <= 0) {
        std::fprintf(stderr, "extract_bench: no group icons in %s\n", file.c_str());
        return 1;
    }
    const std::string dir = "/tmp/pdl-extract-bench";
    struct Row {
        const char* peer;
        // Negative when the peer failed. The initializers run in order, so the engine finishes its
        // runs before wrestool starts.
        double ms;
    } rows[] = {
        {"engine (ExtractGroupIcon)", Best(runs, EngineFromFile, file, dir + "/engine")},
        {"wrestool -x -t14", Best(runs, Wrestool, file, dir + "/wrestool")},
    };
    // Failed peers are left out, so -1 cannot become the base of the ratios: times of 10 and 25 ms
    // print as 1.00 and 2.50.
    double fastest = 1e300;
    for (const Row& r : rows)
        if (r.ms > 0)
            fastest = std::min(fastest, r.ms);
    std::printf("\nEvery group icon of %s (%d groups), one icon file each, best of %d\n",
                file.c_str(), groups, runs);
    std::printf("  %-34s %10s %8s\n", "peer", "best ms", "ratio");
    for (const Row& r : rows) {
        if (r.ms > 0)
            std::printf("  %-34s %10.2f %8.2f\n", r.peer, r.ms, r.ms / fastest);
        else
            std::printf("  %-34s %10s %8s  failed or not installed\n", r.peer, "-", "-");
    }
    // Both times must be positive, or a failed wrestool's -1 would pass as faster than the engine.
    if (rows[0].ms > 0 && rows[1].ms > 0 && rows[1].ms < rows[0].ms)
        std::printf("  => a peer is faster than the engine here\n");
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
