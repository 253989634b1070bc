// Times the engine's PNG decoder and picture-to-icon conversion against other
// decoders and resizers, and prints each peer's best time and its ratio to the
// fastest. Pictures are generated here (gradients with noise, like photographs
// compress), so nothing large is kept in the tree.
#include "imaging/png_decoder.h"
#include "imaging/synth.h"

#include <png.h>
#include <spng.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include "stb_image_resize.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the smallest of reps timings in milliseconds, or -1 as soon as one run reports failure,
// so a decoder that can't read the input never gets a time. With reps below 1 the starting value
// 1e30 comes back.
double BestMs(const std::function<bool()>& run, int reps) {
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!run())
            return -1;
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

// Best times of several runs, taken in rounds (each peer once per round) so
// that a change in the machine's load falls on every peer alike.
std::vector<double> BestOfRounds(const std::vector<std::function<bool()>>& runs, int rounds) {
    // 1e30 stands for "no time yet", so the first successful round replaces it.
    std::vector<double> best(runs.size(), 1e30);
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < runs.size(); ++i) {
            const double ms = BestMs(runs[i], 1);
            // A failure sticks: once best[i] is -1, a later good time can't replace it, because
            // min(-1, 12.5) is still -1. A peer that fails in any round is therefore printed as
            // not measured.
            best[i] = ms < 0 ? -1 : std::min(best[i], ms);
        }
    return best;
}

// One line of a printed table. Print takes the first row of a table to be the engine's, so each
// caller puts the engine there.
struct Row {
    std::string peer;
    double ms; // negative: not measured
    std::string note;
};

// Ratios are taken against the smallest positive time, so the fastest peer shows 1.00 and one that
// needs 30 ms against 20 ms shows 1.50. Rows without a positive time keep their note but get
// dashes, and they don't count towards the fastest. rows must not be empty.
void Print(const std::string& title, const std::vector<Row>& rows) {
    double fastest = 1e30;
    for (const Row& r : rows)
        if (r.ms > 0)
            fastest = std::min(fastest, r.ms);
    std::printf("\n%s\n", title.c_str());
    std::printf("  %-34s %10s %8s\n", "peer", "best ms", "ratio");
    for (const Row& r : rows) {
        if (r.ms > 0)
            std::printf("  %-34s %10.2f %8.2f  %s\n", r.peer.c_str(), r.ms, r.ms / fastest,
                        r.note.c_str());
        else
            std::printf("  %-34s %10s %8s  %s\n", r.peer.c_str(), "-", "-", r.note.c_str());
    }
    // fastest may be the engine's own time, which makes this ratio 1 and prints nothing. The small
    // margin keeps a lead of less than 0.01% from being reported.
    if (rows[0].ms > 0 && rows[0].ms > fastest * 1.0001)
        std::printf("  => a peer is faster than the engine here\n");
}

// RGBA pixels: smooth gradients, soft noise, an alpha ramp.
Bytes MakeRgba(int w, int h, uint32_t seed) {
    // The fixed seed makes repeated runs of one build work on the same picture, so their times can
    // be compared.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    Bytes px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            const double fx = double(x) / w, fy = double(y) / h;
            // The noise can push a value out of the byte range: at x = 0 the gradient is 0 and
            // noise of -6 gives -6. Without the clamp the cast would wrap it to 250, a bright
            // speck in a dark area.
            p[0] = uint8_t(std::clamp(int(255 * fx) + noise(rng), 0, 255));
            p[1] = uint8_t(
                std::clamp(int(127 + 120 * std::sin(9 * fy + 3 * fx)) + noise(rng), 0, 255));
            p[2] = uint8_t(std::clamp(int(255 * (1 - fy)) + noise(rng), 0, 255));
            // Alpha rises from 76 at the left edge to nearly 255 at the right and carries no
            // noise, so most pixels are partly transparent and alpha weighting has real work to do
            // in the conversion bench.
            p[3] = uint8_t(std::clamp(int(255 * (0.3 + fx * 0.7)), 0, 255));
        }
    return px;
}

