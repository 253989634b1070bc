// Current icon readers: before the Appearance dialog opens, read back for the
// classified object what it shows now, its default and original icons, the last
// custom choice and the places they live, from the same registry values and ini
// files the writers store. Readers never write anything.
#pragma once

#include "shellext/appearance_context.h"

#include <windows.h>
#include <shlobj.h>

namespace pdl {

// Locations the dialog shows only as icons; kept for callers that print them.
struct ReaderLocations {
    char defaultPath[2][kPathCap]; // empty: none known (or the shell's own icon)
    int32_t defaultIndex[2];
};

// Fills the icon fields of a classified record. S_OK when the dialog may open,
// E_NOTIMPL when the object cannot be handled (no item list, or a reader refused).
// `where` (optional) receives the default locations.
HRESULT PrepareAppearance(AppearanceContext& ctx, HWND owner, ReaderLocations* where = nullptr);

// The readers, each on the record; false means the object is refused.
bool ReadClassIcons(AppearanceContext& ctx, char* defaultIcon, size_t cap);
HICON ReadShellIconsEntry(AppearanceContext& ctx, ReaderLocations* where);
bool ReadFolderIni(AppearanceContext& ctx, const char* iniPath);
bool ReadDriveIcons(AppearanceContext& ctx, char* location, size_t cap);
void ReadAutorunIcon(AppearanceContext& ctx, const char* iniPath);
bool ReadFileClassIcon(AppearanceContext& ctx, char* defaultIcon, size_t cap);
bool ReadCommandFileIcon(AppearanceContext& ctx);
bool ReadHandlerRecord(AppearanceContext& ctx);
bool ReadShortcutIcon(AppearanceContext& ctx, char* custom, size_t cap, ReaderLocations* where);
bool ReadInstallerShortcutIcon(AppearanceContext& ctx, char* location, size_t cap, int* index);
// LastSelection\<subkey>, value `valueName` (null: the default value), into the
// previous path and index.
bool ReadLastSelection(AppearanceContext& ctx, const char* subkey, const char* valueName);

// The index of the desktop's focused item through the desktop component; -1 when
// the desktop list view is missing or does not answer.
int32_t DesktopFocusItem();

} // namespace pdl
