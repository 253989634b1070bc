// The decoders' Win32 side: PictureBitmaps from file handles, BMP through the
// system's bitmap functions, JPEG through the decoder plug-in.
#include "imaging/picture_win.h"

#include "common/base/scoped_win.h"
#include "common/base/worker_thread.h"
#include "imaging/bmp_decoder.h"
#include "imaging/png_decoder.h"
#include "tests/imaging/picture_fixtures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <cstring>

namespace pdl::imaging {
namespace {

using test::BmpLayout;
using test::Bytes;
using test::MakeBmp;

// The base fixture. Write puts bytes into the test's own temporary directory and gives back the
// path, and Open turns a path into the read handle that the Win32 decoders take.
class PictureFiles : public testing::Test {
protected:
    // A failed write is recorded but does not stop the test; the path is returned anyway, so a
    // decode failure may follow from it.
    std::string Write(const char* name, const Bytes& bytes) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(test::WriteFileBytes(path, bytes));
        return path;
    }
    // The handle shares reading only, so it must be closed before the same name is written again.
    // Tests that reuse a name in a loop keep the handle in an inner scope for that reason.
    static ScopedHandle Open(const std::string& path) {
        return ScopedHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    test::TempDir dir_;
};

// Pixel (x, y from the top) of a bottom-up 32-bit PictureBitmap, as 0xAARRGGBB.
uint32_t Px(HBITMAP bitmap, int x, int y) {
    DibPixels px;
    // On failure the caller gets a marker value that none of the literal expectations below uses,
    // so the comparison fails instead of reading through an unset pointer.
    if (!GetDibPixels(bitmap, &px))
        return 0xDEADBEEF;
    // The first row in memory is the bottom one: in a picture 2 high, y = 0 is row 1 in memory. x
    // and y are not checked, so callers must stay inside the picture.
    const uint8_t* p = px.bits + px.stride * (px.height - 1 - y) + 4 * x;
    // Memory holds blue, green, red, alpha. The bytes 10, 20, 30, 0x80 become 0x801E140A.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The ASSERT leaves this helper only; the calling test goes on after a failure here.
void ExpectPictureBitmap(HBITMAP bitmap, int w, int h) {
    DIBSECTION ds;
    // GetObject fills a whole DIBSECTION only for a DIB section. For a device-dependent bitmap it
    // returns the smaller size of BITMAP, and the check fails.
    ASSERT_EQ(GetObjectA(bitmap, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biBitCount, 32);
    EXPECT_EQ(ds.dsBmih.biWidth, w);
    EXPECT_EQ(ds.dsBmih.biHeight, h); // bottom-up
}

TEST_F(PictureFiles, PngFromAHandleMatchesThePortableDecoder) {
    for (const char* name : {"basn6a08.png", "basi3p02.png", "tbbn3p08.png", "s05n3p02.png"}) {
        const Bytes bytes =
            test::ReadFileBytes(test::SourcePath(std::string("tests/data/pngsuite/") + name));
        ASSERT_FALSE(bytes.empty()) << name;
        Picture want;
        MemoryStream src(bytes.data(), bytes.size());
        // The reference: the same file decoded from memory into a Picture, with no Win32 handle or
        // bitmap involved.
        PictureSink sink(&want);
        ASSERT_TRUE(DecodePngPixels(src, sink)) << name;

        ScopedHandle file = Open(test::SourcePath(std::string("tests/data/pngsuite/") + name));
        void* bits = nullptr;
        ScopedBitmap got(DecodePng(file.Get(), &bits));
        ASSERT_TRUE(got) << name;
        ExpectPictureBitmap(got.Get(), want.width, want.height);
        ASSERT_NE(bits, nullptr);
        // The blocks are compared whole, so row order and stride must agree as well as colors.
        // Rows of 32-bit pixels need no padding.
        EXPECT_EQ(0, std::memcmp(bits, want.pixels.get(), want.Stride() * want.height)) << name;
    }
    // A file with another format's signature must give a null bitmap.
    ScopedHandle notPng = Open(test::SourcePath("tests/data/pictures/quadrants.jpg"));
    EXPECT_FALSE(DecodePng(notPng.Get()));
}

// Threads of this process now.
int ThreadCount() {
    // A thread snapshot covers the whole system whatever process id is passed, so the loop below
    // has to pick out this process by owner.
    ScopedHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snap)
        return -1;
    THREADENTRY32 e = {};
    // Thread32First fails unless dwSize is set beforehand.
    e.dwSize = sizeof e;
    int n = 0;
    for (BOOL more = Thread32First(snap.Get(), &e); more; more = Thread32Next(snap.Get(), &e))
        n += e.th32OwnerProcessID == GetCurrentProcessId();
    return n;
}

// A picture large enough for the decoder's second thread, decoded into a DIB
// section from a file: whole, with image data cut off, with a file that ends
// inside a chunk, with a row the thread cannot unfilter early and late. Every
// decode leaves no thread behind and gives what one thread gives. By default
// the second thread is taken only where the process may run on more than one
// processor, never on the 9x family.
TEST_F(PictureFiles, LargePngTakesASecondThreadAndLeavesNone) {
    // The top bit of GetVersion is set on the 9x family.
    if (GetVersion() & 0x80000000u) {
        EXPECT_EQ(ConcurrentProcessors(), 1);
    }
    const int w = 1600, h = 1400; // 9 MB: past the size that takes the thread
    const size_t rb = size_t(w) * 4;
    Bytes filtered;
    uint32_t seed = 5;
    for (int y = 0; y < h; ++y) {
        // The filter byte runs through PNG's five types, 0 to 4, so every kind of unfiltering
        // takes part. The bytes after it need not come from a real picture, since unfiltering
        // works modulo 256 and accepts any values.
        filtered.push_back(uint8_t(y % 5));
        for (size_t i = 0; i < rb; ++i) {
            // A fixed seed gives the same bytes on each run. The noise of 0 to 15 added below
            // keeps the data from compressing to almost nothing.
            seed = seed * 1103515245u + 12345u;
            filtered.push_back(uint8_t(i / 5 + y + ((seed >> 16) & 15)));
        }
    }
    // Splitting at 65536 bytes spreads the compressed stream over many IDAT chunks, so the decoder
    // must carry it across chunk borders.
    const Bytes whole = test::PngWriter().Header(w, h, 8, 6).Data(filtered, 65536).End().Get();
    Bytes endsInChunk = whole;
    endsInChunk.resize(whole.size() / 2);
    uLongf size = compressBound(uLong(filtered.size()));
    Bytes z(size);
    ASSERT_EQ(compress(z.data(), &size, filtered.data(), uLong(filtered.size())), Z_OK);
    // Here the chunks themselves are well formed and IEND is present; only the zlib stream stops
    // after a third. That is expected to decode, unlike the file that just ends.
    const Bytes cut = test::PngWriter()
                          .Header(w, h, 8, 6)
                          .Chunk("IDAT", Bytes(z.begin(), z.begin() + long(size / 3)))
                          .End()
                          .Get();
    // The last two entries start with no file; the loop below fills slots 3 and 4.
    struct Case {
        const char* name;
        Bytes file;
        bool decodes;
    } cases[] = {{"whole", whole, true},
                 {"image data cut off", cut, true},
                 {"file ends inside a chunk", endsInChunk, false},
                 {"bad filter in row 1", {}, false},
                 {"bad filter in the last row", {}, false}};
    for (int row : {1, h - 1}) {
        Bytes bad = filtered;
        // A filtered row is one filter byte plus rb = 6400 bytes, so row 1 has its filter byte at
        // index 6401. PNG defines filters 0 to 4 only, which makes 9 invalid.
        bad[size_t(row) * (rb + 1)] = 9;
        cases[row == 1 ? 3 : 4].file = test::PngWriter().Header(w, h, 8, 6).Data(bad).End().Get();
    }
    // The baseline is taken before the first decode, so a thread left by any case shows as a
    // higher count.
    const int threads = ThreadCount();
    ASSERT_GT(threads, 0);
    for (const Case& c : cases) {
        const std::string path = Write("large.png", c.file);
        ScopedBitmap one, two;
        // The first decode is the single-threaded reference. The former mode is kept and put back
        // after the second decode, because the setting outlasts this test.
        const png::WorkerMode before = png::SetWorkerMode(png::WorkerMode::kNever);
        {
            ScopedHandle file = Open(path);
            one.Reset(DecodePng(file.Get()));
        }
        png::SetWorkerMode(png::WorkerMode::kAuto);
        // The counter is compared as a difference, since it carries over from one decode to the
        // next.
        const long workers = png::WorkerDecodes();
        {
            ScopedHandle file = Open(path);
            two.Reset(DecodePng(file.Get()));
        }
        png::SetWorkerMode(before);
        // Failing files count too: with more than one processor each case must take the second
        // thread exactly once, or the failure paths would go untested with it.
        EXPECT_EQ(png::WorkerDecodes() - workers, ConcurrentProcessors() > 1 ? 1 : 0) << c.name;
        // The count is read right after DecodePng returns, so the decoder must have waited for its
        // thread to end, also when it fails.
        EXPECT_EQ(ThreadCount(), threads) << c.name;
        EXPECT_EQ(bool(one), c.decodes) << c.name;
        EXPECT_EQ(bool(two), c.decodes) << c.name;
        if (one && two) {
            DibPixels a, b;
            ASSERT_TRUE(GetDibPixels(one.Get(), &a) && GetDibPixels(two.Get(), &b));
            EXPECT_EQ(0, std::memcmp(a.bits, b.bits, rb * h)) << c.name;
        }
    }
}

TEST_F(PictureFiles, BmpThroughTheSystemMatchesThePortableConverter) {
    BmpLayout b24;
    b24.width = 3;
    b24.height = 2;
    // Three pixels take 9 bytes, padded to 12 per row; two rows make 24.
    for (int i = 0; i < 24; ++i)
        b24.pixels.push_back(uint8_t(i * 10));
    BmpLayout top = b24;
    // The same bytes with a negative height are read from the top row down, so the picture is
    // flipped.
    top.height = -2;
    BmpLayout b8;
    b8.width = 5;
    b8.height = 3;
    b8.bitCount = 8;
    for (int i = 0; i < 256; ++i)
        b8.table.insert(b8.table.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0});
    // Five one-byte pixels are padded to 8 bytes per row, and three rows make 24.
    for (int i = 0; i < 24; ++i)
        b8.pixels.push_back(uint8_t(i * 11));
    BmpLayout b4 = b8;
    b4.bitCount = 4;
    // Sixteen entries of 4 bytes. A row of five 4-bit pixels takes 3 bytes, padded to 4, so only
    // the first 12 pixel bytes are used.
    b4.table.resize(64);
    BmpLayout b1 = b8;
    b1.bitCount = 1;
    b1.table = {0, 0, 0, 0, 200, 100, 50, 0};
    // Each row is padded to 4 bytes. 0xA5 is 10100101, so the five pixels of a row use entries 1,
    // 0, 1, 0, 0.
    b1.pixels = Bytes(12, 0xA5);
    BmpLayout rle = b8;
    rle.compression = kBmpRle8;
    // Row by row from the bottom: a run of five 7s and an end of line; a literal run 1 to 5 with a
    // pad byte to keep it even, and an end of line; then runs 1 1, 2, 0 0 and the end of the
    // bitmap.
    rle.pixels = {5, 7, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 2, 1, 1, 2, 2, 0, 0, 1};
    BmpLayout v5 = b8;
    // MakeBmp fills the header beyond the first 40 bytes with zeros, and the color table starts
    // after all 124, so a decoder that assumes 40 reads the wrong colors.
    v5.headerSize = 124;
    BmpLayout b16;
    b16.width = 4;
    b16.height = 2;
    b16.bitCount = 16;
    // Little-endian words: 0x7C00, 0x03E0 and 0x001F are full red, green and blue in 5-5-5.
    b16.pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x35, 0x4A,
                  0xFF, 0x7F, 0x00, 0x00, 0x21, 0x04, 0x10, 0x42};
    BmpLayout b565 = b16;
    b565.compression = kBmpBitfields;
    // The masks 0xF800, 0x07E0 and 0x001F follow the 40-byte header. The pixel words stay those of
    // b16 but now split 5-6-5.
    b565.table = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    BmpLayout b32f;
    b32f.width = 2;
    b32f.height = 1;
    b32f.bitCount = 32;
    b32f.compression = kBmpBitfields;
    // The masks select the usual blue, green, red byte order and leave the fourth byte covered by
    // none.
    b32f.table = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    b32f.pixels = {1, 2, 3, 4, 5, 6, 7, 8};

