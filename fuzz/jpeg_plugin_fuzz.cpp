// The JPEG plug-in as the engine drives it: its records, then source, header,
// start and one row per call until the rows are all there, then destroy; the
// rows of a small picture also go through the engine's conversion.
#include "fuzz/jpeg_alloc_bound.h"
#include "fuzz/picture_bound.h"
#include "imaging/jpeg_plugin/voviri_core.h"
#include "imaging/jpeg_rows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pdl::fuzz {

constexpr size_t kMaxBlock = size_t(4) << 20;

// Zeroed, as the plug-in's own allocations are.
void* BoundedMalloc(size_t size) {
    return size > kMaxBlock ? nullptr : std::calloc(1, size);
}

void* BoundedRealloc(void* block, size_t size) {
    return size > kMaxBlock ? nullptr : std::realloc(block, size);
}

void BoundedFree(void* block) {
    std::free(block);
}

} // namespace pdl::fuzz

namespace {

struct Memory {
    const uint8_t* data;
    size_t size, at;
};

ptrdiff_t ReadMemory(void* source, void* buffer, size_t size) {
    auto* m = static_cast<Memory*>(source);
    const size_t n = size < m->size - m->at ? size : m->size - m->at;
    if (n)
        std::memcpy(buffer, m->data + m->at, n);
    m->at += n;
    return static_cast<ptrdiff_t>(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdl;
    alignas(8) uint8_t record[imaging::kJpegDecompressRecordSize] = {};
    alignas(8) uint8_t error[imaging::kJpegErrorRecordSize] = {};
    void* e = voviri::StdError(error);
    std::memcpy(record, &e, sizeof e);
    voviri::CreateDecompress(record);
    Memory source{data, size, 0};
    voviri::Source(record, ReadMemory, &source);
    voviri::ReadHeader(record, 0);
    voviri::StartDecompress(record);
    imaging::JpegOutput out;
    if (imaging::ReadJpegOutput(record, &out)) {
        std::vector<uint8_t> row(out.rowBytes);
        const bool convert = int64_t(out.width) * out.height <= fuzz::kFuzzMaxPicturePixels;
        std::vector<uint8_t> pixels(convert ? size_t(out.width) * out.height * 4 : 0);
        uint8_t* target = row.data();
        for (int y = 0; y < out.height; ++y) {
            if (voviri::Decompress(record, &target, 1) != 1)
                break;
            if (convert)
                imaging::ConvertJpegRow(row.data(), out, y, pixels.data());
        }
        voviri::Decompress(record, &target, 1); // past the last row: nothing
    }
    voviri::Destroy(record);
    return 0;
}
