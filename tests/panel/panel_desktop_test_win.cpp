// PDLPanel.exe under Wine: the "Desktop" tab (before Vista) in the real frame,
// with the desktop host standing in for the shell's desktop. Turning desktop
// support off, and the text colors that reach the desktop list view at once.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <colordlg.h>

#include <cstring>
#include <string>

#include "tests/panel/panel_driver_win.h"
#include "tests/support/desktop_host_win.h"
#include "tests/support/test_support.h"

namespace {

using namespace pdl::test::panel;

// SelectTab takes this index. OpenDesktopPage then looks for a known control on the visible page,
// so a wrong index ends in a null page and not in checks made on another tab.
constexpr int kDesktopTab = 2;
// Control ids on the page. kSupport also serves to recognize the page, as the default of
// OpenDesktopPage.
constexpr int kSupport = 240, kTray = 241, kDefaults = 252, kTransparent = 250;
// Holds two binary values. "Desktop" is one DWORD with support in bit 0 and the tray icon in bit
// 1; "Text Colors" is three DWORDs: flags, text color, background color.
constexpr char kDesktopKey[] = "Software\\Quillory\\Pictora\\Deskline\\Desktop";
// The settings are the key's default value, one DWORD: the mode in the low byte, option bits above
// it, and the play length in milliseconds in the high word.
constexpr char kAnimationKey[] = "Software\\Quillory\\Pictora\\Deskline\\Animation";
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Returns void because ASSERT_EQ needs a void function. A failed assertion leaves only this
// helper: the calling test records the failure and goes on.
void WriteBinary(const char* value, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, value, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

// Returns the exact bytes, so a comparison checks the stored size as well as the content. A
// missing value, one of another type and one over 64 bytes all read as "(none)".
std::string ReadBinary(const char* value) {
    char data[64] = {};
    DWORD size = sizeof data;
    if (RegGetValueA(HKEY_CURRENT_USER, kDesktopKey, value, RRF_RT_REG_BINARY, nullptr, data,
                     &size) != ERROR_SUCCESS)
        return "(none)";
    // Built with the size because the data holds zero bytes: the flags value 1 is 01 00 00 00 and
    // would otherwise be cut to one byte.
    return std::string(data, size);
}

// The four bytes of v in memory order, the form in which ReadBinary returns a stored DWORD.
std::string Dword(DWORD v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// Reads the machine-wide Run key, the one DeleteRunValue and the first test write to. "(none)"
// keeps a missing value apart from an empty text.
std::string ReadRunValue() {
    char text[MAX_PATH] = {};
    DWORD size = sizeof text;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kRunKey, "PDL", RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return "(none)";
    return text;
}

std::wstring WideText(HWND hwnd) {
    // WM_GETTEXT itself: GetWindowText does not ask another process's edit.
    wchar_t text[64] = {};
    // The 64 counts characters with the terminator, so at most 63 come back. The system carries
    // the buffer of this message across the process border.
    SendMessageW(hwnd, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
    return text;
}

constexpr char kAdvanced[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
// Drop shadow off: the color rows are enabled.
void DeleteShadowValue() {
    HKEY advanced = nullptr;
    // A missing key needs no work: the value is then absent already.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kAdvanced, 0, KEY_SET_VALUE, &advanced) == ERROR_SUCCESS) {
        RegDeleteValueA(advanced, "ListviewShadow");
        RegCloseKey(advanced);
    }
}

// The tray program's window, in this thread: it counts the WM_CLOSE it is sent.
long g_trayCloses = 0;
// Both globals outlive a test, so a test that counts messages sets its counter to zero before it
// starts the panel.
long g_trayIconMessages = 0;
// Starts at 2, which is neither "hide" (0) nor 1, so the first value received can be told from
// none.
WPARAM g_trayIconShown = 2;
// Runs on the test's own thread, so messages from the panel process arrive only while that thread
// waits in a call that lets them in. For the same reason the counters need no lock.
LRESULT CALLBACK TrayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        ++g_trayCloses;
        // DefWindowProc would destroy the window on WM_CLOSE. Swallowing the message keeps it
        // alive, so a second close would be counted too, and the test destroys the window itself.
        return 0;
    }
    // A registered message gets its number at run time, the same one for each process that
    // registers this text, so it cannot be a constant or a case label.
    if (msg == RegisterWindowMessageA("pdl_TRAYICON")) {
        ++g_trayIconMessages;
        g_trayIconShown = wParam;
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The shared frame of these tests. The usual order is: write the registry values, start the
// desktop host, open the page in a new panel, click, apply, then compare the list view and the
// registry. The values must be there before the panel starts, since the tests check what the page
// shows on opening. Helpers without a panel argument use panel_; the static ones take a panel, for
// tests that start a new one in each round of a loop.
class PanelDesktopTest : public testing::Test {
protected:
    void SetUp() override {
        platform_ = CurrentPlatform();
        // A skip in SetUp keeps the test body from running, but TearDown still runs, with neither
        // panel nor host started.
        if (platform_.vista)
            GTEST_SKIP() << "Vista shows the desktop icons page instead";
        // Registry values outlive a test, so what an earlier one stored is removed here. An absent
        // key makes the call fail, which is as good as deleted.
        RegDeleteKeyA(HKEY_CURRENT_USER, kDesktopKey);
        pdl::test::DeleteKeyTree(HKEY_CURRENT_USER, kAnimationKey);
        DeleteShadowValue();
    }
    void TearDown() override {
        // The panel goes before the host whose list view it works on, as in the loops below. When
        // an assertion leaves a loop early, this is also what stops the host.
        panel_.Kill();
        desktop_.Stop();
    }
    // The host answers pdl_PING as a loaded component does.
    void StartHost(bool componentLoaded) {
        pdl::test::DesktopHostOptions options;
        options.record = true;
        // Without these replies the list view answers pdl_PING with 0, which stands for "component
        // not loaded". With them the ping gives 7777 and the unload request 1.
        if (componentLoaded)
            options.replies = {{"pdl_PING", "7777"}, {"pdl_UNLOADSUPPORT", "1"}};
        ASSERT_TRUE(desktop_.Start(options));
    }
    // The page, known by one of its controls (Vista's has no support box).
    HWND OpenDesktopPage(int control = kSupport) { return OpenDesktopPage(panel_, control); }
    // Null when the frame does not come up, no page is visible, or the page lacks the control.
    // Callers must assert on the result before they use it.
    static HWND OpenDesktopPage(PanelProcess& panel, int control = kSupport) {
        if (!panel.StartWithFrame())
            return nullptr;
        panel.SelectTab(kDesktopTab);
        HWND page = panel.VisiblePage();
        return page && GetDlgItem(page, control) ? page : nullptr;
    }
    // Support on with these stored text colors, the host answering as a loaded
    // component, and the page open in a panel of its own.
    HWND OpenWithStoredColors(PanelProcess& panel, const DWORD (&colors)[3]) {
        const DWORD flags = 1;
        WriteBinary("Desktop", &flags, sizeof flags);
        // The parameter is a reference to an array of three, so sizeof gives the full 12 bytes; a
        // plain pointer would give only the size of a pointer.
        WriteBinary("Text Colors", colors, sizeof colors);
        // The host must be up before the panel opens: a stored support flag without an answer to
        // the ping shows as indeterminate and enables Apply at once.
        StartHost(true);
        return OpenDesktopPage(panel);
    }
    bool Click(HWND page, int id) { return Click(panel_, page, id); }
    // Posted, so the test does not hang inside the click; Settle then waits for the panel to work
    // it off. Where a click is to open a dialog, the tests post BM_CLICK themselves and wait for
    // the dialog instead.
    static bool Click(PanelProcess& panel, HWND page, int id) {
        PostMessageA(GetDlgItem(page, id), BM_CLICK, 0, 0);
        return panel.Settle();
    }
    bool Apply() { return Apply(panel_); }
    // Posts the command straight to the dialog and does not press the button, so it also goes out
    // while Apply is disabled. Tests for which that matters check ApplyEnabled first.
    static bool Apply(PanelProcess& panel) {
        PostMessageA(panel.FrameDialog(), WM_COMMAND, kApply, 0);
        return panel.Settle();
    }

    Platform platform_{};
    pdl::test::DesktopHost desktop_;
    // Declared after desktop_ and so destroyed before it, the same order as in TearDown.
    PanelProcess panel_;
};

TEST_F(PanelDesktopTest, SupportOffUnloadsAndClosesTheTrayButKeepsTheRunValue) {
    const DWORD flags = 3; // support and tray icon on
    WriteBinary("Desktop", &flags, sizeof flags);
    HKEY run = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &run, nullptr),
              ERROR_SUCCESS);
    // The quotes are part of the stored text, and sizeof below counts the terminator, which a
    // REG_SZ value should include.
    const char runText[] = "\"C:\\Deskline\\PDLmgr.exe\"";
    RegSetValueExA(run, "PDL", 0, REG_SZ, reinterpret_cast<const BYTE*>(runText), sizeof runText);
    RegCloseKey(run);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = TrayProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PDLTrayClass";
    RegisterClassA(&wc);
    // An ordinary top-level window without WS_VISIBLE: it stays unseen, yet FindWindow can find it
    // by class, which it would not do for a message-only window.
    HWND tray = CreateWindowA("PDLTrayClass", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                              wc.hInstance, nullptr);
    ASSERT_TRUE(tray);
    // Reset before the panel starts, so only closes caused by this panel count.
    g_trayCloses = 0;

    StartHost(true);
    HWND page = OpenDesktopPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(IsDlgButtonChecked(page, kSupport), static_cast<UINT>(BST_CHECKED))
        << "on and answering the ping";
    EXPECT_EQ(IsDlgButtonChecked(page, kTray), static_cast<UINT>(BST_CHECKED));
    ASSERT_TRUE(Click(page, kSupport));
    EXPECT_EQ(IsDlgButtonChecked(page, kSupport), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kTray))) << "the rows follow the support box";
    ASSERT_TRUE(panel_.ApplyEnabled());
    ASSERT_TRUE(Apply());

