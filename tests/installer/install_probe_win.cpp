// Checks an installation as the shell and a user meet it: the three servers
// resolve to the installed modules and give their objects, every object class
// carries the context-menu handler, programs have the icon handler, the Start
// menu entry opens the installed panel, and Add/Remove Programs lists it.
//   install_probe.exe INSTALL_FOLDER [--per-user] [--modules FOLDER]
//   install_probe.exe --icon-of PROGRAM     (the icon handler names a custom icon for it)
//   install_probe.exe --wait-window CLASS   (until a window of CLASS is up)
//   install_probe.exe --received MESSAGE    (until the desktop host's list view got it)
// Both wait on their condition; the bound of two minutes only means "hung".
//   install_probe.exe --close CLASS         (WM_CLOSE to the window of CLASS)
//   install_probe.exe --wait-text CAPTION TEXT  (until a control of the window whose title
//                                           begins with CAPTION shows TEXT)
//   install_probe.exe --click CAPTION TEXT  (clicks the button TEXT of that window)
//   install_probe.exe --menu INSTALL_FOLDER (the installed PDLSys builds a context
//                                            menu once, as the shell does)
//   install_probe.exe --answer CAPTION BUTTON (a dialog of another process with a
//                                            caption starting so, and the button: its message
//                                            text, then the button pressed; a
//                                            minute at most)
//   install_probe.exe --show CAPTION BUTTON  (the same, nothing pressed)
// --modules: the in-process modules' folder when it is not the installation's (the
// 64-bit ones, checked by this probe's 64-bit build as a 64-bit shell meets them).
// --per-user: the classes are the user's (HKCU\Software\Classes) and none is the
// machine's. Wine's COM does not see a user's classes (Windows 2000 and later
// do), so there the registration is checked, not created.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int failures = 0;
bool perUser = false;

// Where the setup registers classes.
HKEY ClassesRoot() {
    return perUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
}
std::string ClassKey(const std::string& key) {
    return perUser ? "Software\\Classes\\" + key : key;
}

void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++failures;
}

std::string ReadText(HKEY root, const std::string& key, const char* value, REGSAM view = 0) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &h) != ERROR_SUCCESS)
        return "<no key>";
    char text[1024] = "";
    DWORD size = sizeof text - 1, type = 0;
    const LONG rc =
        RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::string(text) : std::string("<no value>");
}

bool SameFile(const std::string& a, const std::string& b) {
    char la[MAX_PATH] = "", lb[MAX_PATH] = "";
    GetLongPathNameA(a.c_str(), la, MAX_PATH);
    GetLongPathNameA(b.c_str(), lb, MAX_PATH);
    return la[0] && lstrcmpiA(la, lb) == 0;
}

// The object of `clsid` made by the module's own class object, as the shell's
// COM would once it has the module; the module stays loaded until the probe ends.
IUnknown* MadeByModule(const std::string& module, REFCLSID clsid, REFIID iid) {
    HMODULE loaded = LoadLibraryA(module.c_str());
    using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto get = loaded ? reinterpret_cast<GetClassObjectFn>(
                            reinterpret_cast<void*>(GetProcAddress(loaded, "DllGetClassObject")))
                      : nullptr;
    IClassFactory* factory = nullptr;
    IUnknown* object = nullptr;
    if (get && SUCCEEDED(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
        factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&object));
        factory->Release();
    }
    return object;
}

void CheckServer(const char* clsidText, const std::string& module, REFIID iid, const char* name) {
    const std::string key = std::string("CLSID\\") + clsidText + "\\InprocServer32";
    Check(SameFile(ReadText(ClassesRoot(), ClassKey(key), nullptr), module),
          name + std::string(" registered"));
    CLSID clsid;
    wchar_t wide[64];
    MultiByteToWideChar(CP_ACP, 0, clsidText, -1, wide, 64);
    CLSIDFromString(wide, &clsid);
    IUnknown* object = nullptr;
    if (perUser) {
        Check(ReadText(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + key, nullptr) == "<no key>",
              name + std::string(" not registered for the machine"));
        object = MadeByModule(module, clsid, iid);
        Check(object != nullptr, name + std::string(" made by its module"));
    } else {
        const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                                            reinterpret_cast<void**>(&object));
        Check(SUCCEEDED(hr) && object, name + std::string(" created through COM"));
    }
    if (object)
        object->Release();
}

