// Which Windows and which shell generation the extension runs on. Detected once
// at load; every branch of the extension reads it. No windows.h: the flag rules
// are pure and built natively; DetectPlatform itself is Windows code.
#pragma once

#include <cstdint>

namespace pdl {

// What the version calls answered.
struct VersionFacts {
    uint32_t platformId; // 1 = 9x family, 2 = NT
    uint32_t major;
    uint32_t minor;
    uint32_t shellMajor; // shell32's DllGetVersion; all 0 when it has none
    uint32_t shellMinor;
    uint32_t shellBuild;
    bool tokenElevated; // TokenElevation answered nonzero (asked on Vista only)
};

struct PlatformInfo {
    bool isNT;
    bool isWin2000OrLater;
    bool isXPFamily;
    bool isVista;
    bool shell471;
    bool shell5;
    bool shell5EarlyBuild;
    bool processElevated;
    // The 9x animated preview can use a 16 ms multimedia timer period.
    bool timerPeriod16;
    // The ANSI (or else the OEM) code page has double-byte characters: scans for
    // "\", "." and "," step over them.
    bool multibyte;
    VersionFacts facts;
    // Stock icon libraries: "%s\shell32.dll" and "%s\imageres.dll" of the
    // lower-cased system folder.
    char shell32Path[260];
    char imageresPath[260];
};

// The flag rules over what the version calls answered (paths left empty).
PlatformInfo PlatformFromFacts(const VersionFacts& facts);

// The stock library for this system: imageres.dll on Vista, shell32.dll before.
inline const char* StockLibraryPath(const PlatformInfo& p) {
    return p.isVista ? p.imageresPath : p.shell32Path;
}

#ifdef _WIN32
// Fills the module-wide PlatformInfo from the real version calls, builds the stock
// library paths and the special item table for it. Called once at load; cheap
// and safe to call again.
void DetectPlatform();
// The detected platform (detects on first use).
const PlatformInfo& Platform();
// Tests only: run the next classifications as if on `info` (nullptr: back to the
// detected platform). Rebuilds the special item table for it.
void OverridePlatformForTesting(const PlatformInfo* info);
// The lead-byte test for text scans (null on single-byte code pages).
bool (*LeadBytes())(unsigned char);
#endif

} // namespace pdl
