// Stands in for the self-extracting sample package: writes one file into TMP.
#include <windows.h>

int main() {
    char folder[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("TMP", folder, sizeof folder);
    if (n == 0 || n >= sizeof folder - 32)
        return 3;
    lstrcatA(folder, "\\sample-extracted.txt");
    HANDLE file = CreateFileA(folder, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 4;
    DWORD written = 0;
    WriteFile(file, "sample", 6, &written, nullptr);
    CloseHandle(file);
    return 0;
}
