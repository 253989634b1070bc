// Bounded reads of registry strings: the one place a REG_SZ or REG_EXPAND_SZ
// value is read into a caller's buffer; and a value kept byte for byte, to be
// put back later. Windows only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "common/base/wow64_win.h"

namespace pdl {

// Registry views. On 64-bit Windows a 32-bit program's HKLM\Software, and with
// it HKCR\CLSID, is a view of its own (Wow6432Node) that the 64-bit shell never
// reads; file types and HKCU are one for both widths. The product reads and writes
// such keys where the shell does (the 64-bit view) in either width, and keeps the
// 32-bit view's copy for 32-bit programs (their file dialogs) through the writers.
enum class RegView {
    Shell, // the shell's: the 64-bit view on 64-bit Windows
    Wow64, // the 32-bit programs' view of a redirected key on 64-bit Windows
};

// A key that has two views on 64-bit Windows and that the product uses in the
// shell's (HKLM\Software but its file types and the Run key, HKCR\CLSID); false
// everywhere on 32-bit Windows.
bool IsRedirectedKey(HKEY root, const char* path);
// The access flag that selects the view (KEY_WOW64_64KEY / KEY_WOW64_32KEY), or
// 0 where the key has one view only.
REGSAM ViewAccess(HKEY root, const char* path, RegView view = RegView::Shell);
// RegOpenKeyExA / RegCreateKeyExA (empty class) / RegDeleteKey in that view.
[[nodiscard]] LONG OpenRegKey(HKEY root, const char* path, REGSAM access, HKEY* out,
                              RegView view = RegView::Shell);
[[nodiscard]] LONG CreateRegKey(HKEY root, const char* path, REGSAM access, HKEY* out,
                                RegView view = RegView::Shell);
[[nodiscard]] LONG DeleteRegKey(HKEY root, const char* path, RegView view = RegView::Shell);

// Sets value `name` (null: the default value) of root\path, making the key, in
// one view; or deletes it (a value or key already gone is no error).
[[nodiscard]] LONG WriteRegValueInView(HKEY root, const char* path, const char* name, DWORD type,
                                       const void* data, DWORD size, RegView view);
[[nodiscard]] LONG DeleteRegValueInView(HKEY root, const char* path, const char* name,
                                        RegView view);
// The same in every view the key has: the shell's and, for a redirected key on
// 64-bit Windows, the 32-bit programs' (whose file dialogs read it). The result
// is the shell's view's; the other view follows as it can.
[[nodiscard]] LONG WriteRegStringEachView(HKEY root, const char* path, const char* name,
                                          const char* value);
[[nodiscard]] LONG DeleteRegValueEachView(HKEY root, const char* path, const char* name);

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

// The names of the values of `path` under `root` (at most `limit`; a name
// longer than 255 characters is passed over). Empty when the key cannot be opened.
std::vector<std::string> RegValueNames(HKEY root, const char* path, size_t limit = 65536);

// One value as it stands, with its type and bytes, so that it can be written
// back exactly (a user's value this system replaces, or one a failed write
// must restore). Larger values are refused, never cut.
struct RegValueCopy {
    static constexpr DWORD kCap = 1024;
    bool present = false;
    DWORD type = REG_NONE;
    DWORD size = 0;
    BYTE data[kCap] = {};

    // Reads `value` of an open key. A missing value is a success with present
    // false; ERROR_MORE_DATA for a value larger than kCap.
    [[nodiscard]] LONG Read(HKEY key, const char* value);
    // Writes the copy as `value` of an open key; a copy of a missing value
    // deletes it (a missing value counts as deleted).
    [[nodiscard]] LONG WriteTo(HKEY key, const char* value) const;
};

} // namespace pdl
