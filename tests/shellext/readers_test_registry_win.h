// Registry values the reader tests put in place.
#pragma once

#include <windows.h>

#include <string>

namespace pdl::test {

// Creates the key below root if it is missing and stores text in it as REG_SZ. A null name writes
// the key's default value, and false means the create or the write failed.
inline bool SetRegString(HKEY root, const std::string& path, const char* name,
                         const std::string& text) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return false;
    // The size of a string value counts the terminating null, hence the + 1.
    LONG rc = ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>(text.size() + 1));
    ::RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

} // namespace pdl::test
