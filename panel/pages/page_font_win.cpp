// "Font" page (template 52): the icon title font.
#include <windows.h>

#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"

namespace pdl::panel {

INT_PTR CALLBACK FontPageProc(HWND page, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        InitPageDialog(page);
        return TRUE;
    }
    return FALSE;
}

// The icon title font is written with the Font page's settings (not yet built).
bool WriteTitleFont() {
    return false;
}

} // namespace pdl::panel
