/*
 * Checks the table of special desktop items that BuildSpecialItemTable makes for a given platform,
 * and the two lists of alternate modules its rows point into. Platforms are built from bare
 * version numbers and passed in, so the results do not depend on the machine running the test.
 * Rows are addressed by fixed numbers, and a class is looked up with FindSpecialRow; the tests
 * hold both views together and check what changes from one system to the next.
 */
#include "common/record/special_items.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pdl {
namespace {

// The shell major is 6 for every platform, even Windows 98, so differences between the tables come
// from the platform id and the Windows version alone.
PlatformInfo Make(uint32_t platformId, uint32_t major, uint32_t minor) {
    VersionFacts f = {};
    f.platformId = platformId;
    f.major = major;
    f.minor = minor;
    f.shellMajor = 6;
    return PlatformFromFacts(f);
}

// These are set up before main runs, so PlatformFromFacts must not rely on globals of other source
// files that may not be initialized yet.
const PlatformInfo kWin98 = Make(1, 4, 10);
const PlatformInfo kWin2000 = Make(2, 5, 0);
const PlatformInfo kWinXP = Make(2, 5, 1);
const PlatformInfo kVista = Make(2, 6, 0);

ClassId Id(const char* text) {
    ClassId id = {};
    // An ASSERT cannot be used in a function that returns a value, so a bad text is reported here
    // and the test carries on.
    EXPECT_TRUE(ParseClassId(text, &id)) << text;
    return id;
}

TEST(SpecialItemTable, RowsAreNumberedAndClassTextsMatchTheBytes) {
    SpecialItemTable t = BuildSpecialItemTable(kWinXP);
    int withClass = 0;
    for (int i = 0; i < kSpecialItemCount; ++i) {
        // Code uses the row number as an index, so a row inserted without renumbering the rest
        // must fail here.
        EXPECT_EQ(t.rows[i].row, i);
        if (IsNullClassId(t.rows[i].classId)) {
            EXPECT_STREQ(t.rows[i].classIdText, "") << i;
            continue;
        }
        ++withClass;
        ClassId back;
        // Text and bytes are stored separately in each row; parsing the text back catches an edit
        // to just one of them.
        ASSERT_TRUE(ParseClassId(t.rows[i].classIdText, &back)) << i;
        EXPECT_TRUE(EqualClassIds(back, t.rows[i].classId)) << i;
        // Every class is listed once, so the search finds its own row.
        EXPECT_EQ(FindSpecialRow(t, t.rows[i].classId), i);
    }
    // The loop skips rows without a class, so a class lost by mistake would pass unnoticed without
    // this count.
    EXPECT_EQ(withClass, 20);
}

TEST(SpecialItemTable, FindsNamedRows) {
    SpecialItemTable t = BuildSpecialItemTable(kWinXP);
    const struct {
        const char* id;
        int row;
    } cases[] = {
        {"{20D04FE0-3AEA-1069-A2D8-08002B30309D}", kRowMyComputer},
        {"{645FF040-5081-101B-9F08-00AA002F954E}", kRowRecycleBin},
        {"{85BBD920-42A0-1069-A2E4-08002B30309D}", kRowBriefcase},
        {"{21EC2020-3AEA-1069-A2DD-08002B30309D}", kRowControlPanel},
        {"{2227A280-3AEA-1069-A2DE-08002B30309D}", kRowPrinters},
        {"{450D8FBA-AD25-11D0-98A8-0800361B1103}", kRowMyDocuments},
        {"{D6277990-4C6A-11CF-8D87-00AA0060F5BF}", kRowScheduledTasks},
        {"{00435AE0-BFFB-11CF-A9D8-00AA00423596}", kRowInfrared},
        {"{0AFACED1-E828-11D1-9187-B532F1E9575D}", kNoSpecialRow}, // folder shortcut
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSpecialRow(t, Id(c.id)), c.row) << c.id;
    // Rows without a class are never found by the all-zero class.
    EXPECT_EQ(FindSpecialRow(t, ClassId{}), kNoSpecialRow);
}

// Dial-up keeps one row on both families, but its class, class text and alternate row are
// exchanged together. The other family's class must then not be found at all, so the old one may
// not linger in another row.
TEST(SpecialItemTable, DialUpClassFollowsTheSystemFamily) {
    const ClassId dialUp9x = Id("{992CFFA0-F557-101A-88EC-00DD010CCC48}");
    const ClassId dialUpNT = Id("{A4D92740-67CD-11CF-96F2-00AA00A11DD9}");
    SpecialItemTable t98 = BuildSpecialItemTable(kWin98);
    EXPECT_EQ(FindSpecialRow(t98, dialUp9x), kRowDialUp);
    EXPECT_EQ(FindSpecialRow(t98, dialUpNT), kNoSpecialRow);
    EXPECT_EQ(t98.rows[kRowDialUp].classicAltRow, 6);

    SpecialItemTable tNT = BuildSpecialItemTable(kWin2000);
    EXPECT_EQ(FindSpecialRow(tNT, dialUp9x), kNoSpecialRow);
    EXPECT_EQ(FindSpecialRow(tNT, dialUpNT), kRowDialUp);
    EXPECT_STREQ(tNT.rows[kRowDialUp].classIdText, "{A4D92740-67CD-11CF-96F2-00AA00A11DD9}");
    EXPECT_EQ(tNT.rows[kRowDialUp].classicAltRow, 7);
}

// Control Panel and Printers change numbers from XP on, while the per-user flag, the bin numbers
// and the documents class change only on Vista. The bin pair also swaps order: empty is 31 and
// full 32 before Vista, but 49 and 48 on it, so full cannot be computed as empty plus one.
TEST(SpecialItemTable, AdjustmentsPerSystem) {
    const ClassId docs = Id("{450D8FBA-AD25-11D0-98A8-0800361B1103}");
    const ClassId docsVista = Id("{59031A47-3F72-44A7-89C5-5595FE6B30EE}");
    const struct {
        const char* name;
        PlatformInfo platform;
        int controlPanelIndex, printersIndex, controlPanelPerUser, binEmpty, binFull;
        bool vistaDocuments;
    } cases[] = {
        {"win98", kWin98, 35, 37, 0, 31, 32, false},
        {"win2k", kWin2000, 35, 37, 0, 31, 32, false},
        {"winxp", kWinXP, -137, -138, 0, 31, 32, false},
        {"vista", kVista, -137, -138, 1, 49, 48, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpecialItemTable t = BuildSpecialItemTable(c.platform);
        EXPECT_EQ(t.rows[kRowControlPanel].classicShellIconsIndex, c.controlPanelIndex);
        EXPECT_EQ(t.rows[kRowPrinters].classicShellIconsIndex, c.printersIndex);
        EXPECT_EQ(t.rows[kRowControlPanel].perUser, c.controlPanelPerUser);
        // The category view row keeps its numbers.
        EXPECT_EQ(t.rows[kRowControlPanelCategory].classicShellIconsIndex, -137);
        EXPECT_EQ(t.binEmptyNumber, c.binEmpty);
        EXPECT_EQ(t.binFullNumber, c.binFull);
        // The two documents classes exclude each other: whichever one the system uses leads to the
        // same row, and the other leads to none.
        EXPECT_EQ(FindSpecialRow(t, docs), c.vistaDocuments ? kNoSpecialRow : kRowMyDocuments);
        EXPECT_EQ(FindSpecialRow(t, docsVista), c.vistaDocuments ? kRowMyDocuments : kNoSpecialRow);
    }
}

// The table built for XP still carries the Vista columns: row 2 holds 49 and 31 side by side.
// Choosing the column is therefore left to the reader of the row.
TEST(SpecialItemTable, SpotChecksOfTheColumns) {
    SpecialItemTable t = BuildSpecialItemTable(kWinXP);
    const struct {
        int row, vistaStock, vistaAlt, classic, classicAlt, perUser;
    } cases[] = {
        {0, 103, -1, -1, 0, 1},  {2, 49, -1, 31, -1, 1},  {3, -1, 1, -1, -1, 0},
        {7, -1, 6, -1, 0, 0},    {13, -1, -1, 12, -1, 0}, {21, -123, -1, -1, 1, 1},
        {23, -1, 0, -1, 5, 1},   {28, -1, -1, 42, -1, 0}, {31, -143, -1, 85, -1, 0},
        {34, -1, -1, 41, -1, 0}, {37, -1, -1, -1, 14, 0},
    };
    for (const auto& c : cases) {
        const SpecialItemRow& r = t.rows[c.row];
        EXPECT_EQ(r.vistaStockId, c.vistaStock) << c.row;
        EXPECT_EQ(r.vistaAltRow, c.vistaAlt) << c.row;
        EXPECT_EQ(r.classicShellIconsIndex, c.classic) << c.row;
        EXPECT_EQ(r.classicAltRow, c.classicAlt) << c.row;
        EXPECT_EQ(r.perUser, c.perUser) << c.row;
    }
}

// Items refer to these entries by position, so adding or removing one in the middle would shift
// every later reference. The entries with an empty module keep their places for the same reason.
TEST(AltModules, ListsHoldTheirModulesAndNumbers) {
    EXPECT_STREQ(kVistaAltModules[0].module, "ieframe.dll");
    EXPECT_EQ(kVistaAltModules[0].number, -190);
    EXPECT_STREQ(kVistaAltModules[3].module, "");
    EXPECT_STREQ(kVistaAltModules[7].module, "msnexch.exe");
    EXPECT_STREQ(kClassicAltModules[5].module, "");
    EXPECT_EQ(kClassicAltModules[8].number, -100);
    EXPECT_STREQ(kClassicAltModules[8].module, "mstask.dll");
    EXPECT_EQ(kClassicAltModules[9].number, 10);
    EXPECT_EQ(kClassicAltModules[10].number, 9);
    EXPECT_STREQ(kClassicAltModules[12].module, "?");
    EXPECT_STREQ(kClassicAltModules[13].module, "*");
    EXPECT_STREQ(kClassicAltModules[15].module, "");
    // Every row an item names exists in its list.
    SpecialItemTable t = BuildSpecialItemTable(kWin2000);
    // Only the upper bound is checked, so the -1 found in many rows passes as well.
    for (const auto& r : t.rows) {
        EXPECT_LT(r.vistaAltRow, kVistaAltCount);
        EXPECT_LT(r.classicAltRow, kClassicAltCount);
    }
}

} // namespace
} // namespace pdl