    EXPECT_EQ(desktop_.Received("pdl_UNLOADSUPPORT"), 1);
    EXPECT_EQ(g_trayCloses, 1) << "the tray program is told to end";
    EXPECT_EQ(ReadRunValue(), runText) << "the Run value stays";
    // Clearing bit 0 of the stored 3 leaves 2. Were the whole value rewritten from the now
    // disabled rows, the tray bit could be lost.
    EXPECT_EQ(ReadBinary("Desktop"), Dword(2)) << "support off, the tray bit as it was";
    EXPECT_FALSE(panel_.ApplyEnabled());
    // The window is still there, since TrayProc ignores WM_CLOSE. It must go, because another test
    // looks for this class and expects to find no such window after Cancel.
    DestroyWindow(tray);
}

// The desktop component's registration points at the relay, which has the host
// load the real component; removed again when the test ends.
class ComponentRegistration {
public:
    // A constructor cannot use ASSERT, so the outcome is kept in ok_ and the test must check Ok()
    // before it relies on the registration.
    ComponentRegistration() {
        HKEY h = nullptr;
        ok_ = RegCreateKeyExA(HKEY_CLASSES_ROOT, Key().c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &h, nullptr) == ERROR_SUCCESS;
        // Without a key there is nothing to write or close, and ok_ is already false.
        if (!ok_)
            return;
        const std::string relay = pdl::test::BinaryPath("tests/panel/load_relay.dll");
        const std::string component = pdl::test::BinaryPath("desktop/PDLDisp.dll");
        // The default value is the DLL that COM loads for the class, here the relay; "Component"
        // carries the path of the real one. The sizes add 1 for the terminator, and a failure of
        // either write makes ok_ false.
        ok_ = RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(relay.c_str()),
                             static_cast<DWORD>(relay.size() + 1)) == ERROR_SUCCESS &&
              RegSetValueExA(h, "Component", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(component.c_str()),
                             static_cast<DWORD>(component.size() + 1)) == ERROR_SUCCESS;
        RegCloseKey(h);
    }
    // Removes the class key with its InprocServer32 below it. As the object lives on the test's
    // stack, this also happens when an assertion returns early.
    ~ComponentRegistration() {
        pdl::test::DeleteKeyTree(HKEY_CLASSES_ROOT, "CLSID\\{C422878D-8E9D-4E05-BC26-8E91229817BA}");
    }
    bool Ok() const { return ok_; }

private:
    static std::string Key() {
        return "CLSID\\{C422878D-8E9D-4E05-BC26-8E91229817BA}\\InprocServer32";
    }
    bool ok_ = false;
};

// Gives 0 when nothing answers, 7777 when the component does, and -1 on a timeout, so a stuck list
// view is not mistaken for one without the component.
LRESULT Ping(HWND list) {
    DWORD_PTR answer = 0;
    // The list view's thread may be busy on a loaded machine: no SMTO_ABORTIFHUNG.
    if (!SendMessageTimeoutA(list, RegisterWindowMessageA("pdl_PING"), 0, 0, SMTO_NORMAL,
                             pdl::test::kHungMs, &answer))
        return -1;
    return static_cast<LRESULT>(answer);
}

// The support-off test leaves its Run value behind, so a test that expects "(none)" has to clear
// it first, whatever order the tests run in.
void DeleteRunValue() {
    HKEY run = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
        RegDeleteValueA(run, "PDL");
        RegCloseKey(run);
    }
}

