// Bounded reads of registry strings: the one place a REG_SZ or REG_EXPAND_SZ
// value is read into a caller's buffer. Windows only.
#pragma once

#include <windows.h>

#include <cstddef>

namespace pdl {

// Value `value` (null: the default value) of an open key, when it is REG_SZ or
// REG_EXPAND_SZ and fits `cap` with its terminator (a stored string need not
// carry one). ERROR_SUCCESS, or the reason: the registry's own error,
// ERROR_INVALID_DATATYPE for another type, ERROR_MORE_DATA when it does not fit.
// `out` is empty on every failure; `type` (optional) receives the type found.
[[nodiscard]] LONG QueryRegString(HKEY key, const char* value, char* out, size_t cap,
                                  DWORD* type = nullptr);

// The same for a value of `path` under `root`, opened for reading only.
[[nodiscard]] LONG ReadRegString(HKEY root, const char* path, const char* value, char* out,
                                 size_t cap, DWORD* type = nullptr);

} // namespace pdl