    struct Case {
        const char* name;
        BmpLayout layout;
    } cases[] = {{"24-bit", b24},      {"top-down", top},
                 {"8-bit", b8},        {"4-bit", b4},
                 {"1-bit", b1},        {"RLE8", rle},
                 {"V5 8-bit", v5},     {"16-bit 555", b16},
                 {"16-bit 565", b565}, {"32-bit bit fields", b32f}};
    for (const Case& c : cases) {
        const Bytes bytes = MakeBmp(c.layout);
        Picture want;
        MemoryStream src(bytes.data(), bytes.size());
        PictureSink sink(&want);
        ASSERT_TRUE(DecodeBmpPixels(src, sink)) << c.name;

        ScopedHandle file = Open(Write("x.bmp", bytes));
        ScopedBitmap got(DecodeBmp(file.Get()));
        ASSERT_TRUE(got) << c.name;
        ExpectPictureBitmap(got.Get(), want.width, want.height);
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x) {
                const uint8_t* w = want.At(x, y);
                const uint32_t wv = uint32_t(w[0]) | (uint32_t(w[1]) << 8) |
                                    (uint32_t(w[2]) << 16) | (uint32_t(w[3]) << 24);
                // Both sides count y from the top, so this also catches a picture that is upside
                // down.
                EXPECT_EQ(Px(got.Get(), x, y), wv) << c.name << " at " << x << "," << y;
            }
    }
}

