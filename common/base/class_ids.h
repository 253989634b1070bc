// The product's own class identifiers, fixed once and used the same by each
// deliverable, its registration and every caller.
#pragma once

#ifdef _WIN32
#include <guiddef.h>
#endif

namespace pdl {

// Text forms, for registry paths and command lines.
inline constexpr char kClsidPdlSysText[] = "{BAE11109-F9EC-452F-A03C-19FD05EB605C}";
inline constexpr char kClsidPdlIconText[] = "{D4B58FA8-CB7C-45ED-9D86-A9AAD403AB85}";
inline constexpr char kClsidPdlDispText[] = "{C422878D-8E9D-4E05-BC26-8E91229817BA}";

#ifdef _WIN32
// Context-menu handler CPDLSys.
inline constexpr GUID kClsidPdlSys = {
    0xBAE11109, 0xF9EC, 0x452F, {0xA0, 0x3C, 0x19, 0xFD, 0x05, 0xEB, 0x60, 0x5C}};
// Icon handler CPDLIcon.
inline constexpr GUID kClsidPdlIcon = {
    0xD4B58FA8, 0xCB7C, 0x45ED, {0x9D, 0x86, 0xA9, 0xAA, 0xD4, 0x03, 0xAB, 0x85}};
// Desktop component, only ever given to SHLoadInProc.
inline constexpr GUID kClsidPdlDisp = {
    0xC422878D, 0x8E9D, 0x4E05, {0xBC, 0x26, 0x8E, 0x91, 0x22, 0x98, 0x17, 0xBA}};
#endif

} // namespace pdl
