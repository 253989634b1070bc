/* Stands in for pdlpanel.exe: writes its command line to runas.txt beside itself. */
#include <windows.h>

/* Leaves its own command line in a file for the waiting test to read; a failure to find its folder
   or create the file returns 1. */
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH), written = 0;
    char* slash = NULL;
    HANDLE file;
    const char* text = GetCommandLineA();
    if (n == 0 || n >= MAX_PATH)
        return 1;
    for (char* p = path; *p; ++p)
        if (*p == '\\')
            slash = p;
    /* The backslash, "runas.txt" and the terminator need 11 characters. */
    if (!slash || (size_t)(slash - path) + 12 >= MAX_PATH)
        return 1;
    lstrcpyA(slash + 1, "runas.txt");
    file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    WriteFile(file, text, (DWORD)lstrlenA(text), &written, NULL);
    CloseHandle(file);
    return 0;
}
