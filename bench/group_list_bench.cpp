// Listing every group icon of a file whose group and icon directories are both
// full: 65,535 groups, 65,535 icons. What `pdltool list` does (count, then each
// group's name and icon file) through one GroupIconReader, which reads the
// directories once; beside it the one-call functions, which read them again for
// every group, timed on the first groups and scaled to all of them; and, when
// its path is given, the native pdltool itself with its output thrown away.
//   group_list_bench [GROUPS [ENTRIES [PDLTOOL]]]
#include "imaging/group_icon.h"
#include "tests/imaging/exe_builder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace pdl::imaging;
using namespace pdl::test;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Groups g names icons g+1 .. g+entries (wrapping), so that every icon is used
// and each group holds `entries` distinct images.
Bytes BuildFile(int groups, int entries) {
    const Bytes image = MakeBitmapImage(16, 16, 4, 3);
    std::vector<ResourceItem> res;
    res.reserve(size_t(groups) * 2);
    for (int g = 0; g < groups; ++g) {
        std::vector<GroupEntryItem> items;
        for (int e = 0; e < entries; ++e)
            items.push_back({16, 16, 4, uint16_t(1 + (g + e) % groups), uint32_t(image.size())});
        res.push_back({14, "", uint16_t(g + 1), MakeGroupResource(items)});
    }
    for (int i = 0; i < groups; ++i)
        res.push_back({3, "", uint16_t(i + 1), image});
    return BuildPe(res);
}

// The list loop: every group's name and icon file. Returns the images seen.
long long ListAll(ByteSource& source, int* groupsOut) {
    GroupIconReader reader(source);
    const int groups = reader.Count();
    *groupsOut = groups;
    long long images = 0;
    for (int g = 0; g < groups; ++g) {
        char name[64];
        if (!reader.Name(g, name, sizeof name))
            return -1;
        IconFile icon;
        if (reader.Extract(g, icon) != GroupResult::Ok)
            return -1;
        images += icon.Count();
    }
    return images;
}

// The same with the one-call functions for the first `groups` groups.
bool ListOneByOne(ByteSource& source, int groups) {
    for (int g = 0; g < groups; ++g) {
        char name[64];
        IconFile icon;
        if (!GroupIconName(source, g, name, sizeof name) ||
            ExtractGroupIcon(source, g, icon) != GroupResult::Ok)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int groups = argc > 1 ? std::atoi(argv[1]) : 65535;
    const int entries = argc > 2 ? std::atoi(argv[2]) : 1;
    const char* pdltool = argc > 3 ? argv[3] : nullptr;
    if (groups < 1 || groups > 65535 || entries < 1 || entries > 32) {
        std::fprintf(stderr, "usage: group_list_bench [GROUPS (1-65535) [ENTRIES (1-32) [PDLTOOL]]]\n");
        return 2;
    }
    auto t0 = Clock::now();
    const Bytes file = BuildFile(groups, entries);
    const double buildMs = MsSince(t0);
    const std::string path = "/tmp/pdl-group-list-bench.dll";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
    std::printf("file: %d groups of %d entries, %d icons, %.1f MB (built in %.0f ms)\n", groups,
                entries, groups, file.size() / 1048576.0, buildMs);

    double best = 1e300;
    long long images = 0;
    int counted = 0;
    for (int round = 0; round < 3; ++round) {
        MemorySource source(file.data(), file.size());
        t0 = Clock::now();
        images = ListAll(source, &counted);
        best = std::min(best, MsSince(t0));
    }
    if (images < 0 || counted != groups) {
        std::fprintf(stderr, "group_list_bench: the reader failed (%d groups)\n", counted);
        return 1;
    }
    std::printf("  %-44s %10.1f ms  (%lld images)\n", "GroupIconReader, every group", best, images);

    {
        StdioSource onDisk(path.c_str());
        t0 = Clock::now();
        if (ListAll(onDisk, &counted) != images)
            return 1;
        std::printf("  %-44s %10.1f ms\n", "GroupIconReader over the file (stdio)", MsSince(t0));
    }

    const int sample = std::min(groups, 500);
    MemorySource source(file.data(), file.size());
    t0 = Clock::now();
    if (!ListOneByOne(source, sample))
        return 1;
    const double sampleMs = MsSince(t0);
    std::printf("  %-44s %10.1f ms  (first %d groups; all: ~%.0f s)\n",
                "one-call functions, directories each time", sampleMs, sample,
                sampleMs * groups / sample / 1000.0);

    if (pdltool) {
        const std::string command = std::string(pdltool) + " list " + path + " >/dev/null";
        double cli = 1e300;
        for (int round = 0; round < 3; ++round) {
            t0 = Clock::now();
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "group_list_bench: %s failed\n", command.c_str());
                return 1;
            }
            cli = std::min(cli, MsSince(t0));
        }
        std::printf("  %-44s %10.1f ms\n", "pdltool list (output to /dev/null)", cli);
    }
    if (!std::getenv("PDL_BENCH_KEEP"))
        std::remove(path.c_str());
    return 0;
}
