// Rules of the View page that need no window: the icon color depth and its
// dialog, the two spacing edits, the overlay states read from the registry, and
// the spacing kept across a change of icon size. Pure: no windows.h.
#pragma once

#include <cstdint>

#include "common/base/text.h"

namespace pdl::panel {

// Icon color depth ("Shell Icon BPP"): decimal text, 4 when missing or not a
// positive number.
inline constexpr int kDefaultIconDepth = 4;
int ParseIconDepth(const char* text);
// The text after "Maximum Icon Colors: " for a depth: 4 "16", 16 "65 thousand",
// anything else "16 million" (string numbers).
unsigned DepthNameString(int depth);
// The Icon Color Depth dialog's notice for the display's depth.
unsigned DepthNoticeString(int displayDepth);
// Its three buttons (0: 4 bits, 1: 16 bits, 2: 24 bits).
inline constexpr int kDepthButtons = 3;
int DepthButtonFor(int depth);
int DepthOfButton(int button);
// A button whose depth is above the display's is disabled.
bool DepthButtonEnabled(int button, int displayDepth);
// The edited depth after OK: the checked button's depth, unless that button
// already stands for the edited depth (a depth of 32 shows as 24 and stays 32).
int DepthAfterDialog(int edited, int checkedButton);

// Spacing beyond the icon, as the two edits show it.
inline constexpr int kSpacingMin = 0, kSpacingMax = 150;
struct SpacingEdit {
    int shown;    // the number the edit holds afterwards
    bool beep;    // not a number, or out of range
    bool rewrite; // the edit's text must be set to `shown`
};
// The edit's text after a change; `previous` is the number it showed before.
SpacingEdit ReadSpacingEdit(const char* text, int previous);
// A stored spacing as shown: minus the icon size, within 0 to 150 (a stored
// value of 0 or 100000 shows sanely and is not written back by itself).
int ShownSpacing(int spacing, int iconSize);
// "Use Large Icons" turned on adds 16 to a spacing, off takes 16 away.
inline constexpr int kLargeIconSize = 48, kNormalIconSize = 32;
int SpacingForIconSize(int spacing, bool largeOn);

// Overlay states: the choice in the low 4 bits.
enum OverlayChoice : uint32_t {
    kOverlayDefault = 0,
    kOverlayNone = 1,
    kOverlayCustom = 2,
    kShieldsOn = 0,
    kShieldsOff = 1,
};
inline constexpr uint32_t kOverlayChoiceMask = 0x0F;
// The "Shell Icons" value of slot 29 (shortcut) or 28 (share), null when
// missing: default when it names shell32.dll at the slot, none for blank.ico,
// else custom; compared in lower case.
uint32_t OverlayChoiceFor(const char* value, int slot, LeadBytePredicate isLead);
// "ShieldsDown" (null when missing): shields off when it starts with "1".
uint32_t ShieldChoiceFor(const char* shieldsDown);
// Its stored text for a shield choice.
const char* ShieldsDownText(uint32_t choice);
// The panel's own icon (position in its file) that "None" installs as blank.ico:
// 1, and on Vista 2 for the shortcut.
int BlankIconIndex(int slot, bool vista);

} // namespace pdl::panel
