/*
 * Sorts raw version numbers into platform flags, which then choose the icon and the load results
 * that pass as success.
 */
#include "manager/tray_rules.h"

namespace pdl::tray {

TrayPlatform DetectTrayPlatform(uint32_t platformId, uint32_t major, uint32_t minor) {
    TrayPlatform p;
    p.windowsMe = platformId == 1 && major == 4 && minor > 88;
    p.win2kFamily = platformId == 2 && major == 5;
    // Version 5.1 sets both this flag and win2kFamily, so kSFalse is accepted there too.
    p.xpFamily = p.win2kFamily && minor >= 1;
    return p;
}

int TrayIconResource(const TrayPlatform& p) {
    return p.xpFamily ? kIconXp : kIconClassic;
}

bool LoadResultAccepted(uint32_t hr, const TrayPlatform& p) {
    if (hr == kClassNotAvailable)
        return true;
    if (p.windowsMe && (hr == kCantCallOut || hr == kSFalse))
        return true;
    return p.win2kFamily && hr == kSFalse;
}

} // namespace pdl::tray
