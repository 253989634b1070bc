/*
 * Derives the platform flags from the version numbers alone, without calling the system.
 */
#include "common/record/platform.h"

namespace pdl {

PlatformInfo PlatformFromFacts(const VersionFacts& f) {
    PlatformInfo p = {};
    p.facts = f;
    p.isNT = f.platformId == 2;
    p.isWin2000OrLater = f.major >= 5;
    p.isXPFamily = (f.major == 5 && f.minor > 0) || f.major > 6;
    p.isVista = f.major == 6;
    // 4.71 passes and 4.70 does not; a shell version left at zero fails all three shell tests.
    p.shell471 = (f.shellMajor == 4 && f.shellMinor > 70) || f.shellMajor >= 5;
    p.shell5 = f.shellMajor >= 5;
    p.shell5EarlyBuild = f.shellMajor == 5 && f.shellBuild < 2800;
    p.processElevated = p.isVista && f.tokenElevated;
    return p;
}

} // namespace pdl
