// Appearance sets: one file that carries a user's whole look to another machine
// (docs/appearance-sets.md): the icons themselves, the objects they belong to by
// portable names, the system icons, cursors, overlays, icon metrics, caption
// colors and desktop animation. Little-endian chunks after a fixed header, a
// checksum at the end; no pointer sizes, registry views or machine paths in it.
// Pure and bounded: a damaged or hostile file is refused with the reason. No
// windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pdl::config::set {

constexpr uint16_t kFormatMajor = 1;
constexpr uint16_t kFormatMinor = 0;
constexpr size_t kHeaderSize = 16;
constexpr size_t kMaxSetBytes = size_t(64) << 20;
constexpr size_t kMaxIconBytes = size_t(16) << 20;
constexpr size_t kMaxIcons = 4096;
constexpr size_t kMaxObjects = 8192;
constexpr size_t kMaxTextBytes = 259;
constexpr size_t kMaxFaceBytes = 31;

enum class IconForm : uint8_t { IconFile = 1, AnimatedCursor = 2, CursorFile = 3 };

struct Icon {
    uint32_t number = 0; // 1 and up, unique in the set
    IconForm form = IconForm::IconFile;
    std::string bytes; // the whole file
};

enum class ObjectType : uint8_t {
    SpecialItem = 1,    // "::{CLSID}"
    Folder = 2,         // portable path
    Drive = 3,          // "C:"
    FileType = 4,       // ".ext"
    Program = 5,        // portable path of the program (its handler record)
    Shortcut = 6,       // portable path of the .lnk or .url
    FolderShortcut = 7, // portable path of the folder
    CommandFile = 8,    // portable path of the .scf
};
// Types this version knows; a newer set may hold others, which are skipped.
bool KnownObjectType(uint8_t type);
const char* ObjectTypeName(uint8_t type);

struct Object {
    uint8_t type = 0;
    uint8_t tab = 0;   // 1: the Recycle Bin's full icon
    uint32_t icon = 0; // the icon's number
    std::string name;
};

struct SystemIcon {
    int32_t slot = 0;   // the "Shell Icons" number
    bool blank = false; // an overlay turned off: the icon is the empty picture
    uint32_t icon = 0;
};

struct Cursor {
    std::string name; // the scheme's value name ("Arrow")
    uint32_t icon = 0;
};

struct IconMetrics {
    int32_t horizontalSpacing = 0, verticalSpacing = 0; // pixels
    int32_t titleWrap = 0;
    int32_t fontHeight = 0, fontWeight = 0;
    uint8_t fontItalic = 0, fontCharSet = 0;
    std::string fontFace;
};

// Each optional part: `has` false means the set does not name it, and loading
// leaves the machine's value alone.
template <typename T> struct Optional {
    bool has = false;
    T value{};
    void Set(const T& v) {
        has = true;
        value = v;
    }
};

struct TextColors {
    uint32_t flags = 0, text = 0, background = 0; // the 12 bytes of "Text Colors"
};

struct AppearanceSet {
    uint32_t codePage = 0; // of every text in it
    int64_t savedAt = 0;   // seconds since 1970
    std::string creator;
    std::vector<Icon> icons;
    std::vector<Object> objects;
    std::vector<SystemIcon> systemIcons;
    std::vector<Cursor> cursors;
    Optional<uint32_t> shieldsDown;
    Optional<int32_t> iconSize;
    Optional<int32_t> iconDepth;
    Optional<IconMetrics> metrics;
    Optional<TextColors> textColors;
    Optional<uint32_t> dropShadow;
    Optional<uint32_t> animation;

    const Icon* FindIcon(uint32_t number) const;
};

enum class SetError {
    None,
    NotASet,     // no set header
    NewerFormat, // a format this version cannot read
    TooBig,
    Damaged,   // cut short, checksum wrong, chunks that do not fit
    BadRecord, // a chunk whose contents break the format's rules
};
const char* SetErrorText(SetError error);

// False (out empty) when the set breaks one of the rules Decode checks.
bool EncodeSet(const AppearanceSet& set, std::string* out);
// `detail` (optional) says where and what for BadRecord and Damaged.
SetError DecodeSet(const uint8_t* data, size_t size, AppearanceSet* out, std::string* detail);

// Whether icon bytes look like their form (the header; the loader checks the rest).
bool IconBytesLookRight(IconForm form, const std::string& bytes);

} // namespace pdl::config::set
