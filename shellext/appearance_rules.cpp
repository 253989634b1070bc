/*
 * Turns facts supplied by the caller into the Appearance dialog's decisions, without touching
 * files, the registry or windows. The functions keep no state and do not call one another, so they
 * can be used in any order. Text results go into buffers the caller owns, passed with their
 * capacity, and AddRecent edits the caller's RecentList in place. Strings are read without null
 * tests, except the one given to ParseRecentCount.
 */
#include "shellext/appearance_rules.h"

#include "common/base/text.h"
#include "shellext/readers_rules.h"

#include <cstring>

namespace pdl::ui {

bool MenuFlagsOfferCommand(uint32_t flags) {
    const uint32_t kExplore = 0x4, kVerbsOnly = 0x2;
    // 0x10 passes because its low four bits are clear, and so does 0x4; 0x6 fails on the
    // verbs-only bit and 0x1 fails both tests.
    return (flags & 0xF) == 0 || ((flags & kExplore) && !(flags & kVerbsOnly));
}

int32_t InitialChoice(const ChoiceFacts& f) {
    switch (f.kind) {
    case ObjectKind::SpecialItem:
    case ObjectKind::ObjectClass:
        return f.hasCustomIcon ? kChoiceCustom : kChoiceDefault;
    case ObjectKind::Folder:
        if (f.hasCustomIcon)
            return kChoiceCustom;
        // With an original path the folder starts on Original, unless that original is recorded
        // and neither the class-level nor the desktop.ini fact is set.
        if (f.hasOriginalPath) {
            if (f.originalRecorded && !f.iconIsClassLevel && !f.iniHasIcon)
                return kChoiceDefault;
            return kChoiceOriginal;
        }
        return kChoiceDefault;
    case ObjectKind::Drive:
        return f.driveHasCustomIcon && f.hasCustomIcon ? kChoiceCustom : kChoiceDefault;
    case ObjectKind::FileType:
        if (f.typeFlags & kTypeExplorerCommand)
            return f.hasCustomIcon ? kChoiceCustom : kChoiceOriginal;
        return f.loadsFromFile ? kChoiceOriginal : kChoiceCustom;
    case ObjectKind::Shortcut:
    case ObjectKind::FolderShortcut:
        return f.hasCustomIcon || !f.hasDefaultIcon ? kChoiceCustom : kChoiceDefault;
    default:
        return kChoiceDefault;
    }
}

bool FolderOriginalHidden(const char* originalPath) {
    return !originalPath[0] || std::strcmp(originalPath, "%") == 0;
}

DetailsText SpecialItemDetails(ObjectKind kind, DescriptionId id) {
    DetailsText t;
    switch (id) {
    case DescriptionId::NetDomain:
        t = {2092, 2095, 2098};
        break;
    case DescriptionId::NetServer:
        t = {2092, 2094, 2098};
        break;
    case DescriptionId::NetShare:
        t = {2092, 2096, 2098};
        break;
    case DescriptionId::EntireNetwork:
        t = {2092, 2097, 0};
        break;
    case DescriptionId::OtherNetObject:
        t = {2092, 2093, 2098};
        break;
    default:
        t = {2091, 0, kind == ObjectKind::ObjectClass ? 2105u : 0u};
        break;
    }
    return t;
}

unsigned FileTypeDetails(uint32_t typeFlags, bool loadsFromFile, bool hasDefaultIcon,
                         bool* hideChoices) {
    *hideChoices = false;
    // Tested first, so an Explorer command file without any icon keeps its radio buttons.
    if (typeFlags & kTypeExplorerCommand)
        return 2104;
    if (!loadsFromFile && !hasDefaultIcon) {
        *hideChoices = true;
        return 2100;
    }
    if (typeFlags & kTypeApplication)
        return 2099;
    return 2101;
}

bool TabHasPendingChange(int32_t choice, int32_t committed, bool hasCustomPath) {
    // Picking another icon while custom is already committed leaves the choice number unchanged;
    // only the custom path reveals that change.
    return choice != committed || (choice == kChoiceCustom && hasCustomPath);
}

void TrimTypeSuffix(const char* typeName, const char* suffix, char* out, size_t cap) {
    CopyText(out, cap, typeName);
    const size_t n = std::strlen(out), s = std::strlen(suffix);
    // "Text file" with " file" has n = 9 and s = 5, so the cut at 4 leaves "Text".
    if (s && n >= s && EqualsNoCase(out + n - s, suffix))
        out[n - s] = '\0';
}

void WarningExtension(const char* path, char* out, size_t cap) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    const char* dot = std::strrchr(name, '.');
    if (!dot || !dot[1]) {
        CopyText(out, cap, "XXX");
        return;
    }
    CopyText(out, cap, dot + 1);
    for (char* p = out; *p; ++p)
        *p = AsciiUpper(*p);
}

void PickerDisplayPath(const char* path, const char* currentDir, const char* iconsFolder,
                       const char* iconsPrefix, char* out, size_t cap) {
    const size_t icons = std::strlen(iconsFolder);
    // The backslash test keeps "C:\Icons2\a.ico" from matching the folder "C:\Icons". This folder
    // is tried before the current directory, so a path inside both gets the prefix.
    if (icons && StartsWithNoCase(path, iconsFolder) && path[icons] == '\\') {
        CopyText(out, cap, iconsPrefix);
        AppendText(out, cap, path + icons + 1);
        return;
    }
    const size_t dir = std::strlen(currentDir);
    if (dir && StartsWithNoCase(path, currentDir) && path[dir] == '\\') {
        CopyText(out, cap, path + dir + 1);
        return;
    }
    CopyText(out, cap, path);
}

PictureKind PictureKindOf(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot || std::strchr(dot, '\\'))
        return PictureKind::None;
    if (EqualsNoCase(dot + 1, "bmp"))
        return PictureKind::Bmp;
    if (EqualsNoCase(dot + 1, "jpg"))
        return PictureKind::Jpeg;
    if (EqualsNoCase(dot + 1, "png"))
        return PictureKind::Png;
    return PictureKind::None;
}

int ParseRecentCount(const char* text) {
    if (!text || !text[0])
        return 0;
    int value = 0;
    for (const char* p = text; *p; ++p) {
        // The size test comes before the multiplication, so value stays at 49 or less and long
        // digit strings cannot overflow: "123" is refused at its third digit, when value is 12.
        if (*p < '0' || *p > '9' || value > kRecentMax)
            return 0;
        value = value * 10 + (*p - '0');
    }
    return value >= 1 && value <= kRecentMax ? value : 0;
}

int AddRecent(RecentList& list, const char* path) {
    if (list.count < 1 || list.count > kRecentMax) {
        list.count = 1;
        CopyText(list.paths[0], kRecentPathCap, path);
        return 1;
    }
    int p = -1;
    for (int i = 0; i < list.count; ++i)
        if (std::strcmp(list.paths[i], path) == 0) {
            p = i;
            break;
        }
    if (p < 0) {
        // A new path takes the next free row or the oldest entry's: with three entries or four, p
        // is 3 and the count ends at 4.
        p = list.count < kRecentMax - 1 ? list.count : kRecentMax - 1;
        if (list.count < kRecentMax)
            ++list.count;
    }
    // Runs downwards so that each row is copied before it is overwritten. Adding C to A, B, C
    // gives C, A, B and returns 3. `path` must not point into the list, since the rows move before
    // it is copied.
    for (int i = p; i > 0; --i)
        std::memcpy(list.paths[i], list.paths[i - 1], kRecentPathCap);
    CopyText(list.paths[0], kRecentPathCap, path);
    return p + 1;
}

} // namespace pdl::ui