// Support turned on while the component is not loaded: custom colors make Apply
// ask question 3075. OK loads the component into the desktop (it then answers
// pdl_PING), writes the Run value and starts the tray program of the installation
// folder; Cancel loads nothing.
TEST_F(PanelDesktopTest, SupportOnAsksThenLoadsTheComponentAndStartsTheTray) {
    // Made before the loop and destroyed after it, so the class stays registered for both cases.
    ComponentRegistration registration;
    ASSERT_TRUE(registration.Ok());
    struct Case {
        const char* name;
        int answer;
        bool loaded;
    };
    const Case cases[] = {{"OK", IDOK, true}, {"Cancel", IDCANCEL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, not for each case. Without this the OK case would
        // hand its support flag and Run value on to the Cancel case.
        RegDeleteKeyA(HKEY_CURRENT_USER, kDesktopKey);
        DeleteRunValue();
        // Each case gets an installation folder of its own, so the Run value can be compared with
        // a path no other case has written.
        pdl::test::TempDir folder;
        const std::string program = folder.File("PDLPanel.exe");
        ASSERT_TRUE(CopyFileA(pdl::test::BinaryPath("panel/PDLPanel.exe").c_str(),
                              program.c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(pdl::test::BinaryPath("panel/PDLApp.dll").c_str(),
                              folder.File("PDLApp.dll").c_str(), FALSE));
        // The copy takes the name PDLmgr.exe, which is also the name expected in the Run value
        // below.
        ASSERT_TRUE(CopyFileA(pdl::test::BinaryPath("manager/PDLMgr.exe").c_str(),
                              folder.File("PDLmgr.exe").c_str(), FALSE));
        StartHost(false);
        HWND list = desktop_.ListView();
        // The baseline: unless the ping gives 0 here, the 7777 expected later would not prove that
        // Apply loaded anything.
        ASSERT_EQ(Ping(list), 0) << "nothing hooks the list view yet";

        PanelProcess panel;
        // Started by its path and not through OpenDesktopPage, so that the copy runs and its own
        // folder counts as the installation folder.
        ASSERT_TRUE(panel.Start("", program) && panel.WaitForFrame() && panel.WaitForPage());
        panel.SelectTab(kDesktopTab);
        HWND page = panel.VisiblePage();
        ASSERT_TRUE(page && GetDlgItem(page, kSupport));
        ASSERT_TRUE(Click(panel, page, kSupport));
        // Posted by hand because the question is expected first: the command is not finished until
        // the dialog has been answered.
        PostMessageA(panel.FrameDialog(), WM_COMMAND, kApply, 0);
        HWND question = panel.WaitForDialog();
        ASSERT_TRUE(question);
        EXPECT_NE(DialogText(question).find("not currently loaded"), std::string::npos)
            << DialogText(question);
        ASSERT_TRUE(Dismiss(question, c.answer));
        if (!c.loaded) {
            // The question comes once for custom colors; animation is off.
            ASSERT_TRUE(panel.Settle());
            EXPECT_EQ(Ping(list), 0);
            EXPECT_EQ(ReadRunValue(), "(none)");
            EXPECT_EQ(FindWindowA("PDLTrayClass", nullptr), nullptr);
        } else {
            ASSERT_TRUE(panel.Settle()) << "loaded: the question is not asked again";
            // "#32770" is the system's window class for dialog boxes, so null means that no second
            // question is open.
            EXPECT_EQ(panel.FindWindowOfClass("#32770"), nullptr);
            EXPECT_EQ(Ping(list), 7777) << "the component answers from the desktop";
            EXPECT_EQ(ReadRunValue(), "\"" + folder.File("PDLmgr.exe") + "\"");
            HWND tray = nullptr;
            // The lambda stores the window and returns it as the condition. The tray program is a
            // separate process and needs time to create its window, so a single look could miss
            // it.
            EXPECT_TRUE(WaitUntil([&] { return (tray = FindWindowA("PDLTrayClass", nullptr)); }))
                << "the tray program is started";
            if (tray) {
                DWORD pid = 0;
                GetWindowThreadProcessId(tray, &pid);
                // Opened before the close is posted: afterwards the process might be gone and its
                // id no longer valid. SYNCHRONIZE is all that a wait needs.
                HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
                PostMessageA(tray, WM_CLOSE, 0, 0);
                if (process) {
                    // Waits for the end of the process and not just for the window, because the
                    // next case expects FindWindowA to find no tray program.
                    EXPECT_TRUE(PumpUntilSignalled(process));
                    CloseHandle(process);
                }
            }
        }
        // Both answers store 1: Cancel declines the loading, not the setting itself.
        EXPECT_EQ(ReadBinary("Desktop"), Dword(1)) << "support on, whatever the answer";
        // Needed in each round, because the next case starts desktop_ again and TearDown comes
        // only after the last one.
        panel.Kill();
        desktop_.Stop();
    }
}

// Support stored on but the component not answering: the box shows indeterminate
// and Apply is enabled at once; Apply asks question 3075 (once) because animation
// is on or the colors are custom, and Cancel loads nothing.
TEST_F(PanelDesktopTest, SupportOnWithoutTheComponentShowsIndeterminateAndAsks) {
    struct Case {
        const char* name;
        bool animation, defaults;
    };
    // Each case leaves just one reason to ask: animation on with default colors, or animation off
    // with custom colors. A panel that tested only one of the two would fail the other case.
    const Case cases[] = {{"animation on", true, true}, {"custom colors", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD flags = 1;
        WriteBinary("Desktop", &flags, sizeof flags);
        // 0x8 is the flag for the Windows default colors; 0 leaves it off, which makes the colors
        // custom even with no color bit set.
        const DWORD colors[3] = {c.defaults ? 0x8u : 0x0u, 0, 0};
        WriteBinary("Text Colors", colors, sizeof colors);
        HKEY animation = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kAnimationKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &animation, nullptr),
                  ERROR_SUCCESS);
        // Any stored mode goes into the low byte of the key's default value; here 2 counts as
        // animation on and 0 as off.
        const DWORD mode = c.animation ? 2 : 0;
        RegSetValueExA(animation, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode),
                       sizeof mode);
        RegCloseKey(animation);
        StartHost(false);
        PanelProcess panel;
        HWND page = OpenDesktopPage(panel);
        ASSERT_TRUE(page);
        // The third state stands for the mismatch: bit 0 is stored, but the host was started
        // without a reply to the ping.
        EXPECT_EQ(IsDlgButtonChecked(page, kSupport), static_cast<UINT>(BST_INDETERMINATE));
        EXPECT_TRUE(panel.ApplyEnabled()) << "the component is not where the box says";
        PostMessageA(panel.FrameDialog(), WM_COMMAND, kApply, 0);
        HWND question = panel.WaitForDialog();
        ASSERT_TRUE(question);
        EXPECT_NE(DialogText(question).find("not currently loaded"), std::string::npos)
            << DialogText(question);
        // Only Cancel is tried here; loading after OK needs the component's registration, which
        // the test above sets up.
        ASSERT_TRUE(Dismiss(question, IDCANCEL));
        ASSERT_TRUE(panel.Settle());
        EXPECT_EQ(panel.FindWindowOfClass("#32770"), nullptr) << "asked once";
        EXPECT_EQ(Ping(desktop_.ListView()), 0) << "nothing loaded";
        panel.Kill();
        desktop_.Stop();
    }
}

