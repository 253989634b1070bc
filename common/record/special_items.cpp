/*
 * Builds the table of special shell items for a given platform and finds rows in it by class
 * identifier. A constant source table supplies the starting values, and the builder then
 * overwrites the few rows that differ between systems. A row's position is its identity: it is
 * stored in the row, used by the named row constants and returned by the search. The result
 * depends only on the platform passed in, so it can be rebuilt for another one.
 */
#include "common/record/special_items.h"

#include "common/base/text.h"

namespace pdl {

namespace {

struct RowSource {
    int32_t vistaStockId;
    int32_t vistaAltRow;
    int32_t classicIndex;
    int32_t classicAltRow;
    int32_t perUser;
    const char* classId; // null: no class
};

// Keep the order, since inserting or moving a row changes the number of every row after it. If the
// count grows without a new initialiser, the last row is filled with zeros rather than the -1 used
// here for an absent value.
const RowSource kRows[kSpecialItemCount] = {
    {103, -1, -1, 0, 1, "{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},    // My Computer
    {-1, -1, 17, -1, 1, "{208D2C60-3AEA-1069-A2D7-08002B30309D}"},    // My Network Places
    {49, -1, 31, -1, 1, "{645FF040-5081-101B-9F08-00AA002F954E}"},    // Recycle Bin
    {-1, 1, -1, -1, 0, "{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}"},     // Network (Vista)
    {-1, -1, 0, -1, 0, nullptr},                                      //
    {-1, -1, 3, -1, 0, nullptr},                                      // closed folder
    {-1, -1, 4, -1, 0, nullptr},                                      // open folder
    {-1, 6, -1, 0, 0, nullptr},                                       //
    {-1, -1, 5, -1, 0, nullptr},                                      // 5.25 inch floppy
    {-1, -1, 7, -1, 0, nullptr},                                      // removable drive
    {-1, -1, 8, -1, 0, nullptr},                                      // fixed drive
    {-1, -1, 9, -1, 0, nullptr},                                      // network drive
    {-1, -1, 11, -1, 0, nullptr},                                     // CD-ROM drive
    {-1, -1, 12, -1, 0, nullptr},                                     // RAM disk
    {-1, -1, -1, 2, 0, "{85BBD920-42A0-1069-A2E4-08002B30309D}"},     // Briefcase
    {-1, -1, 34, -1, 0, "{00021400-0000-0000-C000-000000000046}"},    // Desktop
    {-27, -1, -137, -1, 0, "{21EC2020-3AEA-1069-A2DD-08002B30309D}"}, // Control Panel
    {-27, -1, -137, -1, 0, "{26EE0668-A00A-44D7-9371-BEB064C98683}"}, // Control Panel (category)
    {-1, -1, -1, 11, 0, "{7007ACC7-3202-11D1-AAD2-00805FC1270E}"},    // Network Connections
    {-26, -1, -138, -1, 0, "{2227A280-3AEA-1069-A2DE-08002B30309D}"}, // Printers
    {-1, 2, -1, 10, 0, "{D20EA4E1-3957-11D2-A40B-0C5020524152}"},     // Fonts
    {-123, -1, -1, 1, 1, "{450D8FBA-AD25-11D0-98A8-0800361B1103}"},   // My Documents
    {-114, -1, -1, 9, 0, "{D20EA4E1-3957-11D2-A40B-0C5020524153}"},   // Administrative Tools
    {-1, 0, -1, 5, 1, "{871C5380-42A0-1069-A2EA-08002B30309D}"},      // Internet Explorer
    {-1, -1, -1, 12, 0, "{00020D75-0000-0000-C000-000000000046}"},    // Inbox
    {-1, -1, -1, 6, 0, "{992CFFA0-F557-101A-88EC-00DD010CCC48}"},     // Dial-up Networking
    {-1, -1, -1, 8, 0, "{D6277990-4C6A-11CF-8D87-00AA0060F5BF}"},     // Scheduled Tasks
    {-1, -1, 36, -1, 0, nullptr},                                     // program group
    {-1, -1, 42, -1, 0, nullptr},                                     // all users' program group
    {-1, -1, 18, -1, 0, nullptr},                                     // domain or workgroup
    {-109, -1, 15, -1, 0, nullptr},                                   // network server
    {-143, -1, 85, -1, 0, nullptr},                                   // network share
    {-120, -1, 13, -1, 0, nullptr},                                   // entire network
    {-1, -1, 14, -1, 0, nullptr},                                     // other network object
    {-1, -1, 41, -1, 0, nullptr},                                     //
    {-1, -1, -1, 5, 0, "{FBF23B42-E3F0-101B-8488-00AA003E56F8}"},     // The Internet
    {-1, -1, -1, 13, 0, "{BDEADF00-C265-11D0-BCED-00A0C90AB50F}"},    // Web Folders
    {-1, -1, -1, 14, 0, "{00435AE0-BFFB-11CF-A9D8-00AA00423596}"},    // infrared link
};

// Lower case does no harm, because SetClass parses the text and formats it again in upper case.
const char kDialUpNT[] = "{a4d92740-67cd-11cf-96f2-00aa00a11dd9}";
const char kMyDocumentsVista[] = "{59031a47-3f72-44a7-89c5-5595fe6b30ee}";

void SetClass(SpecialItemRow& row, const char* text) {
    // Cleared first because the row may already hold another class, and ParseClassId leaves its
    // output alone on failure. A null or malformed text thus ends as no class with an empty text.
    row.classId = ClassId{};
    row.classIdText[0] = '\0';
    if (text && ParseClassId(text, &row.classId))
        FormatClassId(row.classId, row.classIdText, sizeof row.classIdText);
}

} // namespace

// Entries are known by position, so the empty one must stay to keep those after it in place.
const AltModule kVistaAltModules[kVistaAltCount] = {
    {-190, "ieframe.dll"}, {0, "networkexplorer.dll"}, {9, "main.cpl"},   {0, ""},
    {0, "explorer.exe"},   {0, "mydocs.dll"},          {0, "syncui.dll"}, {0, "msnexch.exe"},
};

// Numbered separately from the Vista list: syncui.dll is at 2 here and at 6 there.
const AltModule kClassicAltModules[kClassicAltCount] = {
    {0, "explorer.exe"},
    {0, "mydocs.dll"},
    {0, "syncui.dll"},
    {0, "msnexch.exe"},
    {0, "exchng32.exe"},
    {0, ""},
    {0, "rnaui.dll"},
    {0, "rasphone.exe"},
    {-100, "mstask.dll"},
    {10, "main.cpl"},
    {9, "main.cpl"},
    {0, "netshell.dll"},
    {0, "?"},
    {0, "*"},
    {0, "irxfer.exe"},
    {0, ""},
};

SpecialItemTable BuildSpecialItemTable(const PlatformInfo& platform) {
    SpecialItemTable table = {};
    // Every row gets its common values first; the platform changes below must follow, or this loop
    // would overwrite them.
    for (int i = 0; i < kSpecialItemCount; ++i) {
        SpecialItemRow& row = table.rows[i];
        row.row = i;
        row.vistaStockId = kRows[i].vistaStockId;
        row.vistaAltRow = kRows[i].vistaAltRow;
        row.classicShellIconsIndex = kRows[i].classicIndex;
        row.classicAltRow = kRows[i].classicAltRow;
        row.perUser = kRows[i].perUser;
        SetClass(row, kRows[i].classId);
    }
    if (platform.isNT) {
        // NT uses another class for this item. Its module moves from position 6, rnaui.dll, to
        // position 7, rasphone.exe.
        SetClass(table.rows[kRowDialUp], kDialUpNT);
        table.rows[kRowDialUp].classicAltRow = 7;
    }
    if (platform.isVista) {
        // Replaces the class rather than adding one, so a search in a Vista table no longer finds
        // the older My Documents identifier.
        SetClass(table.rows[kRowMyDocuments], kMyDocumentsVista);
        table.rows[kRowControlPanel].perUser = 1;
        // The empty-bin number equals the Recycle Bin row's own value: 49 in its Vista column, 31
        // in its classic one.
        table.binEmptyNumber = 49;
        table.binFullNumber = 48;
    } else {
        table.binEmptyNumber = 31;
        table.binFullNumber = 32;
    }
    // Systems before XP, such as 5.0, get plain positive indexes in place of the negative -137 and
    // -138 from the source rows.
    if (!platform.isXPFamily && !platform.isVista) {
        table.rows[kRowControlPanel].classicShellIconsIndex = 35;
        table.rows[kRowPrinters].classicShellIconsIndex = 37;
    }
    return table;
}

int FindSpecialRow(const SpecialItemTable& table, const ClassId& id) {
    // Rows without a class hold an all-zero identifier, so a null one would otherwise match the
    // first of them, row 4.
    if (IsNullClassId(id))
        return kNoSpecialRow; // rows without a class are never found
    for (int i = 0; i < kSpecialItemCount; ++i) {
        if (EqualClassIds(table.rows[i].classId, id))
            return i;
    }
    return kNoSpecialRow;
}

} // namespace pdl
