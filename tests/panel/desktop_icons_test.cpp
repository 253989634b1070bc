/*
 * Checks the desktop icon table and the helpers around it with fixed inputs: whether an icon is
 * shown, how a "module,id" reference is split, and whether a path names the panel's program. The
 * first two tests reach table rows by box number through IconOf, the others pass literal strings.
 * The tests share no changing state, so their order does not matter.
 */
#include "panel/desktop_icons.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pdl::panel {
namespace {

// A box number missing from the table yields the first row, so callers must pass one that exists.
const DesktopIcon& IconOf(int box) {
    for (const DesktopIcon& icon : kDesktopIcons)
        if (icon.box == box)
            return icon;
    return kDesktopIcons[0];
}

TEST(DesktopIconsTest, StoredFlagDecidesAndOnlyTheRecycleBinShowsWithout) {
    struct Case {
        int box;
        bool present;
        uint32_t value;
        bool shown;
    };
    // A stored 0 shows the icon, while 1 and 7 alike hide it. With nothing stored, 283 shows but
    // 280 and 285 do not.
    const Case cases[] = {
        {280, false, 0, false}, {280, true, 0, true},  {280, true, 1, false},
        {283, false, 0, true},  {283, true, 1, false}, {283, true, 0, true},
        {283, true, 7, false},  {285, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box << " " << c.present << " " << c.value);
        EXPECT_EQ(DesktopIconShown(IconOf(c.box), c.present, c.value), c.shown);
    }
}

TEST(DesktopIconsTest, ControlPanelIsLabelledByTheClassicClass) {
    EXPECT_STREQ(IconOf(284).labelClsid, "{21EC2020-3AEA-1069-A2DD-08002B30309D}");
    EXPECT_EQ(IconOf(281).labelClsid, nullptr);
}

TEST(DesktopIconsTest, ResourceReferenceSplitsAtTheLastComma) {
    struct Case {
        const char* text;
        bool ok;
        const char* module;
        unsigned id;
    };
    // The sign is dropped, so -9216 gives 9216 and 12 stays 12.
    const Case cases[] = {
        {"C:\\Windows\\system32\\shell32.dll,-9216", true, "C:\\Windows\\system32\\shell32.dll",
         9216},
        {"C:\\a,b\\x.dll,12", true, "C:\\a,b\\x.dll", 12},
        {"x.dll, -5", true, "x.dll", 5},
        {"x.dll", false, "", 0},
        {",-5", false, "", 0},
        {"x.dll,", false, "", 0},
        {"x.dll,-", false, "", 0},
        {"x.dll,abc", false, "", 0},
        {"x.dll,0", false, "", 0},
        {"x.dll,-70000", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char module[64] = "junk";
        unsigned id = 0;
        EXPECT_EQ(SplitResourceReference(c.text, module, sizeof module, &id), c.ok);
        if (c.ok) {
            EXPECT_STREQ(module, c.module);
            EXPECT_EQ(id, c.id);
        }
    }
    // "long.dll" needs nine bytes with its terminator, so four must make the split fail.
    char tiny[4];
    unsigned id = 0;
    EXPECT_FALSE(SplitResourceReference("long.dll,-1", tiny, sizeof tiny, &id)) << "never cut";
}

TEST(DesktopIconsTest, PanelTargetIgnoresCase) {
    EXPECT_TRUE(IsPanelTarget("C:\\Program Files\\Deskline\\PDLPanel.exe"));
    EXPECT_TRUE(IsPanelTarget("c:\\x\\pdlpanel.exe"));
    EXPECT_FALSE(IsPanelTarget("C:\\x\\PDLPanel.ex"));
    EXPECT_FALSE(IsPanelTarget(""));
    EXPECT_FALSE(IsPanelTarget(nullptr));
}

} // namespace
} // namespace pdl::panel
