// What the frame and the pages of the Appearance dialog share.
#pragma once

#include "common/record/appearance_context_win.h"

#include <windows.h>

namespace pdl::ui {

// Page messages sent by the frame.
constexpr UINT kPageApply = WM_APP + 10;     // run the kind's apply step; lParam 1 for Apply
constexpr UINT kPageTabChanged = WM_APP + 11; // the tab control's selection changed
constexpr UINT kPageSnapshot = WM_USER + 1;   // themed first paint: take the background
constexpr UINT kPageWarning = WM_APP + 12;    // the file-type warning, informational form

// The page template of a kind; 0 for a kind without a page.
int PageTemplate(ObjectKind kind);
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The kind's own page content at WM_INITDIALOG: texts, visible buttons, the
// initial choice of each tab.
void InitPageContent(HWND page, AppearanceContext& ctx);
// The kind's apply step; true when the dialog's follow-up may run.
bool ApplyPageContent(HWND page, AppearanceContext& ctx);

// Pending change of one tab, as the Apply button sees it.
bool TabPending(const AppearanceContext& ctx, int tab);
// Enables "&Apply" on the frame.
void EnableApply(const AppearanceContext& ctx, bool enable);

// Loads string `id` formatted with one argument.
void FormatResource(char* out, size_t cap, UINT id, const char* argument);

} // namespace pdl::ui
