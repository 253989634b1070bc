// The engine's PNG row work in one form, for measurements where the whole
// benchmark is too noisy (a shared machine): whole decodes for instruction
// counts under callgrind, or (--rows) only the unfiltering of a picture's rows,
// inflated beforehand, timed best of 15 passes. Built by hand, e.g. for the
// 32-bit processor the Windows build is made for (with Debian's g++-multilib
// and zlib1g-dev:i386):
//
//   g++ -m32 -march=pentiumpro -O2 -I. bench/png_count.cpp imaging/png_decoder.cpp \
//       imaging/png_rows_*.cpp imaging/vector_level.cpp imaging/picture.cpp \
//       imaging/bmp_decoder.cpp common/base/text.cpp common/base/vector_state.cpp \
//       -lz -o /tmp/png_count
//   valgrind --tool=callgrind --toggle-collect='*Unfilter*' /tmp/png_count 0 FILE...
//   taskset -c 3 /tmp/png_count --rows 0 FILE...
//
// LEVEL: 0 plain C, 1 SSE2, 2 SSE4.1, 3 AVX2, 4 AVX-512 (the vector forms only where
// their files were compiled with their flags, as imaging/CMakeLists.txt does).
#include "imaging/png_decoder.h"
#include "imaging/png_rows.h"
#include "imaging/vector_level.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace pdl::imaging;

std::vector<uint8_t> ReadFile(const char* path) {
    std::vector<uint8_t> b;
    if (std::FILE* f = std::fopen(path, "rb")) {
        std::fseek(f, 0, SEEK_END);
        b.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(b.data(), 1, b.size(), f) != b.size())
            b.clear();
        std::fclose(f);
    }
    return b;
}

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Times the unfiltering of every row of a picture that is not interlaced.
bool TimeRows(const char* path) {
    const std::vector<uint8_t> f = ReadFile(path);
    if (f.size() < 33)
        return false;
    const uint32_t w = Be32(&f[16]), h = Be32(&f[20]);
    const int depth = f[24], type = f[25];
    static const int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    if (f[28] != 0 || type > 6 || !kChannels[type] || depth < 8)
        return false;
    const size_t bpp = size_t(kChannels[type]) * depth / 8, rowBytes = w * bpp;
    std::vector<uint8_t> idat;
    for (size_t at = 8; at + 12 <= f.size();) {
        const size_t len = Be32(&f[at]);
        if (std::memcmp(&f[at + 4], "IDAT", 4) == 0)
            idat.insert(idat.end(), f.begin() + long(at + 8), f.begin() + long(at + 8 + len));
        at += 12 + len;
    }
    std::vector<uint8_t> raw(h * (rowBytes + 1));
    uLongf size = uLongf(raw.size());
    if (uncompress(raw.data(), &size, idat.data(), uLong(idat.size())) != Z_OK)
        return false;
    const png::RowForms& forms = png::RowsFor(ActiveVectorLevel());
    std::vector<uint8_t> work(raw.size()), zeros(rowBytes);
    double best = 1e30;
    for (int pass = 0; pass < 15; ++pass) {
        work = raw;
        const auto t0 = std::chrono::steady_clock::now();
        const uint8_t* prev = zeros.data();
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* row = &work[y * (rowBytes + 1)];
            forms.unfilter(row[0], row + 1, prev, rowBytes, bpp);
            prev = row + 1;
        }
        best = std::min(
            best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count());
    }
    std::printf("%s: %.2f ms (%.2f ns a pixel)\n", path, best, best * 1e6 / (double(w) * h));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool rows = argc > 1 && !std::strcmp(argv[1], "--rows");
    if (argc < 3 + rows) {
        std::fprintf(stderr, "usage: png_count [--rows] LEVEL FILE...\n");
        return 2;
    }
    CapVectorLevel(VectorLevel(std::atoi(argv[1 + rows])));
    int failed = 0;
    for (int i = 2 + rows; i < argc; ++i) {
        if (rows) {
            failed += !TimeRows(argv[i]);
            continue;
        }
        std::FILE* f = std::fopen(argv[i], "rb");
        if (!f) {
            ++failed;
            continue;
        }
        StdioStream in(f);
        Picture p;
        PictureSink sink(&p);
        if (!DecodePngPixels(in, sink))
            ++failed;
        std::fclose(f);
    }
    return failed;
}
