// The page units: one dialog procedure each, created by the frame on first use.
#pragma once

#include <windows.h>

namespace pdl::panel {

INT_PTR CALLBACK ViewPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FontPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DesktopPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ListPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AdvancedPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// The list page shows the items of page 3, 4 or 5 (Start Menu, System Icons, Cursor).
void ShowListItems(HWND listPage, int page, int iconSize, int rowHeight);

// Desktop page: "Enable &Desktop Support" set on by the "-ani" start.
void SetDesktopSupportOn(HWND desktopPage);
// Desktop page: "Trans&parent" cleared by the web content notice of Apply.
void ClearTransparent(HWND desktopPage);

} // namespace pdl::panel
