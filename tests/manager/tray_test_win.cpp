// PDLMgr under Wine's notification area, with the desktop host standing in for
// the shell's desktop. The tray program runs from a folder of its own, beside a
// stand-in control panel and, where a test says so, a language pack.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/desktop/disp_support_win.h"
#include "tests/support/window_shot_win.h"

using namespace pdl::test;
using namespace pdl::test::disp;

namespace {

constexpr UINT kIconId = 501;

void SetDesktopFlags(bool present, uint32_t bits) {
    if (!present) {
        std::string path = std::string(kProductKey) + "\\Desktop";
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &h) == ERROR_SUCCESS) {
            RegDeleteValueA(h, "Desktop");
            RegCloseKey(h);
        }
        return;
    }
    SetBinary("Desktop", "Desktop", &bits, sizeof bits);
}

template <typename Pred> bool WaitFor(Pred pred, DWORD ms = kHungMs) {
    const DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start > ms)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
    return true;
}

// The popup menu window that process shows, or null.
HWND ShownMenu(DWORD pid) {
    return static_cast<HWND>(FindShownWindow(pid, "#32768"));
}

bool CopyInto(const std::string& from, const std::string& to) {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
}

class Tray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopyInto(BinaryPath("manager/PDLMgr.exe"), dir.File("PDLMgr.exe")));
        ASSERT_TRUE(CopyInto(BinaryPath("tests/manager/pdl_tray_panel_stub.exe"),
                             dir.File("PDLPanel.exe")));
        SetDesktopFlags(true, 3);
    }
    void TearDown() override {
        for (PROCESS_INFORMATION* p : {&first, &second}) {
            if (!p->hProcess)
                continue;
            if (WaitForSingleObject(p->hProcess, 0) == WAIT_TIMEOUT) {
                if (HWND w = TrayWindow())
                    PostMessageA(w, WM_CLOSE, 0, 0);
                if (WaitForSingleObject(p->hProcess, 10000) != WAIT_OBJECT_0) {
                    // Gone before the next test starts its own tray program.
                    TerminateProcess(p->hProcess, 9);
                    WaitForSingleObject(p->hProcess, kHungMs);
                }
            }
            CloseHandle(p->hProcess);
            CloseHandle(p->hThread);
        }
        host.Stop();
    }

    bool Launch(PROCESS_INFORMATION* pi, const TempDir* from = nullptr) {
        const TempDir& folder = from ? *from : dir;
        std::string exe = folder.File("PDLMgr.exe");
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        return CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                              folder.Path().c_str(), &si, pi) != FALSE;
    }
    // Another installation's copy of the tray program.
    bool InstallOther(const TempDir& other) {
        return CopyInto(BinaryPath("manager/PDLMgr.exe"), other.File("PDLMgr.exe")) &&
               CopyInto(BinaryPath("tests/manager/pdl_tray_panel_stub.exe"),
                        other.File("PDLPanel.exe"));
    }
    static bool Ended(const PROCESS_INFORMATION& p, DWORD* code) {
        unsigned long exitCode = 0;
        if (!WaitForProcessEnd(p.hProcess, &exitCode))
            return false;
        *code = exitCode;
        return true;
    }

    static HWND TrayWindow() { return FindWindowA("PDLTrayClass", nullptr); }

    // Started and its window exists.
    HWND StartTray() {
        if (!Launch(&first))
            return nullptr;
        WaitFor([&] {
            return TrayWindow() || WaitForSingleObject(first.hProcess, 0) == WAIT_OBJECT_0;
        });
        return TrayWindow();
    }

    static bool IconPresent(HWND tray) {
        NOTIFYICONDATAA data = {};
        data.cbSize = sizeof data;
        data.hWnd = tray;
        data.uID = kIconId;
        data.uFlags = NIF_TIP;
        lstrcpyA(data.szTip, "Pictora Deskline");
        return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
    }
    static void DeleteIconBehindItsBack(HWND tray) {
        NOTIFYICONDATAA data = {};
        data.cbSize = sizeof data;
        data.hWnd = tray;
        data.uID = kIconId;
        Shell_NotifyIconA(NIM_DELETE, &data);
    }

    // The desktop answers the ping as a loaded component would, and counts it.
    void StartLoadedDesktop() {
        DesktopHostOptions options;
        options.replies = {{"pdl_PING", "7777"}};
        ASSERT_TRUE(host.Start(options));
    }

    // The real component in the desktop host, and the tray with its icon.
    void StartTrayOverComponent(HWND* lv, HWND* tray) {
        SetAnimation(false);
        ASSERT_TRUE(StartWithComponent(host));
        *lv = host.ListView();
        ASSERT_EQ(7777, SendTo(*lv, "pdl_PING"));
        *tray = StartTray();
        ASSERT_NE(nullptr, *tray);
        HWND shown = *tray;
        ASSERT_TRUE(WaitFor([&] { return IconPresent(shown); }));
    }

    // The information box of the program, its text, closed.
    static std::string TakeMessageBox() {
        HWND box = nullptr;
        WaitFor([&] { return (box = FindWindowA("#32770", "Pictora Deskline")) != nullptr; });
        if (!box)
            return "";
        char text[512] = "";
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        WaitFor([&] { return !IsWindow(box); });
        return text;
    }

    TempDir dir;
    DesktopHost host;
    PROCESS_INFORMATION first = {}, second = {};
};

