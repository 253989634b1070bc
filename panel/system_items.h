// The table of the shell's stock icons, Start-menu icons, cursors and the shield
// that the list pages edit, which of them each page lists on which system, and
// the rules of the list page's buttons. Pure: no windows.h.
#pragma once

#include <cstddef>

#include "common/base/text.h"

namespace pdl::panel {

enum ItemKindCode : int {
    kKindStartMenu = 3,
    kKindSystemIcon = 4,
    kKindCursor = 5,
    kKindShield = 15,
};

struct SystemItemRow {
    int kind;
    int slot;     // "Shell Icons" index; for cursors the stock cursor id; -1 for the shield
    int shell32;  // default icon index in SHELL32.DLL, -1 none
    int imageres; // default in imageres.dll when shell32 is -1
    int library;  // icon index in cool.dll; for cursors the name index n
    bool needsDesktopUpdate;
};

inline constexpr int kSystemItemCount = 37;
inline constexpr int kFirstCursorItem = 21;
inline constexpr int kShieldItem = 36;
inline constexpr unsigned kFirstItemNameString = 2048; // + entry number
inline constexpr int kShareSlot = 28, kShortcutSlot = 29;

// Row `index` as it stands on this system (XP and Vista take "Application" from
// imageres.dll; where that library is missing, as on XP, from shell32 as
// before). Index out of range gives the shield row.
SystemItemRow SystemItemRowFor(int index, bool xpOrVista, bool imageresPresent = true);

// The registry value name of a cursor entry under "Control Panel\Cursors" (fixed:
// a language pack translates only the shown name); null for other entries.
const char* CursorValueName(int index);

struct ListPlatform {
    bool xp = false;
    bool vista = false;
    bool desktopUpdate = false;
};

// Whether page 3, 4 or 5 lists the row (the Shortcut and Share overlays never).
bool ListedOnPage(const SystemItemRow& row, int page, const ListPlatform& platform);

// "Use &Default" when the selection changes: a cursor unless it is the default
// already; an icon with a shell32 default, or a cool.dll default that exists.
bool UseDefaultOnSelect(const SystemItemRow& row, bool isDefault, bool coolPresent);
// ... after "&Clear Update".
bool UseDefaultAfterClear(const SystemItemRow& row, bool coolPresent);

// A location text "path,index" split at its last comma (index 0 without one; an
// index that is not a decimal number is refused). False when the path does not fit.
bool SplitIconLocation(const char* text, char* path, size_t cap, int* index,
                       LeadBytePredicate isLead);

} // namespace pdl::panel
