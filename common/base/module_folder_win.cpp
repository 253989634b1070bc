#include "common/base/module_folder_win.h"

#include "common/base/text.h"

#include <windows.h>

namespace pdl {

namespace {

bool IsLeadByte(unsigned char c) {
    return ::IsDBCSLeadByte(c) != FALSE;
}

#ifdef _WIN64
bool HoldsPanel(const char* folder) {
    char panel[MAX_PATH];
    return FormatText(panel, sizeof panel, "%s\\pdlpanel.exe", folder) &&
           ::GetFileAttributesA(panel) != INVALID_FILE_ATTRIBUTES;
}
#endif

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

bool ProgramsFolderAt(const void* address, char* out, size_t cap) {
    if (!ModuleFolderAt(address, out, cap))
        return false;
#ifdef _WIN64
    if (HoldsPanel(out))
        return true;
    char* slash = const_cast<char*>(FindLastChar(out, '\\', IsLeadByte));
    if (!slash)
        return true;
    char candidate[MAX_PATH];
    // The folder above ("...\\Pictora Deskline\\x64").
    if (CopyText(candidate, sizeof candidate, out)) {
        candidate[slash - out] = '\0';
        if (HoldsPanel(candidate))
            return CopyText(out, cap, candidate);
    }
    // The same name in the 32-bit program folder (from the environment: this runs
    // in DllMain too, where the shell's folder calls may not be made).
    char programs32[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableA("ProgramFiles(x86)", programs32, sizeof programs32);
    if (n > 0 && n < sizeof programs32 &&
        FormatText(candidate, sizeof candidate, "%s%s", programs32, slash) && HoldsPanel(candidate))
        return CopyText(out, cap, candidate);
#endif
    return true;
}

} // namespace pdl