// The shell's data object for one file, from its parent folder.
IDataObject* DataObjectFor(const char* path) {
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
    LPITEMIDLIST item = nullptr;
    if (FAILED(SHParseDisplayName(wide, nullptr, &item, 0, nullptr)) || !item)
        return nullptr;
    IShellFolder* parent = nullptr;
    LPCITEMIDLIST child = nullptr;
    IDataObject* data = nullptr;
    if (SUCCEEDED(SHBindToParent(item, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child))) {
        parent->GetUIObjectOf(nullptr, 1, &child, IID_IDataObject, nullptr,
                              reinterpret_cast<void**>(&data));
        parent->Release();
    }
    CoTaskMemFree(item);
    return data;
}

// The text of the command the menu handler adds for `path`, as the shell asks for it.
std::string MenuCommandFor(const char* path) {
    const CLSID clsid = {0xBAE11109, 0xF9EC, 0x452F, {0xA0, 0x3C, 0x19, 0xFD, 0x05, 0xEB, 0x60, 0x5C}};
    IShellExtInit* init = nullptr;
    std::string text = "<no handler>";
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                reinterpret_cast<void**>(&init))))
        return text;
    IDataObject* data = DataObjectFor(path);
    IContextMenu* menu = nullptr;
    if (data && SUCCEEDED(init->Initialize(nullptr, data, nullptr)) &&
        SUCCEEDED(init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)))) {
        HMENU popup = CreatePopupMenu();
        char buffer[128] = "";
        if (SUCCEEDED(menu->QueryContextMenu(popup, 0, 1, 100, CMF_NORMAL)) &&
            GetMenuStringA(popup, 1, buffer, sizeof buffer, MF_BYCOMMAND) > 0)
            text = buffer;
        else
            text = "<no command>";
        DestroyMenu(popup);
        menu->Release();
    }
    if (data)
        data->Release();
    init->Release();
    return text;
}

// The icon location the icon handler gives the shell for a program.
std::string IconOf(const char* program) {
    const CLSID clsid = {0xD4B58FA8, 0xCB7C, 0x45ED, {0x9D, 0x86, 0xA9, 0xAA, 0xD4, 0x03, 0xAB, 0x85}};
    IPersistFile* file = nullptr;
    std::string where = "<no handler>";
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                reinterpret_cast<void**>(&file))))
        return where;
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, program, -1, wide, MAX_PATH);
    IExtractIconA* extract = nullptr;
    if (SUCCEEDED(file->Load(wide, 0)) &&
        SUCCEEDED(file->QueryInterface(IID_IExtractIconA, reinterpret_cast<void**>(&extract)))) {
        char location[MAX_PATH] = "";
        int index = 0;
        UINT flags = 0;
        if (extract->GetIconLocation(GIL_FORSHELL, location, sizeof location, &index, &flags) == S_OK)
            where = location;
        extract->Release();
    }
    file->Release();
    return where;
}

// The menu a user's right click builds, by the module's own class object (Wine's
// COM does not see a per-user registration).
int BuildMenu(const std::string& folder) {
    CoInitialize(nullptr);
    CLSID clsid;
    CLSIDFromString(const_cast<wchar_t*>(L"{BAE11109-F9EC-452F-A03C-19FD05EB605C}"), &clsid);
    auto* menu = static_cast<IContextMenu*>(
        MadeByModule(folder + "\\PDLSys.dll", clsid, IID_IContextMenu));
    Check(menu != nullptr, "CPDLSys made by its module");
    if (menu) {
        HMENU popup = CreatePopupMenu();
        menu->QueryContextMenu(popup, 0, 1, 100, CMF_NORMAL);
        DestroyMenu(popup);
        menu->Release();
    }
    Check(ReadText(HKEY_CURRENT_USER,
                   "Software\\Classes\\CLSID\\{871C5380-42A0-1069-A2EA-08002B30309D}\\shellex\\"
                   "ContextMenuHandlers\\{BAE11109-F9EC-452F-A03C-19FD05EB605C}",
                   "Created")[0] != '<',
          "the Internet Explorer item has the menu");
    CoUninitialize();
    return failures == 0 ? 0 : 1;
}