// The tray icon box tells the tray program at once; on XP the drop shadow is
// stored in "ListviewShadow" and, while on, the color rows are disabled. Before XP
// the shadow box is hidden.
TEST_F(PanelDesktopTest, TrayIconAndDropShadow) {
    constexpr int kShadow = 255, kTextColor = 247;
    // Support and tray icon both on, so the click below turns the tray icon off and must leave the
    // 1 for support.
    const DWORD flags = 3;
    WriteBinary("Desktop", &flags, sizeof flags);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TrayProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PDLTrayClass";
    // The result is not looked at: when another test of this process has registered the class
    // already, the call fails and the existing class with the same procedure is used.
    RegisterClassA(&wc);
    HWND tray = CreateWindowA("PDLTrayClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                              nullptr);
    ASSERT_TRUE(tray);
    g_trayIconMessages = 0;
    StartHost(true);
    HWND page = OpenDesktopPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(Click(page, kTray));
    // Read once and used for both the clicks and the registry check at the end, so the two
    // branches cannot disagree.
    const bool shadowShown = IsWindowVisible(GetDlgItem(page, kShadow)) != FALSE;
    EXPECT_EQ(shadowShown, platform_.xp);
    if (shadowShown) {
        // SetUp deleted the value, so the box starts unchecked and the click turns the shadow on.
        EXPECT_EQ(IsDlgButtonChecked(page, kShadow), static_cast<UINT>(BST_UNCHECKED));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kTextColor)));
        ASSERT_TRUE(Click(page, kShadow));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kTextColor))) << "shadow on: no colors";
    }
    ASSERT_TRUE(Apply());
    EXPECT_FALSE(panel_.ApplyEnabled());
    // Counts the click and the Apply together: whichever of them sends the message, the tray
    // program must get it once and not twice.
    EXPECT_EQ(g_trayIconMessages, 1);
    EXPECT_EQ(g_trayIconShown, 0u) << "hide";
    EXPECT_EQ(ReadBinary("Desktop"), Dword(1)) << "support kept, tray bit cleared";
    // 7 is neither on nor off, so a read that leaves the variable alone cannot pass for a stored
    // 1.
    DWORD shadow = 7, size = sizeof shadow;
    const LONG read = RegGetValueA(HKEY_CURRENT_USER, kAdvanced, "ListviewShadow",
                                   RRF_RT_REG_DWORD, nullptr, &shadow, &size);
    if (shadowShown) {
        EXPECT_EQ(read, ERROR_SUCCESS);
        EXPECT_EQ(shadow, 1u);
    } else {
        EXPECT_NE(read, ERROR_SUCCESS) << "nothing written where the box is hidden";
    }
    DestroyWindow(tray);
    // The value belongs to the user's Explorer settings and would stay after the last test, where
    // no further SetUp clears it.
    DeleteShadowValue();
}

// Each case: what the user changes, then what the list view and the stored
// TextColorSettings show. The stored colors start custom (bits 0 and 1).
TEST_F(PanelDesktopTest, TextColorChangesReachTheListViewAtOnce) {
    struct Case {
        const char* name;
        int box;
        COLORREF text, back; // the list view's colors after Apply; back CLR_NONE: transparent
        DWORD storedFlags;
    };
    // A COLORREF keeps red in the low byte, so RGB(10, 20, 30) is stored as 0x001E140A.
    const COLORREF storedText = RGB(10, 20, 30), storedBack = RGB(200, 100, 50);
    // The click adds one flag and leaves bits 0 and 1 set: 0x3 | 0x8 is 0xB for the defaults, 0x3
    // | 0x4 is 0x7 for transparent. The custom colors thus stay stored while others are shown.
    const Case cases[] = {
        {"use Windows defaults", kDefaults, RGB(255, 255, 255), GetSysColor(COLOR_BACKGROUND),
         0x3 | 0x8},
        {"transparent", kTransparent, storedText, CLR_NONE, 0x3 | 0x4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD colors[3] = {0x3, storedText, storedBack};
        PanelProcess panel;
        HWND page = OpenWithStoredColors(panel, colors);
        ASSERT_TRUE(page);
        // With the component answering and valid values stored, opening the page alone leaves
        // nothing to apply. Only then does the enabled button below prove that the click counted.
        EXPECT_FALSE(panel.ApplyEnabled());
        ASSERT_TRUE(Click(panel, page, c.box));
        ASSERT_TRUE(panel.ApplyEnabled());
        ASSERT_TRUE(Apply(panel));
        EXPECT_FALSE(panel.ApplyEnabled());
        HWND list = desktop_.ListView();
        // These macros send messages that return the color as their result, with no pointer
        // involved, so they also work on a window of another process.
        EXPECT_EQ(ListView_GetTextColor(list), c.text);
        EXPECT_EQ(ListView_GetTextBkColor(list), c.back);
        // Only the first DWORD may differ from what was stored; both colors must come back
        // unchanged, even the ones no longer in use.
        const DWORD expected[3] = {c.storedFlags, storedText, storedBack};
        EXPECT_EQ(ReadBinary("Text Colors"),
                  std::string(reinterpret_cast<const char*>(expected), sizeof expected));
        panel.Kill();
        desktop_.Stop();
    }
}

// The text color button opens the system's color dialog on the desktop color.
// A color chosen there sets only bit 0 and the text color: the background bit
// and color stay as stored; Cancel changes nothing. The custom colors are read
// before and written back after OK.
TEST_F(PanelDesktopTest, ColorChosenInTheDialogSetsOnlyTheTextColor) {
    struct Case {
        const char* name;
        int button;
        bool changed;
    };
    const Case cases[] = {{"OK", IDOK, true}, {"Cancel", IDCANCEL, false}};
    const COLORREF storedText = RGB(10, 20, 30), storedBack = RGB(200, 100, 50);
    const COLORREF chosen = RGB(12, 34, 56);
    // Sixteen is the number of custom colors the system's color dialog holds. The entries differ,
    // from (0, 255, 7) to (240, 15, 7), so a changed order or a lost entry would show.
    COLORREF custom[16];
    for (int i = 0; i < 16; ++i)
        custom[i] = RGB(i * 16, 255 - i * 16, 7);
    const std::string customBytes(reinterpret_cast<const char*>(custom), sizeof custom);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD colors[3] = {0, storedText, storedBack}; // no custom color yet
        HKEY appearance = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Appearance", 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &appearance, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(appearance, "CustomColors", 0, REG_BINARY,
                       reinterpret_cast<const BYTE*>(custom), sizeof custom);
        RegCloseKey(appearance);
        PanelProcess panel;
        HWND page = OpenWithStoredColors(panel, colors);
        ASSERT_TRUE(page);
        // Taken before the dialog opens, so the Cancel case can compare with what the list view
        // showed and not with an assumed color.
        const COLORREF listBack = ListView_GetTextBkColor(desktop_.ListView());

        // Posted, because a sent click would not return until the color dialog had closed again.
        PostMessageA(GetDlgItem(page, 247), BM_CLICK, 0, 0);
        HWND dialog = panel.WaitForDialog();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(GetDlgItem(dialog, COLOR_RED)) << "the full dialog with its value edits";
        const COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
        // With flags 0 the stored RGB(10, 20, 30) is not in use, so the edits must start from the
        // desktop color, one decimal number for each channel.
        EXPECT_EQ(WideText(GetDlgItem(dialog, COLOR_RED)), std::to_wstring(GetRValue(desktop)));
        EXPECT_EQ(WideText(GetDlgItem(dialog, COLOR_GREEN)), std::to_wstring(GetGValue(desktop)));
        EXPECT_EQ(WideText(GetDlgItem(dialog, COLOR_BLUE)), std::to_wstring(GetBValue(desktop)));
        const std::pair<int, BYTE> edits[] = {
            {COLOR_RED, GetRValue(chosen)},
            {COLOR_GREEN, GetGValue(chosen)},
            {COLOR_BLUE, GetBValue(chosen)}};
        // Each send returns only after the edit has taken the text, so the temporary string lives
        // long enough and the dialog has all three values before it is dismissed.
        for (const auto& edit : edits)
            SendMessageW(GetDlgItem(dialog, edit.first), WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>(std::to_wstring(edit.second).c_str()));
        ASSERT_TRUE(Dismiss(dialog, c.button));
        ASSERT_TRUE(panel.Settle());
        // Cancel must leave Apply disabled even though the edits were changed in the dialog.
        EXPECT_EQ(panel.ApplyEnabled(), c.changed);
        if (c.changed)
            ASSERT_TRUE(Apply(panel));

        HWND list = desktop_.ListView();
        // After OK the three DWORDs are 0x1, 0x0038220C for RGB(12, 34, 56), and the old
        // background 0x003264C8. After Cancel they are as written at the start.
        const DWORD expected[3] = {c.changed ? 0x1u : 0x0u, c.changed ? chosen : storedText,
                                   storedBack};
        EXPECT_EQ(ReadBinary("Text Colors"),
                  std::string(reinterpret_cast<const char*>(expected), sizeof expected));
        if (c.changed) {
            EXPECT_EQ(ListView_GetTextColor(list), chosen) << "reaches the list view at once";
            EXPECT_EQ(ListView_GetTextBkColor(list), GetSysColor(COLOR_BACKGROUND))
                << "the background stays the desktop color";
        } else {
            EXPECT_EQ(ListView_GetTextBkColor(list), listBack);
        }
        // Sixteen colors of four bytes fill the buffer exactly; a longer value would make the read
        // fail and with it the assertion.
        char stored[64] = {};
        DWORD size = sizeof stored;
        ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\Appearance", "CustomColors",
                               RRF_RT_REG_BINARY, nullptr, stored, &size),
                  ERROR_SUCCESS);
        // The palette was not edited, so it must be the same in both cases. Reading it badly
        // before the dialog would show here after OK, when it is written back.
        EXPECT_EQ(std::string(stored, size), customBytes);
        panel.Kill();
        desktop_.Stop();
    }
}