// libpng hands over the file in pieces, in order; each is appended to the vector that EncodePng
// registered as the io pointer.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// PngWrite holds nothing back, so there is nothing to flush.
void PngFlush(png_structp) {}

// colorType 2, 3 or 6; libpng's default compression and filter choice.
Bytes EncodePng(const Bytes& rgba, int w, int h, int colorType, bool interlace,
                bool dither = false) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, w, h, 8, colorType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Bytes per pixel in the rows given to libpng: RGBA 4, RGB 3, and one index byte for a palette
    // picture.
    const int channels = colorType == 6 ? 4 : colorType == 2 ? 3 : 1;
    std::vector<png_color> palette(256);
    // The palette index is itself a small color: three bits of red, three of green, two of blue.
    // Index 182 (binary 101 101 10) gives 5 * 36 = 180, 180 and 2 * 85 = 170. The packing of
    // rows[i] below must keep the same bit layout, or the picture gets wrong colors.
    for (int i = 0; i < 256; ++i)
        palette[i] = {png_byte((i >> 5) * 36), png_byte(((i >> 2) & 7) * 36),
                      png_byte((i & 3) * 85)};
    if (colorType == 3)
        png_set_PLTE(png, info, palette.data(), 256);
    png_write_info(png, info);
    Bytes rows(size_t(w) * h * channels);
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        const uint8_t* p = &rgba[i * 4];
        if (colorType == 3) {
            // Ordered dithering, as a photograph reduced to 256 colors is stored.
            static const int bayer[4][4] = {
                {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
            const int x = int(i % w), y = int(i / w);
            // The offset runs from -32 to 28 and depends only on the pixel's place in a 4 x 4
            // tile. A red of 100 is level 3 undithered; with offset 28 it becomes 128 >> 5 = 4,
            // with -32 it becomes 68 >> 5 = 2. Neighbors thus get different indices even in smooth
            // areas, which makes the data harder to compress than the flat case.
            const int d = dither ? (bayer[y & 3][x & 3] - 8) * 4 : 0;
            auto q = [&](int v, int shift) {
                return std::clamp(v + (d >> (shift - 5)), 0, 255) >> shift;
            };
            rows[i] = uint8_t((q(p[0], 5) << 5) | (q(p[1], 5) << 2) | q(p[2], 6));
        } else
            std::memcpy(&rows[i * channels], p, channels);
    }
    // png_write_image wants one pointer per row. They point into rows, which must stay alive and
    // unresized until the image is written.
    std::vector<png_bytep> ptrs(h);
    for (int y = 0; y < h; ++y)
        ptrs[y] = &rows[size_t(y) * w * channels];
    // Writes all seven passes of an interlaced picture by itself, so the caller needs no loop over
    // passes.
    png_write_image(png, ptrs.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Read position in a PNG file held in memory. The bytes are borrowed, so the vector must outlive
// the decoding.
struct MemReader {
    const Bytes* data;
    size_t pos;
};
void PngRead(png_structp png, png_bytep out, png_size_t n) {
    MemReader* r = static_cast<MemReader*>(png_get_io_ptr(png));
    // png_error doesn't return: it jumps back to the setjmp in DecodeLibpng, so the copy below is
    // not reached when fewer than n bytes are left.
    if (r->pos + n > r->data->size())
        png_error(png, "short");
    std::memcpy(out, r->data->data() + r->pos, n);
    r->pos += n;
}

bool DecodeLibpng(const Bytes& file, Bytes* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemReader reader{&file, 0};
    // Declared before setjmp, so that after an error jumps back the function returns normally and
    // the vector is destroyed.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, PngRead);
    png_read_info(png, info);
    // These transforms bring every kind of PNG to four 8-bit channels: palettes and low bit depths
    // are expanded, 16-bit samples cut to 8, gray spread to RGB, and an opaque alpha added where
    // there is none. The buffer of w * h * 4 bytes below relies on all of them.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow the transform calls and precede the reading, since it fixes the row layout that
    // png_read_image will write.
    png_read_update_info(png, info);
    const size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    out->resize(w * h * 4);
    rows.resize(h);
    for (size_t y = 0; y < h; ++y)
        rows[y] = out->data() + y * w * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool DecodeSpng(const Bytes& file, Bytes* out) {
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx)
        return false;
    size_t size = 0;
    // spng returns 0 for success. The size is asked for in the output format, so the buffer fits
    // RGBA8 whatever the file's own color type is.
    bool ok = spng_set_png_buffer(ctx, file.data(), file.size()) == 0 &&
              spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok) {
        out->resize(size);
        ok = spng_decode_image(ctx, out->data(), size, SPNG_FMT_RGBA8, 0) == 0;
    }
    spng_ctx_free(ctx);
    return ok;
}

bool DecodeStb(const Bytes& file) {
    int w, h, c;
    // The final 4 forces four channels for every file; c only receives the number the file had.
    // stb allocates the pixels itself on each call, so its time includes that allocation.
    stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 4);
    if (!p)
        return false;
    stbi_image_free(p);
    return true;
}

