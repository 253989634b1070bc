// A stand-in for the shell process: copied as explorer.exe, it waits (making no
// window, so that nothing else starts on its account) until it is ended or a minute
// has passed.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ::Sleep(60000);
    return 0;
}
