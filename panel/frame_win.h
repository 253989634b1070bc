// What the frame offers its pages, and the frame's own pieces that other units call.
#pragma once

#include <windows.h>

namespace pdl::panel {

inline constexpr char kFrameClass[] = "VivUroroFrame";

// Start-up pieces
bool RegisterFrameClass(HINSTANCE instance);
HWND CreateFrameWindow(HINSTANCE instance);
HWND CreateFrameDialog();

// Every dialog of the panel: centred on the screen, left edge on a multiple of 8.
void CentreOnScreen(HWND dialog);
// Message boxes captioned "Pictora Deskline", text from the resource module.
int ShowPanelMessage(HWND owner, UINT textId, UINT flags);
// Vista features that change machine settings: true when the process may; otherwise
// the administrator notice is shown and false returned. Always true before Vista.
bool RequireAdministrator(HWND owner);
// The out-of-memory notice (stop beep and icon).
void ShowOutOfMemory(HWND owner);
// Pages call this at WM_INITDIALOG (themed tab background where the system has one).
void InitPageDialog(HWND page);

// Enables or disables "A&pply" from the settings pairs and the changed items.
void RecomputeApply();
// The OK and "A&pply" buttons; closeAfter is true for OK.
void ApplyFromButton(bool closeAfter);
// The Apply pass; true when an error was reported.
bool RunApply();

// The desktop list view (with the desktop's WorkerW fallback); null when missing.
HWND FindPanelDesktopListView();
// Loads every page's settings; false when there is no desktop list view.
bool LoadPanelSettings();

// Page switching for a tab position (TCN_SELCHANGE).
void SelectPageForTab(int position);
HWND PageWindow(int page);
// When the list page is current: its icon size and row height again, refilled.
void RefillListPage();

// Help
void ShowHelpMenu(HWND button);
void ShowHelpContents(HWND owner);
void ShowContextHelp(HWND owner, DWORD context);
void HandleHelpCommand(HWND frame, UINT command);

// Frame messages with their own units
LRESULT HandleLoadLanguage(HWND frame, WPARAM load, LPARAM rebuild);
void HandleSettingChange(HWND frame);

// One message of the panel's thread fetched and dispatched (the frame dialog's
// through IsDialogMessage); false at WM_QUIT, whose code goes to quitCode.
bool PumpMessage(int* quitCode);

// Modes of the command line
int RunHostMode(const char* objectPath);
void RunStartAnimation();
bool RunQuietRebuild(); // false when a step of the rebuild failed

// "Shell Icon Size" of the window metrics; 32 when missing or unreadable.
int CurrentShellIconSize();

// Item list of Start Menu, System Icons and Cursor (filled by their page).
void ReloadItems();

} // namespace pdl::panel
