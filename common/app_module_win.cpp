// Load-time state of PDLApp.dll, texts, the multibyte rule and the language pack.
#include "common/app_module_win.h"

#include "common/app_text.h"
#include "common/language_packs_win.h"
#include "common/base/registry_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "resources/PDLApp/pdlapp_res.h"

#include <uxtheme.h>

#include <initializer_list>

namespace pdl::app {

namespace {

using ThemeTextureFn = HRESULT(WINAPI*)(HWND, DWORD);

HINSTANCE g_ownModule = nullptr;
// Null, or a loaded pack whose version string matched; TextModule falls back to the library while
// it is null.
HINSTANCE g_pack = nullptr;
// Filled once at load time; empty when the path of the executable could not be read whole.
char g_hostFolder[MAX_PATH] = "";
bool g_multibyte = false;
char g_dialogCaption[260] = "Pictora";
HMODULE g_uxtheme = nullptr;
// Points into g_uxtheme, so it is valid only while that library stays loaded.
ThemeTextureFn g_themeTexture = nullptr;
HMODULE g_htmlHelp = nullptr;
UINT g_loadLanguageMessage = 0;
bool g_screen8Bit = false;

bool IsLeadByte(unsigned char c) {
    return ::IsDBCSLeadByte(c) != FALSE;
}

// Either code page counts: file names may come through the OEM one.
bool DetectMultibyte() {
    for (UINT page : {CP_ACP, CP_OEMCP}) {
        CPINFO info{};
        // Code page 1252 has a MaxCharSize of 1, code page 932 has 2.
        if (::GetCPInfo(page, &info) && info.MaxCharSize > 1)
            return true;
    }
    return false;
}

// Needs g_multibyte to be set already. "C:\App\host.exe" becomes "C:\App".
void FindHostFolder() {
    char path[MAX_PATH];
    DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) {
        g_hostFolder[0] = '\0';
        return;
    }
    path[n] = '\0';
    // In a double-byte code page the second byte of a character can equal the backslash, so the
    // search has to know the lead bytes.
    const char* slash = FindLastChar(path, '\\', g_multibyte ? IsLeadByte : nullptr);
    if (slash)
        path[slash - path] = '\0';
    CopyText(g_hostFolder, sizeof g_hostFolder, path);
}

// True from Windows 2000 (5.0) on. It only decides whether uxtheme.dll is tried; where that
// library is absent, loading fails and the texture stays off.
bool NtMajorAbove4() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    return ::GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT &&
           info.dwMajorVersion > 4;
}

bool PackPath(char* path, size_t cap) {
    return FormatText(path, cap, "%s\\PDLapp.lpk", g_hostFolder);
}

// A pack is used only when it was made for this version.
bool PackMatchesVersion(HINSTANCE pack) {
    char expected[32];
    // No padding here: version 6, 10, 8 must appear in the pack as "6.10.8", and "6.10.0008" would
    // not match.
    FormatText(expected, sizeof expected, "%d.%d.%d", kThisVersion.major, kThisVersion.minor,
               kThisVersion.build);
    char text[64] = "";
    if (::LoadStringA(pack, IDS_PDLAPP_PACK_VERSION, text, sizeof text) <= 0)
        return false;
    return lstrcmpA(text, expected) == 0;
}

} // namespace

void FreeOwnPack() {
    if (g_pack) {
        ::FreeLibrary(g_pack);
        g_pack = nullptr;
    }
}

// The old pack goes first and is not brought back: after a failure the texts come from the library
// itself.
bool LoadOwnPack() {
    FreeOwnPack();
    char path[MAX_PATH];
    if (!PackPath(path, sizeof path))
        return false;
    HINSTANCE pack = ::LoadLibraryA(path);
    if (!pack)
        return false;
    if (!PackMatchesVersion(pack)) {
        ::FreeLibrary(pack);
        return false;
    }
    g_pack = pack;
    return true;
}

bool IsAcceptedAppPack(const char* path) {
    // As data only: a pack that is not ours must not run any code.
    HMODULE pack = ::LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!pack)
        return false;
    // Only a probe: g_pack is not touched, so the texts in use stay as they are.
    const bool ok = PackMatchesVersion(pack);
    ::FreeLibrary(pack);
    return ok;
}

HINSTANCE OwnModule() {
    return g_ownModule;
}
// The handle is good only until the pack is next freed or replaced, so fetch it anew for each use.
HINSTANCE TextModule() {
    return g_pack ? g_pack : g_ownModule;
}
const char* HostFolder() {
    return g_hostFolder;
}
bool Multibyte() {
    return g_multibyte;
}
const char* DialogCaption() {
    return g_dialogCaption;
}

// A null caption keeps the one set before, at first the built-in default.
void SetDialogCaption(const char* caption) {
    if (caption)
        CopyText(g_dialogCaption, sizeof g_dialogCaption, caption);
}

