// pdltool convert --sizes 256,128,64,48,32,16 of a 4096 x 4096 picture against
// ImageMagick's -define icon:auto-resize of the same sizes (with its default
// threads, and on one) and Pillow's icon writer, each as a whole process (decode,
// six scalings, the icon file written), timed in rounds with each peer once per
// round in an order shuffled every round; medians, ratios to the fastest peer.
//
//   convert_sizes_bench PDLTOOL [ROUNDS [PDLTOOL...]]
//
// Give the pdltool of the flags that ship (build/native's, not a -march=native
// tree's); further pdltool builds are timed beside it.
#include "bench/bench_process.h"
#include "imaging/picture.h"
#include "imaging/png_writer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
const char* const kSizes = "256,128,64,48,32,16";

// Soft shapes with an alpha edge: what an artist hands over for an icon.
bool MakePicture(const std::string& path, int side) {
    Picture p;
    p.width = p.height = side;
    p.pixels = AllocatePixels(side, side);
    if (!p.pixels)
        return false;
    const double c = side / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* d = p.Row(y) + 4 * x;
            // Distance from the centre in units of half the side: 0 in the middle, 1 at the middle
            // of an edge, about 1.41 in a corner.
            const double r = std::hypot(x - c, y - c) / c;
            d[0] = uint8_t(255 * x / side);
            d[1] = uint8_t(255 * y / side);
            d[2] = uint8_t(128 + 127 * std::sin(x * 0.01) * std::cos(y * 0.013));
            // Opaque up to 0.9, transparent beyond 1.0, and a linear ramp between: r = 0.95 gives
            // 255 * 0.05 / 0.1, stored as 127.
            d[3] = r < 0.9 ? 255 : r > 1.0 ? 0 : uint8_t(255 * (1.0 - r) / 0.1);
        }
    std::vector<uint8_t> png;
    if (!EncodePng({p.pixels.get(), side, side, ptrdiff_t(p.Stride())}, &png))
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first so that it runs even after a short write. Its result counts, since
    // buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: convert_sizes_bench PDLTOOL [ROUNDS [PDLTOOL...]]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
    const std::string dir = "/tmp/pdl-convert-sizes-bench-" + std::to_string(getpid());
    const std::string picture = dir + "/picture.png";
    RunQuiet({"mkdir", "-p", dir});
    if (!MakePicture(picture, 4096)) {
        std::fprintf(stderr, "convert_sizes_bench: can't write %s\n", picture.c_str());
        return 1;
    }
    struct Peer {
        Peer(std::string n, std::vector<std::string> a, bool own)
            : name(std::move(n)), args(std::move(a)), ours(own) {}
        std::string name;
        std::vector<std::string> args;
        bool ours;
        std::vector<double> ms;
        bool failed = false;
    };
    std::vector<Peer> peers;
    for (int i = 1; i < argc; i = i == 1 ? 3 : i + 1)
        peers.emplace_back(i == 1 ? "pdltool convert --sizes"
                                  : "pdltool convert --sizes (" + std::string(argv[i]) + ")",
                           std::vector<std::string>{argv[i], "convert", picture, dir + "/p.ico",
                                                    "--sizes", kSizes},
                           true);
    peers.emplace_back("ImageMagick icon:auto-resize, default threads",
                       std::vector<std::string>{"/usr/bin/convert", picture, "-define",
                                                std::string("icon:auto-resize=") + kSizes,
                                                dir + "/m.ico"},
                       false);
    peers.emplace_back(
        "ImageMagick icon:auto-resize, one thread",
        std::vector<std::string>{"/usr/bin/convert", "-limit", "thread", "1", picture, "-define",
                                 std::string("icon:auto-resize=") + kSizes, dir + "/m1.ico"},
        false);
    peers.emplace_back(
        "Pillow icon writer",
        std::vector<std::string>{
            "/usr/bin/python3", "-c",
            "import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).save(sys.argv[2], "
            "sizes=[(s, s) for s in (256, 128, 64, 48, 32, 16)])",
            picture, dir + "/pil.ico"},
        false);
    pdl::bench::ShuffledRounds(peers.size(), rounds, 4, [&](size_t k) {
        Peer& p = peers[k];
        if (p.failed)
            return;
        const auto t0 = Clock::now();
        p.failed = !RunQuiet(p.args);
        p.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    });
    double fastest = 1e300;
    for (const Peer& p : peers)
        if (!p.failed && !p.ours)
            fastest = std::min(fastest, Median(p.ms));
    std::printf("\nA 4096 x 4096 RGBA PNG to an icon of %s, median of %d rounds\n\n", kSizes,
                rounds);
    std::printf("| peer | ms | ratio to the fastest peer |\n|---|---|---|\n");
    for (const Peer& p : peers) {
        if (p.failed)
            std::printf("| %s | failed | |\n", p.name.c_str());
        else
            std::printf("| %s | %.1f | %.2f |\n", p.name.c_str(), Median(p.ms),
                        Median(p.ms) / fastest);
    }
    RunQuiet({"rm", "-rf", dir});
    return 0;
}
