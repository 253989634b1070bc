// The standard desktop icons of Vista's Desktop page: which class each box shows,
// how a stored flag reads, and the text rules around their labels and the panel
// shortcut. Pure: no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdl::panel {

struct DesktopIcon {
    int box;                // control id
    const char* clsid;      // the HideDesktopIcons value name
    const char* labelClsid; // whose localized name labels the box; null: the template's text
    bool shownWhenMissing;  // without a stored value
};
inline constexpr int kDesktopIconCount = 6;
extern const DesktopIcon kDesktopIcons[kDesktopIconCount];

// A stored DWORD decides (non-zero = hidden); without one the item's default.
bool DesktopIconShown(const DesktopIcon& icon, bool valuePresent, uint32_t value);

// "MODULE,-ID" (after the '@' and environment expansion) split at its last comma:
// the module and the string id made positive. False when either part is unusable.
bool SplitResourceReference(const char* text, char* module, size_t cap, unsigned* id);

// A shortcut target that is the panel: "pdlpanel.exe" anywhere in it, any case.
bool IsPanelTarget(const char* path);

} // namespace pdl::panel
