// What the desktop component did, as records a test or a benchmark reads from
// another process: items started, stepped and stopped, tables built, wallpaper
// snapshots taken. Off unless a host asks for it (PdlDispTrace); the layout is
// shared by the component and its readers. Pure: no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdl::desktop::trace {

// The file mapping is named this followed by the process id in decimal.
inline constexpr char kMappingPrefix[] = "PDLDispTrace-";
inline constexpr uint32_t kMagic = 0x54444C50u; // "PLDT"
// Records a trace may hold; a host asks for fewer.
inline constexpr uint32_t kMaxRecords = 1u << 20;

enum Kind : uint16_t {
    kStart = 1,    // item started: a step 1's frame index, b its delay (ms)
    kStep = 2,     // item stepped: a step position, b frame index (-1 none), c next delay (ms)
    kStop = 3,     // item stopped: a 1 when it was playing, b pending start
    kBuild = 4,    // item table built: a records, b list view items
    kSnapshot = 5, // snapshot done: a 1 when one is kept, b windows hidden, c hung ones skipped
    kLoad = 6,     // frames loaded for an item: a 1 loaded, 0 failed
    kTurn = 7,     // rotation moved on: a the rotation position
    kClock = 8,    // the frame clock woke the desktop thread: a items stepped
};

struct Record {
    uint32_t timeUs; // since the trace began; wraps after 71 minutes
    uint16_t kind;
    int16_t item; // list view index, -1 when none
    int32_t a;
    int32_t b;
    int32_t c;
};
static_assert(sizeof(Record) == 20, "trace records are 20 bytes");

struct Header {
    uint32_t magic;
    uint32_t capacity; // records after the header
    // Records written; the writer fills a record before it counts it.
    volatile int32_t count;
    uint32_t full; // 1 once a record was dropped for want of room
};
static_assert(sizeof(Header) == 16, "the trace header is 16 bytes");

inline constexpr size_t MappingBytes(uint32_t capacity) {
    return sizeof(Header) + static_cast<size_t>(capacity) * sizeof(Record);
}

} // namespace pdl::desktop::trace