// A system color or setting change makes the shell recolor the desktop list
// view; the panel then counts its stored colors as not applied, and Apply colors
// the list view again with the stored values unchanged.
TEST_F(PanelDesktopTest, SystemColorChangeLetsApplyColorTheListViewAgain) {
    const UINT messages[] = {WM_SYSCOLORCHANGE, WM_SETTINGCHANGE};
    const COLORREF storedText = RGB(10, 20, 30), storedBack = RGB(200, 100, 50);
    for (UINT message : messages) {
        // The trace shows the message as a number: 21 for WM_SYSCOLORCHANGE, 26 for
        // WM_SETTINGCHANGE.
        SCOPED_TRACE(message);
        const DWORD colors[3] = {0x3, storedText, storedBack};
        PanelProcess panel;
        HWND page = OpenWithStoredColors(panel, colors);
        ASSERT_TRUE(page);
        EXPECT_FALSE(panel.ApplyEnabled());
        HWND list = desktop_.ListView();
        // What the shell does to its list view on such a change.
        ListView_SetTextColor(list, RGB(255, 255, 255));
        // Both colors now differ from the stored ones, so the checks after Apply can pass only if
        // the panel really colors the list view again.
        ListView_SetTextBkColor(list, GetSysColor(COLOR_BACKGROUND));
        // Sent: a posted WM_SETTINGCHANGE never leaves this process under Wine.
        DWORD_PTR ignored = 0;
        // The return value tells that the message was handled in time; what the window answered is
        // ignored.
        ASSERT_TRUE(SendMessageTimeoutA(panel.Frame(), message, 0, 0, SMTO_NORMAL,
                                        pdl::test::kHungMs, &ignored));
        ASSERT_TRUE(panel.Settle());
        // Nothing was clicked, so the button can be enabled only because of the message just sent.
        ASSERT_TRUE(panel.ApplyEnabled());
        ASSERT_TRUE(Apply(panel));
        EXPECT_FALSE(panel.ApplyEnabled());
        EXPECT_EQ(ListView_GetTextColor(list), storedText);
        EXPECT_EQ(ListView_GetTextBkColor(list), storedBack);
        EXPECT_EQ(ReadBinary("Text Colors"),
                  std::string(reinterpret_cast<const char*>(colors), sizeof colors));
        panel.Kill();
        desktop_.Stop();
    }
}

