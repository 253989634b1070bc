// Which caption colors the desktop list view gets: at attach, after a lost hook,
// when the shell asks for its own, when web content comes and goes, and at
// unload. Pure: the Win32 side sends what these plans say.
#pragma once

#include "config/settings.h"

#include <cstdint>

namespace pdl::desktop {

// COLORREF of a transparent text background (CLR_NONE).
inline constexpr uint32_t kTransparentColor = 0xFFFFFFFFu;

// What to send to the list view; a field unset sends nothing.
struct ColorPlan {
    bool setText = false;
    uint32_t text = 0;
    bool setBackground = false;
    uint32_t background = 0;
    bool Any() const { return setText || setBackground; }
};

// `colors` null: the value could not be read. `webContent`: only for the
// re-apply after a lost hook; the first attach always honours transparency.
ColorPlan PlanAttachColors(const settings::TextColorSettings* colors, bool reapply,
                           bool webContent);

// The shell's own LVM_SETTEXTCOLOR / LVM_SETTEXTBKCOLOR, rewritten on its way.
uint32_t RewriteTextColorRequest(const settings::TextColorSettings* colors, uint32_t requested);
uint32_t RewriteBackgroundRequest(const settings::TextColorSettings* colors, bool webContent,
                                  uint32_t requested);

// The background to set when the web content flag changes to `webContent`
// (only transparent captions react); desktopColor is COLOR_BACKGROUND.
ColorPlan PlanWebContentSwitch(const settings::TextColorSettings* colors, bool webContent,
                               uint32_t desktopColor);

// Readable plain colors at unload: the desktop color behind white text, or black
// text when the nearest color to the inverted desktop color is black.
ColorPlan PlanUnloadColors(uint32_t desktopColor, uint32_t nearestToInverted);

} // namespace pdl::desktop
