/*
 * Reads and writes registry values for the settings tree, in layers. The product functions first
 * build a path under the product key in a fixed buffer, then hand it with HKEY_CURRENT_USER to
 * general functions that take a root and a path. Those open or create the key in a ScopedKey for
 * the length of one call and check type and size before data reaches the caller. The typed desktop
 * options sit on top and pass their bytes through the Encode and Decode functions. No state is
 * kept between calls, so each read sees the registry as it is then.
 */
#include "config/settings_win.h"

#include <cstring>

namespace pdl::settings {

namespace {

// Room for ProductKey, a subkey and a class identifier or file name.
constexpr size_t kPathCap = 520;

// Taking the array by reference keeps its length, so sizeof gives 520 and not a pointer's size.
// The product key takes 34 characters, which with a backslash and the terminator leaves 484 for
// the subkey. A longer one becomes ERROR_BUFFER_OVERFLOW, and callers stop before touching the
// registry.
LONG ProductSubkeyPath(const char* subkey, char (&path)[kPathCap]) {
    return ProductPath(subkey, path, sizeof path) ? ERROR_SUCCESS : ERROR_BUFFER_OVERFLOW;
}

// Reads a value of one type and exact size; ERROR_INVALID_DATATYPE otherwise.
LONG QueryFixed(HKEY key, const char* value, DWORD wantType, void* buf, DWORD size) {
    // One spare byte shows a value longer than wanted without ERROR_MORE_DATA games.
    unsigned char data[16 + 1];
    // Wanted sizes go up to 16; beyond that the spare byte would be gone and a longer value could
    // no longer be told from an exact one.
    if (size > sizeof data - 1)
        return ERROR_INVALID_PARAMETER;
    DWORD type = REG_NONE;
    DWORD got = sizeof data;
    LONG rc = RegQueryValueExA(key, value, nullptr, &type, data, &got);
    // More than 17 bytes cannot be the wanted layout, so this gets the same code as a wrong type.
    if (rc == ERROR_MORE_DATA)
        return ERROR_INVALID_DATATYPE;
    if (rc != ERROR_SUCCESS)
        return rc;
    // With size 4, a 5-byte value still fits the buffer and returns success, and only got = 5
    // gives it away here.
    if (type != wantType || got != size)
        return ERROR_INVALID_DATATYPE;
    // The copy comes after all checks, so buf is unchanged on every failure.
    std::memcpy(buf, data, size);
    return ERROR_SUCCESS;
}

} // namespace

// Leaves the switch for CurrentUser, so a value outside the enumeration also ends at
// HKEY_CURRENT_USER.
HKEY RootKey(Hive hive) {
    switch (hive) {
    case Hive::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case Hive::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case Hive::CurrentUser:
        break;
    }
    return HKEY_CURRENT_USER;
}

// A null path is passed on as an empty one, whereas CreateKey refuses null.
LONG OpenKey(HKEY root, const char* path, REGSAM access, ScopedKey* out) {
    if (!out)
        return ERROR_INVALID_PARAMETER;
    return OpenRegKey(root, path ? path : "", access, out->Put());
}

LONG CreateKey(HKEY root, const char* path, REGSAM access, ScopedKey* out) {
    if (!out || !path)
        return ERROR_INVALID_PARAMETER;
    return CreateRegKey(root, path, access, out->Put());
}

LONG OpenProductKey(const char* subkey, REGSAM access, ScopedKey* out) {
    char path[kPathCap];
    LONG rc = ProductSubkeyPath(subkey, path);
    return rc == ERROR_SUCCESS ? OpenKey(HKEY_CURRENT_USER, path, access, out) : rc;
}

LONG CreateProductKey(const char* subkey, REGSAM access, ScopedKey* out) {
    char path[kPathCap];
    LONG rc = ProductSubkeyPath(subkey, path);
    return rc == ERROR_SUCCESS ? CreateKey(HKEY_CURRENT_USER, path, access, out) : rc;
}

LONG ReadProductString(const char* subkey, const char* value, char* buf, size_t cap) {
    if (!buf || cap == 0)
        return ERROR_INVALID_PARAMETER;
    // Cleared before the path is built, so that a subkey too long for the path also leaves an
    // empty string, as the header promises for every failure.
    buf[0] = '\0';
    char path[kPathCap];
    LONG rc = ProductSubkeyPath(subkey, path);
    return rc == ERROR_SUCCESS ? ReadString(HKEY_CURRENT_USER, path, value, buf, cap) : rc;
}

LONG SetString(HKEY key, const char* value, const char* text) {
    if (!text)
        return ERROR_INVALID_PARAMETER;
    const size_t len = std::strlen(text);
    // The registry takes a 32-bit byte count that includes the terminator. A length of 0xFFFFFFFF
    // would wrap to 0 once the 1 is added; "abc" is stored as 4 bytes.
    if (len >= 0xFFFFFFFFu)
        return ERROR_INVALID_PARAMETER;
    return RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(len + 1));
}

