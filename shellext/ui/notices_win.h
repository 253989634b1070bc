// The Appearance dialog's notices: the animation size notice (template 66) and
// the file-type warning (template 68).
#pragma once

#include "common/record/appearance_context_win.h"

#include <windows.h>

namespace pdl::ui {

// After an animated custom icon was picked: when its frames are not the desktop
// icon size and the notice is not switched off, beep and show it.
void ShowSizeNoticeIfNeeded(HWND page, AppearanceContext& ctx);

// The file-type warning; confirming: "Continue" (IDOK) or Cancel (IDCANCEL),
// else OK only. Returns IDOK or IDCANCEL.
int ShowFileTypeWarning(HWND owner, AppearanceContext& ctx, bool confirming);

} // namespace pdl::ui
