// Ini entries read straight from a file's bytes, as the profile functions read
// them, for callers that look at many files at once (one read each, no profile
// cache). No windows.h: also built natively.
#pragma once

#include <cstddef>

namespace pdl {

enum class IniLookup { Found, Missing, TooLong };

// The value of `key` in `section` of ANSI ini text: section and key names compared
// without case (ASCII), blanks around names and values dropped, one pair of
// double quotes around the value removed; the first section of that name and its
// first such key count. Found: `out` holds the value. Missing, or TooLong (the
// value needs more than cap-1 characters): `out` holds "".
IniLookup FindIniValue(const char* text, size_t size, const char* section, const char* key,
                       char* out, size_t cap);

} // namespace pdl
