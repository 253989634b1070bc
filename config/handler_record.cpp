/*
 * Derives the registry value name of a program from its path, and converts its icon record between
 * two texts and a fixed 524-byte block. The encoder and the decoder place the texts by the offsets
 * of HandlerRecord, so its layout decides what both read and write. The functions share no state.
 */
#include "config/handler_record.h"

#include <cstring>

namespace pdl::config {

bool HandlerValueName(const char* programPath, char* out, size_t cap, LeadBytePredicate isLead) {
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    if (!programPath)
        return false;
    const size_t len = std::strlen(programPath);
    // For "C:\a.exe" the length is 8 and index 4 holds the dot; "a.jpeg" fails, its index 2 being
    // "j".
    if (len < 4 || programPath[len - 4] != '.')
        return false;
    const char* slash = FindLastChar(programPath, '\\', isLead);
    const char* begin = slash ? slash + 1 : programPath;
    const char* end = programPath + len - 4;
    // "C:\.exe" puts begin and end both at 3, an empty name.
    if (begin >= end)
        return false;
    size_t n = 0;
    for (const char* p = begin; p < end && n < kHandlerValueNameChars;) {
        // A lead byte right before the extension counts as single, so that a pair never takes in
        // the dot.
        const bool lead = isLead && isLead(static_cast<unsigned char>(*p)) && p + 1 < end;
        const size_t width = lead ? 2 : 1;
        // Only whole characters go in: at n = 118 a double-byte one would make 120, so the name
        // ends at 118. The >= keeps room for the terminator.
        if (n + width > kHandlerValueNameChars || n + width >= cap)
            break;
        if (lead) {
            out[n++] = p[0];
            out[n++] = p[1];
        } else {
            out[n++] = (*p == ' ') ? '!' : *p;
        }
        p += width;
    }
    out[n] = '\0';
    return n > 0;
}

bool EncodeHandlerRecord(const char* programPath, const char* iconLocation,
                         unsigned char out[kHandlerRecordSize]) {
    if (!programPath || !iconLocation)
        return false;
    const size_t pathLen = std::strlen(programPath);
    const size_t iconLen = std::strlen(iconLocation);
    // At most 259 characters, so that the zero fill below leaves each text a terminator.
    if (pathLen >= kHandlerPathChars || iconLen >= kHandlerPathChars)
        return false;
    std::memset(out, 0, kHandlerRecordSize);
    // 524 is 0x20C, stored as 0C 02 00 00; the upper two bytes come from the memset.
    out[0] = static_cast<unsigned char>(kHandlerRecordSize & 0xFF);
    out[1] = static_cast<unsigned char>((kHandlerRecordSize >> 8) & 0xFF);
    std::memcpy(out + offsetof(HandlerRecord, programPath), programPath, pathLen);
    std::memcpy(out + offsetof(HandlerRecord, iconLocation), iconLocation, iconLen);
    return true;
}

bool DecodeHandlerRecord(const unsigned char* data, size_t size, HandlerRecord* out) {
    if (!data || !out || size != kHandlerRecordSize)
        return false;
    const uint32_t stored = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                            (static_cast<uint32_t>(data[2]) << 16) |
                            (static_cast<uint32_t>(data[3]) << 24);
    if (stored != kHandlerRecordSize)
        return false;
    out->size = stored;
    std::memcpy(out->programPath, data + offsetof(HandlerRecord, programPath), kHandlerPathChars);
    std::memcpy(out->iconLocation, data + offsetof(HandlerRecord, iconLocation), kHandlerPathChars);
    out->programPath[kHandlerPathChars - 1] = '\0';
    out->iconLocation[kHandlerPathChars - 1] = '\0';
    return true;
}

} // namespace pdl::config
