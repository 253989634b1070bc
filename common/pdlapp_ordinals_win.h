// How a program binds PDLApp.dll: the export ordinals, the function types and a
// small binder that fills them by ordinal. All exports are __stdcall and ANSI.
//
//   pdlapp::Exports app;
//   HMODULE module = ::LoadLibraryA("PDLApp.dll");
//   if (pdlapp::Bind(module, &app)) app.LoadPDLAppResources(nullptr, 0);
//
// The ordinals are fixed; PDLApp.dll also carries the names, undecorated.
#pragma once

#include <windows.h>

namespace pdlapp {

enum Ordinal : WORD {
    kReadPDLRegistryCurrentUser = 1,
    kWritePDLRegistryCurrentUser = 2,
    kDeletePDLRegistryCurrentUser = 3,
    kGetPDLString = 4,
    kDisplayAboutBox = 6,
    kIsMBCSEnvironment = 7,
    kGetLocalFonts = 8,
    kGetSystemLogfont = 9,
    kNetOptions = 12,
    kHelpUserCheckColorDepth = 15,
    kCheckProductVersion = 16,
    kCheckFirstRun = 17,
    kDisplayLanguageFeatures = 20,
    kLoadPDLAppResources = 21,
    kFreePDLAppResources = 22,
};

// Settings under HKCU\Software\Quillory\Pictora\<group>\<section> (group may be
// null or empty: HKCU\Software\Quillory\Pictora\<section>). Registry error codes.
// Read: size in bytes of data; on failure data[0] is set to 0.
using ReadPDLRegistryCurrentUserFn = LONG(WINAPI*)(const char* group, const char* section,
                                                   const char* valueName, void* data, DWORD size);
// Write: data null deletes the value (the key is still created); size 0 stores data
// as REG_SZ; any other size stores that many bytes as REG_BINARY.
using WritePDLRegistryCurrentUserFn = LONG(WINAPI*)(const char* group, const char* section,
                                                    const char* valueName, const void* data,
                                                    DWORD size);
using DeletePDLRegistryCurrentUserFn = LONG(WINAPI*)(const char* group, const char* section,
                                                     const char* valueName);
// LoadStringA from the library's current text module (its language pack when loaded).
using GetPDLStringFn = int(WINAPI*)(UINT id, char* buffer, int size);
// The panel passes "Deskline" as caption.
using DisplayAboutBoxFn = INT_PTR(WINAPI*)(HWND owner, const char* caption);
using IsMBCSEnvironmentFn = BOOL(WINAPI*)();
// Either pointer may be null. The caller owns the fonts it gets; the stock
// ANSI_VAR_FONT (given as control font on single-byte systems) may be deleted
// harmlessly but need not be.
using GetLocalFontsFn = void(WINAPI*)(HFONT* controlFont, HFONT* iconFont);
// Reads a value of HKCU\Control Panel\desktop\WindowMetrics into buffer, which must
// hold the key's largest value.
using GetSystemLogfontFn = LONG(WINAPI*)(const char* valueName, void* buffer);
// Help menu: returns 1 when a page was opened, 0 on Cancel.
using NetOptionsFn = int(WINAPI*)(HWND owner);
// neededColors: 256, 1024 or other (true color 32 bit). Returns the dialog result.
using HelpUserCheckColorDepthFn = INT_PTR(WINAPI*)(HWND owner, int neededColors);
// Help menu: runs the online version check; always 1.
using CheckProductVersionFn = int(WINAPI*)(HWND owner);
// Installs the per-user sample icon files when missing; always 1.
using CheckFirstRunFn = int(WINAPI*)(int ignored);
using DisplayLanguageFeaturesFn = INT_PTR(WINAPI*)(HWND owner);
// reload 0 on the first call of a process. Returns 1 when a language pack is in use.
using LoadPDLAppResourcesFn = int(WINAPI*)(HWND owner, int reload);
// flag 0 at process end; otherwise returns the module texts now come from.
using FreePDLAppResourcesFn = HINSTANCE(WINAPI*)(int flag);

struct Exports {
    ReadPDLRegistryCurrentUserFn ReadPDLRegistryCurrentUser;
    WritePDLRegistryCurrentUserFn WritePDLRegistryCurrentUser;
    DeletePDLRegistryCurrentUserFn DeletePDLRegistryCurrentUser;
    GetPDLStringFn GetPDLString;
    DisplayAboutBoxFn DisplayAboutBox;
    IsMBCSEnvironmentFn IsMBCSEnvironment;
    GetLocalFontsFn GetLocalFonts;
    GetSystemLogfontFn GetSystemLogfont;
    NetOptionsFn NetOptions;
    HelpUserCheckColorDepthFn HelpUserCheckColorDepth;
    CheckProductVersionFn CheckProductVersion;
    CheckFirstRunFn CheckFirstRun;
    DisplayLanguageFeaturesFn DisplayLanguageFeatures;
    LoadPDLAppResourcesFn LoadPDLAppResources;
    FreePDLAppResourcesFn FreePDLAppResources;
};

namespace detail {
template <typename Fn> bool BindOne(HMODULE module, WORD ordinal, Fn* out) {
    FARPROC proc = ::GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
    return proc != nullptr;
}
} // namespace detail

// Fills every entry by ordinal; false (with the missing entries null) when one is absent.
inline bool Bind(HMODULE module, Exports* out) {
    if (!out)
        return false;
    *out = Exports{};
    if (!module)
        return false;
    bool ok = true;
    ok &= detail::BindOne(module, kReadPDLRegistryCurrentUser, &out->ReadPDLRegistryCurrentUser);
    ok &= detail::BindOne(module, kWritePDLRegistryCurrentUser, &out->WritePDLRegistryCurrentUser);
    ok &=
        detail::BindOne(module, kDeletePDLRegistryCurrentUser, &out->DeletePDLRegistryCurrentUser);
    ok &= detail::BindOne(module, kGetPDLString, &out->GetPDLString);
    ok &= detail::BindOne(module, kDisplayAboutBox, &out->DisplayAboutBox);
    ok &= detail::BindOne(module, kIsMBCSEnvironment, &out->IsMBCSEnvironment);
    ok &= detail::BindOne(module, kGetLocalFonts, &out->GetLocalFonts);
    ok &= detail::BindOne(module, kGetSystemLogfont, &out->GetSystemLogfont);
    ok &= detail::BindOne(module, kNetOptions, &out->NetOptions);
    ok &= detail::BindOne(module, kHelpUserCheckColorDepth, &out->HelpUserCheckColorDepth);
    ok &= detail::BindOne(module, kCheckProductVersion, &out->CheckProductVersion);
    ok &= detail::BindOne(module, kCheckFirstRun, &out->CheckFirstRun);
    ok &= detail::BindOne(module, kDisplayLanguageFeatures, &out->DisplayLanguageFeatures);
    ok &= detail::BindOne(module, kLoadPDLAppResources, &out->LoadPDLAppResources);
    ok &= detail::BindOne(module, kFreePDLAppResources, &out->FreePDLAppResources);
    return ok;
}

} // namespace pdlapp
