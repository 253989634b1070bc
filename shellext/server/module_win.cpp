// The load and unload sequences of PDLSys, in the order the extension relies
// on: platform first (it binds the optional entry points), then the hidden
// language window, the language pack and its texts, common controls, the heap,
// the messages and the store paths.
#include "shellext/server/module_win.h"

#include "common/base/module_folder_win.h"

#include "common/base/resource_module_win.h"
#include "common/base/text.h"
#include "desktop/messages_win.h"
#include "imaging/engine_heap_win.h"
#include "common/record/platform.h"
#include "shellext/ui/appearance_dialog_win.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

namespace pdl::sys {

namespace {

// Holds one process-wide state record, builds it up when the DLL is attached and takes it down
// when it is detached. LoadModule fills g_module in steps that feed one another: platform facts
// decide whether the hidden window is made, and the resource module settled by the language pack
// step supplies the texts read next. The hidden window lets a registered message swap the pack
// later. ScopedActivation borrows the activation context kept in the record, and UnloadModule
// gives back the window, the libraries, the context and the heap.
ModuleState g_module;
long g_liveObjects = 0;

constexpr UINT kTextFilters = 2240, kTextFiltersAnimated = 2241, kTextFileSuffix = 2144;
constexpr UINT kTextVersion = 2214;
constexpr char kVersionFormat[] = "%d.%d.%d";

// Activation context functions: kernel32 of XP and later.
using CreateActCtxFn = HANDLE(WINAPI*)(const ACTCTXA*);
using ActivateActCtxFn = BOOL(WINAPI*)(HANDLE, ULONG_PTR*);
using DeactivateActCtxFn = BOOL(WINAPI*)(DWORD, ULONG_PTR);
using ReleaseActCtxFn = void(WINAPI*)(HANDLE);

// Looks the function up at run time, since a static import would keep the DLL from loading on a
// Windows without it. The result is null there, and each caller tests it before the call.
template <typename Fn> Fn Kernel(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), name)));
}

LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The second test matters when registration gave 0: without it WM_NULL, which is also 0, would
    // load or drop the pack.
    if (message == g_module.loadLanguage && g_module.loadLanguage) {
        if (wParam)
            LoadLanguagePack();
        else
            DropLanguagePack();
        return 1;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

void CreateHiddenWindow() {
    // The message number must be in place before the window exists, because HiddenWindowProc
    // compares against it.
    g_module.loadLanguage = messages::Register(messages::Message::LoadLanguage);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HiddenWindowProc;
    wc.hInstance = g_module.module;
    wc.lpszClassName = messages::kExtensionClass;
    ::RegisterClassA(&wc);
    g_module.hiddenWindow =
        ::CreateWindowExA(0, messages::kExtensionClass, messages::kExtensionTitle,
                          WS_POPUP | WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr, g_module.module,
                          nullptr);
}

void LoadTexts() {
    LoadText(kTextFileSuffix, g_module.fileSuffix, sizeof g_module.fileSuffix);
    // The filters hold NUL separators: their length comes from the table.
    const int a = ::LoadStringA(ResourceModule(), kTextFilters, g_module.filters,
                                sizeof g_module.filters - 1);
    // LoadStringA gets 255 as the size, so it copies at most 254 characters. The NUL lands at
    // index 254 at the latest, and the zero-initialised byte after it supplies the second NUL that
    // ends a filter list.
    g_module.filters[a > 0 ? a : 0] = '\0';
    const int b = ::LoadStringA(ResourceModule(), kTextFiltersAnimated, g_module.filtersAnimated,
                                sizeof g_module.filtersAnimated - 1);
    g_module.filtersAnimated[b > 0 ? b : 0] = '\0';
}

void InitCommonControlsInContext() {
    auto create = Kernel<CreateActCtxFn>("CreateActCtxA");
    char path[MAX_PATH];
    if (create && ::GetModuleFileNameA(g_module.module, path, sizeof path)) {
        ACTCTXA context = {};
        context.cbSize = sizeof context;
        context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.lpSource = path;
        context.hModule = g_module.module;
        context.lpResourceName = MAKEINTRESOURCEA(2);
        // CreateActCtxA reports failure as INVALID_HANDLE_VALUE and not as null, which is why the
        // users of this field compare with both.
        g_module.activationContext = create(&context);
    }
    // The context must be active during the call below so that the common controls bind to the
    // version named in the manifest. It is left again when the function returns.
    ScopedActivation activation;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
}

void BuildStorePaths() {
    char local[MAX_PATH] = {};
    // Without a local application data folder both store paths stay empty strings.
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local)) || !local[0])
        return;
    FormatText(g_module.storeFolder, sizeof g_module.storeFolder,
               "%s\\Pictora Deskline\\Installed System Icons", local);
    FormatText(g_module.storeIni, sizeof g_module.storeIni, "%s\\%s", g_module.storeFolder,
               "pctdline.ini");
}

} // namespace

ModuleState& Module() {
    return g_module;
}

