// Hosted mode with the real extension: "PDLPanel.exe -cm -obj:PATH" loads
// PDLSys.dll from its own folder and shows the Appearance dialog modally; OK
// there changes the object's icon and ends the panel.
#include "tests/shellext/pdlsys/pdlsys_host_win.h"

#include "common/base/text.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "tests/support/test_support.h"

#include <windows.h>

#include <string>
#include <vector>

namespace pdl::test {
namespace {

// Travels through EnumWindows as its LPARAM: `pid` and `suffix` go in, `found` comes back.
struct Search {
    DWORD pid;
    const char* suffix;
    HWND found;
};

// FALSE ends the enumeration at the first match. The title is compared by its end because the
// object's name comes first, as in "Hosted Appearance".
BOOL CALLBACK FindOfProcess(HWND window, LPARAM lParam) {
    auto* s = reinterpret_cast<Search*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    char cls[16] = "", title[300] = "";
    ::GetClassNameA(window, cls, sizeof cls);
    ::GetWindowTextA(window, title, sizeof title);
    // An invisible dialog is passed over, so one still being built is not returned too early. A
    // class name cut to 15 characters cannot turn into the six of "#32770" by accident.
    if (pid == s->pid && ::IsWindowVisible(window) && lstrcmpA(cls, "#32770") == 0 &&
        EndsWithNoCase(title, s->suffix)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// Null means either that the time ran out or that the process ended first. The windows belong to
// another process, so there are no messages to pump here and polling is enough.
HWND WaitForWindowOf(HANDLE process, DWORD pid, const char* suffix, DWORD ms = kHungMs) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < ms) {
        Search s = {pid, suffix, nullptr};
        ::EnumWindows(FindOfProcess, reinterpret_cast<LPARAM>(&s));
        if (s.found)
            return s.found;
        // Serves as the pause between two searches too: 20 ms at most, cut short when the process
        // ends.
        if (::WaitForSingleObject(process, 20) == WAIT_OBJECT_0)
            return nullptr; // it ended
    }
    return nullptr;
}

TEST(HostedModeTest, PanelShowsTheModalDialogAndOkChangesTheIcon) {
    ::CoInitialize(nullptr);
    // Settings left by an earlier run would otherwise decide what the panel shows.
    DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Quillory\\Pictora\\Deskline");
    // The program and both libraries are copied into one folder, away from the build, because the
    // panel looks for the extension beside itself.
    TempDir install;
    const std::string panel = install.File("PDLPanel.exe");
    ASSERT_TRUE(::CopyFileA(BinaryPath("panel/PDLPanel.exe").c_str(), panel.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA(BinaryPath("panel/PDLApp.dll").c_str(),
                            install.File("PDLApp.dll").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA(BinaryPath("bin/PDLSys.dll").c_str(),
                            install.File("PDLSys.dll").c_str(), FALSE));
    TempDir objects;
    const std::string folder = objects.File("Hosted");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));

    // Both paths are quoted, as a temporary folder may contain spaces. CreateProcessA wants a
    // writable buffer, hence the copy with its own terminator.
    std::string line = "\"" + panel + "\" -cm -obj:\"" + folder + "\"";
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(::CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &info));
    ::CloseHandle(info.hThread);
    // The object's folder is called "Hosted", so the suffix with its leading space finds "Hosted
    // Appearance".
    HWND frame = WaitForWindowOf(info.hProcess, info.dwProcessId, " Appearance");
    ASSERT_TRUE(frame) << "the dialog of the hosted extension";
    char title[300] = "";
    ::GetWindowTextA(frame, title, sizeof title);
    EXPECT_STREQ(title, "Hosted Appearance");
    HWND page = ::FindWindowExA(frame, nullptr, "#32770", nullptr);
    ASSERT_TRUE(page);

    // Custom opens the picker on the recent library.
    char system[MAX_PATH];
    ::GetSystemDirectoryA(system, sizeof system);
    const std::string library = std::string(system) + "\\shell32.dll";
    // Written while the panel is already running, so it has to be in place before the click on
    // Custom below. The sizes include the terminator: 2 bytes for "1".
    HKEY key = nullptr;
    ::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillory\\Pictora\\Deskline", 0, nullptr, 0,
                      KEY_WRITE, nullptr, &key, nullptr);
    ::RegSetValueExA(key, "MRUCount", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    ::RegSetValueExA(key, "MRU1", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                     static_cast<DWORD>(library.size() + 1));
    ::RegCloseKey(key);
    // A click as the button makes it: checked first, then the notice (posted, as
    // the picker it opens is modal).
    for (int id : {IDC_CHOICE_DEFAULT, IDC_CHOICE_ORIGINAL})
        ::SendMessageA(::GetDlgItem(page, id), BM_SETCHECK, BST_UNCHECKED, 0);
    ::SendMessageA(::GetDlgItem(page, IDC_CHOICE_CUSTOM), BM_SETCHECK, BST_CHECKED, 0);
    ::PostMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_CHOICE_CUSTOM, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(page, IDC_CHOICE_CUSTOM)));
    HWND picker = WaitForWindowOf(info.hProcess, info.dwProcessId, "Change Icon");
    ASSERT_TRUE(picker);
    HWND list = ::GetDlgItem(picker, IDC_PICK_ICONS);
    // The selection must wait for the list to fill, since index 2, the third icon, does not exist
    // before.
    ASSERT_GT(WaitForIcons(picker), 0) << "the panel fills the list";
    ::SendMessageA(list, LB_SETCURSEL, 2, 0);
    ::PostMessageA(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The picker's OK was posted and takes effect in the other process at some later time. An
    // enabled Apply button shows that the choice has reached the dialog; OK sent to the frame
    // before that could close it without the change.
    const DWORD start = ::GetTickCount();
    while (!::IsWindowEnabled(::GetDlgItem(frame, IDC_APPLY)) && ::IsWindow(frame) &&
           ::GetTickCount() - start < kHungMs)
        ::Sleep(10); // the panel's dialog takes the choice
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(frame, IDC_APPLY)));
    ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The result is read after the process has ended, when it can write nothing more.
    EXPECT_TRUE(WaitForProcessEnd(info.hProcess)) << "the panel ends";
    ::CloseHandle(info.hProcess);

    // A separate program reads the folder's state, so the check does not rest on what the dialog
    // claimed.
    const ToolRun show = RunPdltool({"show", folder});
    EXPECT_NE(show.Fact("current").find("desktop"), std::string::npos) << show.out;
    // Removes the recent library written above so that later tests start without it.
    DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Quillory\\Pictora\\Deskline");
    ::CoUninitialize();
}

} // namespace
} // namespace pdl::test
