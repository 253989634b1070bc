#include "common/base/file_bytes_win.h"

#include <windows.h>

#include "common/base/scoped_win.h"

namespace pdl {

bool ReadSmallFile(const char* path, size_t limit, std::string* out) {
    out->clear();
    ScopedHandle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    DWORD high = 0;
    const DWORD size = ::GetFileSize(file.Get(), &high);
    if ((size == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) || high || size > limit)
        return false;
    out->resize(size);
    DWORD read = 0;
    if (size && (!::ReadFile(file.Get(), &(*out)[0], size, &read, nullptr) || read != size)) {
        out->clear();
        return false;
    }
    return true;
}

} // namespace pdl
