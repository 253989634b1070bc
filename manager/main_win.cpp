// PDLMgr.exe: the program entry only.
#include "manager/tray_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return pdl::tray::RunTray(instance);
}
