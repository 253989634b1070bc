// Bounded reads of ini files through the profile functions. Windows only.
#pragma once

#include <cstddef>

namespace pdl {

// Whether an ini file can be read: missing (or unreadable), or larger than any
// ini file the shell or this system writes.
enum class IniFile { Missing, Readable, Oversized };
IniFile ProbeIniFile(const char* path);

// GetPrivateProfileString with a value that filled the buffer counted as cut:
// false, and out holds the fallback.
bool ReadIniText(const char* iniPath, const char* section, const char* key, const char* fallback,
                 char* out, size_t cap);

} // namespace pdl
