// Stands in for hhctrl.ocx beside a copy of the product, found the way the
// product finds the real one (LoadLibrary by name, then HtmlHelpA): each call is
// written as one line "owner class|owner caption|file|command|data" to the file
// that PDL_HELP_RECORD names.
#include <windows.h>

#include <cstdio>

extern "C" HWND WINAPI HtmlHelpA(HWND owner, const char* file, UINT command, DWORD_PTR data) {
    char record[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableA("PDL_HELP_RECORD", record, sizeof record);
    if (!length || length >= sizeof record)
        return nullptr;
    char ownerClass[64] = "", caption[256] = "";
    if (owner) {
        ::GetClassNameA(owner, ownerClass, sizeof ownerClass);
        ::GetWindowTextA(owner, caption, sizeof caption);
    }
    if (FILE* out = std::fopen(record, "ab")) {
        std::fprintf(out, "%s|%s|%s|%u|%lu\n", ownerClass, caption, file ? file : "(null)",
                     command, static_cast<unsigned long>(data));
        std::fclose(out);
    }
    return nullptr;
}
