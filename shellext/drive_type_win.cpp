/*
 * Turns a drive root into the description offered for it. DriveTypeOf checks the name and asks
 * Windows for the drive type; a removable drive is then opened as a device, through FloppyNT or
 * Floppy9x depending on the platform, to learn which kind of floppy it is. Both probes fall back
 * to RemovableDrive when the device cannot be opened or queried, so a failed probe still gives an
 * answer.
 */
#include "shellext/classify_win.h"
#include "shellext/classify_rules.h"
#include "common/record/platform.h"

#include "common/base/scoped_win.h"
#include "common/base/text.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>

namespace pdl {

namespace {

DescriptionId FloppyNT(char letter) {
    char device[8];
    FormatText(device, sizeof device, "\\\\.\\%c:", letter);
    ScopedHandle drive(
        ::CreateFileA(device, 0, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!drive)
        return DescriptionId::RemovableDrive;
    unsigned char buffer[480];
    DWORD got = 0;
    if (!::DeviceIoControl(drive.Get(), IOCTL_DISK_GET_MEDIA_TYPES, nullptr, 0, buffer,
                           sizeof buffer, &got, nullptr) ||
        got < sizeof(DISK_GEOMETRY))
        return DescriptionId::RemovableDrive;
    DISK_GEOMETRY first;
    // The output is a plain byte buffer, so the first DISK_GEOMETRY is copied out rather than read
    // through a cast pointer; later entries are ignored.
    std::memcpy(&first, buffer, sizeof first);
    return FloppyFromMediaType(static_cast<uint32_t>(first.MediaType));
}

// VWIN32's DOS IOCTL service: the registers of int 21h.
struct DiocRegisters {
    DWORD ebx, edx, ecx, eax, edi, esi, flags;
};
constexpr DWORD kVwin32DosIoctl = 1;
constexpr DWORD kCarryFlag = 1;

DescriptionId Floppy9x(char letter) {
    ScopedHandle vwin32(
        ::CreateFileA("\\\\.\\VWIN32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!vwin32)
        return DescriptionId::RemovableDrive;
    // Get device parameters fills this block (device type at offset 1); edx must
    // point at room for it.
    unsigned char params[64] = {};
    DiocRegisters regs = {};
    char upper = static_cast<char>(letter & ~0x20);
    // Clearing bit 0x20 made the letter upper case, and drives count from 1: 'c' (0x63) becomes
    // 'C' (0x43), so ebx is 3.
    regs.ebx = static_cast<DWORD>(upper - 'A' + 1);
    regs.ecx = 0x0860;
    regs.eax = 0x440D;
    regs.edx = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(params));
    // Carry goes in set, so a call that returns without touching the registers reads as failed.
    regs.flags = kCarryFlag;
    DWORD got = 0;
    if (!::DeviceIoControl(vwin32.Get(), kVwin32DosIoctl, &regs, sizeof regs, &regs, sizeof regs,
                           &got, nullptr) ||
        (regs.flags & kCarryFlag))
        return DescriptionId::RemovableDrive;
    return FloppyFromDeviceType(params[1]);
}

} // namespace

DescriptionId DriveTypeOf(const char* root) {
    if (!IsDriveRootName(root))
        return DescriptionId::None;
    char path[4] = {root[0], ':', '\\', '\0'};
    UINT type = ::GetDriveTypeA(path);
    DescriptionId floppy = DescriptionId::RemovableDrive;
    if (type == DRIVE_REMOVABLE)
        floppy = Platform().isNT ? FloppyNT(root[0]) : Floppy9x(root[0]);
    return DescriptionFromDriveType(type, floppy);
}

} // namespace pdl