// Waits for a dialog of another process with the caption and the button (enabled),
// prints its message text and presses the button.
int Answer(const char* caption, int button, bool press) {
    for (int i = 0; i < 6000; ++i) {
        HWND window = nullptr;
        while ((window = FindWindowExA(nullptr, window, "#32770", nullptr)) != nullptr) {
            char title[256] = "";
            GetWindowTextA(window, title, sizeof title);
            if (std::strncmp(title, caption, std::strlen(caption)) != 0)
                continue; // the setup's pages add ": NAME" to its caption
            HWND control = GetDlgItem(window, button);
            if (!IsWindowVisible(window) || !control || !IsWindowEnabled(control) ||
                !IsWindowVisible(control))
                continue;
            char text[4096] = "";
            GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
            std::printf("%s\n", text);
            std::fflush(stdout);
            if (press)
                PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(control));
            return 0;
        }
        Sleep(10); // another process's window: nothing to wait on
    }
    std::printf("FAIL no message box \"%s\" with button %d\n", caption, button);
    return 1;
}

} // namespace

// A control, at any depth, of the top-level window `caption` whose text holds
// `text` (for a button, is it); null when there is none yet.
struct Search {
    const char* text;
    bool exact;
    HWND found;
};
BOOL CALLBACK FindText(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    if (IsWindowVisible(window) && (search->exact ? std::strcmp(text, search->text) == 0
                                                  : std::strstr(text, search->text) != nullptr)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}
// The top-level window whose caption begins with `caption` (a setup adds the
// page's name after a colon).
struct TopSearch {
    const char* caption;
    HWND found;
};
BOOL CALLBACK FindTop(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<TopSearch*>(param);
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    if (IsWindowVisible(window) &&
        std::strncmp(text, search->caption, std::strlen(search->caption)) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}
HWND FindControl(const char* caption, const char* text, bool exact) {
    TopSearch top{caption, nullptr};
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&top));
    if (!top.found)
        return nullptr;
    Search search{text, exact, nullptr};
    EnumChildWindows(top.found, FindText, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What a failed wait saw: the window's controls, their texts and states.
BOOL CALLBACK ShowControl(HWND window, LPARAM) {
    char text[512] = "", kind[64] = "";
    GetWindowTextA(window, text, sizeof text);
    GetClassNameA(window, kind, sizeof kind);
    std::printf("  %s \"%s\"%s%s\n", kind, text, IsWindowVisible(window) ? "" : " (hidden)",
                IsWindowEnabled(window) ? "" : " (disabled)");
    return TRUE;
}
void ShowControls(const char* caption) {
    TopSearch top{caption, nullptr};
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&top));
    if (!top.found) {
        std::printf("  no visible window whose caption begins so\n");
        return;
    }
    EnumChildWindows(top.found, ShowControl, 0);
}

