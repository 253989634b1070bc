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
[[nodiscard]] LONG OpenKey(HKEY root, const char* path, REGSAM access, ScopedKey* out);
[[nodiscard]] LONG CreateKey(HKEY root, const char* path, REGSAM access, ScopedKey* out);
// subkey relative to ProductKey; null or empty is ProductKey itself.
[[nodiscard]] LONG OpenProductKey(const char* subkey, REGSAM access, ScopedKey* out);
[[nodiscard]] LONG CreateProductKey(const char* subkey, REGSAM access, ScopedKey* out);

// String values. A reader takes REG_SZ and REG_EXPAND_SZ (unexpanded; type
// tells which). It never cuts: a value that needs more than cap characters with
// its terminator gives ERROR_MORE_DATA, any other type ERROR_INVALID_DATATYPE,
// and on every failure buf holds "".
// The product's names for the one bounded string read (common/base/registry_win.h).
[[nodiscard]] inline LONG QueryString(HKEY key, const char* value, char* buf, size_t cap, DWORD* type = nullptr) {
    return QueryRegString(key, value, buf, cap, type);
}
[[nodiscard]] inline LONG ReadString(HKEY root, const char* path, const char* value, char* buf, size_t cap) {
    return ReadRegString(root, path, value, buf, cap);
}
[[nodiscard]] LONG ReadProductString(const char* subkey, const char* value, char* buf, size_t cap);
// Writers store REG_SZ, creating the key when needed.
[[nodiscard]] LONG SetString(HKEY key, const char* value, const char* text);
[[nodiscard]] LONG WriteString(HKEY root, const char* path, const char* value, const char* text);
[[nodiscard]] LONG WriteProductString(const char* subkey, const char* value, const char* text);

// Best effort, only for values whose loss costs no more than the value itself
// (a remembered folder or choice, the color dialog's custom colors, the crash
// guard's marks): the write is tried and a failure dropped on purpose. Every
// other write checks its result.
void SetStringBestEffort(HKEY key, const char* value, const char* text);
void WriteProductStringBestEffort(const char* subkey, const char* value, const char* text);
void WriteBinaryBestEffort(HKEY root, const char* path, const char* value, const void* data,
                           DWORD size);

// REG_DWORD values of exactly 4 bytes; anything else is ERROR_INVALID_DATATYPE.
[[nodiscard]] LONG ReadDword(HKEY root, const char* path, const char* value, DWORD* out);
[[nodiscard]] LONG WriteDword(HKEY root, const char* path, const char* value, DWORD data);

// REG_BINARY values: ERROR_MORE_DATA when larger than cap, ERROR_INVALID_DATATYPE
// for another type; size receives the length read.
[[nodiscard]] LONG ReadBinary(HKEY root, const char* path, const char* value, void* buf, DWORD cap, DWORD* size);
[[nodiscard]] LONG WriteBinary(HKEY root, const char* path, const char* value, const void* data, DWORD size);

// Deleting a value that is not there counts as done (ERROR_SUCCESS).
[[nodiscard]] LONG DeleteValue(HKEY root, const char* path, const char* value);
[[nodiscard]] LONG DeleteProductValue(const char* subkey, const char* value);

// A value exactly as it stands, type and bytes (a missing key or value gives a
// copy of nothing), and written back so (a copy of nothing deletes the value).
[[nodiscard]] LONG ReadValueCopy(HKEY root, const char* path, const char* value, RegValueCopy* out);
[[nodiscard]] LONG WriteValueCopy(HKEY root, const char* path, const char* value,
                                  const RegValueCopy& copy);

// Desktop options. present (optional) tells whether a readable value was found.
DesktopFlags ReadDesktopFlags(bool* present = nullptr);
[[nodiscard]] LONG WriteDesktopFlags(const DesktopFlags& flags);
TextColorSettings ReadTextColorSettings(bool* present = nullptr);
[[nodiscard]] LONG WriteTextColorSettings(const TextColorSettings& colors);
// A missing Animation key reads 0 (configured false); an existing key whose
// default value cannot be read reads 1 (configured true).
AnimationSettings ReadAnimationSettings(bool* configured = nullptr);
[[nodiscard]] LONG WriteAnimationSettings(const AnimationSettings& animation);

} // namespace pdl::settings
