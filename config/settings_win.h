// Registry side of the settings tree: typed readers and writers of the desktop
// options, and bounded helpers for the product's and Windows' keys. Results are
// registry error codes; readers of the typed values never fail and give the
// default for anything missing or unreadable.
#pragma once

#include <windows.h>

#include "common/base/registry_win.h"
#include "common/base/scoped_win.h"
#include "config/settings.h"

namespace pdl::settings {

HKEY RootKey(Hive hive);

// Keys. Create uses RegCreateKeyExA with an empty class.
LONG OpenKey(HKEY root, const char* path, REGSAM access, ScopedKey* out);
LONG CreateKey(HKEY root, const char* path, REGSAM access, ScopedKey* out);
// subkey relative to ProductKey; null or empty is ProductKey itself.
LONG OpenProductKey(const char* subkey, REGSAM access, ScopedKey* out);
LONG CreateProductKey(const char* subkey, REGSAM access, ScopedKey* out);

// String values. A reader takes REG_SZ and REG_EXPAND_SZ (unexpanded; type
// tells which). It never cuts: a value that needs more than cap characters with
// its terminator gives ERROR_MORE_DATA, any other type ERROR_INVALID_DATATYPE,
// and on every failure buf holds "".
// The product's names for the one bounded string read (common/base/registry_win.h).
inline LONG QueryString(HKEY key, const char* value, char* buf, size_t cap, DWORD* type = nullptr) {
    return QueryRegString(key, value, buf, cap, type);
}
inline LONG ReadString(HKEY root, const char* path, const char* value, char* buf, size_t cap) {
    return ReadRegString(root, path, value, buf, cap);
}
LONG ReadProductString(const char* subkey, const char* value, char* buf, size_t cap);
// Writers store REG_SZ, creating the key when needed.
LONG SetString(HKEY key, const char* value, const char* text);
LONG WriteString(HKEY root, const char* path, const char* value, const char* text);
LONG WriteProductString(const char* subkey, const char* value, const char* text);

// REG_DWORD values of exactly 4 bytes; anything else is ERROR_INVALID_DATATYPE.
LONG ReadDword(HKEY root, const char* path, const char* value, DWORD* out);
LONG WriteDword(HKEY root, const char* path, const char* value, DWORD data);

// REG_BINARY values: ERROR_MORE_DATA when larger than cap, ERROR_INVALID_DATATYPE
// for another type; size receives the length read.
LONG ReadBinary(HKEY root, const char* path, const char* value, void* buf, DWORD cap, DWORD* size);
LONG WriteBinary(HKEY root, const char* path, const char* value, const void* data, DWORD size);

// Deleting a value that is not there counts as done (ERROR_SUCCESS).
LONG DeleteValue(HKEY root, const char* path, const char* value);
LONG DeleteProductValue(const char* subkey, const char* value);

// Desktop options. present (optional) tells whether a readable value was found.
DesktopFlags ReadDesktopFlags(bool* present = nullptr);
LONG WriteDesktopFlags(const DesktopFlags& flags);
TextColorSettings ReadTextColorSettings(bool* present = nullptr);
LONG WriteTextColorSettings(const TextColorSettings& colors);
// A missing Animation key reads 0 (configured false); an existing key whose
// default value cannot be read reads 1 (configured true).
AnimationSettings ReadAnimationSettings(bool* configured = nullptr);
LONG WriteAnimationSettings(const AnimationSettings& animation);

} // namespace pdl::settings