int main(int argc, char** argv) {
    const DWORD hungMs = 120000;
    const DWORD start = GetTickCount();
    if (argc == 4 && (std::string(argv[1]) == "--wait-text" || std::string(argv[1]) == "--click")) {
        const bool click = std::string(argv[1]) == "--click";
        while (GetTickCount() - start < hungMs) {
            if (HWND control = FindControl(argv[2], argv[3], click)) {
                if (click && IsWindowEnabled(control))
                    PostMessageA(control, BM_CLICK, 0, 0);
                if (!click || IsWindowEnabled(control))
                    return 0;
            }
            Sleep(10); // another process's window: nothing to wait on
        }
        std::printf("FAIL no \"%s\" in the window \"%s\"\n", argv[3], argv[2]);
        ShowControls(argv[2]);
        return 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--wait-window") {
        while (GetTickCount() - start < hungMs) {
            if (FindWindowA(argv[2], nullptr))
                return 0;
            Sleep(10); // another process's window: nothing to wait on
        }
        std::printf("FAIL no window of class %s\n", argv[2]);
        return 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--received") {
        // The host counts what its list view got; a posted message may still wait.
        const UINT query = RegisterWindowMessageA("PDLDesktopHost_COUNT");
        const UINT message = RegisterWindowMessageA(argv[2]);
        while (GetTickCount() - start < hungMs) {
            DWORD_PTR count = 0;
            HWND progman = FindWindowA("Progman", nullptr);
            // A busy host is not a hung one: no SMTO_ABORTIFHUNG.
            if (progman && SendMessageTimeoutA(progman, query, message, 0, SMTO_NORMAL, hungMs,
                                               &count) &&
                static_cast<LONG_PTR>(count) > 0)
                return 0;
            Sleep(10); // another process's messages: nothing to wait on
        }
        std::printf("FAIL the desktop list view never got %s\n", argv[2]);
        return 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--menu")
        return BuildMenu(argv[2]);
    if (argc == 4 && (std::string(argv[1]) == "--answer" || std::string(argv[1]) == "--show"))
        return Answer(argv[2], std::atoi(argv[3]), std::string(argv[1]) == "--answer");
    if (argc == 3 && std::string(argv[1]) == "--close") {
        HWND window = FindWindowA(argv[2], nullptr);
        return window && PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--icon-of") {
        CoInitialize(nullptr);
        const std::string where = IconOf(argv[2]);
        CoUninitialize();
        std::printf("%s\n", where.c_str());
        // A custom icon: a file of its own, not the program.
        return where[0] != '<' && !SameFile(where, argv[2]) &&
                       GetFileAttributesA(where.c_str()) != INVALID_FILE_ATTRIBUTES
                   ? 0
                   : 1;
    }
    std::string folder, modules;
    bool usage = argc < 2;
    for (int i = 1; i < argc && !usage; ++i) {
        const std::string a = argv[i];
        if (a == "--per-user")
            perUser = true;
        else if (a == "--modules" && i + 1 < argc)
            modules = argv[++i];
        else if (folder.empty() && a[0] != '-')
            folder = a;
        else
            usage = true;
    }
    if (usage || folder.empty()) {
        std::printf("usage: install_probe INSTALL_FOLDER [--per-user] [--modules FOLDER]\n");
        return 2;
    }
    if (modules.empty())
        modules = folder;
    std::printf("probe: %u-bit\n", static_cast<unsigned>(sizeof(void*) * 8));
    CoInitialize(nullptr);
    CheckServer("{BAE11109-F9EC-452F-A03C-19FD05EB605C}", modules + "\\PDLSys.dll",
                IID_IShellExtInit, "CPDLSys");
    CheckServer("{D4B58FA8-CB7C-45ED-9D86-A9AAD403AB85}", modules + "\\PDLIcon.dll",
                IID_IExtractIconA, "CPDLIcon");
    if (!perUser) {
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, sizeof windows);
        const std::string notepad = std::string(windows) + "\\notepad.exe";
        Check(MenuCommandFor(notepad.c_str()) == "Appearance",
              "the Appearance command on a program's menu");
    }
    // The desktop component attaches when its class object is asked for, so only
    // its registration is checked here.
    Check(
        SameFile(ReadText(ClassesRoot(),
                          ClassKey("CLSID\\{C422878D-8E9D-4E05-BC26-8E91229817BA}\\InprocServer32"),
                          nullptr),
                 modules + "\\PDLDisp.dll"),
        "PDLDisp registered");

    for (const char* cls : {"*", "Directory", "Folder", "Drive", "lnkfile", "InternetShortcut",
                            "SHCmdFile", "Network", "CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}",
                            "CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}"}) {
        const std::string key =
            std::string(cls) + "\\shellex\\ContextMenuHandlers\\PictoraDeskline";
        Check(ReadText(ClassesRoot(), ClassKey(key), nullptr) ==
                  "{BAE11109-F9EC-452F-A03C-19FD05EB605C}",
              std::string("context menu of ") + cls);
    }
    Check(ReadText(ClassesRoot(), ClassKey("exefile\\shellex\\IconHandler"), nullptr) ==
              "{D4B58FA8-CB7C-45ED-9D86-A9AAD403AB85}",
          "icon handler of programs");

    char programs[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, programs, CSIDL_COMMON_PROGRAMS, FALSE);
    std::string link = std::string(programs) + "\\Pictora Deskline\\Pictora Deskline.lnk";
    if (perUser || GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, FALSE);
        link = std::string(programs) + "\\Pictora Deskline\\Pictora Deskline.lnk";
    }
    IShellLinkA* shellLink = nullptr;
    char target[MAX_PATH] = "";
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&shellLink)))) {
        IPersistFile* file = nullptr;
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(
                shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            if (SUCCEEDED(file->Load(wide, STGM_READ)))
                shellLink->GetPath(target, MAX_PATH, nullptr, 0);
            file->Release();
        }
        shellLink->Release();
    }
    Check(SameFile(target, folder + "\\PDLPanel.exe"), "Start menu entry opens the panel");

    std::string uninstall;
    for (HKEY root : {perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // The 32-bit setup's entry, which Add/Remove Programs lists in either width.
        uninstall = ReadText(
            root, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PictoraDeskline",
            "UninstallString", sizeof(void*) == 8 ? KEY_WOW64_32KEY : 0);
        if (uninstall[0] != '<')
            break;
    }
    Check(uninstall == "\"" + folder + "\\uninstall.exe\"", "listed in Add/Remove Programs");
    CoUninitialize();
    return failures == 0 ? 0 : 1;
}
