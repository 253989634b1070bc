/*
 * Feeds Windows version numbers to the platform detection and checks the flags that come out, then
 * hands such platforms to the icon choice and to the check of component load results. No window or
 * running shell is needed.
 */
#include "manager/tray_rules.h"

#include <gtest/gtest.h>

using namespace pdl::tray;

namespace {

TEST(TrayRules, PlatformsAndIcons) {
    // The flags overlap: 5.1 sets both win2kFamily and xpFamily, while 6.0 sets none of the three.
    // In these rows the icon follows xpFamily, 50 when it is set and 51 otherwise.
    const struct {
        uint32_t id, major, minor;
        bool me, w2k, xp;
        int icon;
    } cases[] = {
        {1, 4, 10, false, false, false, 51}, // 98
        {1, 4, 90, true, false, false, 51},  // Me
        {2, 5, 0, false, true, false, 51},   // 2000
        {2, 5, 1, false, true, true, 50},    // XP
        {2, 5, 2, false, true, true, 50},    // Server 2003
        {2, 6, 0, false, false, false, 51},  // Vista
    };
    for (const auto& c : cases) {
        TrayPlatform p = DetectTrayPlatform(c.id, c.major, c.minor);
        EXPECT_EQ(c.me, p.windowsMe) << c.major << "." << c.minor;
        EXPECT_EQ(c.w2k, p.win2kFamily) << c.major << "." << c.minor;
        EXPECT_EQ(c.xp, p.xpFamily) << c.major << "." << c.minor;
        EXPECT_EQ(c.icon, TrayIconResource(p));
    }
}

TEST(TrayRules, AcceptedLoadResults) {
    const TrayPlatform me = DetectTrayPlatform(1, 4, 90);
    const TrayPlatform w2k = DetectTrayPlatform(2, 5, 0);
    const TrayPlatform vista = DetectTrayPlatform(2, 6, 0);
    for (const TrayPlatform& p : {me, w2k, vista})
        EXPECT_TRUE(LoadResultAccepted(kClassNotAvailable, p));
    // From here the answer depends on the platform: kCantCallOut passes on Me but not on 2000,
    // kSFalse on both but not on Vista.
    EXPECT_TRUE(LoadResultAccepted(kCantCallOut, me));
    EXPECT_FALSE(LoadResultAccepted(kCantCallOut, w2k));
    EXPECT_TRUE(LoadResultAccepted(kSFalse, me));
    EXPECT_TRUE(LoadResultAccepted(kSFalse, w2k));
    EXPECT_FALSE(LoadResultAccepted(kSFalse, vista));
    EXPECT_FALSE(LoadResultAccepted(0, vista)); // S_OK: an object was made, not this component
    EXPECT_FALSE(LoadResultAccepted(0x80020003u, vista));
}

} // namespace
