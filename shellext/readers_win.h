// Helpers the readers share: bounded registry and ini reads, icon loading and the
// shell's own icons. Windows only.
#pragma once

#include "common/base/ini_win.h"
#include "common/base/text.h"
#include "common/record/appearance_context.h"

#include <windows.h>

namespace pdl {

// Puts an icon in a record slot, destroying the one it replaces.
void SetIcon(HICON& slot, HICON icon);
// The icon in use on a tab becomes the original (the object had it before any
// change): it moves to default icon 1, the place of the original, and its
// location to the original location.
void CurrentBecomesOriginal(AppearanceContext& ctx, int tab);

// The lead byte test of the code page, or null on single-byte systems.
LeadBytePredicate ScanLeadBytes();

// A REG_SZ or REG_EXPAND_SZ value that fits cap (terminator included); anything
// else, an oversized value too, is absent (out empty).
bool QueryRegString(HKEY root, const char* path, const char* name, char* out, size_t cap);
bool RegKeyExists(HKEY root, const char* path);
// A class value as the shell sees it: the user's classes first, then the machine's.
bool QueryClassesString(const char* path, const char* name, char* out, size_t cap);

// Environment references expanded within cap; false (out empty) when it does not fit.
bool ExpandText(const char* text, char* out, size_t cap);

// Icon `index` of `path` (references expanded) through the icon engine; null when none.
HICON LoadIconAt(const AppearanceContext& ctx, const char* path, int index);
// The shell's icon of the record's item.
HICON ItemShellIcon(const AppearanceContext& ctx, UINT extraFlags);
// The shell's closed (or open) folder icon.
HICON DirectoryIcon(bool open);
// The system image list's extra-large icon at an image index.
HICON ExtraLargeSystemIcon(int imageIndex);

bool FileStartsWithRiff(const char* path);
// SplitIconLocation with the code page's lead bytes.
bool SplitLocation(const char* text, char* path, size_t cap, int32_t* index);

// The "Shell Icons" number of the record's object (drives and object classes).
bool ShellIconsNumber(const AppearanceContext& ctx, int* number);

} // namespace pdl
