// PNG decoding of real pictures: the engine against Debian's libpng and spng,
// stb_image, and libpng and spng built from Debian's sources with the engine's
// flags. Every decoder's pixels are checked against the engine's before a case
// is timed; the times are medians of interleaved rounds (each decoder once per
// round, in an order shuffled every round), so that changes in the machine's
// load fall on all of them alike and no decoder always runs after the same one:
// the one before leaves the caches and the heap in its own state. Prints one
// Markdown table. Beside it, zlib alone: the case's image data inflated as the
// engine inflates it and nothing else, the least any decoder built on zlib needs.
//
//   bench_png [--rounds N] [--only NAME] DIR...   (every *.png in each DIR, by name)
//
// The peers are modules beside the program (peer_*.so, see png.cmake), loaded
// with local symbols, so that two builds of one library can be compared. The
// Windows build (png_win.cmake, run under Wine) has its own: libpng and spng
// built by the product's compiler with its flags, as DLLs beside it.
#include "bench/png_peers/peer.h"
#include "common/base/worker_thread.h"
#include "imaging/png_decoder.h"
#include "imaging/png_inflate.h"
#include "imaging/png_rows.h"
#include "imaging/vector_level.h"

#include <zlib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"

#include <dirent.h>
#if defined(_WIN32)
#include <windows.h>

#include "imaging/picture_win.h"
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoder {
    std::string name;
    // Decodes and returns the pixels as 8-bit RGBA, top row first (for the
    // check), or only decodes (for timing) when rgba is null.
    std::function<bool(const Bytes&, Bytes* rgba)> run;
};

bool ReadFile(const std::string& path, Bytes* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fseek(f, 0, SEEK_END);
    out->resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const bool ok = std::fread(out->data(), 1, out->size(), f) == out->size();
    std::fclose(f);
    return ok;
}

#if defined(_WIN32)
// The product's sink: a new DIB section for every picture, as the shell's
// pictures are made (the peers write into memory of their own, new each time).
class SectionSink : public pdl::imaging::PixelSink {
public:
    ~SectionSink() {
        if (bitmap_)
            DeleteObject(bitmap_);
    }
    uint8_t* Allocate(int width, int height) override {
        void* bits = nullptr;
        bitmap_ = pdl::imaging::CreatePictureBitmap(width, height, &bits);
        width_ = width;
        height_ = height;
        bits_ = static_cast<uint8_t*>(bits);
        return bits_;
    }
    int width_ = 0, height_ = 0;
    uint8_t* bits_ = nullptr;

private:
    HBITMAP bitmap_ = nullptr;
};
#endif

// The engine with its vector forms capped at `cap`, with its fast inflater
// where the build has one or with zlib alone, with its second thread where it
// takes one (kAuto) or on one thread (kNever).
Decoder Engine(pdl::imaging::VectorLevel cap, const char* name, bool fastInflate = true,
               pdl::imaging::png::WorkerMode worker = pdl::imaging::png::WorkerMode::kAuto) {
    return {name, [cap, fastInflate, worker](const Bytes& file, Bytes* rgba) {
                const auto before = pdl::imaging::CapVectorLevel(cap);
                const bool fastBefore = pdl::imaging::png::AllowFastInflater(fastInflate);
                const auto workerBefore = pdl::imaging::png::SetWorkerMode(worker);
                pdl::imaging::MemoryStream src(file.data(), file.size());
#if defined(_WIN32)
                SectionSink sink;
#else
                pdl::imaging::Picture p;
                pdl::imaging::PictureSink sink(&p);
#endif
                const bool ok = pdl::imaging::DecodePngPixels(src, sink);
                pdl::imaging::CapVectorLevel(before);
                pdl::imaging::png::AllowFastInflater(fastBefore);
                pdl::imaging::png::SetWorkerMode(workerBefore);
                if (!ok)
                    return false;
                if (rgba) { // BGRA bottom-up to RGBA top-down
#if defined(_WIN32)
                    const int width = sink.width_, height = sink.height_;
                    auto at = [&](int x, int y) {
                        return sink.bits_ + (size_t(height - 1 - y) * width + x) * 4;
                    };
#else
                    const int width = p.width, height = p.height;
                    auto at = [&](int x, int y) { return p.At(x, y); };
#endif
                    rgba->resize(size_t(width) * height * 4);
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x) {
                            const uint8_t* s = at(x, y);
                            uint8_t* d = &(*rgba)[(size_t(y) * width + x) * 4];
                            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
                        }
                }
                return true;
            }};
}

Decoder Stb() {
    return {"stb_image", [](const Bytes& file, Bytes* rgba) {
                int w, h, c;
                stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 4);
                if (!p)
                    return false;
                if (rgba)
                    rgba->assign(p, p + size_t(w) * h * 4);
                stbi_image_free(p);
                return true;
            }};
}

