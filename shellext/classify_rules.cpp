/*
 * Turns what is already known about an item (description code, class id, path flags, platform)
 * into a decision whether it is offered and how it is treated. The small functions translate
 * paths, network type bytes, drive types and floppy types into the codes and flags that form the
 * input of that decision. DecideKind hands them to Decide, whose branches return as soon as one
 * applies, and then withdraws the offer for plain folders on older shells. Nothing here calls the
 * shell or keeps state between calls, so a result depends on the arguments alone.
 */
#include "shellext/classify_rules.h"

#include <cstring>

namespace pdl {

const ClassId kFolderShortcutClass = {
    0x0AFACED1, 0xE828, 0x11D1, {0x91, 0x87, 0xB5, 0x32, 0xF1, 0xE9, 0x57, 0x5D}};

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool IsDriveRootName(const char* name) {
    // The checks run left to right and stop at the first mismatch, so no character after the
    // terminator is read: "" fails at name[0], "C" at name[1].
    if (!name || !IsAsciiLetter(name[0]) || name[1] != ':')
        return false;
    if (name[2] == '\0')
        return true;
    return name[2] == '\\' && name[3] == '\0';
}

// The returned length is that of the whole extension even when `out` receives a cut copy, so
// callers can test the length without trusting the buffer. `out` may be null when only the length
// is wanted.
size_t PathExtension(const char* path, LeadBytePredicate isLead, char* out, size_t cap) {
    // Cleared before the early returns, so a path without an extension leaves an empty string and
    // not old buffer contents.
    if (out && cap)
        out[0] = '\0';
    if (!path)
        return 0;
    // Only the last name counts: a dot in a folder name is no extension.
    const char* slash = FindLastChar(path, '\\', isLead);
    const char* name = slash ? slash + 1 : path;
    // A leading or trailing dot counts too: ".profile" is all extension (8), and "name." gives "."
    // with length 1.
    const char* dot = FindLastChar(name, '.', isLead);
    if (!dot)
        return 0;
    if (out && cap)
        CopyText(out, cap, dot);
    return std::strlen(dot);
}

uint32_t TypeFlagsForPath(const char* path, LeadBytePredicate isLead) {
    char ext[12];
    // The test uses the full length, so a long extension cut to fit `ext` cannot pass as a short
    // one: ".html" gives 5 and ends here with no flags.
    if (PathExtension(path, isLead, ext, sizeof ext) != 4)
        return 0;
    static const struct {
        const char* ext;
        uint32_t flag;
    } kTypes[] = {
        {".lnk", kTypeShortcut},        {".url", kTypeInternetShortcut}, {".scr", kTypeScreenSaver},
        {".scf", kTypeExplorerCommand}, {".exe", kTypeApplication},
    };
    for (const auto& t : kTypes) {
        if (EqualsNoCase(ext, t.ext))
            return t.flag;
    }
    return 0;
}

DescriptionId NetworkCodeFromTypeByte(DescriptionId shellCode, unsigned char typeByte) {
    switch (typeByte) {
    case 0x4A:
        return DescriptionId::NdsTree;
    case 0x41:
    case 0x42:
    case 0x46:
    case 0x47:
    case 0xC3:
        return shellCode;
    // Also reached with type byte 0, which AskShell passes when it cannot measure the item.
    default:
        return DescriptionId::UnknownNetObject;
    }
}

bool NetDisplayTypeToDescription(uint32_t displayType, DescriptionId* out) {
    switch (displayType) {
    case 0: // generic
        *out = DescriptionId::OtherNetObject;
        return true;
    case 1: // domain
        *out = DescriptionId::NetDomain;
        return true;
    case 2: // server
        *out = DescriptionId::NetServer;
        return true;
    case 6: // network
        *out = DescriptionId::EntireNetwork;
        return true;
    case 3: // share
    case 4: // file
    case 5: // group
        *out = DescriptionId::UnknownNetObject;
        return true;
    default:
        // `*out` is left untouched here, so the caller may read it only after true.
        return false;
    }
}

DescriptionId DescriptionFromDriveType(unsigned driveType, DescriptionId floppy) {
    switch (driveType) {
    case 2: // removable
        // Drive type 2 covers both floppies and other removable media; the caller has to run the
        // floppy test first and pass its answer in.
        return floppy;
    case 3:
        return DescriptionId::FixedDrive;
    case 4:
        return DescriptionId::NetworkDrive;
    case 5:
        return DescriptionId::CdRomDrive;
    case 6:
        return DescriptionId::RamDisk;
    default:
        return DescriptionId::None;
    }
}

DescriptionId FloppyFromMediaType(uint32_t mediaType) {
    switch (mediaType) {
    case 2:
    case 3:
    case 4:
    case 5: // 3.5 inch formats
        return DescriptionId::Floppy35;
    case 1:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: // 5.25 inch formats
        return DescriptionId::Floppy525;
    default:
        return DescriptionId::RemovableDrive;
    }
}

DescriptionId FloppyFromDeviceType(uint32_t deviceType) {
    switch (deviceType) {
    case 0:
    case 1: // 320/360 KB, 1.2 MB
        return DescriptionId::Floppy525;
    case 2:
    case 7:
    case 9: // 720 KB, 1.44 MB, 2.88 MB
        return DescriptionId::Floppy35;
    default:
        return DescriptionId::RemovableDrive;
    }
}

bool IsStartMenuClass(const SpecialItemTable& table, const ClassId& id) {
    static const int kRows[] = {kRowMyComputer,         kRowControlPanel, kRowAdminTools,
                                kRowNetworkConnections, kRowPrinters,     kRowNetworkPlaces,
                                kRowMyDocuments};
    // An item without a class carries the null id; it is turned away before the table is searched
    // so that it cannot match a row.
    if (IsNullClassId(id))
        return false;
    for (int row : kRows) {
        if (EqualClassIds(table.rows[row].classId, id))
            return true;
    }
    return false;
}

namespace {

// Order matters: the description picks the branch, and within it the more specific case comes
// first. A result with `offered` still false means the command is not shown, whatever the other
// fields hold.
KindDecision Decide(const KindInput& in, const PlatformInfo& platform,
                    const SpecialItemTable& table) {
    KindDecision d = {};
    // Zero would read as a valid table index, so "no row" has to be set explicitly after the zero
    // initialisation.
    d.specialRow = kNoSpecialRow;
    const bool hasClass = HasClassIdPrefix(in.classId);

    if (in.description == DescriptionId::RootRegItem) {
        int row = FindSpecialRow(table, in.classId);
        if (row == kNoSpecialRow)
            return d;
        d.kind = ObjectKind::SpecialItem;
        d.specialRow = row;
        // Relies on the order of the row constants: the rows up to and including the Recycle Bin
        // are the ones that can be animated, so a row inserted before it becomes animation capable
        // as well.
        d.animationCapable = row <= kRowRecycleBin && !platform.isVista;
        d.offered = true;
        return d;
    }

    if (in.description == DescriptionId::File) {
        // Shortcuts and explorer commands come before the length test, because ".lnk" or ".scf"
        // (length 4) would otherwise be taken for an ordinary file type.
        if (in.typeFlags & (kTypeShortcut | kTypeInternetShortcut)) {
            d.kind = ObjectKind::Shortcut;
            d.kindTextId = (in.typeFlags & kTypeShortcut) ? kTextShortcut : kTextInternetShortcut;
            d.writeTest = platform.isVista;
            d.offered = true;
        } else if (in.typeFlags & kTypeExplorerCommand) {
            d.kind = ObjectKind::FileType;
            d.kindTextId = kTextExplorerCommand;
            d.offered = true;
        } else if (in.extensionLength >= 2 && in.extensionLength <= 9) {
            // The length includes the dot: ".c" (2) up to a dot with eight characters (9). "name."
            // (1) and ".properties" (11) fall through and are not offered.
            d.kind = ObjectKind::FileType;
            d.kindTextId = kTextFileOfType;
            d.textTakesExtension = true;
            d.storeExtension = true;
            d.offered = true;
        }
        return d;
    }

    if (in.description == DescriptionId::Folder) {
        // Tested before the table lookup, so a folder shortcut is treated as a link to its target
        // and not as a special item or plain folder.
        if (EqualClassIds(in.classId, kFolderShortcutClass)) {
            d.kind = ObjectKind::FolderShortcut;
            d.addTypeFlags = kTypeShortcut;
            d.appendTargetLink = true;
            d.kindTextId = kTextFolderShortcut;
            d.writeTest = platform.isVista;
            d.offered = true;
            return d;
        }
        if (hasClass) {
            int row = FindSpecialRow(table, in.classId);
            if (row == kRowBriefcase || (platform.isXPFamily && row == kRowScheduledTasks))
                d.cacheRefresh = true;
            if (row != kNoSpecialRow) {
                d.kind = ObjectKind::SpecialItem;
                d.specialRow = row;
                d.offered = true;
                return d;
            }
        }
        // A folder whose class has no row also ends up here. It stays offered on older shells,
        // since DecideKind withdraws only folders without a class id.
        d.kind = ObjectKind::Folder;
        d.offered = true;
        if (platform.isVista) {
            d.writeTest = true;
        } else if (in.insidePrograms || in.insideCommonPrograms) {
            d.kind = ObjectKind::ObjectClass;
            // The all users' row is used only on shells before version 5 and only when the folder
            // is not in the user's own Programs folder.
            d.specialRow =
                (in.insidePrograms || platform.shell5) ? kRowPrograms : kRowCommonPrograms;
            d.cacheRefresh = true;
        }
        return d;
    }

    if (IsDriveDescription(in.description)) {
        d.kind = ObjectKind::Drive;
        d.offered = true;
        return d;
    }

    static const struct {
        DescriptionId code;
        int32_t row;
        int32_t text;
    } kNetwork[] = {
        {DescriptionId::NetDomain, kRowNetDomain, kTextDomain},
        {DescriptionId::NetServer, kRowNetServer, kTextServer},
        {DescriptionId::EntireNetwork, kRowEntireNetwork, kTextEntireNetwork},
        {DescriptionId::OtherNetObject, kRowOtherNetObject, kTextNetConnection},
        // No row of its own: NDS trees share the other network objects' entry.
        {DescriptionId::NdsTree, kRowOtherNetObject, kTextNdsTree},
    };
    for (const auto& n : kNetwork) {
        if (n.code != in.description)
            continue;
        d.kind = ObjectKind::ObjectClass;
        d.specialRow = n.row;
        d.kindTextId = n.text;
        d.cacheRefresh = true;
        // On Vista the kind, row and text are still filled in; only the offer is withheld.
        d.offered = !platform.isVista;
        return d;
    }
    return d; // 4, 15, 18 and above, 99: not offered
}

} // namespace

// The final rule looks at the finished kind, so a folder that Decide turned into an object class
// for the Programs menu keeps its offer even on an older shell.
KindDecision DecideKind(const KindInput& in, const PlatformInfo& platform,
                        const SpecialItemTable& table) {
    KindDecision d = Decide(in, platform, table);
    // Plain folders are customised through desktop.ini, which older shells ignore.
    if (d.kind == ObjectKind::Folder && !platform.shell471 && !HasClassIdPrefix(in.classId))
        d.offered = false;
    return d;
}

} // namespace pdl