LONG WriteString(HKEY root, const char* path, const char* value, const char* text) {
    ScopedKey key;
    LONG rc = CreateKey(root, path, KEY_SET_VALUE, &key);
    return rc == ERROR_SUCCESS ? SetString(key.Get(), value, text) : rc;
}

LONG WriteProductString(const char* subkey, const char* value, const char* text) {
    char path[kPathCap];
    LONG rc = ProductSubkeyPath(subkey, path);
    return rc == ERROR_SUCCESS ? WriteString(HKEY_CURRENT_USER, path, value, text) : rc;
}

// Testing the result uses up the [[nodiscard]] value, so dropping the failure compiles without a
// warning. The two functions below do the same.
void SetStringBestEffort(HKEY key, const char* value, const char* text) {
    if (SetString(key, value, text) != ERROR_SUCCESS)
        return;
}

void WriteProductStringBestEffort(const char* subkey, const char* value, const char* text) {
    if (WriteProductString(subkey, value, text) != ERROR_SUCCESS)
        return;
}

void WriteBinaryBestEffort(HKEY root, const char* path, const char* value, const void* data,
                           DWORD size) {
    if (WriteBinary(root, path, value, data, size) != ERROR_SUCCESS)
        return;
}

LONG ReadDword(HKEY root, const char* path, const char* value, DWORD* out) {
    if (!out)
        return ERROR_INVALID_PARAMETER;
    ScopedKey key;
    LONG rc = OpenKey(root, path, KEY_QUERY_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Read into a local block first, so *out keeps its old value when the type or size is wrong.
    unsigned char data[4];
    rc = QueryFixed(key.Get(), value, REG_DWORD, data, sizeof data);
    if (rc == ERROR_SUCCESS)
        std::memcpy(out, data, sizeof data);
    return rc;
}

LONG WriteDword(HKEY root, const char* path, const char* value, DWORD data) {
    ScopedKey key;
    LONG rc = CreateKey(root, path, KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    return RegSetValueExA(key.Get(), value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof data);
}

LONG ReadBinary(HKEY root, const char* path, const char* value, void* buf, DWORD cap, DWORD* size) {
    // Set to 0 up front and filled in only at the end, so every failure reports a length of 0.
    if (size)
        *size = 0;
    // A null buffer is accepted with a cap of 0; then only an empty value can succeed.
    if (!buf && cap)
        return ERROR_INVALID_PARAMETER;
    ScopedKey key;
    LONG rc = OpenKey(root, path, KEY_QUERY_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A string or a larger block never lands in the caller's buffer. The common
    // case is one query, through a buffer of its own (every registry call is a
    // round trip to the system, and the icon handler reads a record per program
    // the shell draws); a value larger than that buffer has its type and size
    // asked first.
    unsigned char bounce[1024];
    DWORD type = REG_NONE;
    DWORD got = sizeof bounce;
    rc = RegQueryValueExA(key.Get(), value, nullptr, &type, bounce, &got);
    // For example, a 2000-byte value with a cap of 4096 overflows the 1024-byte buffer, is
    // measured by the second query and read by the third straight into buf. A 12-byte value is
    // done after the first.
    const bool large = rc == ERROR_MORE_DATA;
    if (large)
        rc = RegQueryValueExA(key.Get(), value, nullptr, &type, nullptr, &got);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (type != REG_BINARY)
        return ERROR_INVALID_DATATYPE;
    if (got > cap)
        return ERROR_MORE_DATA;
    if (large) {
        // Restarts from the full cap, not the measured size, so a value that grew since the last
        // query still succeeds if it fits.
        got = cap;
        rc = RegQueryValueExA(key.Get(), value, nullptr, &type, static_cast<BYTE*>(buf), &got);
        if (rc != ERROR_SUCCESS)
            return rc;
        // Checked again because another process may have replaced the value between the two
        // queries.
        if (type != REG_BINARY)
            return ERROR_INVALID_DATATYPE;
    } else if (got) {
        // Skipped for an empty value, where buf may be null and must not reach memcpy.
        std::memcpy(buf, bounce, got);
    }
    if (size)
        *size = got;
    return ERROR_SUCCESS;
}

LONG WriteBinary(HKEY root, const char* path, const char* value, const void* data, DWORD size) {
    // Null data is allowed with size 0, which stores an empty value.
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    ScopedKey key;
    LONG rc = CreateKey(root, path, KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    return RegSetValueExA(key.Get(), value, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

LONG DeleteValue(HKEY root, const char* path, const char* value) {
    ScopedKey key;
    LONG rc = OpenKey(root, path, KEY_SET_VALUE, &key);
    // A missing key means the value is missing too. Opening and not creating the key keeps a
    // delete from leaving an empty key behind.
    if (rc == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = RegDeleteValueA(key.Get(), value);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// The copy is reset first, so a missing key returns success with an empty copy. Handing that to
// WriteValueCopy later deletes the value, which restores the state that was read.
LONG ReadValueCopy(HKEY root, const char* path, const char* value, RegValueCopy* out) {
    *out = RegValueCopy{};
    ScopedKey key;
    const LONG rc = OpenKey(root, path, KEY_QUERY_VALUE, &key);
    if (rc == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    return rc == ERROR_SUCCESS ? out->Read(key.Get(), value) : rc;
}

LONG WriteValueCopy(HKEY root, const char* path, const char* value, const RegValueCopy& copy) {
    // Taken before CreateKey, so restoring an absent value does not create its key.
    if (!copy.present)
        return DeleteValue(root, path, value);
    ScopedKey key;
    const LONG rc = CreateKey(root, path, KEY_SET_VALUE, &key);
    return rc == ERROR_SUCCESS ? copy.WriteTo(key.Get(), value) : rc;
}

LONG DeleteProductValue(const char* subkey, const char* value) {
    char path[kPathCap];
    LONG rc = ProductSubkeyPath(subkey, path);
    return rc == ERROR_SUCCESS ? DeleteValue(HKEY_CURRENT_USER, path, value) : rc;
}

namespace {

// The Desktop key's blocks: a value of another type or size reads as absent.
template <typename T, size_t Size>
T ReadDesktopBlock(const char* value, bool (*decode)(const void*, size_t, T*), bool* present) {
    T block;
    bool found = false;
    char path[kPathCap];
    unsigned char data[Size];
    DWORD size = 0;
    // ReadBinary rejects a value larger than the layout, and decode rejects a smaller one: 2 bytes
    // of desktop flags are read without error but fail to decode. Each failure, including a path
    // that does not fit, ends in found = false.
    if (ProductSubkeyPath(kDesktopKey, path) == ERROR_SUCCESS &&
        ReadBinary(HKEY_CURRENT_USER, path, value, data, sizeof data, &size) == ERROR_SUCCESS)
        found = decode(data, size, &block);
    if (present)
        *present = found;
    // Returns a fresh default when nothing was found, so the result never depends on what a failed
    // decode did to block.
    return found ? block : T{};
}

template <typename T, size_t Size>
LONG WriteDesktopBlock(const char* value, bool (*encode)(const T&, void*, size_t), const T& block) {
    char path[kPathCap];
    LONG rc = ProductSubkeyPath(kDesktopKey, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    unsigned char data[Size];
    // The buffer is exactly the layout's size, which meets the capacity the encoders ask for.
    encode(block, data, sizeof data);
    return WriteBinary(HKEY_CURRENT_USER, path, value, data, sizeof data);
}

} // namespace

DesktopFlags ReadDesktopFlags(bool* present) {
    return ReadDesktopBlock<DesktopFlags, kDesktopFlagsSize>(kDesktopFlagsValue, DecodeDesktopFlags,
                                                             present);
}

LONG WriteDesktopFlags(const DesktopFlags& flags) {
    return WriteDesktopBlock<DesktopFlags, kDesktopFlagsSize>(kDesktopFlagsValue,
                                                              EncodeDesktopFlags, flags);
}

TextColorSettings ReadTextColorSettings(bool* present) {
    return ReadDesktopBlock<TextColorSettings, kTextColorSettingsSize>(
        kTextColorsValue, DecodeTextColorSettings, present);
}

LONG WriteTextColorSettings(const TextColorSettings& colors) {
    return WriteDesktopBlock<TextColorSettings, kTextColorSettingsSize>(
        kTextColorsValue, EncodeTextColorSettings, colors);
}

// The two kinds of absence differ: no key gives value 0, animation off, while a key without a
// usable default value gives 1, which is mode Individual.
AnimationSettings ReadAnimationSettings(bool* configured) {
    if (configured)
        *configured = false;
    ScopedKey key;
    if (OpenProductKey(kAnimationKey, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return AnimationSettings{};
    // Set as soon as the key opens, before its value is read, because the key's presence alone
    // counts as configured.
    if (configured)
        *configured = true;
    unsigned char data[kAnimationSettingsSize];
    AnimationSettings animation;
    // A null value name addresses the key's default value.
    if (QueryFixed(key.Get(), nullptr, REG_DWORD, data, sizeof data) != ERROR_SUCCESS ||
        !DecodeAnimationSettings(data, sizeof data, &animation))
        animation.value = AnimationSettings::kUnreadableValue;
    return animation;
}

LONG WriteAnimationSettings(const AnimationSettings& animation) {
    char path[kPathCap];
    LONG rc = ProductSubkeyPath(kAnimationKey, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    unsigned char data[kAnimationSettingsSize];
    EncodeAnimationSettings(animation, data, sizeof data);
    ScopedKey key;
    // Creating the key is enough for ReadAnimationSettings to report configured, even when the
    // mode written is None.
    rc = CreateKey(HKEY_CURRENT_USER, path, KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    return RegSetValueExA(key.Get(), nullptr, 0, REG_DWORD, data, sizeof data);
}

} // namespace pdl::settings
