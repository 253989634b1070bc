// The tray program's decisions that need no window: which platform it is on,
// which icon it shows and which SHLoadInProc results count as a loaded
// component. Pure: no windows.h.
#pragma once

#include <cstdint>

namespace pdl::tray {

struct TrayPlatform {
    bool windowsMe = false;   // 9x family, version 4 with minor above 88
    bool win2kFamily = false; // NT 5.x
    bool xpFamily = false;    // NT 5.x with minor at least 1
};
// platformId: 1 for the 9x family, 2 for NT.
TrayPlatform DetectTrayPlatform(uint32_t platformId, uint32_t major, uint32_t minor);

// Icon resource of the notification icon.
inline constexpr int kIconXp = 50;
inline constexpr int kIconClassic = 51;
int TrayIconResource(const TrayPlatform& p);

// HRESULTs as 32-bit values.
inline constexpr uint32_t kClassNotAvailable = 0x80040111u; // the component's normal answer
inline constexpr uint32_t kCantCallOut = 0x8001010Du;       // RPC_E_CANTCALLOUT_ININPUTSYNCCALL
inline constexpr uint32_t kSFalse = 1u;
bool LoadResultAccepted(uint32_t hr, const TrayPlatform& p);

} // namespace pdl::tray