// Call it once the dialog has its final size; the position is worked out from the current
// rectangle.
void PrepareDialog(HWND dialog) {
    RECT rc;
    if (::GetWindowRect(dialog, &rc)) {
        const int width = rc.right - rc.left;
        const int height = rc.bottom - rc.top;
        // Adding 4 and clearing the low three bits rounds to the nearest multiple of 8: a 430
        // pixel dialog on a 1024 pixel screen gives 297, then 301, then 296.
        int x = ((::GetSystemMetrics(SM_CXSCREEN) - width) / 2 + 4) & ~7;
        int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        ::SetWindowPos(dialog, nullptr, x, y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    // Null until LoadPDLAppResources has found the function, and again after
    // FreePDLAppResources(0).
    if (g_themeTexture)
        g_themeTexture(dialog, ETDT_ENABLETAB);
}

// A text or dialog that a pack lacks comes from the library itself.
void LoadAppText(UINT id, char* buf, int cap) {
    if (!buf || cap <= 0)
        return;
    buf[0] = '\0';
    // The second attempt is made only while a pack is in use; otherwise it would ask the same
    // module twice.
    if (::LoadStringA(TextModule(), id, buf, cap) <= 0 && TextModule() != g_ownModule)
        ::LoadStringA(g_ownModule, id, buf, cap);
    buf[cap - 1] = '\0';
}

// Looks for the template before the dialog is created, since DialogBoxParam would simply fail on a
// module that lacks it.
HINSTANCE DialogModule(UINT templateId) {
    HINSTANCE text = TextModule();
    if (text != g_ownModule && !::FindResourceA(text, MAKEINTRESOURCEA(templateId), RT_DIALOG))
        return g_ownModule;
    return text;
}

INT_PTR AppDialogBox(UINT templateId, HWND owner, DLGPROC proc, LPARAM param) {
    return ::DialogBoxParamA(DialogModule(templateId), MAKEINTRESOURCEA(templateId), owner, proc,
                             param);
}

int ShowWarning(HWND owner, UINT textId, const char* caption) {
    char text[1024];
    LoadAppText(textId, text, sizeof text);
    ::MessageBeep(MB_ICONEXCLAMATION);
    return ::MessageBoxA(owner, text, caption, MB_OK | MB_ICONWARNING);
}

void ReadHostSetting(const char* valueName, char* out, int cap) {
    ReadHostSetting(valueName, kDefaultHost, out, cap);
}

void ReadHostSetting(const char* valueName, const char* defaultHost, char* out, int cap) {
    // The default goes in first, so every early return below leaves a usable host in out.
    CopyText(out, static_cast<size_t>(cap), defaultHost);
    char value[260];
    DWORD type = REG_NONE;
    // ReadRegString also accepts REG_EXPAND_SZ; that type is turned down here, as nothing expands
    // the variables in it.
    if (ReadRegString(HKEY_CURRENT_USER, kProductKey, valueName, value, sizeof value, &type) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return;
    if (IsHostSetting(value))
        CopyText(out, static_cast<size_t>(cap), value);
}

} // namespace pdl::app

using namespace pdl;
using namespace pdl::app;

// Only cheap, lock-free work here: the code page and the host's path.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_ownModule = instance;
        ::DisableThreadLibraryCalls(instance);
        // Must come before FindHostFolder, which reads this flag to search the path.
        g_multibyte = DetectMultibyte();
        FindHostFolder();
    }
    return TRUE;
}

extern "C" {

// Unlike LoadAppText, this does not fall back to the library when the pack lacks the text; the
// result is then 0. Otherwise it is the length without the terminator.
int WINAPI GetPDLString(UINT id, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    return ::LoadStringA(TextModule(), id, buffer, size);
}

BOOL WINAPI IsMBCSEnvironment() {
    return DetectMultibyte() ? 1 : 0;
}

// With reload 0 the helper libraries and the message are set up before the pack is loaded; any
// other value only reloads the pack. Returns 1 when a matching pack is in use, 0 when there is
// none to load, otherwise the answer of OfferUpdatedPack.
int WINAPI LoadPDLAppResources(HWND owner, int reload) {
    if (reload == 0) {
        // The null tests here and for g_htmlHelp keep a repeated call from adding a load count,
        // since FreePDLAppResources frees each library once.
        if (NtMajorAbove4() && !g_uxtheme) {
            g_uxtheme = ::LoadLibraryA("uxtheme.dll");
            if (g_uxtheme)
                g_themeTexture = reinterpret_cast<ThemeTextureFn>(reinterpret_cast<void*>(
                    ::GetProcAddress(g_uxtheme, "EnableThemeDialogTexture")));
        }
        if (!g_htmlHelp)
            g_htmlHelp = ::LoadLibraryA("hhctrl.ocx");
        g_loadLanguageMessage = ::RegisterWindowMessageA("pct_LOADLANGUAGE");
        pdl::ScopedWindowDc screen(nullptr);
        g_screen8Bit = screen && ::GetDeviceCaps(screen.Get(), BITSPIXEL) == 8;
    }
    FreeOwnPack();
    char path[MAX_PATH];
    if (!PackPath(path, sizeof path))
        return 0;
    HINSTANCE pack = ::LoadLibraryA(path);
    if (!pack)
        return 0;
    // A pack that fails this test is still loaded when it is handed on, while g_pack stays null.
    if (PackMatchesVersion(pack)) {
        g_pack = pack;
        return 1;
    }
    // An outdated pack would show texts that no longer fit: offer a new one.
    return OfferUpdatedPack(owner, pack);
}

// A nonzero flag drops only the pack and returns the library's own handle, which TextModule falls
// back to. Zero also releases the helper libraries and returns null.
HINSTANCE WINAPI FreePDLAppResources(int flag) {
    FreeOwnPack();
    if (flag != 0)
        return TextModule();
    // Cleared before uxtheme.dll is freed, so that PrepareDialog cannot call into an unloaded
    // library.
    g_themeTexture = nullptr;
    if (g_uxtheme) {
        ::FreeLibrary(g_uxtheme);
        g_uxtheme = nullptr;
    }
    if (g_htmlHelp) {
        ::FreeLibrary(g_htmlHelp);
        g_htmlHelp = nullptr;
    }
    return nullptr;
}

} // extern "C"