TEST_F(PictureFiles, BmpAlphaAndColorTable) {
    BmpLayout b32;
    b32.width = 2;
    b32.height = 1;
    b32.bitCount = 32;
    b32.pixels = {10, 20, 30, 0x80, 40, 50, 60, 0};
    ScopedHandle f32 = Open(Write("a.bmp", MakeBmp(b32)));
    ScopedBitmap p32(DecodeBmp(f32.Get()));
    ASSERT_TRUE(p32);
    // Alpha in a plain 32-bit file is kept as stored, including the 0 of the second pixel.
    EXPECT_EQ(Px(p32.Get(), 0, 0), 0x801E140Au);
    EXPECT_EQ(Px(p32.Get(), 1, 0), 0x003C3228u);

    BmpLayout b24;
    b24.pixels = {1, 2, 3, 0};
    ScopedHandle f24 = Open(Write("b.bmp", MakeBmp(b24)));
    ScopedBitmap p24(DecodeBmp(f24.Get()));
    ASSERT_TRUE(p24);
    // A 24-bit file has no alpha, so the result is opaque. The fourth stored byte is row padding.
    EXPECT_EQ(Px(p24.Get(), 0, 0), 0xFF030201u);

    BmpLayout b4;
    b4.bitCount = 4;
    b4.table = Bytes(64, 0x33);
    b4.pixels = Bytes(4, 0);
    uint8_t palette[1024] = {};
    int entries = 0;
    void* bits = nullptr;
    ScopedHandle f4 = Open(Write("c.bmp", MakeBmp(b4)));
    ScopedBitmap p4(DecodeBmp(f4.Get(), palette, &entries, &bits));
    ASSERT_TRUE(p4);
    // The header gives colorsUsed as 0, which for 4 bits means the full 16 entries.
    EXPECT_EQ(entries, 16);
    // Byte 63 is the last byte of entry 15, so the whole 64-byte table was copied, fourth bytes
    // included.
    EXPECT_EQ(palette[63], 0x33);
    EXPECT_NE(bits, nullptr);

    Bytes cut = MakeBmp(b24);
    // The single row is 4 bytes long, so this leaves it half present.
    cut.resize(cut.size() - 2);
    ScopedHandle fcut = Open(Write("d.bmp", cut));
    EXPECT_FALSE(DecodeBmp(fcut.Get()));
}

