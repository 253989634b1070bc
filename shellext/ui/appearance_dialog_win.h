// The Appearance dialog: the frame (template 50) with its tab control and one
// page by object kind, working on its own copy of the record.
#pragma once

#include "common/record/appearance_context_win.h"

#include <windows.h>

namespace pdl::ui {

// Opens the dialog for a classified, prepared record; the dialog takes over the
// record's handles (TakeAppearanceCopy). Modal: returns when the dialog closes
// (the result is 0). Modeless: returns the dialog window (null when it could
// not be made), left to the calling thread's message loop.
HWND OpenAppearanceDialog(AppearanceContext& ctx, HWND owner, bool modal);

// Appearance dialogs open now in this process: the extension stays loaded while
// any is open.
long OpenAppearanceDialogs();

} // namespace pdl::ui

namespace pdl::ui {
// Releases the help library the dialog loaded on first use (at unload).
void ReleaseHelpLibrary();
} // namespace pdl::ui
