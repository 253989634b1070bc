// Start-up of the panel, in a fixed order; every early exit ends the process with 0.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "common/base/resource_module_win.h"
#include "common/base/text.h"
#include "desktop/messages_win.h"
#include "imaging/engine_messages_win.h"
#include "panel/frame_win.h"
#include "panel/panel_state_win.h"
#include "panel/pdlapp_imports_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

// Built on the first call, so no other static object's initialisation order matters. Callers share
// this one object by reference.
PanelState& Panel() {
    static PanelState state;
    return state;
}

namespace {
bool IsLeadByte(unsigned char c) {
    return ::IsDBCSLeadByte(c) != 0;
}
} // namespace

// The answer follows the multibyte flag, which RunPanel sets before its first path scan; until
// then the text counts as single-byte.
LeadBytePredicate PanelLeadBytes() {
    return Panel().multibyte ? IsLeadByte : nullptr;
}

namespace {

void FindInstallFolder(PanelState& p) {
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(p.instance, path, sizeof path);
    // A result as large as the buffer means the path was cut off. The install folder then stays
    // empty instead of naming a wrong place.
    if (n == 0 || n >= sizeof path)
        return;
    // In a double-byte code page the second byte of a character can have the value of a backslash.
    // The lead-byte test keeps the scan from cutting the path inside such a character.
    const char* slash = FindLastChar(path, '\\', PanelLeadBytes());
    if (slash)
        path[slash - path] = '\0';
    // The folder is stored without its last backslash, so LoadPanelLanguagePack puts one into its
    // format: "C:\App\panel.exe" leaves "C:\App".
    CopyText(p.installFolder, sizeof p.installFolder, path);
}

} // namespace

// Loads "PDLpanel.lpk" of the installation folder as resource module; false (own
// resources stay) when it is missing. Data only: nothing of the pack runs.
bool LoadPanelLanguagePack() {
    PanelState& p = Panel();
    char path[MAX_PATH];
    if (!FormatText(path, sizeof path, "%s\\PDLpanel.lpk", p.installFolder))
        return false;
    HMODULE pack = ::LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!pack)
        return false;
    p.languagePack.Reset(pack);
    SetResourceModule(pack);
    return true;
}

void DropPanelLanguagePack() {
    PanelState& p = Panel();
    // The resource module is set back to null before the pack is released, so that text lookups
    // are not left pointing at an unloaded module.
    SetResourceModule(nullptr);
    p.languagePack.Reset();
}

// The system-color brushes and pens; made again when the system colors change.
void CreateColorObjects(PanelState& p) {
    // A brush or pen keeps the color it was created with, so a change of the system colors reaches
    // it only by reading GetSysColor again and replacing the object.
    p.windowBrush.Reset(::CreateSolidBrush(::GetSysColor(COLOR_WINDOW)));
    p.highlightBrush.Reset(::CreateSolidBrush(::GetSysColor(COLOR_HIGHLIGHT)));
    p.faceBrush.Reset(::CreateSolidBrush(::GetSysColor(COLOR_3DFACE)));
    p.desktopBrush.Reset(::CreateSolidBrush(::GetSysColor(COLOR_BACKGROUND)));
    p.lightPen.Reset(::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_3DLIGHT)));
    p.shadowPen.Reset(::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_3DSHADOW)));
    p.darkShadowPen.Reset(::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_3DDKSHADOW)));
    p.highlightPen.Reset(::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_3DHILIGHT)));
}

