// A stand-in for the shell process: copied as explorer.exe, it waits (making no
// window, so that nothing else starts on its account) until it is ended, or ten
// minutes have passed (ctest's limit of the test: however slow the machine, the
// test ends it first).
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ::Sleep(600000);
    return 0;
}