TEST_F(PictureFiles, PicturesByExtension) {
    const Bytes png = test::ReadFileBytes(test::SourcePath("tests/data/pngsuite/basn2c08.png"));
    BmpLayout b;
    b.pixels = {1, 2, 3, 0};
    // The mixed-case names show that extensions are matched without regard to case.
    ScopedBitmap a(DecodePictureFile(Write("one.PNG", png).c_str()));
    ScopedBitmap c(DecodePictureFile(Write("two.Bmp", MakeBmp(b)).c_str()));
    EXPECT_TRUE(a);
    EXPECT_TRUE(c);
    // These are valid PNG bytes, so the refusal comes from the extension and not from the content.
    EXPECT_FALSE(DecodePictureFile(Write("three.gif", png).c_str()));
    EXPECT_FALSE(DecodePictureFile(dir_.File("missing.png").c_str()));
}

// --- JPEG through the plug-in

class JpegPlugin : public PictureFiles {
protected:
    // The plug-in folder is set outside the fixture object and would carry over into the next
    // test.
    void TearDown() override { SetJpegPluginFolder(nullptr); }
    HBITMAP DecodeFile(const std::string& path) {
        // The handle stays open through the decode and closes on return; the caller owns the
        // bitmap.
        ScopedHandle f = Open(path);
        return DecodeJpeg(f.Get());
    }
};

