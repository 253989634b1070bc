// pdltool convert --sizes 16,24,32,48,256 of a 4096 x 4096 picture against
// ImageMagick's -define icon:auto-resize of the same sizes, each as one run of
// its command line (decode, five scalings, the icon file written), and the
// engine's part alone in this process. Prints each peer's best time and its
// ratio to the fastest.
#include "imaging/icon_sizes.h"
#include "imaging/picture.h"
#include "imaging/png_writer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace pdl::imaging;

namespace {

using Clock = std::chrono::steady_clock;
// Used in both command lines and parsed for the in-process run, so that all three peers make the
// same sizes.
const char* const kSizes = "16,24,32,48,256";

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

// Smallest time of the runs in milliseconds, or -1 at the first failure. runs must be at least 1,
// or the starting 1e300 is returned.
template <typename F> double Best(int runs, F body) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        if (!body())
            return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: convert_sizes_bench PDLTOOL [RUNS]\n");
        return 2;
    }
    const std::string tool = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string dir = "/tmp/pdl-convert-sizes-bench";
    const std::string picture = dir + "/picture.png";
    // The result isn't looked at: if the folder is missing, MakePicture fails to open its file and
    // the program ends there.
    std::system(("mkdir -p '" + dir + "'").c_str());
    if (!MakePicture(picture, 4096)) {
        std::fprintf(stderr, "convert_sizes_bench: can't write %s\n", picture.c_str());
        return 1;
    }
    std::vector<int> sizes;
    ParseIconSizes(kSizes, &sizes);
    struct Row {
        const char* peer;
        double ms;
    } rows[] = {
        {"pdltool convert --sizes", Best(runs, [&] {
             // The time includes starting the shell and the tool. A non-zero exit status makes the
             // row "failed" and leaves the other peers running.
             return std::system(("'" + tool + "' convert '" + picture + "' '" + dir +
                                 "/pdltool.ico' --sizes " + kSizes + " >/dev/null")
                                    .c_str()) == 0;
         })},
        {"ImageMagick icon:auto-resize", Best(runs, [&] {
             return std::system(("/usr/bin/convert '" + picture + "' -define icon:auto-resize=" +
                                 kSizes + " '" + dir + "/magick.ico'")
                                    .c_str()) == 0;
         })},
        {"engine in process (decode + sizes)", Best(runs, [&] {
             // Both objects are new in each run, so no run gains from memory kept by the one
             // before. The icon stays in memory: unlike the command lines, this row has no process
             // start and no file writing.
             Picture p;
             std::vector<uint8_t> icon;
             return DecodePictureStream(picture.c_str(), &p) &&
                    SynthesizeSizedIcon({p.pixels.get(), p.width, p.height, ptrdiff_t(p.Stride())},
                                        sizes, &icon);
         })},
    };
    // Failed peers carry -1 and are passed over, so they can't become the base of the ratios.
    double fastest = 1e300;
    for (const Row& r : rows)
        if (r.ms > 0)
            fastest = std::min(fastest, r.ms);
    std::printf("\nA 4096 x 4096 RGBA PNG to an icon of %s, best of %d\n", kSizes, runs);
    for (const Row& r : rows) {
        if (r.ms < 0)
            std::printf("  %-38s failed\n", r.peer);
        else
            std::printf("  %-38s %9.1f ms  %5.2fx\n", r.peer, r.ms, r.ms / fastest);
    }
    return 0;
}