// The concatenated image data of a PNG file.
Bytes ImageData(const Bytes& f) {
    Bytes data;
    size_t at = 8;
    while (at + 12 <= f.size()) {
        const size_t len = (size_t(f[at]) << 24) | (size_t(f[at + 1]) << 16) |
                           (size_t(f[at + 2]) << 8) | f[at + 3];
        if (len > f.size() - at - 12)
            break;
        if (std::memcmp(&f[at + 4], "IDAT", 4) == 0)
            data.insert(data.end(), f.begin() + long(at + 8), f.begin() + long(at + 8 + len));
        at += 12 + len;
    }
    return data;
}

// Inflates as the engine does: check value off, 256 KB pieces into one buffer
// that is used again; the bytes are not looked at.
bool InflateOnly(const Bytes& data) {
    static Bytes out(256 * 1024);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    inflateValidate(&z, 0);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    int ret;
    do {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        ret = inflate(&z, Z_NO_FLUSH);
    } while (ret == Z_OK);
    inflateEnd(&z);
    return ret == Z_STREAM_END;
}

#if defined(_WIN32)
void* OpenModule(const std::string& path) {
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
}
void* Symbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
std::string ProgramFolder() {
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf)
        return ".";
    std::string s(buf, n);
    return s.substr(0, s.find_last_of("\\/"));
}
#else
void* OpenModule(const std::string& path) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        std::fprintf(stderr, "bench_png: %s\n", dlerror());
    return module;
}
void* Symbol(void* module, const char* name) {
    return dlsym(module, name);
}
std::string ProgramFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    std::string s(buf);
    return s.substr(0, s.rfind('/'));
}
#endif

bool LoadPeer(const std::string& path, const std::string& label, Decoder* out) {
    void* module = OpenModule(path);
    if (!module)
        return false;
    auto decode = reinterpret_cast<PdlPeerDecode>(Symbol(module, "pdl_peer_decode"));
    auto name = reinterpret_cast<const char* (*)()>(Symbol(module, "pdl_peer_name"));
    if (!decode || !name)
        return false;
    out->name = std::string(name()) + " (" + label + ")";
    out->run = [decode](const Bytes& file, Bytes* rgba) {
        unsigned char* p = nullptr;
        int w = 0, h = 0;
        if (decode(file.data(), file.size(), &p, &w, &h) != 0)
            return false;
        if (rgba)
            rgba->assign(p, p + size_t(w) * h * 4);
        std::free(p);
        return true;
    };
    return true;
}

std::vector<std::string> PngFiles(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0 &&
                n.find(".tmp.") == std::string::npos)
                files.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    if (n == 0)
        return 0; // not timed (--only)
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Width, height, bit depth, color type and interlace from the header.
std::string Describe(const Bytes& f, double* megapixels) {
    auto be = [&](size_t at) {
        return (uint32_t(f[at]) << 24) | (uint32_t(f[at + 1]) << 16) | (uint32_t(f[at + 2]) << 8) |
               f[at + 3];
    };
    if (f.size() < 33)
        return "?";
    const uint32_t w = be(16), h = be(20);
    const int depth = f[24], type = f[25], interlace = f[28];
    static const char* kinds[] = {"gray", "?", "RGB", "palette", "gray+alpha", "?", "RGBA"};
    *megapixels = double(w) * h / 1e6;
    char s[96];
    std::snprintf(s, sizeof s, "%u x %u %s %d-bit%s", w, h, type <= 6 ? kinds[type] : "?", depth,
                  interlace ? " interlaced" : "");
    return s;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 0;   // 0: by size
    std::string only; // --only TEXT: time only the decoders whose name holds it (profiling)
    bool always = false; // --worker-always: also the engine with its second thread for every picture
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--worker-always"))
            always = true;
        else
            dirs.push_back(argv[i]);
    }
    using pdl::imaging::VectorLevel;
    static const char* const kLevels[] = {"plain C", "SSE2", "SSE4.1", "AVX2", "AVX-512"};
    const bool isal = pdl::imaging::png::FastInflaterBuilt();
    // The widest form of the PNG rows at the level chosen (AVX2 has none of its own).
    namespace png = pdl::imaging::png;
    const png::RowForms* rows = &png::RowsFor(pdl::imaging::AvailableVectorLevel());
    const std::string level = rows == png::Avx512Rows()  ? kLevels[4]
                              : rows == png::Sse41Rows() ? kLevels[2]
                              : rows == png::Sse2Rows()  ? kLevels[1]
                                                         : kLevels[0];
    // Where the process may run on more than one processor, large pictures
    // take the decoder's second thread; the engine on one thread is timed beside.
    const bool threads = pdl::ConcurrentProcessors() > 1;
    const std::string engineName =
        "engine (" + level + (isal ? ", ISA-L" : "") + (threads ? ", second thread" : "") + ")";
    std::vector<Decoder> decoders = {Engine(VectorLevel::kAvx512, engineName.c_str())};
    const std::string here = ProgramFolder();
#if defined(_WIN32)
    const char* peers[][2] = {{"peer_libpng_mingw.dll", "mingw -O2"},
                              {"peer_spng_mingw.dll", "mingw -O2"}};
#else
    const char* peers[][2] = {{"peer_libpng_debian.so", "Debian"},
                              {"peer_spng_debian.so", "Debian"},
                              {"peer_libpng_native.so", "-O3 -march=native"},
                              {"peer_spng_native.so", "-O3 -march=native"}};
