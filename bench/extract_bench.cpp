// Extracting every group icon of a library: `pdltool extract --all` against
// wrestool (icoutils), each as a whole process writing one icon file per group
// into an empty scratch folder, and the engine's part alone in this process.
// Timed in rounds, each peer once per round in an order shuffled every round,
// so that the machine's load falls on all alike; medians, ratios to the fastest.
//
//   extract_bench PDLTOOL [LIBRARY [ROUNDS [PDLTOOL...]]]
//
// Further pdltool builds (another commit's, say) are timed beside the first.
#include "bench/bench_process.h"
#include "imaging/group_icon.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace pdl::imaging;

namespace {

using Clock = std::chrono::steady_clock;
using pdl::bench::Median;
using pdl::bench::RunQuiet;

bool EngineInProcess(const std::string& file, const std::string& dir) {
    StdioSource source(file.c_str());
    GroupIconReader reader(source);
    const int groups = reader.Count();
    if (groups <= 0)
        return false;
    for (int g = 0; g < groups; ++g) {
        IconFile icon;
        if (reader.Extract(g, icon) != GroupResult::Ok)
            return false;
        FILE* out = std::fopen((dir + "/" + std::to_string(g) + ".ico").c_str(), "wb");
        if (!out)
            return false;
        std::fwrite(icon.Data(), 1, icon.Size(), out);
        std::fclose(out);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: extract_bench PDLTOOL [LIBRARY [ROUNDS [PDLTOOL...]]]\n");
        return 2;
    }
    const std::string file =
        argc > 2 ? argv[2] : "/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll";
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 31;
    StdioSource probe(file.c_str());
    const int groups = CountGroupIcons(probe);
    if (groups <= 0) {
        std::fprintf(stderr, "extract_bench: no group icons in %s\n", file.c_str());
        return 1;
    }
    const std::string dir = "/tmp/pdl-extract-bench-" + std::to_string(getpid());
    struct Peer {
        Peer(std::string n, std::function<bool(const std::string&)> r)
            : name(std::move(n)), run(std::move(r)) {}
        std::string name;
        std::function<bool(const std::string& out)> run;
        std::vector<double> ms;
        bool failed = false;
    };
    std::vector<Peer> peers;
    for (int i = 1; i < argc; i = i == 1 ? 4 : i + 1) {
        const std::string tool = argv[i];
        peers.emplace_back(i == 1 ? "pdltool extract --all"
                                  : "pdltool extract --all (" + tool + ")",
                           [tool, file](const std::string& out) {
                               return RunQuiet({tool, "extract", "--all", file, out});
                           });
    }
    peers.emplace_back("wrestool -x -t14", [file](const std::string& out) {
        return RunQuiet({"wrestool", "-x", "-t14", "-o", out, file});
    });
    peers.emplace_back("engine in process (GroupIconReader)",
                       [file](const std::string& out) { return EngineInProcess(file, out); });
    pdl::bench::ShuffledRounds(peers.size(), rounds, 27, [&](size_t k) {
        Peer& p = peers[k];
        if (p.failed)
            return;
        const std::string out = dir + "/" + std::to_string(k);
        RunQuiet({"rm", "-rf", out});
        RunQuiet({"mkdir", "-p", out});
        const auto t0 = Clock::now();
        p.failed = !p.run(out);
        p.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    });
    RunQuiet({"rm", "-rf", dir});
    double peer = -1; // wrestool's
    for (const Peer& p : peers)
        if (!p.failed && p.name.rfind("wrestool", 0) == 0)
            peer = Median(p.ms);
    std::printf("\nEvery group icon of %s (%d groups), one icon file each, median of %d rounds\n\n",
                file.c_str(), groups, rounds);
    std::printf("| peer | ms | ratio to wrestool |\n|---|---|---|\n");
    for (const Peer& p : peers) {
        if (p.failed)
            std::printf("| %s | failed or not installed | |\n", p.name.c_str());
        else if (peer > 0)
            std::printf("| %s | %.2f | %.3f |\n", p.name.c_str(), Median(p.ms),
                        Median(p.ms) / peer);
        else
            std::printf("| %s | %.2f | |\n", p.name.c_str(), Median(p.ms));
    }
    return 0;
}
