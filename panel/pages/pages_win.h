// The page units: one dialog procedure each, created by the frame on first use.
#pragma once

#include <windows.h>

#include "panel/apply_pass.h"

namespace pdl::panel {

INT_PTR CALLBACK ViewPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FontPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DesktopPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ListPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AdvancedPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// The list page shows the items of page 3, 4 or 5 (Start Menu, System Icons, Cursor).
void ShowListItems(HWND listPage, int page, int iconSize, int rowHeight);

struct SystemItem;
// The pickers of the list pages (icon_picker_win.cpp): a file and icon index for a
// system item, a cursor file. False on Cancel.
bool ChooseItemIcon(HWND owner, const SystemItem& item, char* path, size_t cap, int* index);
bool BrowseForCursor(HWND owner, char* path, size_t cap);

// Desktop page: "Enable &Desktop Support" set on by the "-ani" start.
void SetDesktopSupportOn(HWND desktopPage);
// Desktop page: the "Desktop Animation" dialog; OK makes its value the edited one.
void ShowAnimationDialog(HWND owner);
// Vista's Desktop page (page_desktop_vista_win.cpp): the boxes from the registry
// and the desktop folder, and their clicks.
void InitVistaDesktopPage(HWND page);
bool OnVistaDesktopCommand(HWND page, WPARAM wParam);
// Desktop page: a system color or setting change resets the applied text colors.
void ResetDesktopColors();
// Desktop page: "Trans&parent" cleared by the web content notice of Apply.
void ClearTransparent(HWND desktopPage);

// The pages' parts of the Apply pass, each in its page's unit. A write returns
// false when it failed (the pass then reports the error once).

// System items of the list page: stock icons, cursors and the shield, in table order.
int SystemItemCount();
bool SystemItemPending(int index);
ItemKind SystemItemKind(int index);
bool WriteSystemItem(int index);
void ClearSystemItemChange(int index);

// View page: its settings read when the frame starts; the Icon Overlays dialog
// (overlay_dialog_win.cpp), whose OK leaves its choices pending on items 13, 14
// and 36; the shield's write; the notification option set through the shell's
// Taskbar properties (taskbar_options_win.cpp), false when they were not found.
void LoadViewSettings();
void ShowOverlaysDialog(HWND owner);
bool WriteShieldOverlay();
// Item writes of the two overlays: the empty icon's place in the machine store
// when the overlay's choice is None (false otherwise), and "IsShortcut" set
// again on the shortcut classes after the shortcut overlay is written.
bool OverlayNoneTarget(int slot, char* path, size_t cap);
bool RestoreShortcutArrows();
bool ApplyThroughTaskbarProperties(bool hideInactive);
bool WriteIconColorDepth();
bool WriteHideInactiveIcons();
bool WriteLargeIcons();
bool WriteIconSpacing();
void AskRestartForColorDepth();
// Font page
bool WriteTitleFont();
// Desktop page
bool WriteDesktopIconsShown(); // Vista: the icons shown and the panel shortcut
bool WriteDesktopSupport();    // others: support, tray icon, drop shadow, text colors
bool WriteAnimationSettings(bool sendFinalState);
// Advanced page: the icon cache (icon_cache_win.cpp). The rebuild is true when
// every step was done (the size away and back, the cache file gone).
bool RebuildSystemCache(bool quiet);
// A number under the user's WindowMetrics key, as the shell stores them (text).
bool WriteWindowMetric(const char* value, int number);
bool DeleteIconCacheFile(); // a missing file counts as deleted
void RepairInterruptedIconSize();
void RestartShell(); // Vista, after an overlay change: the notice, then the shell ended and started
// Ends the shell, deletes the cache file while it is down and (Vista) starts the
// shell again; true when the cache file was deleted.
bool RemoveDamagedCache();
// The "Remove Damaged Cache" button: the warnings, the procedure, then the restart.
void RemoveDamagedCacheAndReboot(HWND owner);
void RebootWindows(UINT exitFlags);
// WM_SETTINGCHANGE(SPI_SETNONCLIENTMETRICS, "WindowMetrics") to every top-level window.
void BroadcastWindowMetrics();
// Waits while the panel's windows keep answering; ends early on WM_QUIT.
void PumpingWait(DWORD milliseconds);
// Desktop icon layout, kept across changes that make the shell rearrange it (XP)
void TakeIconLayoutSnapshot();
void RestoreIconLayoutSnapshot();
void FreeIconLayoutSnapshot();

} // namespace pdl::panel
