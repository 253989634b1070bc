/*
 * Makes the handler's decisions from plain strings and bytes, keeping no state between calls.
 * CustomRecordName turns a path into the names under which a record is looked up, and CustomIconOf
 * then accepts or refuses the record against the whole path. The manifest and icon header checks
 * stand apart and work on raw bytes within a given size.
 */
#include "iconhandler/handler_rules.h"
#include "common/base/text.h"

#include <cstring>

namespace pdl::iconhandler {

namespace {

// Position of `word` in text[from, size), compared without case, or size.
size_t FindNoCase(const char* text, size_t size, size_t from, const char* word) {
    const size_t n = std::strlen(word);
    for (size_t i = from; i + n <= size; ++i) {
        size_t k = 0;
        while (k < n && AsciiLower(text[i + k]) == AsciiLower(word[k]))
            ++k;
        if (k == n)
            return i;
    }
    return size;
}

// strnlen is missing from the C runtime of early systems.
size_t BoundedLength(const char* text, size_t cap) {
    size_t n = 0;
    while (n < cap && text[n])
        ++n;
    return n;
}

} // namespace

// The extension is written last, so after a false return it is empty whenever it has room for a
// terminator.
bool CustomRecordName(const char* path, char* extension, size_t extensionCap, char* valueName,
                      size_t nameCap, LeadBytePredicate isLead) {
    if (extension && extensionCap)
        extension[0] = '\0';
    if (valueName && nameCap)
        valueName[0] = '\0';
    if (!path || !extension || extensionCap < kExtensionChars || !valueName || nameCap == 0)
        return false;
    const size_t len = BoundedLength(path, kPathChars);
    // The length is tested first so that both indexes exist. For C:\a.exe the length is 8, path[4]
    // is the dot and the extension starts at path[5].
    if (len >= kPathChars || len < 5 || path[1] != ':' || path[len - 4] != '.')
        return false;
    const char* ext = path + len - 3;
    // The dot may belong to a folder: C:\a.b\c also has one four characters from its end, and the
    // separator in "b\c" gives it away.
    for (int i = 0; i < 3; ++i)
        if (ext[i] == '\\' || ext[i] == '/')
            return false;
    if (!config::HandlerValueName(path, valueName, nameCap, isLead))
        return false;
    std::memcpy(extension, ext, 3);
    extension[3] = '\0';
    return true;
}

const char* CustomIconOf(const config::HandlerRecord& record, const char* path) {
    if (!path || !EqualsNoCase(record.programPath, path))
        return nullptr;
    const char* icon = record.iconLocation;
    if (icon[0] == '\0' || icon[0] == '0')
        return nullptr;
    return icon;
}

uint32_t ShieldFlagsFromManifest(const unsigned char* data, size_t size, bool splitToken) {
    if (!data || size < kManifestMinBytes || size > kManifestMaxBytes)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const size_t end = BoundedLength(text, size);
    const char kLevel[] = "requestedexecutionlevel";
    const size_t at = FindNoCase(text, end, 0, kLevel);
    if (at == end)
        return 0;
    const size_t from = at + sizeof kLevel - 1;
    // The search covers all the text after the element name, not just its attribute, so this word
    // wins wherever it stands there.
    if (FindNoCase(text, end, from, "requireAdministrator") != end)
        return kShieldFlag;
    // Counts only when asInvoker is nowhere after the element name. It raises rights only for a
    // split token, hence the shield there and the explicit refusal of one otherwise.
    if (FindNoCase(text, end, from, "asInvoker") == end &&
        FindNoCase(text, end, from, "highestAvailable") != end)
        return splitToken ? kShieldFlag : kForceNoShieldFlag;
    return 0;
}

bool IsIconFileHeader(const unsigned char* data, size_t size) {
    return data && size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0;
}

} // namespace pdl::iconhandler
