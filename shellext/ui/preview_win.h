// The page's preview: the still icons of each template, and the animated
// preview of an animated cursor chosen as the custom icon, played with its own
// timing on window timers (multimedia timers on the 9x family).
#pragma once

#include "common/record/appearance_context_win.h"

#include <windows.h>

namespace pdl::ui {

// Loads the current tab's custom animation and starts it; false when it cannot
// be read (nothing plays).
bool StartPreview(HWND page, AppearanceContext& ctx);
// Ends playing and frees what it made; waits for a running tick first.
void StopPreview(HWND page, AppearanceContext& ctx);
// The still preview of the page's template, drawn into the page's DC.
void DrawStillPreview(HWND page, AppearanceContext& ctx, HDC dc);
// While playing: the frame of the current step again (after the page repainted).
void RedrawCurrentFrame(HWND page, AppearanceContext& ctx);
// Invalidates the preview place (or both places of the folder page).
void InvalidatePreview(HWND page, bool twoIcons);
// The S x S square centred in place 1107.
void ComputePreviewSquare(HWND page, AppearanceContext& ctx);
// Window timer tick (identifier kPreviewTimer).
constexpr UINT_PTR kPreviewTimer = 7;
void PreviewTick(HWND page);
// The themed first paint: the background under the preview, then the preview.
void TakePreviewSnapshot(HWND page, AppearanceContext& ctx);
// Deletes the snapshot (page closing).
void DeletePreviewSnapshot(AppearanceContext& ctx);
// The desktop icon size S (48 on Vista, else "Shell Icon Size", 32 by default).
int DesktopIconSize();

// Tests: the frames shown so far (step positions in order) are reported here.
using PreviewObserver = void (*)(int step, int frame, DWORD tickCount);
void SetPreviewObserver(PreviewObserver observer);

} // namespace pdl::ui

namespace pdl::ui {
// Visual styles are in use (the page shows the tab's background).
bool PlatformThemed();
} // namespace pdl::ui
