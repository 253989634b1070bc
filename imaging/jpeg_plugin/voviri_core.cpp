// The host reserves a 432-byte decompression record and a 132-byte error record
// and reads, once decompression has started, the output width, height and
// components as 32-bit integers at offsets 92, 96 and 104. Rows come out as
// red, green, blue. Errors never end the process: a call that can't go on leaves
// the output fields 0 and later calls deliver nothing.
#include "imaging/jpeg_plugin/voviri_core.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/jpeg_rows.h"
#include "imaging/picture.h"

// stb_image 2.27 leaves its decoder's record uninitialised, and a scan that names
// a Huffman table the file never defined is decoded with whatever that memory
// holds (symbol indexes far outside the table): every block it allocates starts
// zeroed, so that such a table decodes nothing. (The tests and the fuzz target
// count or bound the allocations in their own way, zeroing too.)
#ifndef STBI_MALLOC
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(block, size) std::realloc(block, size)
#define STBI_FREE(block) std::free(block)
#endif
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 32768
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace pdl::voviri {

namespace {

constexpr size_t kRecordSize = imaging::kJpegDecompressRecordSize;
constexpr size_t kErrorRecordSize = imaging::kJpegErrorRecordSize;
constexpr size_t kStateAt = 8; // private: the decoder's state
constexpr int kComponents = 3;

struct State {
    uint8_t* data = nullptr; // the JPEG file, until it is decoded
    size_t size = 0;
    uint8_t* pixels = nullptr; // decoded rows, kComponents bytes per pixel
    int width = 0, height = 0;
    int nextRow = 0;
};

State* GetState(void* record) {
    State* s;
    std::memcpy(&s, static_cast<uint8_t*>(record) + kStateAt, sizeof s);
    return s;
}

void PutState(void* record, State* s) {
    std::memcpy(static_cast<uint8_t*>(record) + kStateAt, &s, sizeof s);
}

void PutInt(void* record, size_t at, int32_t v) {
    std::memcpy(static_cast<uint8_t*>(record) + at, &v, 4);
}

void FreeState(void* record) {
    State* s = GetState(record);
    if (!s)
        return;
    std::free(s->data);
    if (s->pixels)
        stbi_image_free(s->pixels);
    delete s;
    PutState(record, nullptr);
}

// Reads as stb_image's stream does: 0 past the end.
struct StbStream {
    const uint8_t* data;
    size_t size, at;
    int Get8() { return at < size ? data[at++] : (at++, 0); }
};

// The code counts of every Huffman table in the data. stb_image 2.27 builds a
// table from its counts before it checks their sum: counts beyond 256 symbols
// write past the table (a heap overflow). Its marker walk is followed here (any
// bytes between segments skipped, segments by their lengths, entropy-coded data
// up to the next marker), with each DHT segment's tables read as it reads them.
bool HuffmanTablesFit(const uint8_t* data, size_t size) {
    StbStream in{data, size, 0};
    int soi = in.Get8() == 0xFF ? in.Get8() : 0;
    while (soi == 0xFF) // fill bytes before the marker, as everywhere
        soi = in.Get8();
    if (soi != 0xD8)
        return true; // not a JPEG: stb_image reads no table
    while (in.at < size) {
        if (in.Get8() != 0xFF)
            continue;
        int m = in.Get8();
        while (m == 0xFF)
            m = in.Get8();
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8))
            continue; // stuffed byte, standalone markers: no length
        if (m == 0xD9)
            return true;
        const size_t start = in.at;
        const int length = (in.Get8() << 8) | in.Get8();
        if (m == 0xC4) {
            for (int left = length - 2; left > 0;) {
                const int q = in.Get8();
                if ((q >> 4) > 1 || (q & 15) > 3)
                    break; // refused by stb_image before it builds
                int symbols = 0;
                for (int i = 0; i < 16; ++i)
                    symbols += in.Get8();
                if (symbols > 256)
                    return false;
                in.at += static_cast<size_t>(symbols);
                left -= 17 + symbols;
            }
        }
        in.at = start + static_cast<size_t>(length);
    }
    return true;
}

// The whole source from its current position, within the size limit.
bool ReadAll(ReadFn read, void* source, State* s) {
    size_t cap = 0;
    for (;;) {
        if (s->size == cap) {
            if (cap >= kMaxFileBytes)
                return false;
            const size_t grown = cap ? cap * 2 : 65536;
            auto* p = static_cast<uint8_t*>(std::realloc(s->data, grown));
            if (!p)
                return false;
            s->data = p;
            cap = grown;
        }
        const ptrdiff_t got = read(source, s->data + s->size, cap - s->size);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        s->size += static_cast<size_t>(got);
    }
}

} // namespace

void* StdError(void* errorRecord) {
    if (errorRecord)
        std::memset(errorRecord, 0, kErrorRecordSize);
    return errorRecord;
}

void CreateDecompress(void* record) {
    if (!record)
        return;
    // The first field (the error record's address) is the host's.
    std::memset(static_cast<uint8_t*>(record) + sizeof(void*), 0, kRecordSize - sizeof(void*));
}

void Source(void* record, ReadFn read, void* source) {
    if (!record)
        return;
    FreeState(record);
    if (!read)
        return;
    State* s = new (std::nothrow) State;
    if (!s)
        return;
    if (!ReadAll(read, source, s)) {
        std::free(s->data);
        delete s;
        return;
    }
    PutState(record, s);
}

int ReadHeader(void* record, int) {
    State* s = record ? GetState(record) : nullptr;
    if (!s || !s->data || s->size > size_t(INT32_MAX) || !HuffmanTablesFit(s->data, s->size))
        return 0;
    int w = 0, h = 0, c = 0;
    if (!stbi_info_from_memory(s->data, int(s->size), &w, &h, &c))
        return 0;
    // Decoding takes several bytes per pixel of the claimed size, whatever the
    // file holds: a picture the engine would refuse is refused before that.
    if (!imaging::PictureSizeAllowed(w, h))
        return 0;
    s->width = w;
    s->height = h;
    return 1;
}

int StartDecompress(void* record) {
    State* s = record ? GetState(record) : nullptr;
    if (!s || !s->width || s->pixels || !s->data)
        return 0;
    int w = 0, h = 0, c = 0;
    s->pixels = stbi_load_from_memory(s->data, int(s->size), &w, &h, &c, kComponents);
    // The file is not needed once decoded.
    std::free(s->data);
    s->data = nullptr;
    s->size = 0;
    if (!s->pixels)
        return 0;
    if (w != s->width || h != s->height) {
        stbi_image_free(s->pixels);
        s->pixels = nullptr;
        return 0;
    }
    s->nextRow = 0;
    PutInt(record, imaging::kJpegOutputWidthAt, w);
    PutInt(record, imaging::kJpegOutputHeightAt, h);
    PutInt(record, imaging::kJpegOutputComponentsAt, kComponents);
    return 1;
}

unsigned Decompress(void* record, uint8_t** rows, unsigned maxRows) {
    State* s = record ? GetState(record) : nullptr;
    if (!s || !s->pixels || !rows)
        return 0;
    const size_t rowBytes = size_t(s->width) * kComponents;
    unsigned n = 0;
    for (; n < maxRows && s->nextRow < s->height; ++n, ++s->nextRow) {
        if (!rows[n])
            break;
        std::memcpy(rows[n], s->pixels + rowBytes * size_t(s->nextRow), rowBytes);
    }
    return n;
}

void Destroy(void* record) {
    if (record)
        FreeState(record);
}

} // namespace pdl::voviri
