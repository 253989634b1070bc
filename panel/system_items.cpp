/*
 * Holds one constant table of 37 stock items and answers questions about its rows. A caller
 * fetches a row by item number, then hands that row to the listing and button rules, which look
 * only at its fields and the platform flags passed in. Cursor value names sit in a second table
 * reached by the same item number, so the order of both tables matters. Splitting a "path,index"
 * text stands apart from the tables. Nothing here keeps state between calls.
 */
#include "panel/system_items.h"

#include <cstdlib>
#include <cstring>

namespace pdl::panel {

namespace {

// Position is identity: kFirstCursorItem (21), kShieldItem (36) and kApplicationItem (16) point
// into this order, so inserting or moving a row means changing them too.
constexpr SystemItemRow kRows[kSystemItemCount] = {
    {kKindStartMenu, 19, 19, -1, 4, false},   // Programs
    {kKindStartMenu, 43, 43, -1, -1, true},   // Favorites
    {kKindStartMenu, 20, 20, -1, 2, false},   // Documents
    {kKindStartMenu, 21, 21, -1, 6, false},   // Settings
    {kKindStartMenu, 22, 22, -1, 3, false},   // Find
    {kKindStartMenu, 23, 23, -1, 15, false},  // Help
    {kKindStartMenu, 24, 24, -1, 5, false},   // Run
    {kKindStartMenu, 44, 44, -1, -1, true},   // Log Off
    {kKindStartMenu, 27, 27, -1, 7, false},   // Shut Down
    {kKindStartMenu, 25, 25, -1, 33, false},  // Suspend
    {kKindStartMenu, 26, 26, -1, 32, false},  // Undock
    {kKindSystemIcon, 3, 3, -1, 11, false},   // Closed Folder
    {kKindSystemIcon, 4, 4, -1, 18, false},   // Open Folder
    {kKindSystemIcon, 29, 29, -1, -1, false}, // Shortcut
    {kKindSystemIcon, 28, 28, -1, 34, false}, // Share
    {kKindSystemIcon, 34, 34, -1, -1, false}, // Desktop
    {kKindSystemIcon, 2, 2, -1, -1, false},   // Application
    {kKindSystemIcon, 40, 40, -1, 26, false}, // Audio CD
    {kKindSystemIcon, 10, 10, -1, 29, false}, // Network Drive Offline
    {kKindSystemIcon, 0, 0, -1, 37, false},   // Default Icon
    {kKindSystemIcon, 1, 1, -1, -1, false},   // Default Document
    {kKindCursor, 32514, -1, -1, 0, false},   // Wait
    {kKindCursor, 32650, -1, -1, 1, false},   // AppStarting
    {kKindCursor, 32512, -1, -1, 2, false},   // Arrow
    {kKindCursor, 32515, -1, -1, 3, false},   // Crosshair
    {kKindCursor, 32651, -1, -1, 4, false},   // Help
    {kKindCursor, 32513, -1, -1, 5, false},   // IBeam
    {kKindCursor, 32648, -1, -1, 6, false},   // No
    {kKindCursor, 32646, -1, -1, 7, false},   // SizeAll
    {kKindCursor, 32643, -1, -1, 8, false},   // SizeNESW
    {kKindCursor, 32645, -1, -1, 9, false},   // SizeNS
    {kKindCursor, 32642, -1, -1, 10, false},  // SizeNWSE
    {kKindCursor, 32644, -1, -1, 11, false},  // SizeWE
    {kKindCursor, 32516, -1, -1, 12, false},  // UpArrow
    {kKindCursor, 32649, -1, -1, 13, false},  // Hand
    {kKindCursor, 32631, -1, -1, 14, false},  // NWPen
    {kKindShield, -1, -1, 72, -1, false},     // security shield
};

constexpr const char* kCursorValues[] = {
    "Wait",     "AppStarting", "Arrow",    "Crosshair", "Help",    "IBeam", "No",    "SizeAll",
    "SizeNESW", "SizeNS",      "SizeNWSE", "SizeWE",    "UpArrow", "Hand",  "NWPen",
};
// Catches a cursor row added without its name, or the reverse: 36 - 21 must equal the 15 names. It
// checks the count only; the order has to be kept by hand.
static_assert(sizeof kCursorValues / sizeof kCursorValues[0] == kShieldItem - kFirstCursorItem);

constexpr int kApplicationItem = 16;

} // namespace

SystemItemRow SystemItemRowFor(int index, bool xpOrVista, bool imageresPresent) {
    if (index < 0 || index >= kSystemItemCount)
        index = kShieldItem;
    // Works on a copy, so the override below never reaches the shared table.
    SystemItemRow row = kRows[index];
    if (index == kApplicationItem && xpOrVista && imageresPresent) {
        row.shell32 = -1;
        row.imageres = 10;
    }
    return row;
}

const char* CursorValueName(int index) {
    if (index < kFirstCursorItem || index >= kShieldItem)
        return nullptr;
    // Item 21 gives "Wait" and item 35 gives "NWPen"; the shield, 36, has no name.
    return kCursorValues[index - kFirstCursorItem];
}

bool ListedOnPage(const SystemItemRow& row, int page, const ListPlatform& platform) {
    // The slot test keeps out the shield, whose slot is -1, even if its own kind were passed as
    // the page.
    if (row.kind != page || row.slot < 0)
        return false;
    if (row.needsDesktopUpdate && !platform.desktopUpdate)
        return false;
    if (page == kKindSystemIcon) {
        if (row.slot == kShareSlot || row.slot == kShortcutSlot)
            return false;
        // Slots 10 (Network Drive Offline) and 40 (Audio CD) drop out on both systems, while the
        // folder slots 3 and 4 below drop out on Vista alone.
        if ((platform.xp || platform.vista) && (row.slot == 10 || row.slot == 40))
            return false;
        if (platform.vista && (row.slot == 3 || row.slot == 4))
            return false;
    }
    return true;
}

bool UseDefaultOnSelect(const SystemItemRow& row, bool isDefault, bool coolPresent) {
    if (row.kind == kKindCursor)
        return !isDefault;
    return row.shell32 >= 0 || (coolPresent && row.library >= 0);
}

bool UseDefaultAfterClear(const SystemItemRow& row, bool coolPresent) {
    // Slots below 40 pass whatever the library says. Favorites (43, library -1) fails, and Audio
    // CD (40, library 26) passes only when coolPresent is true.
    return !(row.slot >= 40 && (!coolPresent || row.library < 1));
}

bool SplitIconLocation(const char* text, char* path, size_t cap, int* index,
                       LeadBytePredicate isLead) {
    if (!text || !path || cap == 0 || !index)
        return false;
    // Both outputs are reset before anything can fail, so a refusal after this point leaves an
    // empty path and index 0.
    path[0] = '\0';
    *index = 0;
    const char* comma = FindLastChar(text, ',', isLead);
    const size_t length = comma ? static_cast<size_t>(comma - text) : std::strlen(text);
    // Equality is refused as well, because the terminator needs the last byte: a 10-character path
    // needs a cap of at least 11.
    if (length >= cap)
        return false;
    std::memcpy(path, text, length);
    path[length] = '\0';
    if (comma) {
        const char* digits = comma + 1;
        while (*digits == ' ')
            ++digits;
        char* end = nullptr;
        const long value = std::strtol(digits, &end, 10);
        // "a.dll,-5" gives -5, while "a,b.ico" is refused because no digits follow the comma.
        // Numbers too large for a long are clamped by strtol and so fail the range test. The path,
        // already copied, is emptied again.
        if (end == digits || value < -65535 || value > 65535) {
            path[0] = '\0';
            return false;
        }
        *index = static_cast<int>(value);
    }
    return true;
}

} // namespace pdl::panel
