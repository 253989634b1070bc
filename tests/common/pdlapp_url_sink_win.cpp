// Stands in for the browser (and other programs the library starts): appends its
// command line to the file named by PDL_URL_SINK, so that tests see what was started.
#include <windows.h>

int main() {
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("PDL_URL_SINK", path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return 3;
    HANDLE file =
        CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 4;
    const char* line = GetCommandLineA();
    DWORD written = 0;
    WriteFile(file, line, lstrlenA(line), &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
    CloseHandle(file);
    return 0;
}
