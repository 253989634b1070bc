// The per-program icon record that the icon handler serves to the shell, and the
// rule that names its registry value. Fixed layout shared with stored data and
// with the icon handler. No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/base/text.h"

namespace pdl::config {

constexpr size_t kHandlerPathChars = 260;
constexpr uint32_t kHandlerRecordSize = 524;
// Longest value name; longer program names are cut.
constexpr size_t kHandlerValueNameChars = 119;

struct HandlerRecord {
    uint32_t size; // little-endian, always kHandlerRecordSize
    char programPath[kHandlerPathChars];
    char iconLocation[kHandlerPathChars];
};
static_assert(sizeof(HandlerRecord) == 524, "HandlerRecord is 524 bytes");
static_assert(offsetof(HandlerRecord, size) == 0, "size at 0");
static_assert(offsetof(HandlerRecord, programPath) == 4, "program path at 4");
static_assert(offsetof(HandlerRecord, iconLocation) == 264, "icon location at 264");

// Value name of a program: its file name without the 4-character extension, spaces
// as "!", at most 119 characters (never cutting a double-byte character). False for
// a path whose fourth character from the end is not "." or whose name is empty.
bool HandlerValueName(const char* programPath, char* out, size_t cap, LeadBytePredicate isLead);

// Serialises a record into exactly kHandlerRecordSize bytes (zero-padded). False when
// either text does not fit its field; nothing is written then.
bool EncodeHandlerRecord(const char* programPath, const char* iconLocation,
                         unsigned char out[kHandlerRecordSize]);

// Reads stored bytes back. Only a block of exactly 524 bytes whose size field says
// 524 is a record; both texts come back terminated even when the block has no zero.
bool DecodeHandlerRecord(const unsigned char* data, size_t size, HandlerRecord* out);

} // namespace pdl::config
