// What the version calls answer under each Windows version the harness sets.
#include "common/record/platform.h"
#include "common/record/special_items.h"

#include "common/base/text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

namespace pdl {
namespace {

TEST(DetectPlatform, MatchesTheReportedVersion) {
    DetectPlatform();
    OverridePlatformForTesting(nullptr);
    const PlatformInfo& p = Platform();
    OSVERSIONINFOA os = {};
    os.dwOSVersionInfoSize = sizeof os;
    ASSERT_TRUE(::GetVersionExA(&os));
    EXPECT_EQ(p.isNT, os.dwPlatformId == VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(p.facts.major, os.dwMajorVersion);
    EXPECT_EQ(p.facts.minor, os.dwMinorVersion);
    EXPECT_EQ(p.isVista, os.dwMajorVersion == 6);
    EXPECT_EQ(p.isXPFamily, os.dwMajorVersion == 5 && os.dwMinorVersion > 0);
    // A process started normally is not elevated, except as an administrator on Vista.
    if (!p.isVista) {
        EXPECT_FALSE(p.processElevated);
    }
    // Every supported system answers DllGetVersion from a shell of 4.71 or later.
    EXPECT_TRUE(p.shell471);
    if (test::UnderWine()) {
        EXPECT_EQ(p.facts.shellMajor, 6u); // Wine's shell32 is always 6.0
    }
}

TEST(DetectPlatform, StockLibrariesInTheLowerCasedSystemFolder) {
    DetectPlatform();
    OverridePlatformForTesting(nullptr);
    const PlatformInfo& p = Platform();
    char system[MAX_PATH];
    ASSERT_GT(::GetSystemDirectoryA(system, sizeof system), 0u);
    ::CharLowerA(system);
    std::string shell32 = std::string(system) + "\\shell32.dll";
    std::string imageres = std::string(system) + "\\imageres.dll";
    EXPECT_EQ(shell32, p.shell32Path);
    EXPECT_EQ(imageres, p.imageresPath);
    EXPECT_STREQ(StockLibraryPath(p), p.isVista ? p.imageresPath : p.shell32Path);
}

TEST(DetectPlatform, TheModuleTableFollowsThePlatform) {
    DetectPlatform();
    PlatformInfo p = Platform();
    p.isNT = false;
    OverridePlatformForTesting(&p);
    EXPECT_EQ(SpecialItems().rows[kRowDialUp].classicAltRow, 6);
    p.isNT = true;
    OverridePlatformForTesting(&p);
    EXPECT_EQ(SpecialItems().rows[kRowDialUp].classicAltRow, 7);
    OverridePlatformForTesting(nullptr);
    EXPECT_EQ(SpecialItems().binFullNumber, Platform().isVista ? 48 : 32);
}

} // namespace
} // namespace pdl
