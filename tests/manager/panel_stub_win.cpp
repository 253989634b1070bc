// Stands in for PDLPanel.exe beside the tray program: says that it was started.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (HANDLE started = OpenEventA(EVENT_MODIFY_STATE, FALSE, "PDLMgrTest_PanelStarted")) {
        SetEvent(started);
        CloseHandle(started);
    }
    return 0;
}
