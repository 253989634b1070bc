#include "common/base/registry_win.h"

#include "common/base/scoped_win.h"
#include "common/base/text.h"

#include <cstring>

namespace pdl {

namespace {

// Case-insensitive: does `path` begin with the key name `name` (whole components)?
const char* AfterComponent(const char* path, const char* name) {
    size_t i = 0;
    for (; name[i]; ++i) {
        if (AsciiUpper(path[i]) != AsciiUpper(name[i]))
            return nullptr;
    }
    if (path[i] == '\\')
        return path + i + 1;
    return path[i] == '\0' ? path + i : nullptr;
}

} // namespace

bool IsRedirectedKey(HKEY root, const char* path) {
    if (!IsWindows64() || !path)
        return false;
    if (root == HKEY_CLASSES_ROOT)
        return AfterComponent(path, "CLSID") != nullptr;
    if (root != HKEY_LOCAL_MACHINE)
        return false;
    const char* rest = AfterComponent(path, "Software");
    if (!rest)
        return false;
    // Under Classes only the class identifiers are split; file types are shared.
    if (const char* classes = AfterComponent(rest, "Classes"))
        return AfterComponent(classes, "CLSID") != nullptr;
    // Windows starts the Run entries of both views; the tray program's is the 32-bit
    // setup's, in the 32-bit view, where the panel keeps it.
    if (AfterComponent(rest, "Microsoft\\Windows\\CurrentVersion\\Run"))
        return false;
    return true;
}

REGSAM ViewAccess(HKEY root, const char* path, RegView view) {
    if (!IsRedirectedKey(root, path))
        return 0;
    return view == RegView::Shell ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

LONG OpenRegKey(HKEY root, const char* path, REGSAM access, HKEY* out, RegView view) {
    return ::RegOpenKeyExA(root, path, 0, access | ViewAccess(root, path, view), out);
}

LONG CreateRegKey(HKEY root, const char* path, REGSAM access, HKEY* out, RegView view) {
    char emptyClass[1] = "";
    return ::RegCreateKeyExA(root, path, 0, emptyClass, REG_OPTION_NON_VOLATILE,
                             access | ViewAccess(root, path, view), nullptr, out, nullptr);
}

LONG WriteRegValueInView(HKEY root, const char* path, const char* name, DWORD type,
                         const void* data, DWORD size, RegView view) {
    HKEY key = nullptr;
    LONG rc = CreateRegKey(root, path, KEY_SET_VALUE, &key, view);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = ::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
    return rc;
}

LONG DeleteRegValueInView(HKEY root, const char* path, const char* name, RegView view) {
    HKEY key = nullptr;
    LONG rc = OpenRegKey(root, path, KEY_SET_VALUE, &key, view);
    if (rc == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = ::RegDeleteValueA(key, name);
    ::RegCloseKey(key);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG WriteRegStringEachView(HKEY root, const char* path, const char* name, const char* value) {
    const DWORD size = static_cast<DWORD>(std::strlen(value) + 1);
    const LONG rc = WriteRegValueInView(root, path, name, REG_SZ, value, size, RegView::Shell);
    if (rc == ERROR_SUCCESS && IsRedirectedKey(root, path))
        (void)WriteRegValueInView(root, path, name, REG_SZ, value, size, RegView::Wow64);
    return rc;
}

LONG DeleteRegValueEachView(HKEY root, const char* path, const char* name) {
    const LONG rc = DeleteRegValueInView(root, path, name, RegView::Shell);
    if (rc == ERROR_SUCCESS && IsRedirectedKey(root, path))
        (void)DeleteRegValueInView(root, path, name, RegView::Wow64);
    return rc;
}

LONG DeleteRegKey(HKEY root, const char* path, RegView view) {
    const REGSAM flag = ViewAccess(root, path, view);
    const char* leaf = flag ? FindLastChar(path, '\\', nullptr) : nullptr;
    if (!leaf)
        return ::RegDeleteKeyA(root, path);
    // RegDeleteKeyA names no view (RegDeleteKeyExA is 64-bit Windows' only): the
    // parent opened in the view holds the key of that view.
    char parentPath[1024];
    const size_t length = static_cast<size_t>(leaf - path);
    if (length >= sizeof parentPath)
        return ERROR_BUFFER_OVERFLOW;
    memcpy(parentPath, path, length);
    parentPath[length] = '\0';
    ScopedKey parent;
    const LONG rc = ::RegOpenKeyExA(root, parentPath, 0, KEY_ENUMERATE_SUB_KEYS | flag, parent.Put());
    return rc == ERROR_SUCCESS ? ::RegDeleteKeyA(parent.Get(), leaf + 1) : rc;
}

LONG QueryRegString(HKEY key, const char* value, char* out, size_t cap, DWORD* type) {
    if (!out || cap == 0)
        return ERROR_INVALID_PARAMETER;
    out[0] = '\0';
    if (type)
        *type = REG_NONE;
    DWORD found = REG_NONE;
    // The registry call takes a 32-bit size, so a larger cap is clamped rather than wrapped.
    DWORD size = cap > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(cap);
    LONG rc = ::RegQueryValueExA(key, value, nullptr, &found, reinterpret_cast<BYTE*>(out), &size);
    if (rc != ERROR_SUCCESS) {
        out[0] = '\0';
        return rc;
    }
    if (found != REG_SZ && found != REG_EXPAND_SZ) {
        out[0] = '\0';
        return ERROR_INVALID_DATATYPE;
    }
    // Stored strings need not carry their terminator; one that fills the
    // buffer exactly without it does not fit.
    if (size > 0 && out[size - 1] != '\0') {
        // With cap 4, three unterminated bytes get their terminator at index 3, while four leave
        // no room for it.
        if (size >= cap) {
            out[0] = '\0';
            return ERROR_MORE_DATA;
        }
        out[size] = '\0';
    } else if (size == 0) {
        out[0] = '\0';
    }
    if (type)
        *type = found;
    return ERROR_SUCCESS;
}

LONG ReadRegString(HKEY root, const char* path, const char* value, char* out, size_t cap,
                   DWORD* type) {
    if (!out || cap == 0)
        return ERROR_INVALID_PARAMETER;
    out[0] = '\0';
    if (type)
        *type = REG_NONE;
    ScopedKey key;
    const LONG rc = OpenRegKey(root, path, KEY_QUERY_VALUE, key.Put());
    return rc == ERROR_SUCCESS ? QueryRegString(key.Get(), value, out, cap, type) : rc;
}

LONG RegValueCopy::Read(HKEY key, const char* value) {
    present = false;
    type = REG_NONE;
    size = kCap;
    const LONG rc = ::RegQueryValueExA(key, value, nullptr, &type, data, &size);
    // Absence is recorded as a state of its own, so that WriteTo can restore it by deleting the
    // value.
    if (rc == ERROR_FILE_NOT_FOUND) {
        type = REG_NONE;
        size = 0;
        return ERROR_SUCCESS;
    }
    // The copy stays marked as absent here, so WriteTo after a failed Read would delete the value;
    // check the result first.
    if (rc != ERROR_SUCCESS) {
        size = 0;
        return rc;
    }
    present = true;
    return ERROR_SUCCESS;
}

LONG RegValueCopy::WriteTo(HKEY key, const char* value) const {
    if (!present) {
        const LONG rc = ::RegDeleteValueA(key, value);
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
    }
    return ::RegSetValueExA(key, value, 0, type, data, size);
}

std::vector<std::string> RegValueNames(HKEY root, const char* path, size_t limit) {
    std::vector<std::string> names;
    ScopedKey key;
    if (::RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0; names.size() < limit; ++i) {
        char name[256];
        DWORD size = sizeof name;
        const LONG rc =
            ::RegEnumValueA(key.Get(), i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS || (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA))
            break;
        if (rc == ERROR_SUCCESS)
            names.push_back(name);
    }
    return names;
}

} // namespace pdl