namespace {

void DetectWindowsAndScreen(PanelState& p) {
    OSVERSIONINFOA info = {};
    // The size must be filled in before the call: GetVersionEx uses it to tell which structure it
    // was given and fails on an unknown one.
    info.dwOSVersionInfoSize = sizeof info; // the 148-byte structure
    static_assert(sizeof(OSVERSIONINFOA) == 148, "GetVersionEx takes the 148-byte form");
    ::GetVersionExA(&info);
    p.windows = DetectWindows(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                              info.dwBuildNumber);
    char format[32];
    LoadText(IDS_BUILD, format, sizeof format);
    if (!format[0])
        CopyText(format, sizeof format, "Build %d");
    FormatText(p.buildText, sizeof p.buildText, format, static_cast<int>(p.windows.build));

    // Major version 4 covers Windows 95, 98, Me and NT 4. The virtual screen metrics are missing
    // on 95 and NT 4, so this whole group uses the primary screen's full-screen client area.
    if (info.dwMajorVersion == 4) {
        p.screen = {0, 0, ::GetSystemMetrics(SM_CXFULLSCREEN), ::GetSystemMetrics(SM_CYFULLSCREEN)};
    } else {
        const int x = ::GetSystemMetrics(SM_XVIRTUALSCREEN),
                  y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
        // The origin can be negative. With a 1280 wide monitor to the left of a 1024 wide primary
        // one, x is -1280, the width is 2304 and the right edge is 1024.
        p.screen = {x, y, x + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    y + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    }
    if (p.windows.nt && info.dwMajorVersion >= 5) {
        // Windows 2000 also gets here but has no uxtheme.dll, so the function pointer stays null
        // there and callers have to test it. The module is kept in the state because the pointer
        // is valid only while it is loaded.
        p.uxtheme.Reset(::LoadLibraryA("uxtheme.dll"));
        if (p.uxtheme)
            p.enableThemeDialogTexture =
                reinterpret_cast<EnableThemeDialogTextureFn>(reinterpret_cast<void*>(
                    ::GetProcAddress(p.uxtheme.Get(), "EnableThemeDialogTexture")));
    }
    if (p.windows.restartApi) {
        p.registerApplicationRestart =
            reinterpret_cast<RegisterApplicationRestartFn>(reinterpret_cast<void*>(::GetProcAddress(
                ::GetModuleHandleA("kernel32.dll"), "RegisterApplicationRestart")));
        // The flag starts as a guess from the version number and from here on means that the
        // function was really found.
        p.windows.restartApi = p.registerApplicationRestart != nullptr;
    }
}

// False means no version data could be sized or no memory was left, and RunPanel then ends. Data
// that cannot be read or has no fixed part still returns true: found stays false and DetectShell
// reports "4.00".
bool DetectShellVersion(PanelState& p) {
    ShellVersion version;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA("SHELL32.DLL", &ignored);
    if (size == 0)
        return false;
    HANDLE heap = ::GetProcessHeap();
    void* block = ::HeapAlloc(heap, 0, size);
    if (!block)
        return false;
    if (::GetFileVersionInfoA("SHELL32.DLL", 0, size, block)) {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT len = 0;
        // The backslash asks for the root block, the fixed version data. The pointer returned
        // leads into the heap block, so the numbers are copied out before the block is freed.
        if (::VerQueryValueA(block, "\\", reinterpret_cast<void**>(&fixed), &len) && fixed &&
            len >= sizeof(VS_FIXEDFILEINFO)) {
            version.found = true;
            // Each 32-bit value packs two numbers: 0x00040048 gives major 4 and minor 72.
            version.major = HIWORD(fixed->dwFileVersionMS);
            version.minor = LOWORD(fixed->dwFileVersionMS);
            version.build = HIWORD(fixed->dwFileVersionLS);
            version.revision = LOWORD(fixed->dwFileVersionLS);
        }
    }
    ::HeapFree(heap, 0, block);
    p.shell = DetectShell(version, p.windows);
    return true;
}

FileIconInitFn TakeFileIconInit() {
    // GetModuleHandle adds no reference, so there is nothing to free here. The function has no
    // name to look up and is found by its ordinal.
    HMODULE shell = ::GetModuleHandleA("SHELL32");
    if (!shell)
        return nullptr;
    return reinterpret_cast<FileIconInitFn>(
        reinterpret_cast<void*>(::GetProcAddress(shell, MAKEINTRESOURCEA(660))));
}

void LoadStartResources(PanelState& p) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TAB_CLASSES | ICC_UPDOWN_CLASS |
                                                ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    if (!::InitCommonControlsEx(&icc))
        ::InitCommonControls();
    p.dialogBaseUnitX = LOWORD(::GetDialogBaseUnits());
    // A quarter of the average character width of the system font: 8 gives 2.
    p.listTextMargin = p.dialogBaseUnitX / 4;
    p.arrow = ::LoadCursor(nullptr, IDC_ARROW);
    p.frameIcon.Reset(::LoadIconA(p.instance, MAKEINTRESOURCEA(IDI_PANEL)));
    p.frameSmallIcon.Reset(static_cast<HICON>(
        ::LoadImageA(p.instance, MAKEINTRESOURCEA(IDI_PANEL), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0)));
    p.emptyPicture.Reset(::LoadIconA(
        p.instance, MAKEINTRESOURCEA(p.windows.vista ? IDI_NO_PICTURE_VISTA : IDI_NO_PICTURE)));
    p.changedMark.Reset(::LoadIconA(p.instance, MAKEINTRESOURCEA(IDI_CHANGED_MARK)));
}

bool FolderExists(const char* path) {
    // CreateFile opens a directory only with FILE_FLAG_BACKUP_SEMANTICS; without it an existing
    // folder would look missing. The handle serves just for this test.
    ScopedHandle dir(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return dir.Valid();
}

// A store folder and its parent; on the NT family a folder exists when it opens as
// a directory, on 9x (no directory handles) when creating it fails.
void EnsureFolder(const char* path, bool nt) {
    if (nt && FolderExists(path))
        return;
    ::CreateDirectoryA(path, nullptr);
}

// Both output buffers must hold MAX_PATH characters. When the base folder is unknown they are left
// as they were, which at start-up is empty.
void BuildStorePaths(PanelState& p, int csidl, char* store, char* ini) {
    char base[MAX_PATH] = {};
    bool ok = false;
    // RunPanel looks this function up on XP and Vista only, and does so before the paths are
    // built. Elsewhere the older shell call answers.
    if (p.shGetFolderPath)
        ok = SUCCEEDED(p.shGetFolderPath(nullptr, csidl, nullptr, 0, base));
    else
        ok = ::SHGetSpecialFolderPathA(nullptr, base, csidl, FALSE) != FALSE;
    if (!ok || !base[0])
        return;
    char product[MAX_PATH];
    // Each path is built from the one before it, and the first that does not fit stops the chain.
    // Both results are then emptied, so no caller sees a store without its ini file.
    if (!FormatText(product, sizeof product, "%s\\Pictora Deskline", base) ||
        !FormatText(store, MAX_PATH, "%s\\Installed System Icons", product) ||
        !FormatText(ini, MAX_PATH, "%s\\pctdline.ini", store)) {
        store[0] = ini[0] = '\0';
        return;
    }
    // CreateDirectory makes one level at a time, so the product folder has to come before the
    // store inside it.
    EnsureFolder(product, p.windows.nt);
    EnsureFolder(store, p.windows.nt);
}

void BuildFolderPaths(PanelState& p) {
    char dir[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryA(dir, sizeof dir);
    if (n > 0 && n < sizeof dir) {
        CopyText(p.windowsFolder, sizeof p.windowsFolder, dir);
        // Windows returns a closing backslash only for a root folder. "C:\WINDOWS" gets one added
        // here, while "C:\" stays as it is.
        if (dir[n - 1] != '\\')
            AppendText(p.windowsFolder, sizeof p.windowsFolder, "\\");
    }
    const UINT m = ::GetSystemDirectoryA(p.systemFolder, sizeof p.systemFolder);
    if (m == 0 || m >= sizeof p.systemFolder)
        p.systemFolder[0] = '\0';
    FormatText(p.shell32Path, sizeof p.shell32Path, "%s\\SHELL32.DLL", p.systemFolder);
    FormatText(p.imageresPath, sizeof p.imageresPath, "%s\\imageres.dll", p.systemFolder);
    FormatText(p.coolPath, sizeof p.coolPath, "%s\\cool.dll", p.systemFolder);
    ScopedHandle cool(::CreateFileA(p.coolPath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    p.coolPresent = cool.Valid();
    p.imageresPresent = ::GetFileAttributesA(p.imageresPath) != INVALID_FILE_ATTRIBUTES;
    BuildStorePaths(p, CSIDL_LOCAL_APPDATA, p.userStore, p.userStoreIni);
    BuildStorePaths(p, CSIDL_COMMON_APPDATA, p.machineStore, p.machineStoreIni);
}

} // namespace

// The system image lists' icon sizes, as last measured.
void MeasureIconSizes() {
    PanelState& p = Panel();
    SHFILEINFOA info = {};
    // SHGetFileInfo returns the system image list itself, which belongs to the shell and must not
    // be destroyed. The fallback is used when there is no list or its width is not positive.
    auto measure = [&info](UINT flags, int fallback) {
        HIMAGELIST list = reinterpret_cast<HIMAGELIST>(
            ::SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | flags));
        int cx = 0, cy = 0;
        if (list && ImageList_GetIconSize(list, &cx, &cy) && cx > 0)
            return cx;
        return fallback;
    };
    p.largeIconSize =
        measure(SHGFI_LARGEICON, p.windows.vista ? 48 : ::GetSystemMetrics(SM_CXICON));
    p.smallIconSize = measure(SHGFI_SMALLICON, 16);
    p.cxIcon = ::GetSystemMetrics(SM_CXICON);
}

// Returns the process exit code. Each return goes through finish, so the PDLApp resources loaded
// at the top are released on early exits too; a new exit has to do the same.
int RunPanel(HINSTANCE instance, const char* commandLine, int show) {
    PanelState& p = Panel();
    // 1. Own texts, or the language packs of PDLApp and of the panel.
    p.instance = instance;
    const bool appPack = LoadPDLAppResources(nullptr, 0) != 0;
    p.multibyte = IsMBCSEnvironment() != FALSE;
    // Needs the instance and the multibyte flag set above, and fills the folder from which the
    // panel's own pack is loaded next.
    FindInstallFolder(p);
    if (appPack)
        LoadPanelLanguagePack();
    // The engine's copies report through the panel's own strings.
    imaging::SetEngineTextIds({IDS_OUT_OF_MEMORY, IDS_ENGINE_NOT_CONTAINER,
                               IDS_ENGINE_CANNOT_CREATE, IDS_ENGINE_CASCADE_LIMITS});

    // 2. The component messages.
    using messages::Message;
    p.messages.aniSupport = messages::Register(Message::AniSupport);
    p.messages.ping = messages::Register(Message::Ping);
    p.messages.reload = messages::Register(Message::Reload);
    p.messages.unloadSupport = messages::Register(Message::UnloadSupport);
    p.messages.trayIcon = messages::Register(Message::TrayIcon);
    p.messages.startButton = messages::Register(Message::StartButton);
    p.messages.loadLanguage = messages::Register(Message::LoadLanguage);

    // 3, 4. Windows and shell.
    DetectWindowsAndScreen(p);
    auto finish = [](int code) {
        FreePDLAppResources(0);
        return code;
    };
    if (!DetectShellVersion(p))
        return finish(0);

    // 5. Newer shell entry points.
    if (p.windows.XpOrVista()) {
        if (HMODULE shell = ::GetModuleHandleA("shell32.dll"))
            p.shGetFolderPath = reinterpret_cast<SHGetFolderPathFn>(
                reinterpret_cast<void*>(::GetProcAddress(shell, "SHGetFolderPathA")));
        p.fileIconInit = TakeFileIconInit();
    }

    // 6-8. Controls, cursor and icons, the frame class.
    LoadStartResources(p);
    if (!RegisterFrameClass(instance))
        return finish(0);

    // 9. Modes that never show the pages.
    p.options = ParseCommandLine(commandLine);
    // HostNone, HostObject and Rebuild return from inside the switch, before fonts, folders and
    // items are set up. Animation and Normal go on to the pages.
    switch (p.options.mode) {
    case StartMode::HostNone:
        return finish(0);
    case StartMode::HostObject:
        return finish(RunHostMode(p.options.objectPath));
    case StartMode::Rebuild: {
        p.frame = CreateFrameWindow(instance);
        if (!p.frame)
            return finish(0);
        CheckFirstRun(0);
        // Exit code 1 when the rebuild did not happen, so a caller never takes it as done.
        const bool rebuilt = RunQuietRebuild();
        ::DestroyWindow(p.frame);
        return finish(rebuilt ? 0 : 1);
    }
    case StartMode::Animation:
        p.startAnimation = true;
        break;
    case StartMode::Normal:
        break;
    }

    // 10. Image list set-up, colors, fonts.
    if (!p.fileIconInit)
        p.fileIconInit = TakeFileIconInit();
    CreateColorObjects(p);
    HFONT controlFont = nullptr, sampleFont = nullptr;
    GetLocalFonts(&controlFont, &sampleFont);
    // The stock font is not ours to delete.
    if (controlFont && controlFont != static_cast<HFONT>(::GetStockObject(ANSI_VAR_FONT)))
        p.controlFont.Reset(controlFont);
    p.sampleFont.Reset(sampleFont);

    // 11, 12. Folders, sizes, items.
    BuildFolderPaths(p);
    MeasureIconSizes();
    {
        // A null window gives the DC of the screen. Without one the defaults of 96 dpi and 32 bits
        // stay.
        ScopedWindowDc screen(nullptr);
        if (screen) {
            p.dpi = ::GetDeviceCaps(screen.Get(), LOGPIXELSY);
            // Depth is bits per pixel times planes, since a planar 16-color display reports 1 bit
            // and 4 planes, which makes 4.
            p.displayDepth =
                ::GetDeviceCaps(screen.Get(), BITSPIXEL) * ::GetDeviceCaps(screen.Get(), PLANES);
        }
    }
    ::SHGetMalloc(&p.shellAllocator);
    ReloadItems();
    {
        // Only a probe: a panel that cannot reach the shell's desktop folder ends before it makes
        // a window. The interface is given back at the end of the block.
        ComPtr<IShellFolder> desktop;
        if (FAILED(::SHGetDesktopFolder(desktop.Put())) || !desktop)
            return finish(0);
    }

    // 13-15. The frame, the web desktop setting, the frame dialog.
    p.frame = CreateFrameWindow(instance);
    if (!p.frame)
        return finish(0);
    SHELLFLAGSTATE flags = {};
    ::SHGetSettings(&flags, SSF_DESKTOPHTML);
    p.webDesktop = flags.fDesktopHTML != 0;
    p.frameDialog = CreateFrameDialog();
    ::ShowWindow(p.frame, show);
    // Creating the frame dialog can itself set closing, so a valid handle alone is not enough to
    // go on.
    if (p.frameDialog && !p.closing) {
        ::ShowWindow(p.frameDialog, SW_SHOW);
        if (p.startAnimation) {
            // The Desktop page lies before the Start Menu page, so its tab is 2 on all systems.
            const int tab = TabForPage(kPageDesktop, p.windows.XpOrVista());
            TabCtrl_SetCurSel(p.tabs, tab);
            // TCM_SETCURSEL moves the selection without sending TCN_SELCHANGE. The notification is
            // therefore made by hand, so that the dialog handles the change as if the user had
            // clicked the tab.
            NMHDR notify = {p.tabs, static_cast<UINT_PTR>(IDC_TABS),
                            static_cast<UINT>(TCN_SELCHANGE)};
            ::SendMessageA(p.frameDialog, WM_NOTIFY, IDC_TABS, reinterpret_cast<LPARAM>(&notify));
        }
    }

    // 16. First use: the per-user sample files (the result is not used).
    CheckFirstRun(0);

    // 17. "-ani": the Desktop Animation settings over the Desktop page.
    if (p.startAnimation && !p.closing && PageWindow(kPageDesktop))
        RunStartAnimation();
    p.startAnimation = false;

    // 18. Message loop.
    int code = 0;
    // The body is empty because PumpMessage does the work; at WM_QUIT it stores the exit code that
    // is returned below.
    while (PumpMessage(&code)) {
    }
    return finish(code);
}

// Handles one message, waiting until one arrives. False means WM_QUIT or a GetMessage error;
// quitCode is written only for WM_QUIT, so callers set it beforehand, as RunPanel does with 0.
bool PumpMessage(int* quitCode) {
    const PanelState& p = Panel();
    MSG msg;
    // The result has three cases despite its type: -1 is an error, and a plain truth test would go
    // on to dispatch a message that was never filled in.
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 && quitCode)
        *quitCode = static_cast<int>(msg.wParam);
    if (got == 0 || got == -1)
        return false;
    // IsDialogMessage handles Tab, arrow keys, Enter and Escape for the dialog. When it returns
    // true the message has already been processed and must not be translated or dispatched again.
    if (p.frameDialog && ::IsDialogMessageA(p.frameDialog, &msg))
        return true;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
    return true;
}

} // namespace pdl::panel
