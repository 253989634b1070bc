// The system-wide look written the way the control panel's Apply writes it, for
// callers without the panel (pdltool's load-set and check --repair): stock icons
// through store copies, cursors, the shield switch, icon size, depth and metrics,
// the desktop's caption colors and animation. A caller journals a batch of them
// with JournalChange(SystemLookPlaces(), ...). Results are registry error codes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "config/settings.h"

namespace pdl::config {

enum class StockStore {
    User,    // "sysicon<n>.ico" in the per-user store (Start menu, object classes)
    Machine, // "machicon<n>.ico" in the machine store (system icons, overlays)
};

// "Shell Icons" value `slot` pointed at a new store copy of the first icon of
// `iconFile`; `blank`: an overlay turned off, copied as the machine store's
// "blank.ico". Slot 29 (the shortcut overlay) brings the shortcut arrows back, as
// the panel does. A copy of ours the value named before is deleted.
[[nodiscard]] LONG WriteStockIcon(int slot, StockStore store, const char* iconFile, bool blank);
// The value deleted: the Windows default. A copy of ours it named is deleted.
[[nodiscard]] LONG RemoveStockIcon(int slot);

// A cursor of the user's scheme from the file's bytes, kept as a copy in the
// per-user store ("sysicon<n>.cur" or ".ani"); `bytes` null: the Windows default.
// The system reloads its cursors when `reload` is set.
[[nodiscard]] LONG WriteCursor(const char* name, const void* bytes, size_t size, bool animated,
                               bool reload);
// The scheme's value deleted (the Windows default); a copy of ours it named goes too.
[[nodiscard]] LONG RemoveCursor(const char* name, bool reload);

[[nodiscard]] LONG WriteShieldsDown(bool down);
[[nodiscard]] LONG WriteShellIconSize(int size);
[[nodiscard]] LONG WriteShellIconDepth(int bitsPerPixel);

// Spacing and title font of the icon metrics, in force and stored for the user.
struct IconMetricsChoice {
    int horizontalSpacing, verticalSpacing, titleWrap;
    LOGFONTA font;
};
[[nodiscard]] bool ReadIconMetrics(IconMetricsChoice* out);
[[nodiscard]] bool WriteIconMetrics(const IconMetricsChoice& metrics);

// "ListviewShadow" (XP) with the change broadcast.
[[nodiscard]] LONG WriteDropShadow(bool on);

} // namespace pdl::config
