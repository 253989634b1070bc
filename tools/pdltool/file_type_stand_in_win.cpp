/*
 * Creates an empty file named after the extension and records its path only once that has worked,
 * so the destructor takes an empty path as nothing to delete.
 */
#include "tools/pdltool/file_type_stand_in_win.h"

#include <windows.h>

#include <cstring>

namespace pdltool {

FileTypeStandIn::FileTypeStandIn(const char* extension) {
    // The extension becomes part of a path: ".txt" passes, "txt" and ".a\b" leave Path() empty.
    if (!extension || extension[0] != '.' || std::strpbrk(extension, "\\/:*?\"<>| ") ||
        std::strlen(extension) > 16)
        return;
    char temp[MAX_PATH];
    const DWORD n = ::GetTempPathA(sizeof temp, temp);
    // A result past the buffer size is the length needed, with no path written.
    if (n == 0 || n >= sizeof temp)
        return;
    const std::string folder = std::string(temp) + "pdltool-file-types";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\file" + extension;
    // A folder that couldn't be made shows up here as a failed open; a leftover file is emptied.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    ::CloseHandle(file);
    path_ = path;
}

FileTypeStandIn::~FileTypeStandIn() {
    if (path_.empty())
        return;
    ::DeleteFileA(path_.c_str());
    ::RemoveDirectoryA(path_.substr(0, path_.rfind('\\')).c_str()); // when nothing else is there
}

} // namespace pdltool
