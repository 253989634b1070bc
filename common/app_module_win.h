// Module-wide state of PDLApp.dll and the helpers its dialogs share.
#pragma once

#include <windows.h>

namespace pdl::app {

HINSTANCE OwnModule();
// The language pack while one is accepted, otherwise OwnModule().
HINSTANCE TextModule();
// Folder of the executable that loaded the library, without the last backslash.
const char* HostFolder();
bool Multibyte();
// The library's own pack: loads "PDLapp.lpk" of the host folder and keeps it when
// it was made for this version (no questions asked); frees it.
bool LoadOwnPack();
void FreeOwnPack();
// True when a file is a pack of PDLApp made for this version.
bool IsAcceptedAppPack(const char* path);
// The caption last given to DisplayAboutBox; message boxes about packs use it.
const char* DialogCaption();
void SetDialogCaption(const char* caption);

// Every dialog of the library: centred, left edge on a multiple of 8, tab texture.
void PrepareDialog(HWND dialog);
// Loads a text of the current text module (the library's own when the pack
// lacks it); empty when missing.
void LoadAppText(UINT id, char* buf, int cap);
// The module holding a dialog template: the pack when it has it, else the library.
HINSTANCE DialogModule(UINT templateId);
// A modal dialog of the library, from DialogModule.
INT_PTR AppDialogBox(UINT templateId, HWND owner, DLGPROC proc, LPARAM param);
// A warning message box with a text of the current text module (beeps first).
int ShowWarning(HWND owner, UINT textId, const char* caption);

// The per-user product key; the hosts of the maker's servers are kept there.
inline constexpr char kProductKey[] = "Software\\Quillory\\Pictora\\Deskline";
inline constexpr char kDefaultHost[] = "www.quillory.com";
// Reads a host setting (value name under kProductKey), or the default host.
void ReadHostSetting(const char* valueName, char* out, int cap);
void ReadHostSetting(const char* valueName, const char* defaultHost, char* out, int cap);
// Opens an http or https address in the default browser; anything else is ignored.
void OpenWebPage(HWND owner, const char* url);

} // namespace pdl::app
