// The system items of the list pages at run time (system_items_win.cpp): one
// entry per row of the table, with its pictures, location and pending choice.
#pragma once

#include <windows.h>

#include "common/base/scoped_win.h"
#include "panel/system_items.h"

namespace pdl::panel {

struct SystemItem {
    int number = 0; // table order
    SystemItemRow row{};
    ScopedIcon large, small;
    bool sharedPicture = false; // stock cursor or resource icon: not ours to destroy
    int chosenIndex = 0;        // icons: index in the chosen file; cursors: 1 = default
    int chosenSlot = 0;         // 1-based in the chosen-file list, 0 = none
    bool changed = false;
    bool useAsIs = false; // Apply writes the chosen file itself (Use Default)
    char name[80] = {};
    char nameString[80] = {};
    char location[MAX_PATH] = {};
    char previousLocation[MAX_PATH] = {};
};

// Entry `number` of the table, built on first use; null when out of range.
SystemItem* FindSystemItem(int number);
// The entry from the registry again; its pending choice is dropped.
void LoadSystemItem(SystemItem& item);
// "&Clear Update": reloaded, and no longer counted as changed.
void ClearSystemItemUpdate(SystemItem& item);
// A choice for an icon entry (file empty: the Windows default); false when the
// file has no icon at the index or the chosen-file list cannot grow.
bool SetChosenIcon(SystemItem& item, const char* file, int index);
// A cursor file (its first picture), or the Windows default; false when nothing changed.
bool SetChosenCursor(SystemItem& item, const char* file);
// The file and index last chosen for the item (its LastSelection value); false
// when none is recorded or the value is unusable.
bool LastChosenIcon(const SystemItem& item, char* path, size_t cap, int* index);
bool SetCursorDefault(SystemItem& item);

} // namespace pdl::panel
