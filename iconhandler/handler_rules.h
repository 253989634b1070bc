// Decisions of the icon handler that need no Windows: which record names a file,
// whether a record belongs to it, the shield flags a manifest asks for, and what
// an icon file's header looks like. No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/base/text.h"
#include "config/handler_record.h"

namespace pdl::iconhandler {

constexpr size_t kPathChars = 260;
// Longest extension key name: three characters and the terminator.
constexpr size_t kExtensionChars = 4;

// The shell's GIL_SHIELD and GIL_FORCENOSHIELD.
constexpr uint32_t kShieldFlag = 0x200;
constexpr uint32_t kForceNoShieldFlag = 0x400;

// Manifests outside these sizes are not read.
constexpr size_t kManifestMinBytes = 128;
constexpr size_t kManifestMaxBytes = 8192;

// Key and value name of the custom icon record of a file. Only a drive-letter
// path ("X:" first) of at least five characters with a three-character extension
// can have one; false for anything else (UNC paths, other extensions).
bool CustomRecordName(const char* path, char* extension, size_t extensionCap, char* valueName,
                      size_t nameCap, LeadBytePredicate isLead);

// The icon location a record gives `path`, or null: the record must have been
// written for this very path (names are not unique across folders), and a
// location that is empty or starts with "0" counts as none.
const char* CustomIconOf(const config::HandlerRecord& record, const char* path);

// Shield flags from a program's manifest text (the bytes of its first manifest
// resource). A manifest outside 128..8192 bytes gives none; the text ends at the
// first zero byte. splitToken: the process token is a full or limited one of a
// split pair (UAC on).
uint32_t ShieldFlagsFromManifest(const unsigned char* data, size_t size, bool splitToken);

// An icon file starts with the 16-bit words 0 (reserved) and 1 (type icon).
bool IsIconFileHeader(const unsigned char* data, size_t size);

// Extract's sizes: the large size in the low word, the small in the high word.
inline unsigned LargeIconSize(uint32_t sizes) {
    return sizes & 0xFFFFu;
}
inline unsigned SmallIconSize(uint32_t sizes) {
    return (sizes >> 16) & 0xFFFFu;
}

} // namespace pdl::iconhandler
