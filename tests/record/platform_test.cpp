/*
 * Feeds chosen version numbers to PlatformFromFacts and checks the flags it derives, so that each
 * Windows generation can be tested on any machine. A second test checks that StockLibraryPath
 * follows those flags.
 */
#include "common/record/platform.h"

#include <gtest/gtest.h>

namespace pdl {
namespace {

// The shell version is compared as a pair: 4.70 is below 4.71, yet 5.0 is above it although its
// minor number is 0. The Vista flag needs major 6 exactly, so major 7 lands in the XP family.
// Elevation counts only together with Vista, and the early build flag separates shell 5 build 2700
// from 3900.
TEST(PlatformFromFacts, FlagsForEachGeneration) {
    // clang-format off
    const struct {
        const char* name;
        // In order: platform id (1 for Windows 9x, 2 for NT), major, minor, shell major, shell
        // minor, shell build, elevated.
        VersionFacts facts;
        bool nt, w2k, xp, vista, s471, s5, early, elevated;
    } cases[] = {
        //                                             nt     w2k    xp     vista  4.71   5      early  elev
        {"95, first shell",       {1, 4, 0, 0, 0, 0, false},     false, false, false, false, false, false, false, false},
        {"95 with shell 4.70",    {1, 4, 0, 4, 70, 0, false},    false, false, false, false, false, false, false, false},
        {"98, shell 4.72",        {1, 4, 10, 4, 72, 3110, false}, false, false, false, false, true, false, false, false},
        {"NT 4",                  {2, 4, 0, 4, 71, 0, false},    true,  false, false, false, true,  false, false, false},
        {"2000",                  {2, 5, 0, 5, 0, 3900, false},  true,  true,  false, false, true,  true,  false, false},
        {"XP first release",      {2, 5, 1, 6, 0, 2600, false},  true,  true,  true,  false, true,  true,  false, false},
        {"shell 5 early build",   {2, 5, 0, 5, 0, 2700, false},  true,  true,  false, false, true,  true,  true,  false},
        {"Vista, not elevated",   {2, 6, 0, 6, 0, 6000, false},  true,  true,  false, true,  true,  true,  false, false},
        {"Vista, elevated",       {2, 6, 0, 6, 0, 6000, true},   true,  true,  false, true,  true,  true,  false, true},
        {"elevation only Vista",  {2, 5, 1, 6, 0, 2900, true},   true,  true,  true,  false, true,  true,  false, false},
        {"major 7",               {2, 7, 0, 6, 0, 0, false},     true,  true,  true,  false, true,  true,  false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Names the failing row, as the checks below would otherwise look alike for every system.
        SCOPED_TRACE(c.name);
        PlatformInfo p = PlatformFromFacts(c.facts);
        EXPECT_EQ(p.isNT, c.nt);
        EXPECT_EQ(p.isWin2000OrLater, c.w2k);
        EXPECT_EQ(p.isXPFamily, c.xp);
        EXPECT_EQ(p.isVista, c.vista);
        EXPECT_EQ(p.shell471, c.s471);
        EXPECT_EQ(p.shell5, c.s5);
        EXPECT_EQ(p.shell5EarlyBuild, c.early);
        EXPECT_EQ(p.processElevated, c.elevated);
    }
}

TEST(PlatformFromFacts, StockLibraryByGeneration) {
    VersionFacts vista = {2, 6, 0, 6, 0, 6000, false};
    PlatformInfo p = PlatformFromFacts(vista);
    // One letter per path is enough to tell which was picked.
    p.shell32Path[0] = 'a';
    p.shell32Path[1] = '\0';
    p.imageresPath[0] = 'b';
    p.imageresPath[1] = '\0';
    EXPECT_STREQ(StockLibraryPath(p), "b");
    // Only the flag changes, so the answer must come from it and not from which paths are filled
    // in.
    p.isVista = false;
    EXPECT_STREQ(StockLibraryPath(p), "a");
}

} // namespace
} // namespace pdl
