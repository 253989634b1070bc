// Internet shortcut (.url) files: the shell's class for them, and the file's own
// [InternetShortcut] entries for shells whose class cannot be asked for
// IShellLinkA. The readers and the shortcut writer both go through here, so that
// what one writes the other reads back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "common/record/appearance_context_win.h"

namespace pdl {

extern const CLSID kInternetShortcutClass;

// Whether the result of creating the Internet shortcut class for IShellLinkA
// means that the class is missing or cannot serve links: the file's own entries
// stand in for it then.
bool UseUrlFileEntries(HRESULT created);

struct UrlFileEntries {
    char url[kPathCap];
    char iconFile[kPathCap]; // empty: the shell's own icon of the target
    int32_t iconIndex;
};

// Reads URL, IconFile and IconIndex; a value too long for its field counts as
// absent. False when the file is missing or too large to be a shortcut.
[[nodiscard]] bool ReadUrlFileEntries(const char* path, UrlFileEntries* out);

// Sets IconFile and IconIndex, or removes both for an empty icon path. Every
// other entry of the file stays. False when a write was lost.
[[nodiscard]] bool WriteUrlFileIcon(const char* path, const char* iconFile, int index);

} // namespace pdl