// The picture is built anew in each call, so the time covers setting up its pixels as well as
// decoding.
bool DecodeOurs(const Bytes& file) {
    pdl::imaging::MemoryStream src(file.data(), file.size());
    pdl::imaging::Picture p;
    pdl::imaging::PictureSink sink(&p);
    return pdl::imaging::DecodePngPixels(src, sink);
}

// name is the title in the table and what PDL_BENCH_CASE is matched against; file is the base name
// that WriteGenerated uses, without folder or extension.
struct GeneratedCase {
    const char* name;
    const char* file;
    int w, h, colorType;
    bool interlace;
};
const GeneratedCase kGenerated[] = {
    {"2048 x 2048 RGBA", "generated-rgba-4.2mp", 2048, 2048, 6, false},
    {"2048 x 2048 RGB", "generated-rgb-4.2mp", 2048, 2048, 2, false},
    {"2048 x 2048 palette, flat areas", "generated-palette-flat-4.2mp", 2048, 2048, 3, false},
    {"2048 x 2048 palette, dithered", "generated-palette-dithered-4.2mp", 2048, 2048, 4, false},
    {"1024 x 1024 RGBA interlaced", "generated-rgba-interlaced-1mp", 1024, 1024, 6, true},
    {"64 x 64 RGBA (icon-sized)", "generated-rgba-64x64", 64, 64, 6, false}};

Bytes EncodeGenerated(const GeneratedCase& c) {
    // Color type 4 here stands for a dithered palette picture (written as type 3).
    return EncodePng(MakeRgba(c.w, c.h, 1), c.w, c.h, c.colorType == 4 ? 3 : c.colorType,
                     c.interlace, c.colorType == 4);
}