TEST_F(Tray, EndsAtOnceWithoutWindowWhenDesktopSupportIsOff) {
    const struct {
        bool present;
        uint32_t bits;
    } cases[] = {{true, 2}, {true, 0}, {false, 0}};
    for (const auto& c : cases) {
        SetDesktopFlags(c.present, c.bits);
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(Launch(&pi));
        unsigned long code = 1;
        ASSERT_TRUE(WaitForProcessEnd(pi.hProcess, &code));
        EXPECT_EQ(0u, code);
        EXPECT_EQ(nullptr, TrayWindow());
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

TEST_F(Tray, IconFollowsTheSettingAndTrayIconMessages) {
    StartLoadedDesktop();
    HWND tray = StartTray();
    ASSERT_NE(nullptr, tray);
    char title[64] = "";
    GetWindowTextA(tray, title, sizeof title);
    EXPECT_STREQ("PDL Manager", title);
    EXPECT_FALSE(IsWindowVisible(tray));
    // The window is found while its WM_CREATE still runs: wait for what that does.
    EXPECT_TRUE(WaitFor([&] { return IconPresent(tray); }));
    // It pinged the desktop, found the component loaded and loaded nothing.
    EXPECT_TRUE(WaitFor([&] { return host.Received("pdl_PING") == 1; }));

    EXPECT_EQ(0, SendTo(tray, "pdl_TRAYICON", 0));
    EXPECT_FALSE(IconPresent(tray));
    SendTo(tray, "pdl_TRAYICON", 1);
    EXPECT_TRUE(IconPresent(tray));
    // Shown already: a second "show" adds nothing (the icon removed behind its
    // back stays away).
    DeleteIconBehindItsBack(tray);
    SendTo(tray, "pdl_TRAYICON", 1);
    EXPECT_FALSE(IconPresent(tray));
}

TEST_F(Tray, TaskbarCreatedAddsTheIconAgainAndBringsTheComponentUp) {
    StartLoadedDesktop();
    HWND tray = StartTray();
    ASSERT_NE(nullptr, tray);
    ASSERT_TRUE(WaitFor([&] { return IconPresent(tray); }));
    ASSERT_TRUE(WaitFor([&] { return host.Received("pdl_PING") == 1; }));
    // The shell restarted: its new taskbar has no icons. Wine never broadcasts
    // "TaskbarCreated"; the test does.
    DeleteIconBehindItsBack(tray);
    PostMessageA(tray, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return IconPresent(tray); }));
    EXPECT_TRUE(WaitFor([&] { return host.Received("pdl_PING") == 2; }));
}

TEST_F(Tray, ReachableComponentIsReloaded) {
    DesktopHostOptions options;
    options.replies = {{"pdl_PING", "3333"}, {"pdl_RELOAD", "7777"}};
    ASSERT_TRUE(host.Start(options));
    ASSERT_NE(nullptr, StartTray());
    EXPECT_TRUE(WaitFor([&] { return host.Received("pdl_RELOAD") == 1; }));
}

TEST_F(Tray, LoadResultOtherThanAcceptedIsShownAndTheTrayStays) {
    // No component answers: the tray loads it with SHLoadInProc. Wine makes
    // the object in the caller and answers DISP_E_MEMBERNOTFOUND, which Windows
    // never gives for this component: the tray shows it.
    DesktopHostOptions options;
    options.record = true;
    ASSERT_TRUE(host.Start(options));
    ASSERT_TRUE(RegisterComponent());
    ASSERT_TRUE(Launch(&first));
    EXPECT_EQ("Pictora desktop load status: 0x80020003.", TakeMessageBox());
    EXPECT_TRUE(WaitFor([&] { return TrayWindow() != nullptr; }));
}

TEST_F(Tray, OpenStartsThePanel) {
    StartLoadedDesktop();
    HWND tray = StartTray();
    ASSERT_NE(nullptr, tray);
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, "PDLMgrTest_PanelStarted");
    SendMessageA(tray, WM_COMMAND, 101, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started, kHungMs));
    ResetEvent(started);
    // A double click on the icon does the same.
    SendMessageA(tray, WM_APP + 100, kIconId, WM_LBUTTONDBLCLK);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started, kHungMs));
    CloseHandle(started);
}

