#include "common/base/shell_folder_win.h"

#include <windows.h>

#include "common/base/text.h"

namespace pdl {

namespace {

using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);

GetFolderPathFn BindGetFolderPath() {
    HMODULE shell = ::GetModuleHandleA("shell32.dll");
    if (!shell)
        shell = ::LoadLibraryA("shell32.dll");
    FARPROC fn = shell ? ::GetProcAddress(shell, "SHGetFolderPathA") : nullptr;
    if (!fn) {
        HMODULE folder = ::LoadLibraryA("shfolder.dll");
        fn = folder ? ::GetProcAddress(folder, "SHGetFolderPathA") : nullptr;
    }
    return reinterpret_cast<GetFolderPathFn>(reinterpret_cast<void*>(fn));
}

} // namespace

bool ShellFolderPath(int csidl, char* out, size_t cap) {
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    static GetFolderPathFn fn = BindGetFolderPath();
    char path[MAX_PATH] = "";
    if (!fn || FAILED(fn(nullptr, csidl, nullptr, 0, path)) || !path[0])
        return false;
    return CopyText(out, cap, path);
}

} // namespace pdl
