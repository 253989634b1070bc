// Helpers the readers of every kind share (readers_support_win.cpp): bounded registry
// reads, icon loading, the shell's own icons, info tips, ini entries. Windows only.
#pragma once

#include "common/base/ini_win.h"
#include "common/base/registry_win.h"
#include "common/base/text.h"
#include "common/record/appearance_context_win.h"

#include <windows.h>

namespace pdl {

struct SpecialItemRow;

// The user's classes key, in front of a class path.
constexpr char kUserClassesPrefix[] = "Software\\Classes\\";

// The special item table's row of the record's object, or null.
const SpecialItemRow* RowOf(const AppearanceContext& ctx);
// The drive letter of the record's object (upper case), or 0.
char DriveLetter(const AppearanceContext& ctx);
// Whether a file holds icons (an icon file, or a program or library with a group icon).
bool HoldsIcons(const char* path);

// Puts an icon in a record slot, destroying the one it replaces.
void SetIcon(HICON& slot, HICON icon);
// The icon in use on a tab becomes the original (the object had it before any
// change): it moves to default icon 1, the place of the original, and its
// location to the original location.
void CurrentBecomesOriginal(AppearanceContext& ctx, int tab);

bool RegKeyExists(HKEY root, const char* path);
// A class value as the shell sees it: the user's classes first, then the machine's.
bool QueryClassesString(const char* path, const char* name, char* out, size_t cap);

// Environment references expanded within cap; false (out empty) when it does not fit.
bool ExpandText(const char* text, char* out, size_t cap);

// Icon `index` of `path` (references expanded) through the icon engine; null when none.
HICON LoadIconAt(const AppearanceContext& ctx, const char* path, int index);
// The shell's icon of the record's item.
HICON ItemShellIcon(const AppearanceContext& ctx, UINT extraFlags);
// The icon the shell draws for the record's item, at the display icon size when
// the shell names its location, else at the shell's icon size; null when none.
HICON ItemDisplayIcon(const AppearanceContext& ctx);
// The shell's closed (or open) folder icon.
HICON DirectoryIcon(bool open);
// The system image list's extra-large icon at an image index.
HICON ExtraLargeSystemIcon(int imageIndex);

bool FileStartsWithRiff(const char* path);
// SplitIconLocation with the code page's lead bytes.
bool SplitLocation(const char* text, char* path, size_t cap, int32_t* index);

// An ini file's icon entry as the writers expect to find it again: resolved
// against the ini file's folder, environment references kept where possible.
void ResolveIniEntry(const char* entry, const char* iniPath, char* out, size_t cap);
// The current tip, then the original one: present, it is parsed and counts as
// saved; absent, the original is the current tip.
void ReadTips(AppearanceContext& ctx, bool hasTip, const char* tipText, bool hasOriginal,
              const char* originalText);

// readers_file_type_win.cpp, for the shortcut readers too: the executable of
// a class's command ("%s\\Shell\\Open\\Command" and the like), and the
// HandlerRecord kept for `program` under HandlerData\\<extension>.
bool ClassCommandExecutable(const char* keyFormat, const char* className, char* out, size_t cap);
bool FindHandlerRecord(const char* extensionNoDot, const char* program, char* location, size_t cap);

// The "Shell Icons" number of the record's object (drives and object classes).
bool ShellIconsNumber(const AppearanceContext& ctx, int* number);

} // namespace pdl
