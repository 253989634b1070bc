#include "config/writer_support_win.h"

#include <shlobj.h>

#include <cstring>
#include <string>

#include "common/base/file_bytes_win.h"
#include "common/base/ini_text.h"
#include "common/base/module_folder_win.h"
#include "common/base/scoped_win.h"
#include "config/icon_location.h"
#include "config/icon_store_win.h"
#include "config/ini_shape.h"
#include "config/settings_win.h"
#include "common/record/platform.h"

namespace pdl::config {

namespace {

// Files larger than this are never emptied ini files.
constexpr DWORD kIniShapeLimit = 64 * 1024;

IniShape MeasureIniFile(const char* path) {
    IniShape shape;
    shape.hasContent = true; // unreadable: keep it
    ScopedHandle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return shape;
    const DWORD size = ::GetFileSize(file.Get(), nullptr);
    if (size == INVALID_FILE_SIZE || size > kIniShapeLimit)
        return shape;
    // Static to keep 64 KB off the stack, so only one thread at a time may measure a file.
    static unsigned char buffer[kIniShapeLimit];
    DWORD read = 0;
    if (!::ReadFile(file.Get(), buffer, size, &read, nullptr) || read != size)
        return shape;
    return MeasureIni(buffer, read);
}

} // namespace

bool CreateFolderTree(const char* folder) {
    if (!folder || !*folder)
        return false;
    char path[MAX_PATH];
    if (!CopyText(path, sizeof path, folder))
        return false;
    // Parent by parent: SHCreateDirectoryExA is missing from the older shells.
    const LeadBytePredicate lead = LeadBytes();
    // In a double-byte code page the second byte of a character can equal a backslash, so such
    // pairs are stepped over whole.
    for (char* p = path; *p; ++p) {
        if (lead && lead(static_cast<unsigned char>(*p)) && p[1]) {
            ++p;
            continue;
        }
        // For "C:\a\b" the backslash after the colon is skipped, and the next one cuts the text to
        // "C:\a" for a moment so that this parent can be created. The two leading backslashes of a
        // network path are skipped as well.
        if (*p != '\\' || p == path || p[-1] == ':' || (p == path + 1 && path[0] == '\\'))
            continue;
        *p = '\0';
        if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            ::CreateDirectoryA(path, nullptr);
        *p = '\\';
    }
    if (!::CreateDirectoryA(path, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    // ERROR_ALREADY_EXISTS is also reported for a plain file of that name, so the directory bit
    // decides.
    const DWORD attrs = ::GetFileAttributesA(path);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool InstallFolder(char* out, size_t cap) {
    return ModuleFolderAt(reinterpret_cast<const void*>(&InstallFolder), out, cap);
}

void RememberLastSelection(AppearanceContext& ctx, const char* subkey, const char* value,
                           const char* path, int index) {
    if (!path || !*path)
        return;
    char text[MAX_PATH + 16];
    char key[MAX_PATH];
    if (!FormatIconLocation(text, sizeof text, path, index) ||
        !FormatText(key, sizeof key, "%s\\%s", settings::kLastSelectionKey, subkey))
        return;
    if (settings::WriteProductString(key, value, text) != ERROR_SUCCESS)
        return;
    char copy[kPathCap];
    CopyText(copy, sizeof copy, path); // path may be the record's own field
    CopyText(ctx.icons.previousPath, sizeof ctx.icons.previousPath, copy);
    ctx.icons.previousIndex = index;
}

bool DropPrivateCopy(const char* oldPath, const char* keep, const char* ownFolder) {
    if (!oldPath || !*oldPath)
        return false;
    // The copy stays when the new location names the same file, whatever the letter case.
    if (keep && EqualsNoCase(oldPath, keep))
        return false;
    return IsOwnCopy(oldPath, ownFolder) && DeleteIconCopy(oldPath, ownFolder);
}

void ForgetCustomIcon(AppearanceContext& ctx, int tab) {
    ctx.icons.currentPath[tab][0] = '\0';
    // The record owns this icon. Clearing the handle after destroying it makes a second call
    // harmless.
    if (ctx.icons.customIcon[tab]) {
        ::DestroyIcon(ctx.icons.customIcon[tab]);
        ctx.icons.customIcon[tab] = nullptr;
    }
}

void RecordStoredIcon(AppearanceContext& ctx, const char* location, int32_t index, bool custom,
                      const char* ownFolder) {
    // Has to come before storedPath is overwritten below, since that field still names the old
    // copy.
    DropPrivateCopy(ctx.icons.storedPath, location, ownFolder);
    if (!custom)
        ForgetCustomIcon(ctx, 0);
    CopyText(ctx.icons.storedPath, sizeof ctx.icons.storedPath, location);
    ctx.icons.storedIndex = index;
}

namespace {

constexpr size_t kMaxIniFileBytes = 1 << 20;

IniEditObserver g_iniObserver = nullptr;

bool IsUtf16(const std::string& text) {
    return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
           static_cast<unsigned char>(text[1]) == 0xFE;
}

} // namespace

bool ReadIniFileText(const char* path, std::string* text) {
    text->clear();
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, path); // no stale cache
    if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return true;
    return ReadSmallFile(path, kMaxIniFileBytes, text);
}

bool WriteIniFileText(const char* path, const std::string& text) {
    ScopedHandle file(::CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    const bool ok =
        ::WriteFile(file.Get(), text.data(), DWORD(text.size()), &written, nullptr) &&
        written == text.size() && ::SetEndOfFile(file.Get());
    file.Reset();
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
    return ok;
}

void SetIniEditObserver(IniEditObserver observer) {
    g_iniObserver = observer;
}

void IniEditor::Set(const char* section, const char* key, const char* value) {
    // Removing from a file that is not there must not create an empty one.
    if (!value && ::GetFileAttributesA(path_) == INVALID_FILE_ATTRIBUTES)
        return;
    // The line is edited in the file's own bytes, so that every other line the
    // user wrote stays as it was (the profile functions may rewrite them all).
    std::string text;
    if (!ReadIniFileText(path_, &text)) {
        failed_ = true;
        return;
    }
    if (IsUtf16(text)) {
        if (!::WritePrivateProfileStringA(section, key, value, path_))
            failed_ = true;
        return;
    }
    const std::string before = text;
    if (value)
        SetIniValue(text, section, key, value);
    else
        RemoveIniEntry(text, section, key); // removing what is not there is no loss
    if (text == before)
        return;
    if (g_iniObserver)
        g_iniObserver(path_, section, key, value);
    if (!WriteIniFileText(path_, text))
        failed_ = true;
}

void PrepareIniFile(const char* iniPath) {
    if (::GetFileAttributesA(iniPath) != INVALID_FILE_ATTRIBUTES)
        ::SetFileAttributesA(iniPath, FILE_ATTRIBUTE_NORMAL);
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, iniPath);
}

void FinishIniFile(const char* iniPath, const char* objectPath) {
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, iniPath);
    if (::GetFileAttributesA(iniPath) == INVALID_FILE_ATTRIBUTES)
        return;
    // Measured after the flush above, so that the file on disk holds what was written. A file that
    // cannot be read counts as having content and is kept.
    const bool empty = IniIsEmptyShell(MeasureIniFile(iniPath));
    // When the deletion fails, the file is marked further down like one with content.
    if (empty && ::DeleteFileA(iniPath)) {
        if (objectPath) {
            const DWORD attrs = ::GetFileAttributesA(objectPath);
            // The directory bit is reported but cannot be set, so it is masked out. A folder that
            // was only read-only is then left with 0 and gets FILE_ATTRIBUTE_NORMAL instead.
            if (attrs != INVALID_FILE_ATTRIBUTES) {
                DWORD kept = attrs & ~(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY |
                                       FILE_ATTRIBUTE_DIRECTORY);
                ::SetFileAttributesA(objectPath, kept ? kept : FILE_ATTRIBUTE_NORMAL);
            }
        }
        return;
    }
    ::SetFileAttributesA(iniPath, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (objectPath) {
        const DWORD attrs = ::GetFileAttributesA(objectPath);
        // The shell reads a folder's desktop.ini only when the folder carries the system or
        // read-only mark, hence the system mark here.
        if (attrs != INVALID_FILE_ATTRIBUTES) {
            DWORD kept = attrs & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
            ::SetFileAttributesA(objectPath, kept | FILE_ATTRIBUTE_SYSTEM);
        }
    }
}

bool RegistryUndo::Keep(HKEY root, const char* path, const char* value) {
    for (int i = 0; i < count_; ++i) {
        const Entry& e = entries_[i];
        if (e.root == root && std::strcmp(e.path, path) == 0 && e.named == (value != nullptr) &&
            (!value || std::strcmp(e.value, value) == 0))
            return true;
    }
    if (count_ == kMaxEntries)
        return false;
    Entry& e = entries_[count_];
    e.root = root;
    e.named = value != nullptr;
    if (!CopyText(e.path, sizeof e.path, path) || !CopyText(e.value, sizeof e.value, value ? value : ""))
        return false;
    ScopedKey key;
    const LONG rc = OpenRegKey(root, path, KEY_QUERY_VALUE, key.Put());
    if (rc == ERROR_FILE_NOT_FOUND) {
        e.keyExisted = false;
        e.old = RegValueCopy{};
    } else if (rc != ERROR_SUCCESS || e.old.Read(key.Get(), value) != ERROR_SUCCESS) {
        return false;
    } else {
        e.keyExisted = true;
    }
    ++count_;
    return true;
}

void RegistryUndo::Rollback() {
    while (count_ > 0) {
        const Entry& e = entries_[--count_];
        const char* value = e.named ? e.value : nullptr;
        ScopedKey key;
        if (OpenRegKey(e.root, e.path, KEY_SET_VALUE, key.Put()) == ERROR_SUCCESS) {
            // Nothing more can be done about a value that cannot be put back.
            if (e.old.WriteTo(key.Get(), value) != ERROR_SUCCESS)
                continue;
        }
        key.Reset();
        // A key that cannot go (filled since) stays.
        if (!e.keyExisted && DeleteRegKey(e.root, e.path) != ERROR_SUCCESS)
            continue;
    }
}

LONG DeleteKeyIfPresent(HKEY root, const char* path) {
    const LONG rc = DeleteRegKey(root, path);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

} // namespace pdl::config
