// Location texts of "Shell Icons" values and the button rules of the list page.
#include <gtest/gtest.h>

#include <string>

#include "panel/system_items.h"

namespace {

using namespace pdl::panel;

TEST(SystemItemsTest, SplitsLocationsAtTheLastComma) {
    struct Case {
        const char* text;
        bool ok;
        const char* path;
        int index;
    } cases[] = {
        {"C:\\icons\\a.ico,3", true, "C:\\icons\\a.ico", 3},
        {"C:\\a,b\\c.dll,-120", true, "C:\\a,b\\c.dll", -120},
        {"C:\\a.ico", true, "C:\\a.ico", 0},
        {"shell32.dll, 4", true, "shell32.dll", 4},
        {"C:\\a.ico,abc", false, "", 0}, // not a number: refused, not index 0
        {"C:\\a.ico,", false, "", 0},
        {"C:\\a.ico,99999999", false, "", 0}, // out of any icon index range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char path[64] = "x";
        int index = 7;
        EXPECT_EQ(SplitIconLocation(c.text, path, sizeof path, &index, nullptr), c.ok);
        EXPECT_STREQ(path, c.path);
        EXPECT_EQ(index, c.index);
    }
    // A path longer than the buffer is refused whole, never cut.
    const std::string longPath(100, 'a');
    char small[64] = "x";
    int index = 0;
    EXPECT_FALSE(
        SplitIconLocation((longPath + ",1").c_str(), small, sizeof small, &index, nullptr));
    EXPECT_STREQ(small, "");
}

// "Application" has no picture in a library that is not there: XP has no imageres.dll.
TEST(SystemItemsTest, ApplicationDefaultPerSystem) {
    const struct {
        bool xpOrVista, imageres;
        int shell32, imageresIndex;
    } cases[] = {
        {false, false, 2, -1}, {false, true, 2, -1}, {true, true, -1, 10}, {true, false, 2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "xp/vista " << c.xpOrVista << ", imageres " << c.imageres);
        const SystemItemRow row = SystemItemRowFor(16, c.xpOrVista, c.imageres);
        EXPECT_EQ(row.shell32, c.shell32);
        EXPECT_EQ(row.imageres, c.imageresIndex);
        EXPECT_EQ(row.slot, 2);
    }
}

TEST(SystemItemsTest, UseDefaultRules) {
    const SystemItemRow audio = SystemItemRowFor(17, false);      // slot 40, library 26
    const SystemItemRow application = SystemItemRowFor(16, true); // imageres only on XP
    const SystemItemRow arrow = SystemItemRowFor(23, false);
    EXPECT_TRUE(UseDefaultOnSelect(audio, false, false));
    EXPECT_FALSE(UseDefaultOnSelect(application, false, false));
    EXPECT_FALSE(UseDefaultOnSelect(arrow, true, false)); // a cursor at its default
    EXPECT_TRUE(UseDefaultOnSelect(arrow, false, false));
    EXPECT_FALSE(UseDefaultAfterClear(audio, false));
    EXPECT_TRUE(UseDefaultAfterClear(audio, true));
    EXPECT_EQ(std::string(CursorValueName(23)), "Arrow");
    EXPECT_EQ(CursorValueName(19), nullptr);
}

} // namespace