// A color button pressed and released outside itself is raised again and opens
// nothing; released inside it opens the color dialog. Real mouse input.
TEST_F(PanelDesktopTest, ColorButtonReleasedOutsideIsRaisedAndOpensNothing) {
    const DWORD flags = 1;
    WriteBinary("Desktop", &flags, sizeof flags);
    StartHost(true);
    HWND page = OpenDesktopPage();
    ASSERT_TRUE(page);
    HWND button = GetDlgItem(page, 247);
    // A disabled window gets no mouse input, and the wait for the pressed state below would only
    // run out.
    ASSERT_TRUE(IsWindowEnabled(button));
    // Real input goes to whatever window lies under the pointer, so the panel has to be in front.
    SetForegroundWindow(panel_.Frame());
    RECT rc;
    GetWindowRect(button, &rc);
    // Each press lands away from the last one: a second press there would be a
    // double click, which an owner-drawn button does not draw pressed.
    const int middle = (rc.top + rc.bottom) / 2;
    // Six pixels inside either edge, in screen coordinates as GetWindowRect gives them and as the
    // input below needs them.
    const POINT left = {rc.left + 6, middle}, right = {rc.right - 6, middle};
    const POINT outside = {rc.right + 30, rc.bottom + 30};
    // The place travels with the button event: a separate SetCursorPos may reach
    // the panel only after it.
    auto mouse = [](POINT at, DWORD flag) {
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        INPUT in = {};
        in.type = INPUT_MOUSE;
        // Absolute input spreads the primary screen over 0 to 65535. The added 1 keeps the
        // rounding from landing one pixel short: x = 2 on a width of 1000 gives 131, which scales
        // back to 1.99, while 132 gives 2.01.
        in.mi.dx = MulDiv(at.x, 65536, w) + 1;
        in.mi.dy = MulDiv(at.y, 65536, h) + 1;
        in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flag;
        SendInput(1, &in, sizeof in);
    };
    // Masks out the other state bits, such as the focus, which may stay set after the button is
    // raised.
    auto pushed = [&] { return (SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; };
    struct Case {
        const char* name;
        POINT press, release;
        bool opens;
    };
    const Case cases[] = {{"outside", left, outside, false}, {"inside", right, right, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mouse(c.press, MOUSEEVENTF_LEFTDOWN);
        // The release must wait until the press is seen: this proves that the input reached the
        // button, and that "raised again" below is a real change.
        ASSERT_TRUE(WaitUntil(pushed)) << "drawn pressed";
        mouse(c.release, MOUSEEVENTF_LEFTUP);
        // The button lets the mouse go before it would send its click: after that
        // a click has opened its dialog by the time posted messages are handled.
        ASSERT_TRUE(WaitUntil([&] {
            // The first member is the structure's size, which the call requires. GetCapture would
            // not do here, as it reports only the calling thread's own capture.
            GUITHREADINFO info = {sizeof info};
            return GetGUIThreadInfo(GetWindowThreadProcessId(button, nullptr), &info) &&
                   !info.hwndCapture;
        }));
        HWND dialog = nullptr;
        if (c.opens) {
            dialog = panel_.WaitForDialog();
        } else {
            // A dialog that should not come cannot be waited for, so the posted messages are
            // worked off first and then a single look is enough.
            ASSERT_TRUE(panel_.Settle());
            dialog = panel_.FindWindowOfClass("#32770");
        }
        EXPECT_EQ(dialog != nullptr, c.opens);
        EXPECT_FALSE(pushed()) << "raised again";
        // Closed before the next case, which needs the button free for its press, and with Cancel,
        // so that no color is changed before the last check.
        if (dialog)
            ASSERT_TRUE(Dismiss(dialog, IDCANCEL));
    }
    EXPECT_FALSE(panel_.ApplyEnabled());
}

// A stored value of the wrong size reads as the default and is left as found
// while the user changes nothing.
TEST_F(PanelDesktopTest, MalformedStoredValuesAreNotWrittenBack) {
    // Two bytes where the flags take four. Read anyway they would give 1 and a checked box, so the
    // unchecked box below shows that the value was refused.
    const char shortFlags[] = {1, 0};
    WriteBinary("Desktop", shortFlags, sizeof shortFlags);
    // Twenty bytes instead of twelve, with flag bits set in the first, so that using the start of
    // the value would not go unnoticed.
    const char longColors[20] = {0xF};
    WriteBinary("Text Colors", longColors, sizeof longColors);
    StartHost(false);
    HWND page = OpenDesktopPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(IsDlgButtonChecked(page, kSupport), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_FALSE(panel_.ApplyEnabled());
    // OK and not Apply: it also closes the panel, and once the process has ended no late write can
    // follow the two reads below.
    PostMessageA(panel_.FrameDialog(), WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(panel_.WaitForExit());
    EXPECT_EQ(ReadBinary("Desktop"), std::string(shortFlags, sizeof shortFlags));
    EXPECT_EQ(ReadBinary("Text Colors"), std::string(longColors, sizeof longColors));
}

// The Desktop Animation dialog: a length typed as 1 beeps and shows the stored
// length again; "Animate in Rotation" with 10 seconds stores mode 3 and 10000 ms.
TEST_F(PanelDesktopTest, AnimationDialogStoresModeAndPlayLength) {
    const DWORD flags = 1;
    WriteBinary("Desktop", &flags, sizeof flags);
    StartHost(true);
    HWND page = OpenDesktopPage();
    ASSERT_TRUE(page);
    // 243 is the button that opens the animation dialog. Posted, since a sent click would wait
    // until that dialog closes.
    PostMessageA(GetDlgItem(page, 243), BM_CLICK, 0, 0);
    HWND dialog = nullptr;
    // The dialog is found by class and title. It exists a moment before it is shown, so the wait
    // also asks for visibility, by which time its controls can be read.
    ASSERT_TRUE(WaitUntil([&] {
        dialog = FindWindowA("#32770", "Desktop Animation");
        return dialog && IsWindowVisible(dialog);
    }));
    HWND length = GetDlgItem(dialog, 267);
    EXPECT_EQ(WideText(length), L"5") << "no stored length shows 5";
    EXPECT_FALSE(IsWindowEnabled(length)) << "the length is for the rotation only";
    // 266 is the rotation choice. It opens no dialog, so it can be sent, and its effect on the
    // length is there when the call returns.
    SendMessageA(GetDlgItem(dialog, 266), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(length));
    // The edit's owner hears of the new text while the send is still running, so the length can be
    // read back without a wait.
    SendMessageW(length, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1"));
    EXPECT_EQ(WideText(length), L"5") << "out of range: the stored length again";
    SendMessageW(length, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"10"));
    EXPECT_EQ(WideText(length), L"10");
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    // OK was posted, so the end of the dialog has to be awaited before the panel's Apply button
    // means anything.
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
    ASSERT_TRUE(panel_.Settle());
    ASSERT_TRUE(panel_.ApplyEnabled());
    ASSERT_TRUE(Apply());
    DWORD value = 0, size = sizeof value;
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\Quillory\\Pictora\\Deskline\\Animation",
                           nullptr, RRF_RT_REG_DWORD, nullptr, &value, &size),
              ERROR_SUCCESS);
    // The mode 3 sits in the low byte and the length in the upper 16 bits, so 10 seconds appear as
    // 10000. The option bits between them are left out of this test.
    EXPECT_EQ(value & 0xFF, 3u);
    EXPECT_EQ(value >> 16, 10000u);
    EXPECT_EQ(desktop_.Received("pdl_ANISUPPORT"), 1) << "the loaded component is told";
    // The message carries the whole DWORD just as it was stored, so the component need not split
    // or convert anything differently from the registry form.
    EXPECT_EQ(desktop_.LastLParam("pdl_ANISUPPORT"), static_cast<LPARAM>(value));
}

// The dialog starts from the stored bits; Cancel drops what it changed; OK keeps
// the edits, with bits 12-15 cleared once the dialog has opened.
TEST_F(PanelDesktopTest, AnimationDialogStartsFromTheStoredBitsAndCancelDropsEdits) {
    const DWORD flags = 1;
    WriteBinary("Desktop", &flags, sizeof flags);
    // Adds up to 0x4E20F903: 20000 ms is 0x4E20 in the high word, 0xF000 fills bits 12 to 15,
    // 0x900 is the two options, and 3 is the rotation.
    const DWORD stored = 3 | 0x100 | 0x800 | 0xF000 | (20000u << 16);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kAnimationKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored),
                   sizeof stored);
    RegCloseKey(key);
    StartHost(true);
    HWND page = OpenDesktopPage();
    ASSERT_TRUE(page);
    // Opens the dialog for both rounds. It is looked up by title, so an earlier one must be gone
    // before the next call, or that one would be returned.
    auto open = [&] {
        PostMessageA(GetDlgItem(page, 243), BM_CLICK, 0, 0);
        HWND dialog = nullptr;
        WaitUntil([&] {
            dialog = FindWindowA("#32770", "Desktop Animation");
            return dialog && IsWindowVisible(dialog);
        });
        return dialog;
    };
    HWND dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 266), static_cast<UINT>(BST_CHECKED)) << "rotation";
    EXPECT_EQ(IsDlgButtonChecked(dialog, 269), static_cast<UINT>(BST_CHECKED)) << "bit 8";
    EXPECT_EQ(IsDlgButtonChecked(dialog, 270), static_cast<UINT>(BST_CHECKED)) << "bit 11";
    EXPECT_EQ(WideText(GetDlgItem(dialog, 267)), L"20");
    // Unchecks bit 11 before Cancel. The second round finds the box checked again only if the edit
    // was dropped.
    SendMessageA(GetDlgItem(dialog, 270), BM_CLICK, 0, 0);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
    ASSERT_TRUE(panel_.Settle());
    EXPECT_FALSE(panel_.ApplyEnabled()) << "Cancel keeps nothing";

    dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 270), static_cast<UINT>(BST_CHECKED)) << "as stored";
    // Unchecks bit 8, the one option that OK should change.
    SendMessageA(GetDlgItem(dialog, 269), BM_CLICK, 0, 0);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
    ASSERT_TRUE(panel_.Settle());
    ASSERT_TRUE(panel_.ApplyEnabled());
    ASSERT_TRUE(Apply());
    DWORD value = 0, size = sizeof value;
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, kAnimationKey, nullptr, RRF_RT_REG_DWORD, nullptr,
                           &value, &size),
              ERROR_SUCCESS);
    // The stored 0x4E20F903 loses 0x100 through the click and 0xF000 through the dialog, which
    // leaves 0x4E200803. Mode, bit 11 and length stay.
    EXPECT_EQ(value, 3 | 0x800 | (20000u << 16)) << std::hex << value;
}

