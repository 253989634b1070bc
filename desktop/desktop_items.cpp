#include "desktop/desktop_items.h"

#include "common/base/text.h"

#include <cstring>

namespace pdl::desktop {

// Rows are addressed by number: kRecycleBinRow is 2, so the Recycle Bin must stay the third entry.
const SpecialDesktopItem kSpecialDesktopItems[kSpecialDesktopItemCount] = {
    {"{20D04FE0-3AEA-1069-A2D8-08002B30309D}", true},  // My Computer
    {"{208D2C60-3AEA-1069-A2D7-08002B30309D}", true},  // My Network Places
    {"{645FF040-5081-101B-9F08-00AA002F954E}", true},  // Recycle Bin
    {"{450D8FBA-AD25-11D0-98A8-0800361B1103}", true},  // My Documents
    {"{871C5380-42A0-1069-A2EA-08002B30309D}", true},  // Internet Explorer
    {"{00020D75-0000-0000-C000-000000000046}", false}, // Inbox
    {"{FBF23B42-E3F0-101B-8488-00AA003E56F8}", false}, // The Internet
    {"{85BBD920-42A0-1069-A2E4-08002B30309D}", false}, // Briefcase
};

int FindSpecialDesktopRow(const ClassId& id) {
    for (int row = 0; row < kSpecialDesktopItemCount; ++row) {
        ClassId known{};
        if (ParseClassId(kSpecialDesktopItems[row].classIdText, &known) && EqualClassIds(known, id))
            return row;
    }
    return -1;
}

DesktopItemClass ClassifyDesktopItem(const unsigned char* item, size_t size, bool shell5) {
    DesktopItemClass c;
    if (!item || size < 3)
        return c;
    // The size is stored low byte first: bytes 14 00 give 20.
    const size_t declared = static_cast<size_t>(item[0]) | (static_cast<size_t>(item[1]) << 8);
    if (declared < 3 || declared > size)
        return c;
    // Bytes after the first id, such as further ids of a list, must not count, because the folder
    // case measures back from the end.
    size = declared;
    switch (item[2]) {
    case 0x1F:
        if (size < 4 + 16)
            return c;
        c.type = kItemClassId;
        c.hasClassId = true;
        c.classId = ClassIdFromBytes(item + 4);
        // An unknown class still reports its type and classId; only accepted stays false.
        c.specialRow = FindSpecialDesktopRow(c.classId);
        c.accepted = c.specialRow >= 0;
        return c;
    case 0x2E:
    case 0xB1: {
        c.type = kItemFolder;
        c.accepted = true;
        // In a 40-byte id the class id starts at offset 24 with shell5 and at 22 without.
        const size_t tail = shell5 ? 16 : 18;
        // A folder too short for this tail is still accepted, just without a class id.
        if (size >= 3 + tail) {
            c.classId = ClassIdFromBytes(item + size - tail);
            c.hasClassId = HasClassIdPrefix(c.classId);
        }
        return c;
    }
    case 0x31:
    case 0x39:
        c.type = kItemFolder;
        c.accepted = true;
        return c;
    case 0x32:
    case 0x3A:
        c.type = kItemFile;
        c.accepted = true;
        return c;
    // The network types are reported but never accepted.
    case 0x41:
        c.type = 13;
        return c;
    case 0x42:
        c.type = 14;
        return c;
    case 0x46:
        c.type = 17;
        return c;
    case 0x47:
        c.type = 16;
        return c;
    case 0x4A:
        c.type = 77;
        return c;
    default:
        return c;
    }
}

void IconFileOfLocation(const char* location, char* out, size_t cap) {
    if (!out || cap == 0)
        return;
    out[0] = '\0';
    if (!location)
        return;
    const char* comma = std::strrchr(location, ',');
    size_t n = comma ? static_cast<size_t>(comma - location) : std::strlen(location);
    if (n >= cap)
        return; // a cut path would name another file
    std::memcpy(out, location, n);
    out[n] = '\0';
}

bool IsAnimatedIconFile(const char* path) {
    if (!path)
        return false;
    char file[260];
    IconFileOfLocation(path, file, sizeof file);
    const char* dot = std::strrchr(file, '.');
    const char* slash = std::strrchr(file, '\\');
    // A dot before the last backslash belongs to a folder name, as in "C:\my.ani\file".
    if (!dot || (slash && slash > dot))
        return false;
    return EqualsNoCase(dot, ".ani");
}

int ShortcutKind(const char* path) {
    if (!path)
        return 0;
    const size_t n = std::strlen(path);
    if (n < 4)
        return 0;
    const char* ext = path + n - 4;
    if (EqualsNoCase(ext, ".lnk"))
        return 1;
    if (EqualsNoCase(ext, ".url"))
        return 2;
    if (EqualsNoCase(ext, ".scr"))
        return 3;
    if (EqualsNoCase(ext, ".scf"))
        return 4;
    return 0;
}

bool ResolveFolderIconFile(const char* folder, const char* iconFile, char* out, size_t cap) {
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    if (!iconFile || !iconFile[0])
        return false;
    // Setting bit 0x20 folds 'C' to 'c'. The tests run left to right, so a short string is not
    // read past its terminator. "C:icon.ico" counts as relative.
    const bool absolute =
        iconFile[0] == '\\' || (((iconFile[0] | 0x20) >= 'a' && (iconFile[0] | 0x20) <= 'z') &&
                                iconFile[1] == ':' && iconFile[2] == '\\');
    if (absolute)
        return CopyText(out, cap, iconFile);
    if (!folder || !folder[0])
        return false;
    return FormatText(out, cap, "%s\\%s", folder, iconFile);
}

int32_t StepDelayMs(uint32_t rate, int32_t correctionMs) {
    if (rate > 0x07FFFFFFu)
        rate = 0x07FFFFFFu; // keeps rate x 16 within a signed 32-bit delay
    // A one-shot multimedia timer refuses a delay of 0, and a refused timer would
    // stop the item for good: a delay is never below 1 ms.
    const int32_t plain = static_cast<int32_t>((rate ? rate : 1) * kJiffyMs);
    const int32_t corrected = plain - correctionMs;
    return corrected <= 0 ? plain : corrected;
}

uint32_t RotationTurnMs(uint32_t storedMs) {
    if (storedMs == 0)
        return kTurnMsWhenNone;
    return storedMs < kShortestTurnMs ? kShortestTurnMs : storedMs;
}

int AniSupportMode(uint32_t lParam) {
    const uint32_t low = lParam & 0xFFu;
    // Only the low byte counts, and 0 gives 1 here, whereas StoredMode keeps 0.
    return low == 2 ? 2 : low == 3 ? 3 : 1;
}

int StoredMode(uint32_t settingsValue) {
    const uint32_t mode = settingsValue & 0x0Fu;
    return mode <= 3 ? static_cast<int>(mode) : 1;
}

} // namespace pdl::desktop
