// Per-user settings of the product family, the system metrics reader and fonts.
#include "common/app_module_win.h"
#include "common/app_text.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"

namespace {

constexpr char kClassName[] = "Pictora";

// The registry keeps these two types as plain bytes and does not promise a closing null, so the
// reader below has to check for it.
bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

} // namespace

extern "C" {

// Reads one value under the key that BuildSettingsKey makes from group and section, and returns a
// Win32 error code. The value's type is not handed back, so the caller has to know what was
// stored. Any failure after the check of data and size leaves a zero in the first byte, so a
// caller that expects text finds an empty string even when it ignores the result.
LONG WINAPI ReadPDLRegistryCurrentUser(const char* group, const char* section,
                                       const char* valueName, void* data, DWORD size) {
    char* bytes = static_cast<char*>(data);
    if (!bytes || size == 0)
        return ERROR_INVALID_PARAMETER;
    char path[512];
    LONG rc = ERROR_INVALID_PARAMETER;
    if (pdl::app::BuildSettingsKey(path, sizeof path, group, section)) {
        pdl::ScopedKey key;
        rc = ::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, key.Put());
        if (rc == ERROR_SUCCESS) {
            DWORD type = 0;
            DWORD got = size;
            rc = ::RegQueryValueExA(key.Get(), valueName, nullptr, &type,
                                    reinterpret_cast<BYTE*>(bytes), &got);
            // A stored text that fills the buffer exactly has no terminator; a
            // caller would read past its buffer.
            if (rc == ERROR_SUCCESS && IsStringType(type) && (got == 0 || bytes[got - 1] != '\0')) {
                // With a size of 16 and 5 stored bytes without a terminator, bytes[5] becomes the
                // zero. With 16 such bytes there is no room for one, and the call fails instead of
                // cutting the text.
                if (got < size)
                    bytes[got] = '\0';
                else
                    rc = ERROR_MORE_DATA;
            }
        }
    }
    if (rc != ERROR_SUCCESS)
        bytes[0] = '\0';
    return rc;
}

// Null data deletes the value, size 0 stores data as a null-terminated REG_SZ text, and another
// size stores that many bytes as REG_BINARY. Text should come with size 0: as binary it would miss
// the terminator check that ReadPDLRegistryCurrentUser makes for string types.
LONG WINAPI WritePDLRegistryCurrentUser(const char* group, const char* section,
                                        const char* valueName, const void* data, DWORD size) {
    char path[512];
    if (!pdl::app::BuildSettingsKey(path, sizeof path, group, section))
        return ERROR_INVALID_PARAMETER;
    pdl::ScopedKey key;
    DWORD disposition = 0;
    LONG rc =
        ::RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, const_cast<char*>(kClassName),
                          REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.Put(), &disposition);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!data)
        return ::RegDeleteValueA(key.Get(), valueName);
    const BYTE* bytes = static_cast<const BYTE*>(data);
    if (size == 0) {
        // The length counts the terminator, so "ab" is stored as 3 bytes.
        const DWORD length = static_cast<DWORD>(lstrlenA(static_cast<const char*>(data))) + 1;
        return ::RegSetValueExA(key.Get(), valueName, 0, REG_SZ, bytes, length);
    }
    return ::RegSetValueExA(key.Get(), valueName, 0, REG_BINARY, bytes, size);
}

// Opens the key without creating it, so a missing key comes back as the error of the open call.
LONG WINAPI DeletePDLRegistryCurrentUser(const char* group, const char* section,
                                         const char* valueName) {
    char path[512];
    if (!pdl::app::BuildSettingsKey(path, sizeof path, group, section))
        return ERROR_INVALID_PARAMETER;
    pdl::ScopedKey key;
    LONG rc = ::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_SET_VALUE, key.Put());
    if (rc != ERROR_SUCCESS)
        return rc;
    return ::RegDeleteValueA(key.Get(), valueName);
}

// The buffer must hold the key's largest value; the read is bounded by that size.
LONG WINAPI GetSystemLogfont(const char* valueName, void* buffer) {
    if (!buffer)
        return ERROR_INVALID_PARAMETER;
    pdl::ScopedKey key;
    LONG rc = ::RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop\\WindowMetrics", 0,
                              KEY_READ, key.Put());
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD largest = 0;
    rc = ::RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, &largest, nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD size = largest;
    return ::RegQueryValueExA(key.Get(), valueName, nullptr, nullptr, static_cast<BYTE*>(buffer),
                              &size);
}

// Either pointer may be null when that font is not wanted. Fonts made by CreateFontIndirectA
// belong to the caller, who deletes them; the stock font needs no deletion. A font that could not
// be made is returned as null.
void WINAPI GetLocalFonts(HFONT* controlFont, HFONT* iconFont) {
    if (!controlFont && !iconFont)
        return;
    LOGFONTA iconTitle{};
    const bool haveIconTitle =
        ::SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof iconTitle, &iconTitle, 0) != FALSE;
    if (iconFont)
        *iconFont = haveIconTitle ? ::CreateFontIndirectA(&iconTitle) : nullptr;
    if (!controlFont)
        return;
    HFONT stock = static_cast<HFONT>(::GetStockObject(ANSI_VAR_FONT));
    if (!pdl::app::Multibyte()) {
        *controlFont = stock;
        return;
    }
    char face[LF_FACESIZE] = "";
    pdl::ScopedKey key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                        "System\\CurrentControlSet\\control\\FontAssoc\\Associated DefaultFonts", 0,
                        KEY_QUERY_VALUE, key.Put()) == ERROR_SUCCESS) {
        DWORD type = 0;
        // One byte is held back for the terminator set below. A longer name fails with
        // ERROR_MORE_DATA and counts as no name.
        DWORD size = sizeof face - 1;
        if (::RegQueryValueExA(key.Get(), "FontPackage", nullptr, &type,
                               reinterpret_cast<BYTE*>(face), &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            face[0] = '\0';
        face[sizeof face - 1] = '\0';
    }
    if (face[0]) {
        LOGFONTA font{};
        ::GetObjectA(stock, sizeof font, &font);
        pdl::CopyText(font.lfFaceName, sizeof font.lfFaceName, face);
        // The stock font gives height and weight; the default character set and width 0 let the
        // font mapper fit the new face.
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfWidth = 0;
        // The high four bits, the font family, are kept and the pitch bits are replaced.
        font.lfPitchAndFamily = (font.lfPitchAndFamily & 0xF0) | VARIABLE_PITCH;
        *controlFont = ::CreateFontIndirectA(&font);
    } else {
        *controlFont = haveIconTitle ? ::CreateFontIndirectA(&iconTitle) : nullptr;
    }
}

} // extern "C"
