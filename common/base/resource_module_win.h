// The module that texts and dialogs come from: the component itself, or its
// language pack while one is loaded.
#pragma once

#include <windows.h>

namespace pdl {

HINSTANCE ResourceModule();
void SetResourceModule(HINSTANCE module);

// Loads string `id` into buf (always terminated); false and an empty text when missing.
bool LoadText(UINT id, char* buf, int cap);

// A message box with a text from the string table; errors get the stop icon and beep.
int ShowTextMessage(HWND owner, UINT textId, const char* caption, UINT flags);

} // namespace pdl
