#include "common/base/ini_win.h"

#include "common/base/scoped_win.h"
#include "common/base/text.h"

#include <windows.h>

namespace pdl {

namespace {

// Ini files the product opens are small; anything larger is not one of them.
constexpr LONGLONG kMaxIniBytes = 1 << 20;

} // namespace

IniFile ProbeIniFile(const char* path) {
    ScopedHandle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return IniFile::Missing;
    DWORD high = 0;
    DWORD low = ::GetFileSize(file.Get(), &high);
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR)
        return IniFile::Missing;
    return high == 0 && static_cast<LONGLONG>(low) <= kMaxIniBytes ? IniFile::Readable
                                                                   : IniFile::Oversized;
}

bool ReadIniText(const char* iniPath, const char* section, const char* key, const char* fallback,
                 char* out, size_t cap) {
    out[0] = '\0';
    DWORD n =
        ::GetPrivateProfileStringA(section, key, fallback, out, static_cast<DWORD>(cap), iniPath);
    // A value that filled the buffer was cut: it is not the value that is stored.
    if (n + 1 >= cap) {
        CopyText(out, cap, fallback ? fallback : "");
        return false;
    }
    return true;
}

} // namespace pdl
