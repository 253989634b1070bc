#include "common/base/registry_win.h"

#include "common/base/scoped_win.h"

namespace pdl {

LONG QueryRegString(HKEY key, const char* value, char* out, size_t cap, DWORD* type) {
    if (!out || cap == 0)
        return ERROR_INVALID_PARAMETER;
    out[0] = '\0';
    if (type)
        *type = REG_NONE;
    DWORD found = REG_NONE;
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
    const LONG rc = ::RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, key.Put());
    return rc == ERROR_SUCCESS ? QueryRegString(key.Get(), value, out, cap, type) : rc;
}

LONG RegValueCopy::Read(HKEY key, const char* value) {
    present = false;
    type = REG_NONE;
    size = kCap;
    const LONG rc = ::RegQueryValueExA(key, value, nullptr, &type, data, &size);
    if (rc == ERROR_FILE_NOT_FOUND) {
        type = REG_NONE;
        size = 0;
        return ERROR_SUCCESS;
    }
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