// Vista's Desktop page: the standard icons shown follow HideDesktopIcons, only
// the boxes the user changed are written, and the panel shortcut comes and goes.
constexpr char kHideKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel";
// Ties a check box to the class id of its desktop icon. The same id is the value name under
// kHideKey and, for the label, the key name under CLSID.
struct VistaIcon {
    int box;
    const char* clsid;
};
constexpr VistaIcon kComputer{280, "{20D04FE0-3AEA-1069-A2D8-08002B30309D}"};
constexpr VistaIcon kUser{281, "{59031a47-3f72-44a7-89c5-5595fe6b30ee}"};
constexpr VistaIcon kNetwork{282, "{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}"};
// Differs from the other three when no value is stored: the Recycle Bin is then shown, the others
// are hidden.
constexpr VistaIcon kRecycle{283, "{645FF040-5081-101B-9F08-00AA002F954E}"};
// The box for the panel's own shortcut. The tests also recognize the Vista page by it, since the
// support box does not exist there.
constexpr int kPanelShortcut = 286;

// The flag says hidden, not shown: 1 unchecks the box and 0 checks it.
void SetHidden(const VistaIcon& icon, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kHideKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, icon.clsid, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
}

// The stored flag, or -1 when there is none.
long Hidden(const VistaIcon& icon) {
    // The signed result leaves room for -1 beside the stored 0 and 1, so "written as shown" and
    // "not written" stay apart.
    DWORD value = 0, size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, kHideKey, icon.clsid, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return -1;
    return static_cast<long>(value);
}

std::string DesktopFolder() {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOP, nullptr, 0, path);
    return path;
}

// Loads the .lnk file into a shell link object and asks for its path. The result is empty when a
// step fails, so a comparison with the expected path then fails too. COM must be initialized on
// this thread, which the Vista fixture does.
std::string LinkTarget(const std::string& lnk) {
    IShellLinkA* link = nullptr;
    std::string target;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return target;
    IPersistFile* file = nullptr;
    wchar_t wide[MAX_PATH];
    // IPersistFile takes only wide names. The length -1 makes the conversion include the
    // terminator.
    MultiByteToWideChar(CP_ACP, 0, lnk.c_str(), -1, wide, MAX_PATH);
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        char path[MAX_PATH] = {};
        // The raw path is the text as saved in the link, without expanding variables in it, so the
        // test sees what the panel wrote.
        if (SUCCEEDED(file->Load(wide, STGM_READ)) &&
            SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
            target = path;
        file->Release();
    }
    link->Release();
    return target;
}

// Reuses the helpers of the base fixture for Vista's page. Its SetUp does not call the base one,
// which would skip on just this platform, so it clears its own state and starts the host itself.
// Tests must pass kPanelShortcut to OpenDesktopPage, because the default control is not on this
// page.
class PanelVistaDesktopTest : public PanelDesktopTest {
protected:
    void SetUp() override {
        if (!CurrentPlatform().vista)
            GTEST_SKIP() << "the desktop icons page is Vista's";
        CoInitialize(nullptr);
        pdl::test::DeleteKeyTree(HKEY_CURRENT_USER, kHideKey);
        shortcut_ = DesktopFolder() + "\\Pictora Deskline.lnk";
        // A shortcut left on the desktop would make the box start checked, or be taken for the
        // user's own file.
        DeleteFileA(shortcut_.c_str());
        StartHost(false);
    }
    void TearDown() override {
        // The base stops the panel first, so that nothing can create the shortcut again after it
        // is deleted.
        PanelDesktopTest::TearDown();
        DeleteFileA(shortcut_.c_str());
        CoUninitialize();
    }
    std::string shortcut_;
};