#endif
    for (const auto& p : peers) {
        Decoder d;
        if (LoadPeer(here + "/" + p[0], p[1], &d))
            decoders.push_back(d);
    }
    decoders.push_back(Stb());
    // The engine as a processor without SSE2 (or Windows 95 and NT 4) runs it,
    // and with zlib's inflater where it has a faster one: timed beside the
    // others, not peers (the ratio is to the fastest peer).
    size_t firstOwn = decoders.size();
    using pdl::imaging::png::WorkerMode;
    if (threads)
        decoders.push_back(Engine(VectorLevel::kAvx512,
                                  ("engine (" + level + ", one thread)").c_str(), true,
                                  WorkerMode::kNever));
    if (threads && always)
        decoders.push_back(Engine(VectorLevel::kAvx512,
                                  ("engine (" + level + ", second thread always)").c_str(), true,
                                  WorkerMode::kAlways));
    if (pdl::imaging::AvailableVectorLevel() != VectorLevel::kPlain)
        decoders.push_back(Engine(VectorLevel::kPlain,
                                  threads ? "engine (plain C, one thread)" : "engine (plain C)",
                                  true, WorkerMode::kNever));
    if (isal)
        decoders.push_back(
            Engine(VectorLevel::kAvx512,
                   ("engine (" + level + ", zlib" + (threads ? ", one thread" : "") + ")").c_str(),
                   false, WorkerMode::kNever));

    std::printf("| case | picture | file | %s", decoders[0].name.c_str());
    for (size_t i = 1; i < decoders.size(); ++i)
        std::printf(" | %s", decoders[i].name.c_str());
    std::printf(
        " | engine / fastest peer | zlib alone | zlib alone / fastest peer |\n|---|---|---|");
    for (size_t i = 0; i <= decoders.size() + 2; ++i)
        std::printf("---|");
    std::printf("\n");

    std::mt19937 shuffle(18); // the same orders in every run
    double worst = 0;
    for (const std::string& dir : dirs)
        for (const std::string& path : PngFiles(dir)) {
            Bytes file;
            if (!ReadFile(path, &file))
                continue;
            double mp = 0;
            const std::string what = Describe(file, &mp);
            // The check: every decoder's pixels equal the engine's.
            Bytes want, got;
            if (!decoders[0].run(file, &want)) {
                std::fprintf(stderr, "%s: the engine can't decode it\n", path.c_str());
                continue;
            }
            std::vector<bool> same(decoders.size(), true);
            for (size_t i = 1; i < decoders.size(); ++i) {
                got.clear();
                same[i] = decoders[i].run(file, &got) && got == want;
                if (!same[i])
                    std::fprintf(stderr, "%s: %s decodes other pixels; not timed\n", path.c_str(),
                                 decoders[i].name.c_str());
            }
            Bytes().swap(want);
            Bytes().swap(got);
            const int n = rounds > 0 ? rounds : mp >= 16 ? 9 : mp >= 4 ? 21 : mp >= 1 ? 31 : 101;
            // The inflate-only run takes the last slot, timed like the decoders.
            const Bytes data = ImageData(file);
            const size_t slots = decoders.size() + 1;
            std::vector<std::vector<double>> ms(slots);
            std::vector<size_t> order(slots);
            for (size_t k = 0; k < slots; ++k)
                order[k] = k;
            for (int r = 0; r < n; ++r) {
                std::shuffle(order.begin(), order.end(), shuffle);
                for (const size_t i : order) {
                    if (i < decoders.size() &&
                        (!same[i] ||
                         (!only.empty() && decoders[i].name.find(only) == std::string::npos)))
                        continue;
                    const auto t0 = std::chrono::steady_clock::now();
                    if (i < decoders.size())
                        decoders[i].run(file, nullptr);
                    else
                        InflateOnly(data);
                    const auto t1 = std::chrono::steady_clock::now();
                    ms[i].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                }
            }
            const double ours = Median(ms[0]);
            double fastest = 1e30;
            for (size_t i = 1; i < decoders.size(); ++i)
                if (same[i] && i < firstOwn)
                    fastest = std::min(fastest, Median(ms[i]));
            std::string name = path.substr(path.rfind('/') + 1);
            name = name.substr(0, name.size() - 4);
            std::printf("| %s | %s | %.1f MB | %.2f", name.c_str(), what.c_str(),
                        file.size() / 1048576.0, ours);
            for (size_t i = 1; i < decoders.size(); ++i) {
                if (same[i])
                    std::printf(" | %.2f", Median(ms[i]));
                else
                    std::printf(" | other pixels");
            }
            const double zlibAlone = Median(ms.back());
            std::printf(" | **%.2f** | %.2f | %.2f |\n", ours / fastest, zlibAlone,
                        zlibAlone / fastest);
            std::fflush(stdout);
            worst = std::max(worst, ours / fastest);
        }
    std::printf("\nhighest ratio: %.2f\n", worst);
    return 0;
}
