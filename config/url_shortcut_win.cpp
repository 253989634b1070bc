/*
 * Reads and writes the icon entries of an Internet shortcut as plain ini text, for when the
 * shell's class cannot serve. Both directions use one section name, and every write goes through a
 * helper that counts removing an absent entry as done.
 */
#include "config/url_shortcut_win.h"

#include "common/base/ini_win.h"
#include "common/base/text.h"

namespace pdl {

namespace {

constexpr char kSection[] = "InternetShortcut";

// Removing from a file that is not there must not create an empty one, and
// removing what is not there is no loss.
bool WriteEntry(const char* path, const char* key, const char* value) {
    if (!value && ::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return true;
    if (::WritePrivateProfileStringA(kSection, key, value, path))
        return true;
    return !value && ::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
}

} // namespace

const CLSID kInternetShortcutClass = {
    0xFBF23B40, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};

bool UseUrlFileEntries(HRESULT created) {
    return created == E_NOINTERFACE || created == REGDB_E_CLASSNOTREG;
}

bool ReadUrlFileEntries(const char* path, UrlFileEntries* out) {
    // Emptied before the probe, so that a false return leaves no stale text or index behind.
    out->url[0] = '\0';
    out->iconFile[0] = '\0';
    out->iconIndex = 0;
    if (ProbeIniFile(path) != IniFile::Readable)
        return false;
    ReadIniText(path, kSection, "URL", "", out->url, sizeof out->url);
    ReadIniText(path, kSection, "IconFile", "", out->iconFile, sizeof out->iconFile);
    char index[16];
    if (ReadIniText(path, kSection, "IconIndex", "0", index, sizeof index))
        out->iconIndex = ParseIconIndex(index);
    return true;
}

bool WriteUrlFileIcon(const char* path, const char* iconFile, int index) {
    const bool set = iconFile && *iconFile;
    char indexText[16];
    FormatText(indexText, sizeof indexText, "%d", index);
    const bool fileOk = WriteEntry(path, "IconFile", set ? iconFile : nullptr);
    // Runs even when the first write failed. A null value makes the profile function delete the
    // key, so an empty icon path removes both entries.
    const bool indexOk = WriteEntry(path, "IconIndex", set ? indexText : nullptr);
    return fileOk && indexOk;
}

} // namespace pdl
