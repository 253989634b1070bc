// What a selected shell object is: the kind, the shell's description code and the
// type flags of its path. Shared by classification, the dialog, readers and writers.
// No windows.h: also built natively.
#pragma once

#include <cstdint>

namespace pdl {

// The page the dialog shows and the writer that stores the icon.
enum class ObjectKind : int32_t {
    None = 0,
    SpecialItem = 1,    // item with a class identifier listed in the special item table
    Folder = 2,         // file-system folder
    Drive = 3,          // drive root
    FileType = 4,       // all files of one extension (per file for .scf and .exe)
    ObjectClass = 5,    // all objects of a class without a class identifier of its own
    Shortcut = 6,       // .lnk or .url
    FolderShortcut = 7, // folder whose class is the folder-shortcut class
};

// The kind's name in code ("FileType"), for tools and diagnostics.
inline const char* ObjectKindName(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::SpecialItem:
        return "SpecialItem";
    case ObjectKind::Folder:
        return "Folder";
    case ObjectKind::Drive:
        return "Drive";
    case ObjectKind::FileType:
        return "FileType";
    case ObjectKind::ObjectClass:
        return "ObjectClass";
    case ObjectKind::Shortcut:
        return "Shortcut";
    case ObjectKind::FolderShortcut:
        return "FolderShortcut";
    default:
        return "none";
    }
}

// The shell's description code of the item (its SHDID values), plus two of our own.
// Stored as is: the shell may answer codes this list does not name.
enum class DescriptionId : int32_t {
    None = 0,
    RootRegItem = 1, // root item with a class identifier
    File = 2,
    Folder = 3,
    Floppy35 = 5,
    Floppy525 = 6,
    RemovableDrive = 7,
    FixedDrive = 8,
    NetworkDrive = 9,
    CdRomDrive = 10,
    RamDisk = 11,
    OtherDrive = 12,
    NetDomain = 13, // domain or workgroup
    NetServer = 14,
    NetShare = 15,
    EntireNetwork = 16,
    OtherNetObject = 17,
    NdsTree = 77,          // ours: an NDS tree
    UnknownNetObject = 99, // ours: a network object of no known class
};

constexpr bool IsDriveDescription(DescriptionId id) {
    return static_cast<int32_t>(id) >= 5 && static_cast<int32_t>(id) <= 12;
}

// Adding this to a drive DescriptionId gives the string id of its kind name (2080-2087).
constexpr int32_t kDriveKindNameBase = 2075;

// TypeFlags: bit set in the record.
enum TypeFlags : uint32_t {
    kTypeShortcut = 1,           // ".lnk" (also a folder shortcut, redirected to TARGET.LNK)
    kTypeInternetShortcut = 2,   // ".url"
    kTypeScreenSaver = 4,        // ".scr"
    kTypeExplorerCommand = 8,    // ".scf"
    kTypeInstallerShortcut = 16, // advertised shortcut (set by the shortcut reader)
    kTypeInstallerLocal = 32,    // its component is installed locally (shortcut reader)
    kTypeApplication = 64,       // ".exe"
};

// The dialog's radio button ids, stored in the record as a tab's choice.
constexpr int32_t kChoiceCustom = 1102;
constexpr int32_t kChoiceDefault = 1103;
constexpr int32_t kChoiceOriginal = 1104;

} // namespace pdl
