// PDLPanel.exe: the control panel.
#include <windows.h>

namespace pdl::panel {
int RunPanel(HINSTANCE instance, const char* commandLine, int show);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    // The whole command line: options are matched as substrings of it.
    return pdl::panel::RunPanel(instance, ::GetCommandLineA(), show);
}
