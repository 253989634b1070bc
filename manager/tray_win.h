// PDLMgr: keeps the desktop component loaded in the shell, with an optional
// notification icon whose menu opens the control panel or unloads the component.
#pragma once

#include <windows.h>

namespace pdl::tray {

int RunTray(HINSTANCE instance);

} // namespace pdl::tray