TEST_F(PanelVistaDesktopTest, BoxesFollowTheStoredFlagsAndOnlyChangedOnesAreWritten) {
    SetHidden(kComputer, 0);
    // Tells a stored 1 from a missing value: without the flag this box would be checked.
    SetHidden(kRecycle, 1); // hidden through the registry
    HWND page = OpenDesktopPage(kPanelShortcut);
    ASSERT_TRUE(page);
    struct Shown {
        const VistaIcon& icon;
        UINT state;
    };
    const Shown shown[] = {
        {kComputer, BST_CHECKED},   // 0: shown
        {kUser, BST_UNCHECKED},     // missing: hidden
        {kNetwork, BST_UNCHECKED},  // missing: hidden
        {kRecycle, BST_UNCHECKED},  // 1: hidden, although shown without a value
    };
    for (const Shown& row : shown)
        EXPECT_EQ(IsDlgButtonChecked(page, row.icon.box), row.state) << row.icon.clsid;
    EXPECT_EQ(IsDlgButtonChecked(page, kPanelShortcut), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_FALSE(panel_.ApplyEnabled());

    // Both boxes go from unchecked to checked, which must store 0. One had no value before and the
    // other had 1, so creating and changing are both covered.
    ASSERT_TRUE(Click(page, kNetwork.box));
    ASSERT_TRUE(Click(page, kRecycle.box));
    ASSERT_TRUE(panel_.ApplyEnabled());
    ASSERT_TRUE(Apply());
    EXPECT_FALSE(panel_.ApplyEnabled());
    EXPECT_EQ(Hidden(kNetwork), 0);
    EXPECT_EQ(Hidden(kRecycle), 0);
    EXPECT_EQ(Hidden(kComputer), 0);
    EXPECT_EQ(Hidden(kUser), -1) << "an unchanged box writes nothing";
}

TEST_F(PanelVistaDesktopTest, RecycleBinWithoutAValueShowsChecked) {
    // SetUp removed the whole key, so the page has only its built-in defaults to go by.
    HWND page = OpenDesktopPage(kPanelShortcut);
    ASSERT_TRUE(page);
    EXPECT_EQ(IsDlgButtonChecked(page, kRecycle.box), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(page, kComputer.box), static_cast<UINT>(BST_UNCHECKED));
}

// The shortcut points at the panel of the installation folder; the next start
// finds it, and unchecking deletes it.
TEST_F(PanelVistaDesktopTest, PanelShortcutIsMadeFoundAndDeleted) {
    HWND page = OpenDesktopPage(kPanelShortcut);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Click(page, kPanelShortcut));
    ASSERT_TRUE(Apply());
    ASSERT_TRUE(pdl::test::FileExists(shortcut_));
    const std::string target = LinkTarget(shortcut_);
    const std::string panelFolder = pdl::test::BinaryPath("panel");
    // Compared without regard to case, as Windows file names are: the copy on disk may be spelled
    // differently from the name here.
    EXPECT_EQ(lstrcmpiA(target.c_str(), (panelFolder + "\\pdlpanel.exe").c_str()), 0) << target;
    // A new process can know of the shortcut only from the file, so the checked box below is not
    // just a remembered click.
    panel_.Kill();

    page = OpenDesktopPage(kPanelShortcut);
    ASSERT_TRUE(page);
    EXPECT_EQ(IsDlgButtonChecked(page, kPanelShortcut), static_cast<UINT>(BST_CHECKED));
    ASSERT_TRUE(Click(page, kPanelShortcut));
    ASSERT_TRUE(Apply());
    EXPECT_FALSE(pdl::test::FileExists(shortcut_));
}

// A file of the shortcut's name that is not a shortcut to the panel is the
// user's: it is kept byte for byte and Apply reports the error.
TEST_F(PanelVistaDesktopTest, UsersFileOfTheShortcutNameIsKept) {
    const std::vector<unsigned char> mine = {'m', 'i', 'n', 'e'};
    ASSERT_TRUE(pdl::test::WriteFileBytes(shortcut_, mine));
    HWND page = OpenDesktopPage(kPanelShortcut);
    ASSERT_TRUE(page);
    // The box must not go by the file name alone: the file exists, but it is no shortcut to the
    // panel.
    EXPECT_EQ(IsDlgButtonChecked(page, kPanelShortcut), static_cast<UINT>(BST_UNCHECKED));
    ASSERT_TRUE(Click(page, kPanelShortcut));
    // Posted directly, because the error box is expected to come up before the command is
    // finished.
    PostMessageA(panel_.FrameDialog(), WM_COMMAND, kApply, 0);
    HWND box = panel_.WaitForDialog();
    ASSERT_TRUE(box);
    EXPECT_NE(DialogText(box).find("error"), std::string::npos) << DialogText(box);
    ASSERT_TRUE(Dismiss(box));
    // Compares the full content, so a file that was emptied, replaced or extended would be
    // noticed.
    EXPECT_EQ(pdl::test::ReadFileBytes(shortcut_), mine);
}

// A box's label is its class's localized name: "@MODULE,-ID" with the module's
// environment variables expanded; anything unusable keeps the English text.
TEST_F(PanelVistaDesktopTest, LabelsComeFromTheClassesLocalizedNames) {
    const std::string key = std::string("CLSID\\") + kRecycle.clsid;
    char saved[MAX_PATH] = {};
    DWORD savedSize = sizeof saved;
    const bool hadValue = RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), "LocalizedString",
                                       RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, saved,
                                       &savedSize) == ERROR_SUCCESS;
    // A new process gets a copy of its parent's environment, so the variable must be set before
    // the first panel starts.
    SetEnvironmentVariableA("PDL_LABEL_FOLDER", pdl::test::BinaryPath("panel").c_str());
    struct Case {
        const char* value;
        const char* label;
    };
    // The first row is complete. Each of the others spoils one part, the module, the id or the
    // leading @, and must fall back to the English name.
    const Case cases[] = {
        {"@%PDL_LABEL_FOLDER%\\PDLPanel.exe,-1318", "Desktop"}, // the tab name, string 1318
        {"@%PDL_LABEL_FOLDER%\\nosuch.dll,-1318", "Recycle Bin"},
        {"@%PDL_LABEL_FOLDER%\\PDLPanel.exe", "Recycle Bin"},
        {"%PDL_LABEL_FOLDER%\\PDLPanel.exe,-1318", "Recycle Bin"}, // no @
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        // The expandable type fits the % variable in the text, and strlen + 1 takes the terminator
        // along.
        RegSetValueExA(h, "LocalizedString", 0, REG_EXPAND_SZ,
                       reinterpret_cast<const BYTE*>(c.value),
                       static_cast<DWORD>(strlen(c.value) + 1));
        RegCloseKey(h);
        PanelProcess panel;
        HWND page = OpenDesktopPage(panel, kPanelShortcut);
        ASSERT_TRUE(page);
        EXPECT_EQ(WindowText(GetDlgItem(page, kRecycle.box)), c.label);
        panel.Kill();
    }
    HKEY h = nullptr;
    // The label belongs to a class that other programs show too, so the value is put back or, if
    // none was read before, deleted.
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_SET_VALUE, &h) == ERROR_SUCCESS) {
        if (hadValue)
            RegSetValueExA(h, "LocalizedString", 0, REG_EXPAND_SZ,
                           reinterpret_cast<const BYTE*>(saved), savedSize);
        else
            RegDeleteValueA(h, "LocalizedString");
        RegCloseKey(h);
    }
}

} // namespace
