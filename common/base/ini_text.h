// Ini entries read straight from a file's bytes, as the profile functions read
// them, for callers that look at many files at once (one read each, no profile
// cache). No windows.h: also built natively.
#pragma once

#include <cstddef>
#include <string>

namespace pdl {

enum class IniLookup { Found, Missing, TooLong };

// The value of `key` in `section` of ANSI ini text: section and key names compared
// without case (ASCII), blanks around names and values dropped, one pair of
// double quotes around the value removed; the first section of that name and its
// first such key count. Found: `out` holds the value. Missing, or TooLong (the
// value needs more than cap-1 characters): `out` holds "".
IniLookup FindIniValue(const char* text, size_t size, const char* section, const char* key,
                       char* out, size_t cap);

// Line edits of ANSI ini text that keep every other byte as it was: a user's
// spacing, case, comments, line ends and a last line without one. The entry is
// found as FindIniValue finds it.

// The bytes after the '=' of `key` to its line's end, blanks and quotes kept.
bool FindIniRawValue(const std::string& text, const char* section, const char* key,
                     std::string* out);
// Puts `value` after the '=' of the key's line, the name as it is written and the
// line end kept; a missing key becomes "key=value" next to the entry `near`
// (after it, or before it when `before`) when there is one, else after the
// section's last entry (a missing section is added at the end). Adding and then
// removing an entry gives back the very bytes there were.
void SetIniRawValue(std::string& text, const char* section, const char* key,
                    const std::string& value, const char* near = nullptr, bool before = false);
// The same, but an entry that is there keeps the blanks around its value: only
// the value itself changes, so that putting the old value back restores the line.
void SetIniValue(std::string& text, const char* section, const char* key, const std::string& value,
                 const char* near = nullptr, bool before = false);
// Removes the key's line and its line end (a last line without one takes the
// line end before it). False when there was none.
bool RemoveIniEntry(std::string& text, const char* section, const char* key);

} // namespace pdl
