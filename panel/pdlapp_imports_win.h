// PDLApp's exports that the panel binds by import (by ordinal; see PDLApp_panel.def).
// The types follow common/pdlapp_ordinals_win.h.
#pragma once

#include <windows.h>

extern "C" {
int WINAPI LoadPDLAppResources(HWND owner, int reload);
HINSTANCE WINAPI FreePDLAppResources(int flag);
void WINAPI GetLocalFonts(HFONT* controlFont, HFONT* iconFont);
INT_PTR WINAPI DisplayAboutBox(HWND owner, const char* caption);
BOOL WINAPI IsMBCSEnvironment();
int WINAPI NetOptions(HWND owner);
int WINAPI CheckProductVersion(HWND owner);
int WINAPI CheckFirstRun(int ignored);
}
