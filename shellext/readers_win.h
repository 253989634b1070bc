// Current icon readers: before the Appearance dialog opens, read back for the
// classified object what it shows now, its default and original icons, the last
// custom choice and the places they live, from the same registry values and ini
// files the writers store. Readers never write anything.
#pragma once

#include "common/record/appearance_context_win.h"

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

} // namespace pdl

namespace pdl {

// Hosted mode for a named object (a path, or "::{CLSID}"): classified as the control
// panel's hosted mode does, then read. The record is reset first; on anything but
// Ready it may hold partial facts, and its handles are the caller's to release.
enum class ObjectReading { Ready, UnknownName, NotOffered, Refused };
ObjectReading ReadObjectByName(const char* name, AppearanceContext& ctx, HWND owner,
                               ReaderLocations* where);

} // namespace pdl
