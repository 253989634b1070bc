// The marks of the icon handler's calls in progress. Each process that loads the
// handler keeps one small file of its own, mapped into it, that counts the calls
// begun and not yet returned and names the last one. While the process lives it
// holds the file open, so no other process can open it; a file that another
// process can open belongs to a process that is gone, and one that still counts
// a call is the mark of a call that never returned. The layout is fixed (the
// 32-bit and the 64-bit handler share the folder). No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdl::iconhandler {

enum class GuardedCall : int32_t { Location = 1, Extract = 2 };

inline constexpr uint32_t kCallMarkMagic = 0x4B4D4C50; // "PLMK"
inline constexpr size_t kCallMarkObjectChars = 260;

struct CallMark {
    uint32_t magic;
    uint32_t size; // sizeof(CallMark)
    int32_t calls; // begun and not returned (changed with interlocked operations)
    int32_t ended; // 1: the process let the handler go; a call its exit cut off is no crash
    int32_t call;  // the last call begun (GuardedCall)
    char object[kCallMarkObjectChars]; // what it works on
};
static_assert(sizeof(CallMark) == 280, "the mark file's layout");
static_assert(offsetof(CallMark, calls) == 8 && offsetof(CallMark, object) == 20,
              "the mark file's layout");

// A new process's mark: no call yet.
void StartCallMark(CallMark* mark);
// Before a call: names it; the caller then raises `calls`.
void NameCall(CallMark* mark, GuardedCall call, const char* object);

struct UnfinishedCall {
    GuardedCall call = GuardedCall::Location;
    char object[kCallMarkObjectChars] = {};
};
// What the bytes of a mark left by a process that is gone say: true when a call
// was in progress there. A short, foreign or torn file says nothing.
bool UnfinishedCallOf(const uint8_t* bytes, size_t size, UnfinishedCall* out);

} // namespace pdl::iconhandler
