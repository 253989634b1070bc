// The decisions of classification that need no shell: path extension rules,
// drive and network codes, and the kind decided from the description.
// No windows.h: also built natively.
#pragma once

#include "common/base/text.h"
#include "common/record/class_id.h"
#include "common/record/classification_types.h"
#include "common/record/platform.h"
#include "common/record/special_items.h"

#include <cstddef>
#include <cstdint>

namespace pdl {

// Kind texts of the string table.
enum KindTextId : int32_t {
    kTextDomain = 2112,
    kTextServer = 2113,
    kTextEntireNetwork = 2115,
    kTextNetConnection = 2116,
    kTextNdsTree = 2117,
    kTextShortcut = 2151,
    kTextInternetShortcut = 2152,
    kTextFolderShortcut = 2153,
    kTextExplorerCommand = 2155,
    kTextFileOfType = 2165, // "%s file"
};

// {0AFACED1-E828-11D1-9187-B532F1E9575D}
extern const ClassId kFolderShortcutClass;
constexpr char kTargetLinkSuffix[] = "\\TARGET.LNK";

// "C:" or "C:\" and nothing else.
bool IsDriveRootName(const char* name);

// The extension of the path's last name, dot included, cut to cap-1 characters;
// returns its full length (0 when the name has no dot).
size_t PathExtension(const char* path, LeadBytePredicate isLead, char* out, size_t cap);

// TypeFlags of a path: only an extension of exactly four characters, dot included,
// is compared, without regard to case.
uint32_t TypeFlagsForPath(const char* path, LeadBytePredicate isLead);

// The shell described a network object (13 to 17): its type byte confirms the
// class, marks an NDS tree (77) or makes it an object of no known class (99).
DescriptionId NetworkCodeFromTypeByte(DescriptionId shellCode, unsigned char typeByte);

// A network resource's display type as a description; false for types not offered.
bool NetDisplayTypeToDescription(uint32_t displayType, DescriptionId* out);

// Drive codes: Windows drive type (2 removable ... 6 RAM disk) with the floppy
// test's answer for removable drives; None when the drive type is not offered.
DescriptionId DescriptionFromDriveType(unsigned driveType, DescriptionId floppy);
// NT floppy test: media type of the first geometry (5.25 inch, 3.5 inch, other).
DescriptionId FloppyFromMediaType(uint32_t mediaType);
// 9x floppy test: device type of the DOS device parameters.
DescriptionId FloppyFromDeviceType(uint32_t deviceType);

// The XP Start menu shows these classes: it must reload their icons after a change.
bool IsStartMenuClass(const SpecialItemTable& table, const ClassId& id);

struct KindInput {
    DescriptionId description;
    ClassId classId;           // all zero when the item has none
    const char* extension;     // extension of the parsing path ("" when none)
    size_t extensionLength;    // its full length
    uint32_t typeFlags;        // TypeFlagsForPath of the parsing path
    bool insidePrograms;       // inside the Start menu's Programs folder
    bool insideCommonPrograms; // inside the all users' Programs folder
};

struct KindDecision {
    bool offered;
    ObjectKind kind;
    int32_t specialRow;      // kNoSpecialRow when none
    int32_t kindTextId;      // 0: none
    bool textTakesExtension; // kind text is "%s file" filled with the extension
    bool storeExtension;
    uint32_t addTypeFlags;
    bool appendTargetLink; // a folder shortcut's path leads to its TARGET.LNK
    bool cacheRefresh;
    bool animationCapable;
    bool writeTest; // Vista: the elevation mark comes from a write test of the path
};

// The kind of the item, including the final rule that plain folders need a
// shell that reads desktop.ini customisation.
KindDecision DecideKind(const KindInput& in, const PlatformInfo& platform,
                        const SpecialItemTable& table);

} // namespace pdl
