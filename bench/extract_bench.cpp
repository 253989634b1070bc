// Extracting every group icon of a library: `pdltool extract --all` against
// wrestool (icoutils), each as a whole process writing one icon file per group
// into an empty scratch folder, and the engine's part alone in this process.
// Timed in rounds, each peer once per round in an order shuffled every round,
// so that the machine's load falls on all alike; medians, ratios to the fastest.
//
//   extract_bench PDLTOOL [LIBRARY [ROUNDS [PDLTOOL...]]]
//
// Further pdltool builds (another commit's, say) are timed beside the first.
#include "imaging/group_icon.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

using namespace pdl::imaging;

namespace {

using Clock = std::chrono::steady_clock;

// Runs a program with its output thrown away; true when it exited 0.
bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? -1 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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
                               return Run({tool, "extract", "--all", file, out});
                           });
    }
    peers.emplace_back("wrestool -x -t14", [file](const std::string& out) {
        return Run({"wrestool", "-x", "-t14", "-o", out, file});
    });
    peers.emplace_back("engine in process (GroupIconReader)",
                       [file](const std::string& out) { return EngineInProcess(file, out); });
    std::mt19937 shuffle(27);
    std::vector<size_t> order(peers.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (const size_t k : order) {
            Peer& p = peers[k];
            if (p.failed)
                continue;
            const std::string out = dir + "/" + std::to_string(k);
            Run({"rm", "-rf", out});
            Run({"mkdir", "-p", out});
            const auto t0 = Clock::now();
            p.failed = !p.run(out);
            p.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    Run({"rm", "-rf", dir});
    double fastest = 1e300;
    for (const Peer& p : peers)
        if (!p.failed && p.name.rfind("engine", 0) != 0)
            fastest = std::min(fastest, Median(p.ms));
    std::printf("\nEvery group icon of %s (%d groups), one icon file each, median of %d rounds\n\n",
                file.c_str(), groups, rounds);
    std::printf("| peer | ms | ratio to the fastest process |\n|---|---|---|\n");
    for (const Peer& p : peers) {
        if (p.failed)
            std::printf("| %s | failed or not installed | |\n", p.name.c_str());
        else
            std::printf("| %s | %.2f | %.2f |\n", p.name.c_str(), Median(p.ms),
                        Median(p.ms) / fastest);
    }
    return 0;
}