TEST_F(JpegPlugin, AbsentThenPresent) {
    const std::string folder = dir_.File("install");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    SetJpegPluginFolder(folder.c_str());
    const std::string jpeg = test::SourcePath("tests/data/pictures/quadrants.jpg");
    EXPECT_FALSE(LoadJpegPlugin());
    EXPECT_FALSE(DecodeFile(jpeg));
    EXPECT_FALSE(DecodeFile(jpeg)); // and again: nothing is remembered

    // The DLL arrives only after the failed attempts, so the next decode must look in the folder
    // again.
    ASSERT_TRUE(CopyFileA(test::BinaryPath("bin/voviri.dll").c_str(),
                          (folder + "\\voviri.dll").c_str(), FALSE));
    ScopedBitmap got(DecodeFile(jpeg));
    ASSERT_TRUE(got);
    ExpectPictureBitmap(got.Get(), 16, 16);
}

TEST_F(JpegPlugin, RealPluginMatchesAnIndependentDecoder) {
    SetJpegPluginFolder(test::BinaryPath("bin").c_str());
    struct Case {
        const char* jpeg;
        const char* reference;
        int w, h;
    } cases[] = {{"quadrants.jpg", "quadrants.rgb", 16, 16}, {"gray.jpg", "gray.rgb", 16, 8}};
    for (const Case& c : cases) {
        const Bytes ref = test::ReadFileBytes(
            test::SourcePath(std::string("tests/data/pictures/") + c.reference));
        // The reference is raw RGB, 3 bytes per pixel: 768 bytes for 16 x 16. The size is asserted
        // because the loop indexes it unchecked.
        ASSERT_EQ(ref.size(), size_t(c.w) * c.h * 3) << c.jpeg;
        ScopedBitmap got(
            DecodeFile(test::SourcePath(std::string("tests/data/pictures/") + c.jpeg)));
        ASSERT_TRUE(got) << c.jpeg;
        ExpectPictureBitmap(got.Get(), c.w, c.h);
        int worst = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const uint32_t v = Px(got.Get(), x, y);
                const uint8_t* r = &ref[(size_t(y) * c.w + x) * 3];
                EXPECT_EQ(v >> 24, 255u);
                // Keeps the largest difference of any one channel over the whole picture, so a
                // mismatch gives one failure instead of one per pixel.
                worst =
                    std::max({worst, std::abs(int((v >> 16) & 255) - r[0]),
                              std::abs(int((v >> 8) & 255) - r[1]), std::abs(int(v & 255) - r[2])});
            }
        EXPECT_LE(worst, 3) << c.jpeg; // IDCT rounding differs between decoders
    }
    ScopedHandle notJpeg = Open(test::SourcePath("tests/data/pngsuite/basn2c08.png"));
    EXPECT_FALSE(DecodeJpeg(notJpeg.Get()));
    const std::string empty = Write("empty.jpg", {});
    EXPECT_FALSE(DecodeFile(empty));
    Bytes cut = test::ReadFileBytes(test::SourcePath("tests/data/pictures/quadrants.jpg"));
    cut.resize(cut.size() / 2);
    ScopedBitmap half(DecodeFile(Write("cut.jpg", cut)));
    // Either outcome is accepted; the test only needs the process to survive the decode.
    SUCCEED() << "a cut file decodes or fails, cleanly: " << (half ? "decoded" : "failed");

    // A frame header claiming 30000 x 30000 pixels over 16 x 16 of data, and one
    // claiming 0 x 0: no picture, and the process goes on.
    Bytes jpeg = test::ReadFileBytes(test::SourcePath("tests/data/pictures/quadrants.jpg"));
    size_t sof = 0;
    // FF C0 is the baseline frame header marker. The bound i + 9 keeps the size bytes patched
    // below, up to sof + 8, inside the file.
    for (size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_NE(sof, 0u);
    for (const uint16_t side : {uint16_t(30000), uint16_t(0)}) {
        Bytes bomb = jpeg;
        // After the marker come a 2-byte length and a precision byte, then height at +5 and width
        // at +7, high byte first. 30000 is 0x7530, stored as 75 30.
        bomb[sof + 5] = bomb[sof + 7] = uint8_t(side >> 8);
        bomb[sof + 6] = bomb[sof + 8] = uint8_t(side);
        EXPECT_FALSE(DecodeFile(Write("bomb.jpg", bomb))) << side;
    }
    Bytes noise(4096);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 7919 >> 3);
    // The start-of-image marker makes the noise begin like a JPEG.
    noise[0] = 0xFF, noise[1] = 0xD8;
    EXPECT_FALSE(DecodeFile(Write("noise.jpg", noise)));
    ScopedBitmap again(DecodeFile(test::SourcePath("tests/data/pictures/quadrants.jpg")));
    EXPECT_TRUE(again) << "the plug-in still works after bad files";
}

