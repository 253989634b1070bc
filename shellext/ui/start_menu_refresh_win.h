// After a Start menu item's icon changed: open the shell's Taskbar properties
// off screen and confirm them, which makes the Start menu reload its icons.
#pragma once

#include <windows.h>

namespace pdl::ui {

// Gives up silently when the shell lacks Options_RunDLL or the sheet does not
// appear within 100 attempts.
void RefreshStartMenu(HWND dialog);

} // namespace pdl::ui
