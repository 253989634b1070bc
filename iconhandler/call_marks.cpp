/*
 * Fills and judges the fixed-size record that tells whether a process ended inside a guarded call.
 * StartCallMark clears the record, NameCall writes what is about to run before its caller raises
 * the count, and UnfinishedCallOf later checks the raw bytes and copies the call out.
 */
#include "iconhandler/call_marks.h"

#include <cstring>

namespace pdl::iconhandler {

void StartCallMark(CallMark* mark) {
    std::memset(mark, 0, sizeof *mark);
    mark->magic = kCallMarkMagic;
    mark->size = sizeof *mark;
}

void NameCall(CallMark* mark, GuardedCall call, const char* object) {
    mark->call = static_cast<int32_t>(call);
    // Calls of several threads may name themselves at once; the reader bounds the text.
    size_t n = 0;
    if (object)
        while (n + 1 < kCallMarkObjectChars && object[n])
            ++n;
    if (n)
        std::memcpy(mark->object, object, n);
    mark->object[n] = '\0';
}

bool UnfinishedCallOf(const uint8_t* bytes, size_t size, UnfinishedCall* out) {
    CallMark mark;
    if (!bytes || size < sizeof mark)
        return false;
    std::memcpy(&mark, bytes, sizeof mark);
    if (mark.magic != kCallMarkMagic || mark.size != sizeof mark || mark.ended != 0 ||
        mark.calls <= 0)
        return false;
    if (out) {
        out->call = mark.call == static_cast<int32_t>(GuardedCall::Extract) ? GuardedCall::Extract
                                                                            : GuardedCall::Location;
        size_t n = 0;
        // The bytes come from a file, so no terminator is assumed: at most 259 characters are
        // taken and a zero is added.
        while (n + 1 < kCallMarkObjectChars && mark.object[n])
            ++n;
        std::memcpy(out->object, mark.object, n);
        out->object[n] = '\0';
    }
    return true;
}

} // namespace pdl::iconhandler
