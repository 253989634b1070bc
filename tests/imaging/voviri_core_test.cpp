// The JPEG plug-in's calls in the engine's order, natively, over memory: real
// pictures come out as the engine reads them, and a frame header claiming more
// than the engine's picture limit is refused before the decoder allocates for it.
#include "imaging/jpeg_plugin/voviri_core.h"

#include "imaging/jpeg_rows.h"
#include "tests/imaging/counted_allocations.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pdl::test {

namespace {
size_t g_held = 0, g_peak = 0;
constexpr size_t kHeader = 16; // each block keeps its size in front of it
} // namespace

// Zeroed, as the plug-in's own allocations are.
void* CountedMalloc(size_t size) {
    auto* p = static_cast<unsigned char*>(std::calloc(1, size + kHeader));
    if (!p)
        return nullptr;
    std::memcpy(p, &size, sizeof size);
    g_held += size;
    g_peak = g_held > g_peak ? g_held : g_peak;
    return p + kHeader;
}

void CountedFree(void* block) {
    if (!block)
        return;
    auto* p = static_cast<unsigned char*>(block) - kHeader;
    size_t size;
    std::memcpy(&size, p, sizeof size);
    g_held -= size;
    std::free(p);
}

void* CountedRealloc(void* block, size_t size) {
    void* grown = CountedMalloc(size);
    if (grown && block) {
        size_t old;
        std::memcpy(&old, static_cast<unsigned char*>(block) - kHeader, sizeof old);
        std::memcpy(grown, block, old < size ? old : size);
    }
    if (grown)
        CountedFree(block);
    return grown;
}

size_t PeakCountedBytes() {
    return g_peak;
}

void ResetCountedPeak() {
    g_peak = g_held;
}

namespace {

using Bytes = std::vector<unsigned char>;

struct Memory {
    const std::vector<unsigned char>* bytes;
    size_t at = 0;
};

ptrdiff_t ReadMemory(void* source, void* buffer, size_t size) {
    auto* m = static_cast<Memory*>(source);
    const size_t n = std::min(size, m->bytes->size() - m->at);
    std::memcpy(buffer, m->bytes->data() + m->at, n);
    m->at += n;
    return static_cast<ptrdiff_t>(n);
}

// The engine's records and its calls up to the start of decompression.
struct Decode {
    alignas(8) uint8_t record[imaging::kJpegDecompressRecordSize] = {};
    alignas(8) uint8_t error[imaging::kJpegErrorRecordSize] = {};
    int header = -1, started = -1;

    explicit Decode(const std::vector<unsigned char>& jpeg) {
        void* e = voviri::StdError(error);
        std::memcpy(record, &e, sizeof e);
        voviri::CreateDecompress(record);
        Memory source{&jpeg};
        voviri::Source(record, ReadMemory, &source);
        header = voviri::ReadHeader(record, 0);
        started = voviri::StartDecompress(record);
    }
    ~Decode() { voviri::Destroy(record); }
};

std::vector<unsigned char> WithFrameSize(std::vector<unsigned char> jpeg, uint16_t width,
                                         uint16_t height) {
    for (size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) { // the baseline frame header
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

TEST(VoviriCore, PicturesComeOutRowByRowAsRedGreenBlue) {
    for (const char* name : {"quadrants", "gray"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string("tests/data/pictures/") + name;
        const Bytes jpeg = ReadFileBytes(SourcePath(base + ".jpg"));
        const Bytes expected = ReadFileBytes(SourcePath(base + ".rgb"));
        ASSERT_FALSE(jpeg.empty());
        Decode d(jpeg);
        ASSERT_EQ(d.header, 1);
        ASSERT_EQ(d.started, 1);
        imaging::JpegOutput out;
        ASSERT_TRUE(imaging::ReadJpegOutput(d.record, &out));
        EXPECT_EQ(out.components, 3); // gray is delivered as three bytes too
        ASSERT_EQ(size_t(out.width) * out.height * 3, expected.size());
        std::vector<uint8_t> rows(out.rowBytes * out.height);
        int worst = 0;
        for (int y = 0; y < out.height; ++y) {
            uint8_t* row = &rows[out.rowBytes * y];
            ASSERT_EQ(voviri::Decompress(d.record, &row, 1), 1u) << y;
        }
        uint8_t* more = rows.data();
        EXPECT_EQ(voviri::Decompress(d.record, &more, 1), 0u) << "nothing after the last row";
        for (size_t i = 0; i < rows.size(); ++i)
            worst = std::max(worst, std::abs(int(rows[i]) - int(expected[i])));
        EXPECT_LE(worst, 3); // IDCT rounding differs between decoders
    }
}

TEST(VoviriCore, ClaimsBeyondThePictureLimitAreRefusedBeforeDecoding) {
    const Bytes jpeg = ReadFileBytes(SourcePath("tests/data/pictures/quadrants.jpg"));
    ASSERT_FALSE(jpeg.empty());
    const struct {
        uint16_t width, height;
    } claims[] = {{12000, 12000}, {9000, 9000}, {16384, 16384}, {8193, 8192}, {32768, 3000}};
    for (const auto& c : claims) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ResetCountedPeak();
        const size_t before = PeakCountedBytes();
        {
            Decode d(WithFrameSize(jpeg, c.width, c.height));
            EXPECT_EQ(d.header, 0);
            EXPECT_EQ(d.started, 0);
            imaging::JpegOutput out;
            EXPECT_FALSE(imaging::ReadJpegOutput(d.record, &out));
            uint8_t row[64];
            uint8_t* rows = row;
            EXPECT_EQ(voviri::Decompress(d.record, &rows, 1), 0u);
        }
        // The header's own reading, not a picture's worth (hundreds of megabytes).
        EXPECT_LT(PeakCountedBytes() - before, size_t(1) << 20);
    }
    // At the limit the header is taken.
    Decode atLimit(WithFrameSize(jpeg, 8192, 8192));
    EXPECT_EQ(atLimit.header, 1);
}

} // namespace
} // namespace pdl::test
