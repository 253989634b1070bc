// Class identifiers as 16 plain bytes (the layout of a GUID) and their text form.
// No windows.h: also built natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdl {

struct ClassId {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(ClassId) == 16, "a class identifier is 16 bytes");

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" plus the terminator.
constexpr size_t kClassIdTextCap = 39;

bool EqualClassIds(const ClassId& a, const ClassId& b);
bool IsNullClassId(const ClassId& id);
// True when the first four bytes are not all zero (the rule for "has a class").
bool HasClassIdPrefix(const ClassId& id);

// Upper-case text form; false (and an empty text) when cap is too small.
bool FormatClassId(const ClassId& id, char* out, size_t cap);
// Parses "{...}" in either case; the text must end after the closing brace.
bool ParseClassId(const char* text, ClassId* out);

// Reads and writes the in-memory byte layout (little-endian fields).
ClassId ClassIdFromBytes(const unsigned char* bytes16);

} // namespace pdl
