// What the PDLDisp tests share: the component registered as the shell finds it,
// the settings it reads, and a desktop host with it loaded.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/base/class_ids.h"
#include "config/settings.h"
#include "tests/support/desktop_host_win.h"
#include "tests/support/test_support.h"

namespace pdl::test::disp {

inline std::string ComponentPath() {
    return BinaryPath("desktop/PDLDisp.dll");
}

// The registry view that a process of the component's width reads: a 32-bit test
// under WoW64 that drives the 64-bit component registers it in the 64-bit view.
inline REGSAM ComponentView() {
    BOOL wow64 = FALSE;
    if (sizeof(void*) == 8 || !IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
        return 0;
    const std::vector<unsigned char> image = ReadFileBytes(ComponentPath());
    if (image.size() < 0x40)
        return 0;
    size_t at = 0;
    memcpy(&at, image.data() + 0x3C, 4);
    WORD machine = 0;
    if (at + 6 <= image.size())
        memcpy(&machine, image.data() + at + 4, sizeof machine);
    return machine == IMAGE_FILE_MACHINE_AMD64 ? KEY_WOW64_64KEY : 0;
}

// SHLoadInProc finds the class under HKCR only (Wine's COM).
inline bool RegisterComponent() {
    std::string key = std::string("CLSID\\") + kClsidPdlDispText + "\\InprocServer32";
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE | ComponentView(),
                        nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    std::string path = ComponentPath();
    bool ok = RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>(path.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

inline constexpr char kProductKey[] = "Software\\Quillory\\Pictora\\Deskline";

inline void SetBinary(const char* subkey, const char* value, const void* data, DWORD size) {
    std::string path = std::string(kProductKey) + "\\" + subkey;
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &h, nullptr));
    RegSetValueExA(h, value, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
    RegCloseKey(h);
}

inline void SetTextColors(uint32_t flags, uint32_t text, uint32_t background) {
    const uint32_t v[3] = {flags, text, background};
    SetBinary("Desktop", "Text Colors", v, sizeof v);
}

inline void ClearTextColors() {
    std::string path = std::string(kProductKey) + "\\Desktop";
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &h) == ERROR_SUCCESS) {
        RegDeleteValueA(h, "Text Colors");
        RegCloseKey(h);
    }
}

// The Animation key with its settings value; absent: animation not configured.
inline void SetAnimation(bool present, uint32_t value = 0) {
    std::string path = std::string(kProductKey) + "\\Animation";
    if (!present) {
        DeleteKeyTree(HKEY_CURRENT_USER, path.c_str());
        return;
    }
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &h, nullptr));
    RegSetValueExA(h, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(h);
}

// The answer, however long a loaded machine takes to give it; the bound only
// ends a host that hangs (-12345). Not SMTO_ABORTIFHUNG: a desktop thread busy
// for a few seconds looks hung to it.
inline LRESULT SendTo(HWND hwnd, const char* name, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(hwnd, RegisterWindowMessageA(name), wParam, lParam, SMTO_NORMAL,
                             kHungMs, &answer))
        return -12345;
    return static_cast<LRESULT>(answer);
}

inline COLORREF TextColor(HWND lv) {
    return static_cast<COLORREF>(SendMessageA(lv, LVM_GETTEXTCOLOR, 0, 0));
}
inline COLORREF TextBackground(HWND lv) {
    return static_cast<COLORREF>(SendMessageA(lv, LVM_GETTEXTBKCOLOR, 0, 0));
}

// Starts a host and loads the component into it as SHLoadInProc does; with
// traceRecords, the component keeps a trace of that many records from its
// first step (disp_trace_reader_win.h reads it).
inline bool StartWithComponent(DesktopHost& host, DesktopHostOptions options = {},
                               int traceRecords = 0) {
    if (!RegisterComponent())
        return false;
    if (traceRecords > 0)
        options.beforeLoad.push_back(ComponentPath() + "|PdlDispTrace|" +
                                     std::to_string(traceRecords));
    options.shLoadInProcClsid = kClsidPdlDispText;
    return host.Start(options);
}

// Wine's shell starts its menu builder for every shortcut put on the desktop;
// it reads the shortcut's icon file, and on a loaded machine may still hold
// it open when a test writes the file again. Wine's own override in the
// prefix (a process started later reads it; the environment's is fixed when
// the session starts) keeps it from running.
inline void WithoutMenuBuilder() {
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", 0, nullptr, 0,
                        KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(h, "winemenubuilder.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegCloseKey(h);
}

// A shortcut to notepad with the given icon location (COM initialised by the caller).
inline bool MakeShortcut(const std::string& lnk, const std::string& iconLocation, int index) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return false;
    link->SetPath("C:\\windows\\notepad.exe");
    link->SetIconLocation(iconLocation.c_str(), index);
    IPersistFile* file = nullptr;
    bool ok = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, lnk.c_str(), -1, wide, MAX_PATH);
        ok = SUCCEEDED(file->Save(wide, TRUE));
        file->Release();
    }
    link->Release();
    return ok;
}

} // namespace pdl::test::disp
