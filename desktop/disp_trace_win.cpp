// The trace block a test host asks for: a named file mapping another process
// reads while the component writes to it. Records are written on the desktop
// thread only (multimedia timer ticks are posted there), each filled before it
// is counted.
#include "desktop/disp_trace_win.h"

#include <windows.h>

#include "common/base/text.h"

namespace pdl::desktop {

namespace {

struct Trace {
    HANDLE mapping = nullptr;
    trace::Header* header = nullptr;
    trace::Record* records = nullptr;
    LONGLONG start = 0;
    LONGLONG ticksPerUs = 0;
};

Trace g_trace;

uint32_t MicrosecondsSinceStart() {
    LARGE_INTEGER now = {};
    if (g_trace.ticksPerUs > 0 && ::QueryPerformanceCounter(&now))
        return static_cast<uint32_t>((now.QuadPart - g_trace.start) / g_trace.ticksPerUs);
    return ::GetTickCount() * 1000u;
}

} // namespace

void TraceEvent(trace::Kind kind, int item, int32_t a, int32_t b, int32_t c) {
    trace::Header* h = g_trace.header;
    if (!h)
        return;
    const uint32_t n = static_cast<uint32_t>(h->count);
    if (n >= h->capacity) {
        h->full = 1;
        return;
    }
    trace::Record& r = g_trace.records[n];
    r.timeUs = MicrosecondsSinceStart();
    r.kind = kind;
    r.item = static_cast<int16_t>(item < -1 || item > 0x7FFF ? -1 : item);
    r.a = a;
    r.b = b;
    r.c = c;
    ::InterlockedIncrement(reinterpret_cast<volatile LONG*>(&h->count));
}

void EndTrace() {
    if (g_trace.header)
        ::UnmapViewOfFile(g_trace.header);
    if (g_trace.mapping)
        ::CloseHandle(g_trace.mapping);
    g_trace = Trace{};
}

} // namespace pdl::desktop

// A host asks for a trace of `records` records (0 ends it), in the mapping
// "PDLDispTrace-<process id>", before it loads the component as the shell
// would. Not used by the product.
extern "C" void WINAPI PdlDispTrace(int records) {
    using namespace pdl::desktop;
    EndTrace();
    if (records <= 0)
        return;
    const uint32_t capacity =
        static_cast<uint32_t>(records) > trace::kMaxRecords ? trace::kMaxRecords
                                                             : static_cast<uint32_t>(records);
    char name[64];
    if (!pdl::FormatText(name, sizeof name, "%s%lu", trace::kMappingPrefix,
                         static_cast<unsigned long>(::GetCurrentProcessId())))
        return;
    const size_t bytes = trace::MappingBytes(capacity);
    HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          static_cast<DWORD>(bytes), name);
    if (!mapping)
        return;
    void* view = ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, bytes);
    if (!view) {
        ::CloseHandle(mapping);
        return;
    }
    Trace& t = g_trace;
    t.mapping = mapping;
    t.header = static_cast<trace::Header*>(view);
    t.records = reinterpret_cast<trace::Record*>(t.header + 1);
    LARGE_INTEGER frequency = {}, now = {};
    if (::QueryPerformanceFrequency(&frequency) && ::QueryPerformanceCounter(&now)) {
        t.ticksPerUs = frequency.QuadPart / 1000000;
        t.start = now.QuadPart;
    }
    t.header->capacity = capacity;
    t.header->count = 0;
    t.header->full = 0;
    t.header->magic = trace::kMagic;
}