class FakeJpegPlugin : public JpegPlugin {
protected:
    void SetUp() override { SetJpegPluginFolder(test::BinaryPath("fake_jpeg_plugin").c_str()); }
    std::string CallLog() {
        // GetModuleHandle neither loads the DLL nor adds a reference, so the log is there only if
        // the decoder has left the plug-in loaded. The full path keeps a voviri.dll from another
        // folder from being taken for this one.
        HMODULE m =
            GetModuleHandleA((test::BinaryPath("fake_jpeg_plugin") + "\\voviri.dll").c_str());
        if (!m)
            return "(not loaded)";
        auto log = reinterpret_cast<const char* (*)()>(
            reinterpret_cast<void*>(GetProcAddress(m, "FakeCallLog")));
        return log ? log() : "(no log)";
    }
};

TEST_F(FakeJpegPlugin, RowsOfTheContract) {
    // The file's content tells the fake plug-in what to deliver; it is not a real JPEG.
    ScopedBitmap got(DecodeFile(Write("rgbw.jpg", {'r', 'g', 'b', 'w'})));
    ASSERT_TRUE(got);
    ExpectPictureBitmap(got.Get(), 2, 2);
    EXPECT_EQ(Px(got.Get(), 0, 0), 0xFFFF0000u); // red, top left
    EXPECT_EQ(Px(got.Get(), 1, 0), 0xFF00FF00u); // green
    EXPECT_EQ(Px(got.Get(), 0, 1), 0xFF0000FFu); // blue, bottom left
    EXPECT_EQ(Px(got.Get(), 1, 1), 0xFFFFFFFFu); // white
    // Every call in order, one row per JPGDecompress, no call besides these.
    EXPECT_NE(CallLog().find("ECSHTDDX"), std::string::npos) << CallLog();
}

TEST_F(FakeJpegPlugin, OddDeliveriesFailOrStayInBounds) {
    ScopedBitmap gray(DecodeFile(Write("gray.jpg", {'g', 'r', 'a', 'y'})));
    ASSERT_TRUE(gray); // one byte per pixel, read as gray
    // The one gray byte, 10 here and 40 for the last pixel, goes into all three colors with alpha
    // 255.
    EXPECT_EQ(Px(gray.Get(), 0, 0), 0xFF0A0A0Au);
    EXPECT_EQ(Px(gray.Get(), 1, 1), 0xFF282828u);
    for (const char* mode : {"stall", "huge", "many"}) {
        // The size before the decode proves that the log grew, so the closing X belongs to this
        // decode and not to the one before.
        const size_t before = CallLog().size();
        EXPECT_FALSE(DecodeFile(Write("odd.jpg", Bytes(mode, mode + std::strlen(mode))))) << mode;
        EXPECT_EQ(CallLog().back(), 'X') << mode << ": the plug-in is always released";
        EXPECT_GT(CallLog().size(), before);
    }
}

} // namespace
} // namespace pdl::imaging