// The generated cases as files, for bench_png.
int WriteGenerated(const std::string& dir) {
    // Stops at the first file that can't be written; the result serves as the program's exit
    // status. The folder must already exist, because fopen doesn't create it.
    for (const GeneratedCase& c : kGenerated) {
        const Bytes png = EncodeGenerated(c);
        const std::string path = dir + "/" + c.file + ".png";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size()) {
            std::fprintf(stderr, "bench_pictures: can't write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}

void BenchPng() {
    const char* only = std::getenv("PDL_BENCH_CASE"); // a part of a case name
    for (const GeneratedCase& c : kGenerated) {
        // A plain, case-sensitive substring test: "palette" selects two cases, and "RGB" also
        // selects the RGBA ones.
        if (only && !std::strstr(c.name, only))
            continue;
        const Bytes png = EncodeGenerated(c);
        // A 64 x 64 picture decodes so quickly that a few runs would mostly show timer and
        // scheduling noise, so it gets many more rounds.
        const int rounds = c.w <= 64 ? 2000 : 11;
        // Shared by libpng and spng, which both need w * h * 4 bytes, so after the first round
        // neither pays for growing it.
        Bytes out;
        const std::vector<double> ms =
            BestOfRounds({[&] { return DecodeOurs(png); }, [&] { return DecodeLibpng(png, &out); },
                          [&] { return DecodeSpng(png, &out); }, [&] { return DecodeStb(png); }},
                         rounds);
        // The order must match the list given to BestOfRounds, since the times are paired with
        // names by index alone.
        std::vector<Row> rows = {
            {"engine (BGRA, bottom-up)", ms[0], "chunk CRCs not checked"},
            {"libpng 1.6 (RGBA)", ms[1], ""},
            {"spng (RGBA8)", ms[2], "checks CRCs"},
            {"stb_image (4 channels)", ms[3], "own inflate"},
        };
        char title[160];
        std::snprintf(title, sizeof title, "PNG decoding, %s (%zu KB file), per picture", c.name,
                      png.size() / 1024);
        Print(title, rows);
    }
}

// Runs a shell command and returns its standard output.
std::string Capture(const std::string& cmd) {
    // Stays empty if the command can't be started or prints nothing, which PillowMs takes as "not
    // measured".
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// Times the whole command, including the start of the shell and the process. A non-zero exit
// status gives -1.
double WallMs(const std::string& cmd) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// ImageMagick's resize alone: the full command less the same command that only
// loads the picture, best of three each.
double MagickMs(const std::string& raw, int size, bool oneThread) {
    // The raw file has no header, so its size and depth must be given before its name.
    const std::string base =
        std::string("/usr/bin/convert ") + (oneThread ? "-limit thread 1 " : "") + "-size " +
        std::to_string(size) + "x" + std::to_string(size) + " -depth 8 rgba:" + raw;
    // The 16 x 16 icon is made from a clone that is then deleted, so the 48 x 48 one starts from
    // the full picture again and not from the small result. The "!" asks for exactly that size.
    const std::string full =
        base + " \\( +clone -filter Catrom -resize '16x16!' -write rgba:/dev/null +delete \\)"
               " -filter Catrom -resize '48x48!' rgba:/dev/null";
    // Reads the same file but keeps one pixel, so its time is nearly all process start and
    // loading.
    const std::string load = base + " -crop 1x1+0+0 rgba:/dev/null";
    double f = 1e30, l = 1e30;
    for (int i = 0; i < 3; ++i) {
        const double a = WallMs(full), b = WallMs(load);
        if (a < 0 || b < 0)
            return -1;
        f = std::min(f, a);
        l = std::min(l, b);
    }
    // If the best full run took 900 ms and the best load 300 ms, the resize counts as 600 ms. The
    // two minima may come from different rounds; a difference of zero or less is printed as not
    // measured.
    return f - l;
}

double PillowMs(const std::string& raw, int size) {
    // The script keeps its own time around the two resizes, so starting Python and loading the
    // pixels aren't counted, and it prints its best of three in milliseconds.
    const std::string script =
        "import sys, time\n"
        "from PIL import Image\n"
        "n = int(sys.argv[2])\n"
        "im = Image.frombytes('RGBA', (n, n), open(sys.argv[1], 'rb').read())\n"
        "best = 1e9\n"
        "for i in range(3):\n"
        "    t = time.perf_counter()\n"
        "    im.resize((16, 16), Image.BICUBIC)\n"
        "    im.resize((48, 48), Image.BICUBIC)\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "print(best * 1000)\n";
    const std::string path = raw + ".py";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    const std::string out = Capture("/usr/bin/python3 " + path + " " + raw + " " +
                                    std::to_string(size) + " 2>/dev/null");
    std::remove(path.c_str());
    // Error output is discarded above, so without Python or Pillow the text is empty and the row
    // gets a dash.
    return out.empty() ? -1 : std::atof(out.c_str());
}

void BenchConvert(int size) {
    const Bytes rgba = MakeRgba(size, size, 2);
    // The engine's picture: bottom-up BGRA.
    Bytes bgra(rgba.size());
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint8_t* s = &rgba[(size_t(y) * size + x) * 4];
            // Rows are mirrored: with size 1024, source row 0 lands in row 1023. Red and blue
            // change places; green and alpha stay.
            uint8_t* d = &bgra[(size_t(size - 1 - y) * size + x) * 4];
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        }
    // MagickMs and PillowMs put this path into shell commands unquoted, so it must not contain
    // spaces or shell characters. The file has to stay until all rows below are measured.
    const std::string raw = "/tmp/pdl-bench-" + std::to_string(size) + ".rgba";
    if (FILE* f = std::fopen(raw.c_str(), "wb")) {
        std::fwrite(rgba.data(), 1, rgba.size(), f);
        std::fclose(f);
    }
    std::vector<uint8_t> icon;
    Bytes s16(16 * 16 * 4), s48(48 * 48 * 4);
    // Both resizes must succeed (stb returns 0 on failure). The strides of 0 mean tightly packed
    // rows, and alpha channel 3 without flags makes stb weight colors by alpha.
    auto stb = [&] {
        return stbir_resize_uint8_generic(rgba.data(), size, size, 0, s16.data(), 16, 16, 0, 4, 3,
                                          0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                                          STBIR_COLORSPACE_LINEAR, nullptr) &&
               stbir_resize_uint8_generic(rgba.data(), size, size, 0, s48.data(), 48, 48, 0, 4, 3,
                                          0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                                          STBIR_COLORSPACE_LINEAR, nullptr);
    };
    // The entries are evaluated from first to last, so here each peer finishes its runs before the
    // next begins, unlike the rounds used for decoding.
    std::vector<Row> rows = {
        {"engine (KeysCubic, whole icon file)",
         BestMs(
             [&] {
                 return pdl::imaging::SynthesizePictureIcon(
                     {bgra.data(), size, size, ptrdiff_t(size) * 4}, 4, 48, 32, &icon);
             },
             3),
         "resample, premultiply, masks, file layout"},
        {"stb_image_resize (Catmull-Rom)", BestMs(stb, 3), "alpha-weighted, float"},
        {"Pillow (bicubic)", PillowMs(raw, size), "resize only, in-process"},
        {"ImageMagick (Catrom), all threads", MagickMs(raw, size, false),
         "resize only (run less load)"},
        {"ImageMagick (Catrom), 1 thread", MagickMs(raw, size, true),
         "resize only (run less load)"},
    };
    std::remove(raw.c_str());
    char title[160];
    std::snprintf(title, sizeof title,
                  "Picture to icon, %d x %d RGBA to 16 x 16 and 48 x 48, per conversion", size,
                  size);
    Print(title, rows);
    // Support 3 reaches six pixels along an axis and support 2 reaches four, hence a third fewer.
    // Shrinking widens both by the same factor, so the proportion holds.
    std::printf("  (no peer has the six-point Keys cubic; each runs its nearest cubic: support 2\n"
                "   instead of 3, so a third fewer taps per output pixel)\n");
}

} // namespace

// bench_pictures [--quick] [png|convert] | --write-generated DIR
int main(int argc, char** argv) {
    bool quick = false, png = true, convert = true;
    // Recognized only when it is the first of exactly two arguments; nothing is timed then.
    if (argc == 3 && !std::strcmp(argv[1], "--write-generated"))
        return WriteGenerated(argv[2]);
    // Each name switches the other bench off, so with neither both run, and with both neither
    // does. --quick affects only the conversion, and unknown arguments are ignored.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else if (!std::strcmp(argv[i], "png"))
            convert = false;
        else if (!std::strcmp(argv[i], "convert"))
            png = false;
    }
    if (png)
        BenchPng();
    if (convert)
        BenchConvert(quick ? 1024 : 4096);
    return 0;
}
