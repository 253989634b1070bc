// The special objects the extension knows by class identifier, with where their
// default icons live, and the alternate icon modules. No windows.h: the table and
// its adjustments are pure and built natively.
#pragma once

#include "common/record/class_id.h"
#include "common/record/platform.h"

#include <cstdint>

namespace pdl {

struct SpecialItemRow {
    int32_t row;
    int32_t vistaStockId;           // imageres.dll: negative resource id, index, or -1
    int32_t vistaAltRow;            // row of kVistaAltModules, or -1
    int32_t classicShellIconsIndex; // "Shell Icons" number / shell32 icon, or -1
    int32_t classicAltRow;          // row of kClassicAltModules, or -1
    int32_t perUser;                // icon can be set per user under the Explorer's class key
    ClassId classId;                // all zero: no class (never found by FindSpecialRow)
    char classIdText[kClassIdTextCap];
};

constexpr int kSpecialItemCount = 38;
constexpr int kNoSpecialRow = -1;

// Rows other code names.
enum SpecialRow : int32_t {
    kRowMyComputer = 0,
    kRowNetworkPlaces = 1,
    kRowRecycleBin = 2,
    kRowNetworkVista = 3,
    kRowClosedFolder = 5,
    kRowOpenFolder = 6,
    kRowBriefcase = 14,
    kRowDesktop = 15,
    kRowControlPanel = 16,
    kRowControlPanelCategory = 17,
    kRowNetworkConnections = 18,
    kRowPrinters = 19,
    kRowFonts = 20,
    kRowMyDocuments = 21,
    kRowAdminTools = 22,
    kRowInternetExplorer = 23,
    kRowInbox = 24,
    kRowDialUp = 25,
    kRowScheduledTasks = 26,
    kRowPrograms = 27,       // Start menu Programs groups
    kRowCommonPrograms = 28, // all users' Programs groups, older shells
    kRowNetDomain = 29,
    kRowNetServer = 30,
    kRowNetShare = 31,
    kRowEntireNetwork = 32,
    kRowOtherNetObject = 33,
    kRowTheInternet = 35,
    kRowWebFolders = 36,
    kRowInfrared = 37,
};

struct SpecialItemTable {
    SpecialItemRow rows[kSpecialItemCount];
    int32_t binEmptyNumber; // stock library numbers of the Recycle Bin icons
    int32_t binFullNumber;
};

// An alternate icon module: searched for in the object's current icon path.
struct AltModule {
    int32_t number;
    // "" (classic row 5: the class's home page or open command), "?" (the
    // class's open command), "*" (the class's InProcServer32).
    const char* module;
};

constexpr int kVistaAltCount = 8;
constexpr int kClassicAltCount = 16;
extern const AltModule kVistaAltModules[kVistaAltCount];
extern const AltModule kClassicAltModules[kClassicAltCount];

// The 38 rows as adjusted for `platform` (NT dial-up class, Vista rows, the
// classic Control Panel and Printers numbers, the Recycle Bin numbers).
SpecialItemTable BuildSpecialItemTable(const PlatformInfo& platform);

// Linear search by all 16 bytes; kNoSpecialRow when not listed.
int FindSpecialRow(const SpecialItemTable& table, const ClassId& id);

// The module-wide table, built by DetectPlatform (Windows code).
const SpecialItemTable& SpecialItems();

} // namespace pdl
