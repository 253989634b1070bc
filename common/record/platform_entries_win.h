// Optional system entry points, bound once by DetectPlatform: each is null where
// the system lacks it, and every caller checks.
#pragma once

#include <windows.h>

namespace pdl {

struct PlatformEntries {
    // msimg32.dll, Windows 98 and 2000 on.
    BOOL(WINAPI* alphaBlend)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
    // uxtheme.dll, XP family and Vista.
    HRESULT(WINAPI* enableThemeDialogTexture)(HWND, DWORD);
    // shell32 ordinal 660, the icon cache initialisation; XP family and Vista.
    BOOL(WINAPI* fileIconInit)(BOOL);
};

// Binds the entry points for the detected platform; libraries stay loaded.
void BindPlatformEntries();
const PlatformEntries& PlatformEntryPoints();

} // namespace pdl