TEST_F(Tray, UnloadUnhooksTheComponentAndEnds) {
    HWND lv = nullptr, tray = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTrayOverComponent(&lv, &tray));
    SendMessageA(tray, WM_COMMAND, 102, 0);
    unsigned long code = 1;
    ASSERT_TRUE(WaitForProcessEnd(first.hProcess, &code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(0, SendTo(lv, "pdl_PING"));
    EXPECT_EQ(nullptr, TrayWindow());
}

// The menu as the shell opens it: the icon's callback message with a right
// button press; an item chosen with the keyboard, as the menu takes it.
TEST_F(Tray, RightClickMenuOpensThePanelAndUnloads) {
    HWND lv = nullptr, tray = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTrayOverComponent(&lv, &tray));
    auto open = [&]() -> HWND {
        PostMessageA(tray, WM_APP + 100, kIconId, WM_RBUTTONDOWN);
        HWND menu = nullptr;
        WaitFor([&] { return (menu = ShownMenu(first.dwProcessId)) != nullptr; });
        return menu;
    };
    auto choose = [&](HWND menu, int downs) {
        for (int i = 0; i < downs; ++i)
            PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    };

    HWND menu = open();
    ASSERT_NE(nullptr, menu) << "no menu";
    CreateDirectoryA(BinaryPath("artifacts").c_str(), nullptr);
    EXPECT_TRUE(SaveWindowShot(menu, "tray_menu.png"));
    // Wine answers nothing about another process's menu (GetMenuItemCount -1):
    // the items are told apart by what they do, their texts by the screenshot.
    // "Open" is the first item.
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, "PDLMgrTest_PanelStarted");
    choose(menu, 1);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started, kHungMs));
    CloseHandle(started);
    EXPECT_TRUE(WaitFor([&] { return ShownMenu(first.dwProcessId) == nullptr; }));
    EXPECT_EQ(7777, SendTo(lv, "pdl_PING"));

    // "Unload" comes after the separator.
    menu = open();
    ASSERT_NE(nullptr, menu) << "no menu the second time";
    choose(menu, 2);
    unsigned long code = 1;
    ASSERT_TRUE(WaitForProcessEnd(first.hProcess, &code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(0, SendTo(lv, "pdl_PING"));
}

TEST_F(Tray, SecondStartFindsTheFirst) {
    StartLoadedDesktop();
    HWND tray = StartTray();
    ASSERT_NE(nullptr, tray);
    ASSERT_TRUE(Launch(&second));
    EXPECT_EQ("Deskline launch request aborted.\n\nDeskline is already active.", TakeMessageBox());
    unsigned long code = 1;
    ASSERT_TRUE(WaitForProcessEnd(second.hProcess, &code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(tray, TrayWindow());
}

// A per-machine and a per-user installation each start their tray program at
// logon: the one that comes second, from another folder, ends without a word,
// whether the first runs already or starts at the same moment.
TEST_F(Tray, AnotherInstallationsTrayProgramEndsWithoutAWord) {
    StartLoadedDesktop();
    TempDir other;
    ASSERT_TRUE(InstallOther(other));
    for (bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "both at once" : "the first running");
        PROCESS_INFORMATION a = {}, b = {};
        ASSERT_TRUE(Launch(&a));
        if (!atOnce) {
            ASSERT_TRUE(WaitFor([] { return TrayWindow() != nullptr; }));
        }
        ASSERT_TRUE(Launch(&b, &other));
        // The one that ends shows nothing: a message box would keep it waiting.
        HANDLE both[] = {a.hProcess, b.hProcess};
        const DWORD ended = WaitForMultipleObjects(2, both, FALSE, kHungMs);
        ASSERT_LT(ended, WAIT_OBJECT_0 + 2) << "neither ended: two tray programs run";
        const PROCESS_INFORMATION& gone = ended == WAIT_OBJECT_0 ? a : b;
        const PROCESS_INFORMATION& kept = ended == WAIT_OBJECT_0 ? b : a;
        if (!atOnce) {
            EXPECT_EQ(&gone, &b) << "the running one stays";
        }
        DWORD code = 1;
        GetExitCodeProcess(gone.hProcess, &code);
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(FindWindowA("#32770", "Pictora Deskline"), nullptr);
        ASSERT_TRUE(WaitFor([] { return TrayWindow() != nullptr; }));
        EXPECT_EQ(WaitForSingleObject(kept.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        PostMessageA(TrayWindow(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(Ended(kept, &code));
        for (const PROCESS_INFORMATION* p : {&a, &b}) {
            CloseHandle(p->hProcess);
            CloseHandle(p->hThread);
        }
    }
}

TEST_F(Tray, LanguagePackTextsAndTheLanguageSwitch) {
    ASSERT_TRUE(CopyInto(BinaryPath("tests/manager/tray_pack.dll"), dir.File("PDLmgr.lpk")));
    DesktopHostOptions options;
    options.record = true;
    ASSERT_TRUE(host.Start(options));
    ASSERT_TRUE(RegisterComponent());
    ASSERT_TRUE(Launch(&first));
    EXPECT_EQ("Pack: load status 0x80020003.", TakeMessageBox());
    ASSERT_TRUE(WaitFor([&] { return TrayWindow() != nullptr; }));
    HWND tray = TrayWindow();
    // Dropped: the built-in texts.
    EXPECT_EQ(1, SendTo(tray, "pct_LOADLANGUAGE", 0));
    PostMessageA(tray, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_EQ("Pictora desktop load status: 0x80020003.", TakeMessageBox());
    // Loaded again.
    EXPECT_EQ(1, SendTo(tray, "pct_LOADLANGUAGE", 1));
    PostMessageA(tray, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_EQ("Pack: load status 0x80020003.", TakeMessageBox());
}

} // namespace
