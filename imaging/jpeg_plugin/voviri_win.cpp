// JPEG decoder plug-in. The host reserves a 432-byte decompression record and a
// 132-byte error record and reads, once decompression has started, the output
// width, height and components as 32-bit integers at offsets 92, 96 and 104.
// Rows come out as red, green, blue. Errors never end the process: a call that
// can't go on leaves the output fields 0 and later calls deliver nothing.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 32768
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace {

constexpr size_t kRecordSize = 432;
constexpr size_t kErrorRecordSize = 132;
constexpr size_t kStateAt = 8; // private: the decoder's state
constexpr size_t kWidthAt = 92, kHeightAt = 96, kComponentsAt = 104;
// The whole file is read before decoding; larger files are refused.
constexpr size_t kMaxFileBytes = size_t(64) << 20;
constexpr int kComponents = 3;

struct State {
    uint8_t* data = nullptr; // the JPEG file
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
    State* none = nullptr;
    std::memcpy(static_cast<uint8_t*>(record) + kStateAt, &none, sizeof none);
}

// The whole file from its current position, within the size limit.
bool ReadAll(HANDLE file, State* s) {
    size_t cap = 0;
    for (;;) {
        if (s->size == cap) {
            if (cap >= kMaxFileBytes)
                return false;
            const size_t grown = cap ? cap * 2 : 65536;
            uint8_t* p = static_cast<uint8_t*>(std::realloc(s->data, grown));
            if (!p)
                return false;
            s->data = p;
            cap = grown;
        }
        DWORD got = 0;
        if (!ReadFile(file, s->data + s->size, DWORD(cap - s->size), &got, nullptr))
            return false;
        if (!got)
            return true;
        s->size += got;
    }
}

} // namespace

extern "C" {

void* __cdecl JPGStdError(void* errorRecord) {
    if (errorRecord)
        std::memset(errorRecord, 0, kErrorRecordSize);
    return errorRecord;
}

void __cdecl JPGCreateDecompress(void* record) {
    if (!record)
        return;
    // The first field (the error record's address) is the host's.
    std::memset(static_cast<uint8_t*>(record) + sizeof(void*), 0, kRecordSize - sizeof(void*));
}

void __cdecl JPGSource(void* record, HANDLE file) {
    if (!record)
        return;
    FreeState(record);
    State* s = new (std::nothrow) State;
    if (!s)
        return;
    if (!ReadAll(file, s)) {
        std::free(s->data);
        delete s;
        return;
    }
    std::memcpy(static_cast<uint8_t*>(record) + kStateAt, &s, sizeof s);
}

int __cdecl JPGReadHeader(void* record, int) {
    State* s = record ? GetState(record) : nullptr;
    if (!s || s->size > size_t(INT32_MAX))
        return 0;
    int w = 0, h = 0, c = 0;
    if (!stbi_info_from_memory(s->data, int(s->size), &w, &h, &c))
        return 0;
    s->width = w;
    s->height = h;
    return 1;
}

int __cdecl JPGStartDecompress(void* record) {
    State* s = record ? GetState(record) : nullptr;
    if (!s || !s->width || s->pixels)
        return 0;
    int w = 0, h = 0, c = 0;
    s->pixels = stbi_load_from_memory(s->data, int(s->size), &w, &h, &c, kComponents);
    if (!s->pixels)
        return 0;
    s->width = w;
    s->height = h;
    s->nextRow = 0;
    PutInt(record, kWidthAt, w);
    PutInt(record, kHeightAt, h);
    PutInt(record, kComponentsAt, kComponents);
    return 1;
}

unsigned __cdecl JPGDecompress(void* record, uint8_t** rows, unsigned maxRows) {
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

void __cdecl JPGDestroy(void* record) {
    if (record)
        FreeState(record);
}

} // extern "C"
