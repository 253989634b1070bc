/*
 * Detects the running system once and keeps the result, together with the special item table built
 * from it, in module-wide state. Version facts are gathered first, then turned into flags, then
 * completed with the timer, code page and path details. The accessors detect on demand, so callers
 * need no set-up call. A test override replaces what Platform returns and which table is served,
 * while the detected record stays intact.
 */
#include "common/record/platform.h"
#include "common/record/platform_entries_win.h"
#include "common/record/special_items.h"

#include "common/base/scoped_win.h"
#include "common/base/text.h"

#include <windows.h>
#include <mmsystem.h>
#include <shlwapi.h>

namespace pdl {

namespace {

PlatformInfo g_detected;
PlatformInfo g_override;
bool g_haveDetected = false;
bool g_useOverride = false;
SpecialItemTable g_table;

// shell32's DllGetVersion; the structure is the 20-byte DLLVERSIONINFO.
void ReadShellVersion(VersionFacts& f) {
    char path[MAX_PATH];
    UINT n = ::GetSystemDirectoryA(path, sizeof path);
    // A result as large as the buffer or larger means the path did not fit and was not stored.
    // Returning here leaves the shell version at zero.
    if (n == 0 || n >= sizeof path)
        return;
    if (!AppendText(path, sizeof path, "\\shell32.dll"))
        return;
    ScopedModule shell(::LoadLibraryA(path));
    if (!shell)
        return;
    using DllGetVersionFn = HRESULT(CALLBACK*)(DLLVERSIONINFO*);
    auto getVersion =
        reinterpret_cast<DllGetVersionFn>(::GetProcAddress(shell.Get(), "DllGetVersion"));
    if (!getVersion)
        return; // the first shells have none: older than 4.71
    DLLVERSIONINFO info = {};
    static_assert(sizeof(info) == 20, "DLLVERSIONINFO is 20 bytes");
    // The callee reads the size to learn which structure version it was given, so it must be set
    // before the call.
    info.cbSize = sizeof(info);
    if (FAILED(getVersion(&info)))
        return;
    f.shellMajor = info.dwMajorVersion;
    f.shellMinor = info.dwMinorVersion;
    f.shellBuild = info.dwBuildNumber;
}

bool TokenIsElevated() {
    ScopedHandle token;
    // A failure here or in the query below counts as not elevated.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put()))
        return false;
    DWORD elevation = 0; // TOKEN_ELEVATION
    DWORD size = 0;
    if (!::GetTokenInformation(token.Get(), static_cast<TOKEN_INFORMATION_CLASS>(20), &elevation,
                               sizeof elevation, &size))
        return false;
    return elevation != 0;
}

// The 9x preview ticks on a multimedia timer: check a 16 ms period can be had.
bool TimerPeriod16Available() {
    TIMECAPS caps = {};
    if (::timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR)
        return false;
    if (::timeBeginPeriod(16) != TIMERR_NOERROR)
        return false;
    // Each successful timeBeginPeriod needs a matching timeEndPeriod; the probe must not leave the
    // timer resolution changed.
    return ::timeEndPeriod(16) == TIMERR_NOERROR;
}

void BuildStockPaths(PlatformInfo& p) {
    char system[MAX_PATH];
    UINT n = ::GetSystemDirectoryA(system, sizeof system);
    if (n == 0 || n >= sizeof system)
        system[0] = '\0';
    ::CharLowerA(system);
    FormatText(p.shell32Path, sizeof p.shell32Path, "%s\\shell32.dll", system);
    FormatText(p.imageresPath, sizeof p.imageresPath, "%s\\imageres.dll", system);
}

PlatformInfo Detect() {
    VersionFacts f = {};
    OSVERSIONINFOA os = {};
    os.dwOSVersionInfoSize = sizeof os;
    if (::GetVersionExA(&os)) {
        f.platformId = os.dwPlatformId;
        f.major = os.dwMajorVersion;
        f.minor = os.dwMinorVersion;
    }
    ReadShellVersion(f);
    // Must come before PlatformFromFacts, which copies the facts and derives processElevated from
    // them.
    if (f.major == 6)
        f.tokenElevated = TokenIsElevated();
    PlatformInfo p = PlatformFromFacts(f);
    if (!p.isNT)
        p.timerPeriod16 = TimerPeriod16Available();
    CPINFO ansi = {};
    CPINFO oem = {};
    p.multibyte = (::GetCPInfo(CP_ACP, &ansi) && ansi.MaxCharSize >= 2) ||
                  (::GetCPInfo(CP_OEMCP, &oem) && oem.MaxCharSize >= 2);
    BuildStockPaths(p);
    return p;
}

} // namespace

void DetectPlatform() {
    g_detected = Detect();
    // Set before binding: BindPlatformEntries calls Platform, which would otherwise start
    // detection again and recurse without end.
    g_haveDetected = true;
    BindPlatformEntries();
    // While an override is active the table belongs to it and must not be replaced by the detected
    // system's.
    if (!g_useOverride)
        g_table = BuildSpecialItemTable(g_detected);
}

const PlatformInfo& Platform() {
    if (g_useOverride)
        return g_override;
    if (!g_haveDetected)
        DetectPlatform();
    return g_detected;
}

void OverridePlatformForTesting(const PlatformInfo* info) {
    // Detecting before the override is switched on lets the entry points bind for the real system.
    if (!g_haveDetected)
        DetectPlatform();
    g_useOverride = info != nullptr;
    if (info)
        g_override = *info;
    // Platform already follows the new switch here, so one call serves both setting and clearing
    // the override.
    g_table = BuildSpecialItemTable(Platform());
}

namespace {
bool IsLeadByte(unsigned char c) {
    return ::IsDBCSLeadByte(c) != 0;
}
} // namespace

bool (*LeadBytes())(unsigned char) {
    return Platform().multibyte ? IsLeadByte : nullptr;
}

const SpecialItemTable& SpecialItems() {
    // The table is filled during detection; before that its rows are all zero.
    if (!g_haveDetected)
        DetectPlatform();
    return g_table;
}

} // namespace pdl
