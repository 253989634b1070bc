// The panel's module-wide state: created at start-up, lives until the process ends.
// One thread owns it (the panel's only thread), so there are no locks.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "panel/command_line.h"
#include "panel/panel_rules.h"
#include "panel/panel_settings.h"

namespace pdl::panel {

using ScopedPen = UniqueHandle<GdiTraits<HPEN>>;

using EnableThemeDialogTextureFn = HRESULT(WINAPI*)(HWND, DWORD);
using FileIconInitFn = BOOL(WINAPI*)(BOOL restoreCache); // shell32 ordinal 660
using SHGetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, char*);
using RegisterApplicationRestartFn = HRESULT(WINAPI*)(const wchar_t*, DWORD);

struct PanelMessages {
    UINT aniSupport = 0, ping = 0, reload = 0, unloadSupport = 0, trayIcon = 0, startButton = 0;
    UINT loadLanguage = 0;
};

struct PanelState {
    HINSTANCE instance = nullptr;
    bool multibyte = false;
    char installFolder[MAX_PATH] = {};
    ScopedModule languagePack;         // "PDLpanel.lpk" while loaded
    char windowsFolder[MAX_PATH] = {}; // with a trailing backslash
    char systemFolder[MAX_PATH] = {};
    char shell32Path[MAX_PATH] = {}, imageresPath[MAX_PATH] = {}, coolPath[MAX_PATH] = {};
    bool coolPresent = false;
    bool imageresPresent = false;
    char userStore[MAX_PATH] = {}, userStoreIni[MAX_PATH] = {};
    char machineStore[MAX_PATH] = {}, machineStoreIni[MAX_PATH] = {};

    WindowsInfo windows;
    ShellInfo shell;
    char buildText[32] = {};
    RECT screen = {};
    bool webDesktop = false;
    int dpi = 96, displayDepth = 32;
    int largeIconSize = 32, smallIconSize = 16, cxIcon = 32;
    int dialogBaseUnitX = 8, listTextMargin = 2;

    HWND frame = nullptr, frameDialog = nullptr, tabs = nullptr;
    HWND pages[kPageCount] = {}; // pages 3 to 5 share one window
    int currentPage = 0;
    bool closing = false; // the frame dialog found no desktop and closes the panel

    PanelSettings settings;
    bool rebuildNeeded = false;
    bool rebuildRunning = false, sizeRepairRunning = false, forceReload = false;
    bool applyRunning = false; // the pass's own broadcasts come back to the frame
    StartOptions options;
    bool startAnimation = false; // "-ani" still to be handled

    PanelMessages messages;
    ScopedModule uxtheme, htmlHelp;
    EnableThemeDialogTextureFn enableThemeDialogTexture = nullptr;
    FileIconInitFn fileIconInit = nullptr;
    SHGetFolderPathFn shGetFolderPath = nullptr;
    RegisterApplicationRestartFn registerApplicationRestart = nullptr;
    bool restartRegistered = false;
    IMalloc* shellAllocator = nullptr; // the shell's own; never released by us

    HCURSOR arrow = nullptr;
    ScopedIcon frameIcon, frameSmallIcon, emptyPicture, changedMark;
    ScopedBrush windowBrush, highlightBrush, faceBrush, desktopBrush;
    ScopedPen lightPen, shadowPen, darkShadowPen, highlightPen;
    ScopedFont controlFont, sampleFont;
    ScopedMenu helpMenu;

    PlatformSwitches Platform() const { return {windows.XpOrVista(), windows.vista}; }
};

PanelState& Panel();
// The lead-byte test for the panel's text scans (null on single-byte code pages).
LeadBytePredicate PanelLeadBytes();

} // namespace pdl::panel
