/*
 * Checks the panel's decision functions against tables of literal inputs and expected results:
 * version numbers to system flags, shell versions to text and update flags, tabs to pages and
 * back, and window placement. The tests share no data and can run in any order. The shell test
 * gets its system descriptions from DetectWindows, so a wrong result there can make shell rows
 * fail too.
 */
#include "panel/panel_rules.h"

#include <gtest/gtest.h>

namespace pdl::panel {
namespace {

// Rows fill this by position: four inputs, then the expected results. Two swapped bools would
// still compile.
struct WindowsCase {
    uint32_t platform, major, minor, build;
    const char* name;
    bool win9x, me, nt, xp, vista, multiMonitor, restart;
    // Differs from the input where the build has bits above the low 16: 0x040A0AE2 is expected as
    // 0x0AE2 = 2786.
    uint32_t shownBuild;
    const char* level;
};

TEST(PanelRulesTest, DetectsWindowsByVersion) {
    // The flags are not exclusive: me comes with win9x and xp with nt, yet the 6.x rows set vista
    // without xp. The level pads the minor to two digits, so 5 and 1 give 5.01.
    const WindowsCase cases[] = {
        {1, 4, 0, 950, "Windows 95", true, false, false, false, false, false, false, 950, "4.00"},
        {1, 4, 10, 0x040A0AE2u, "Windows 98", true, false, false, false, false, true, false, 2786,
         "4.10"},
        {1, 4, 88, 1, "Windows 98", true, false, false, false, false, true, false, 1, "4.88"},
        {1, 4, 90, 3000, "Windows Millenium", true, true, false, false, false, true, false, 3000,
         "4.90"},
        {1, 5, 0, 7, "", false, false, false, false, false, true, false, 7, "5.00"},
        {2, 4, 0, 1381, "Windows NT 4.00", false, false, true, false, false, false, false, 1381,
         "4.00"},
        {2, 5, 0, 2195, "Windows 2000", false, false, true, false, false, true, false, 2195,
         "5.00"},
        {2, 5, 1, 2600, "Windows XP", false, false, true, true, false, true, false, 2600, "5.01"},
        {2, 5, 2, 3790, "Windows XP", false, false, true, true, false, true, false, 3790, "5.02"},
        {2, 6, 0, 6002, "Windows Vista", false, false, true, false, true, true, true, 6002, "6.00"},
        {2, 6, 1, 7601, "Windows Vista", false, false, true, false, true, true, true, 7601, "6.01"},
        {2, 3, 51, 1057, "Windows NT 3.51", false, false, true, false, false, false, false, 1057,
         "3.51"},
    };
    for (const WindowsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor);
        const WindowsInfo w = DetectWindows(c.platform, c.major, c.minor, c.build);
        EXPECT_STREQ(w.osName, c.name);
        EXPECT_EQ(w.win9x, c.win9x);
        EXPECT_EQ(w.me, c.me);
        EXPECT_EQ(w.nt, c.nt);
        EXPECT_EQ(w.xp, c.xp);
        EXPECT_EQ(w.vista, c.vista);
        EXPECT_EQ(w.multiMonitor, c.multiMonitor);
        EXPECT_EQ(w.restartApi, c.restart);
        EXPECT_EQ(w.build, c.shownBuild);
        EXPECT_STREQ(w.systemLevel, c.level);
    }
}

TEST(PanelRulesTest, ClassifiesShell) {
    const WindowsInfo nt = DetectWindows(2, 4, 0, 1381);
    const WindowsInfo w98 = DetectWindows(1, 4, 10, 1998);
    // Each row pairs a shell with a system because the same version is judged differently: 4.71
    // sets nt4Update on NT 4, but early9x on Windows 98 at build 3109. A build shorter than four
    // digits is padded with spaces in the text.
    struct Case {
        ShellVersion v;
        const WindowsInfo* os;
        const char* text;
        bool update, nt4Update, early9x;
    } cases[] = {
        {{false}, &nt, "4.00", false, false, false},
        {{true, 4, 0, 1381, 1}, &nt, "4.00.1381.1", false, false, false},
        {{true, 4, 70, 3000, 0}, &w98, "4.70.3000.0", false, false, false},
        {{true, 4, 71, 3109, 0}, &w98, "4.71.3109.0", true, false, true},
        {{true, 4, 72, 3110, 0}, &w98, "4.72.3110.0", true, false, false},
        {{true, 4, 71, 0, 0}, &w98, "4.71.   0.0", true, false, false},
        {{true, 4, 71, 1712, 0}, &nt, "4.71.1712.0", true, true, false},
        {{true, 5, 0, 3900, 6}, &nt, "5.00.3900.6", true, false, false},
        {{true, 6, 0, 2900, 5512}, &nt, "6.00.2900.5512", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ShellInfo s = DetectShell(c.v, *c.os);
        EXPECT_STREQ(s.versionText, c.text);
        EXPECT_EQ(s.desktopUpdate, c.update);
        EXPECT_EQ(s.nt4DesktopUpdate, c.nt4Update);
        EXPECT_EQ(s.win9xEarlyDesktopUpdate, c.early9x);
    }
}

TEST(PanelRulesTest, TabsMapToPages) {
    EXPECT_EQ(TabCount(false), 7);
    EXPECT_EQ(TabCount(true), 6);
    const int sevenTabs[] = {0, 1, 2, 3, 4, 5, 6};
    // The index is the tab position and the value the page. Page 3 is left out, so position 3
    // leads to page 4 and later pages move one tab left.
    const int sixTabs[] = {0, 1, 2, 4, 5, 6};
    for (int pos = 0; pos < 7; ++pos) {
        EXPECT_EQ(PageForTab(pos, false), sevenTabs[pos]);
        EXPECT_EQ(TabForPage(sevenTabs[pos], false), pos);
    }
    for (int pos = 0; pos < 6; ++pos) {
        EXPECT_EQ(PageForTab(pos, true), sixTabs[pos]);
        EXPECT_EQ(TabForPage(sixTabs[pos], true), pos);
    }
    EXPECT_EQ(TabForPage(kPageStartMenu, true), -1);
    for (int bad : {-1, 7, 100}) {
        EXPECT_EQ(PageForTab(bad, false), -1);
        EXPECT_EQ(TabForPage(bad, false), -1);
    }
    // Position 6 is the last of seven tabs but one past the end of six.
    EXPECT_EQ(PageForTab(6, true), -1);
}

TEST(PanelRulesTest, PageTemplates) {
    const int others[] = {51, 52, 53, 54, 54, 54, 55};
    const int vista[] = {60, 52, 59, 54, 54, 54, 55};
    // Both arrays hold seven entries, so kPageCount must not exceed 7.
    for (int page = 0; page < kPageCount; ++page) {
        EXPECT_EQ(PageTemplate(page, false), others[page]);
        EXPECT_EQ(PageTemplate(page, true), vista[page]);
        EXPECT_EQ(IsListPage(page), page >= 3 && page <= 5);
    }
}

TEST(PanelRulesTest, CentresWithLeftEdgeOnMultipleOf8) {
    // x is half the spare width plus 4, rounded down to a multiple of 8: 1280 - 500 = 780, 390 + 4
    // = 394, giving 392. Rounding goes toward minus infinity, so 640 - 660 gives -10 + 4 = -6,
    // then -8 and not 0. y is just half the spare height.
    struct Case {
        int sw, sh, w, h, x, y;
    } cases[] = {
        {1024, 768, 400, 300, 312, 234}, // (624/2 + 4) = 316 -> 312
        {1024, 768, 401, 301, 312, 233}, // 311 + 4 = 315 -> 312
        {1280, 1024, 500, 400, 392, 312}, {800, 600, 800, 600, 0, 0},
        {640, 480, 660, 500, -8, -10}, // wider than the screen: still rounded down
        {640, 480, 700, 480, -32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " " << c.w << "x" << c.h);
        const Point p = CentredOrigin(c.sw, c.sh, c.w, c.h);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.x % 8, 0);
    }
    const Size s = FrameSize(400, 300, 3, 3, 19);
    EXPECT_EQ(s.cx, 406);
    EXPECT_EQ(s.cy, 327);
}

} // namespace
} // namespace pdl::panel
