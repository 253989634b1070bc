/*
 * Turns an address inside a loaded module into that module's folder, using the allocation base as
 * the module handle and cutting the file name at its last backslash.
 */
#include "common/base/module_folder_win.h"

#include "common/base/text.h"

#include <windows.h>

namespace pdl {

namespace {

bool IsLeadByte(unsigned char c) {
    return ::IsDBCSLeadByte(c) != FALSE;
}

} // namespace

bool ModuleFolderAt(const void* address, char* out, size_t cap) {
    if (cap)
        out[0] = '\0';
    MEMORY_BASIC_INFORMATION info;
    if (!::VirtualQuery(address, &info, sizeof info) || !info.AllocationBase)
        return false;
    char path[MAX_PATH];
    const DWORD n =
        ::GetModuleFileNameA(static_cast<HMODULE>(info.AllocationBase), path, sizeof path);
    // A full buffer means the path was cut.
    if (n == 0 || n >= sizeof path)
        return false;
    path[n] = '\0';
    // Lead bytes matter: a trail byte can equal the backslash.
    char* slash = const_cast<char*>(FindLastChar(path, '\\', IsLeadByte));
    if (!slash)
        return false;
    *slash = '\0';
    return CopyText(out, cap, path);
}

} // namespace pdl