void AddLiveObject() {
    ++g_liveObjects;
}
void ReleaseLiveObject() {
    --g_liveObjects;
}
// A modeless dialog runs this DLL's window procedure until it closes, so it must hold the DLL even
// with no COM object left: 0 objects and 1 open dialog give 1, and DllCanUnloadNow answers
// S_FALSE.
long LiveObjects() {
    return g_liveObjects + ui::OpenAppearanceDialogs();
}

ScopedActivation::ScopedActivation() {
    auto activate = Kernel<ActivateActCtxFn>("ActivateActCtx");
    if (activate && g_module.activationContext != INVALID_HANDLE_VALUE &&
        g_module.activationContext)
        active_ = activate(g_module.activationContext, &cookie_) != 0;
}

ScopedActivation::~ScopedActivation() {
    if (!active_)
        return;
    // The cookie ties this call to its activation. Activations stack up per thread, so scopes must
    // end on the thread they began on, the latest first.
    if (auto deactivate = Kernel<DeactivateActCtxFn>("DeactivateActCtx"))
        deactivate(0, cookie_);
}

void LoadLanguagePack() {
    // A reload starts from the module's own resources, so a missing or mismatched pack leaves
    // those in use and not the previous pack.
    DropLanguagePack();
    // Packs lie with the programs (the 32-bit ones install them), for either width.
    char folder[MAX_PATH], path[MAX_PATH];
    if (!ProgramsFolderAt(reinterpret_cast<const void*>(&LoadLanguagePack), folder, sizeof folder) ||
        !FormatText(path, sizeof path, "%s\\PDLSys.lpk", folder))
        return;
#ifdef _WIN64
    // Packs are 32-bit resource libraries, shipped once for both widths: a 64-bit
    // process reads one only as a data file (its strings and dialogs are all it holds).
    HMODULE pack = ::LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
#else
    HMODULE pack = ::LoadLibraryA(path);
#endif
    if (!pack)
        return;
    char expected[32], found[32] = {};
    FormatText(expected, sizeof expected, kVersionFormat, 6, 10, 8);
    // The text must equal "6.10.8" exactly. A pack that says "6.10.7", or has no such string, is
    // freed again and the built-in resources stay.
    if (::LoadStringA(pack, kTextVersion, found, sizeof found) > 0 && lstrcmpA(found, expected) == 0) {
        g_module.languagePack = pack;
        SetResourceModule(pack);
        return;
    }
    ::FreeLibrary(pack);
}

void DropLanguagePack() {
    if (!g_module.languagePack)
        return;
    // Resources must stop coming from the pack before its module is freed.
    SetResourceModule(g_module.module);
    ::FreeLibrary(g_module.languagePack);
    g_module.languagePack = nullptr;
}

void LoadModule(HINSTANCE module) {
    g_module.module = module;
    SetResourceModule(module);
    char path[MAX_PATH] = {};
    if (::GetModuleFileNameA(module, path, sizeof path)) {
        // The full path is copied and then cut at its last backslash: "C:\Apps\PDLSys.dll" becomes
        // "C:\Apps".
        CopyText(g_module.installFolder, sizeof g_module.installFolder, path);
        if (char* slash = const_cast<char*>(FindLastChar(g_module.installFolder, '\\', nullptr)))
            *slash = '\0';
    }
    DetectPlatform();
    if (Platform().isWin2000OrLater)
        CreateHiddenWindow();
    LoadLanguagePack();
    // Reads through ResourceModule(), so it has to follow LoadLanguagePack to get the pack's
    // language.
    LoadTexts();
    InitCommonControlsInContext();
    // The multibyte flag is part of the platform facts (DetectPlatform above).
    g_module.heap = ::HeapCreate(0, 40960, 1024 * 1024);
    // The non-zero maximum above makes the heap a fixed one: it cannot grow past 1 MB, and
    // allocations beyond that fail.
    imaging::UseEngineHeap(g_module.heap);
    g_module.aniChange = messages::Register(messages::Message::AniChange);
    g_module.getFocusItem = messages::Register(messages::Message::GetFocusItem);
    BuildStorePaths();
}

void UnloadModule() {
    // The window goes before its class, because UnregisterClassA fails while a window of the class
    // exists.
    if (g_module.hiddenWindow)
        ::DestroyWindow(g_module.hiddenWindow);
    g_module.hiddenWindow = nullptr;
    ::UnregisterClassA(messages::kExtensionClass, g_module.module);
    DropLanguagePack();
    ui::ReleaseHelpLibrary();
    if (g_module.activationContext != INVALID_HANDLE_VALUE && g_module.activationContext)
        if (auto release = Kernel<ReleaseActCtxFn>("ReleaseActCtx"))
            release(g_module.activationContext);
    g_module.activationContext = INVALID_HANDLE_VALUE;
    // The engine has to let go of the heap before HeapDestroy frees everything in it.
    imaging::UseEngineHeap(nullptr);
    if (g_module.heap)
        ::HeapDestroy(g_module.heap);
    g_module.heap = nullptr;
}

} // namespace pdl::sys
