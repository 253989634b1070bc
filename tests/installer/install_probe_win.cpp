// Checks an installation as the shell and a user meet it: the three servers
// resolve to the installed modules and give their objects, every object class
// carries the context-menu handler, programs have the icon handler, the Start
// menu entry opens the installed panel, and Add/Remove Programs lists it.
//   install_probe.exe INSTALL_FOLDER [--per-user]
//   install_probe.exe --wait-window CLASS   (until a window of CLASS is up, 15 s at most)
//   install_probe.exe --received MESSAGE    (the desktop host's list view got it, 15 s at most)
//   install_probe.exe --close CLASS         (WM_CLOSE to the window of CLASS)
//   install_probe.exe --wait-text CAPTION TEXT  (a control of the window whose title
//                                           begins with CAPTION shows TEXT, 60 s at most)
//   install_probe.exe --click CAPTION TEXT  (clicks the button TEXT of that window)
//   install_probe.exe --menu INSTALL_FOLDER (the installed PDLSys builds a context
//                                            menu once, as the shell does)
//   install_probe.exe --answer CAPTION BUTTON (a dialog of another process with a
//                                            caption starting so, and the button: its message
//                                            text, then the button pressed; a
//                                            minute at most)
//   install_probe.exe --show CAPTION BUTTON  (the same, nothing pressed)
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

std::string ReadText(HKEY root, const std::string& key, const char* value) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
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

void CheckServer(const char* clsidText, const std::string& module, REFIID iid, const char* name) {
    const std::string key = std::string("CLSID\\") + clsidText + "\\InprocServer32";
    Check(SameFile(ReadText(ClassesRoot(), ClassKey(key), nullptr), module),
          name + std::string(" registered"));
    if (perUser) {
        Check(ReadText(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + key, nullptr) == "<no key>",
              name + std::string(" not registered for the machine"));
        return;
    }
    CLSID clsid;
    wchar_t wide[64];
    MultiByteToWideChar(CP_ACP, 0, clsidText, -1, wide, 64);
    CLSIDFromString(wide, &clsid);
    IUnknown* object = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                                        reinterpret_cast<void**>(&object));
    Check(SUCCEEDED(hr) && object, name + std::string(" created through COM"));
    if (object)
        object->Release();
}

// The menu a user's right click builds, by the module's own class object (Wine's
// COM does not see a per-user registration).
int BuildMenu(const std::string& folder) {
    CoInitialize(nullptr);
    HMODULE module = LoadLibraryA((folder + "\\PDLSys.dll").c_str());
    using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto get = module ? reinterpret_cast<GetClassObjectFn>(
                            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")))
                      : nullptr;
    CLSID clsid;
    CLSIDFromString(const_cast<wchar_t*>(L"{BAE11109-F9EC-452F-A03C-19FD05EB605C}"), &clsid);
    IClassFactory* factory = nullptr;
    IContextMenu* menu = nullptr;
    if (get && SUCCEEDED(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
        factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu));
        factory->Release();
    }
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

int main(int argc, char** argv) {
    if (argc == 4 && (std::string(argv[1]) == "--wait-text" || std::string(argv[1]) == "--click")) {
        const bool click = std::string(argv[1]) == "--click";
        for (int i = 0; i < 6000; ++i) {
            if (HWND control = FindControl(argv[2], argv[3], click)) {
                if (click && IsWindowEnabled(control))
                    PostMessageA(control, BM_CLICK, 0, 0);
                if (!click || IsWindowEnabled(control))
                    return 0;
            }
            Sleep(10); // another process's window: nothing to wait on
        }
        std::printf("FAIL no \"%s\" in the window \"%s\"\n", argv[3], argv[2]);
        return 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--wait-window") {
        for (int i = 0; i < 1500; ++i) {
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
        for (int i = 0; i < 1500; ++i) {
            DWORD_PTR count = 0;
            HWND progman = FindWindowA("Progman", nullptr);
            if (progman && SendMessageTimeoutA(progman, query, message, 0, SMTO_ABORTIFHUNG, 5000,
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
    if (argc < 2 || (argc == 3 && std::string(argv[2]) != "--per-user") || argc > 3) {
        std::printf("usage: install_probe INSTALL_FOLDER [--per-user]\n");
        return 2;
    }
    perUser = argc == 3;
    const std::string folder = argv[1];
    CoInitialize(nullptr);
    CheckServer("{BAE11109-F9EC-452F-A03C-19FD05EB605C}", folder + "\\PDLSys.dll",
                IID_IShellExtInit, "CPDLSys");
    CheckServer("{D4B58FA8-CB7C-45ED-9D86-A9AAD403AB85}", folder + "\\PDLIcon.dll",
                IID_IExtractIconA, "CPDLIcon");
    // The desktop component attaches when its class object is asked for, so only
    // its registration is checked here.
    Check(
        SameFile(ReadText(ClassesRoot(),
                          ClassKey("CLSID\\{C422878D-8E9D-4E05-BC26-8E91229817BA}\\InprocServer32"),
                          nullptr),
                 folder + "\\PDLDisp.dll"),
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
        uninstall = ReadText(
            root, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PictoraDeskline",
            "UninstallString");
        if (uninstall[0] != '<')
            break;
    }
    Check(uninstall == "\"" + folder + "\\uninstall.exe\"", "listed in Add/Remove Programs");
    CoUninitialize();
    return failures == 0 ? 0 : 1;
}
