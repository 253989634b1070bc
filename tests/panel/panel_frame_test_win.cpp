// PDLPanel.exe under Wine: start-up after the desktop, the frame found by class,
// tabs, Apply enabling, the Help menu, About, the command-line modes and the
// frame's messages. The panel runs as its own process; the test drives it as a
// user would, through its windows.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "tests/panel/panel_driver_win.h"
#include "tests/support/desktop_host_win.h"
#include "tests/support/test_support.h"

namespace {

using pdl::test::BinaryPath;

using pdl::test::panel::DialogText;
using pdl::test::panel::kApply;
using pdl::test::panel::kFrameClass;
using pdl::test::panel::kTabs;
using pdl::test::panel::WaitUntil;
using pdl::test::panel::WindowText;
using Panel = pdl::test::panel::PanelProcess;
constexpr int kHelp = 9;
constexpr int kLargeIcons = 212, kHideInactive = 209, kDesktopSupport = 240;
constexpr int kOverlays = 213, kShortcutNone = 851;

// The Windows version Wine reports to this test (the panel gets the same one).
using pdl::test::panel::CurrentPlatform;
using pdl::test::panel::Platform;

std::string PanelPath() {
    return BinaryPath("panel/PDLPanel.exe");
}

// Which page a page window is, told by one control only that page has.
const char* PageName(HWND page) {
    if (!page)
        return "none";
    if (GetDlgItem(page, 220))
        return "view";
    if (GetDlgItem(page, 232))
        return "font";
    if (GetDlgItem(page, 240) || GetDlgItem(page, 280))
        return "desktop";
    if (GetDlgItem(page, 202))
        return "list";
    if (GetDlgItem(page, 401))
        return "advanced";
    return "other";
}

// A message box or dialog of the panel, closed with a command.
HWND WaitForDialog(const Panel& panel, DWORD timeoutMs = pdl::test::kHungMs) {
    return panel.WaitForWindow("#32770", timeoutMs);
}

bool WaitGone(HWND hwnd) {
    return WaitUntil([&] { return !IsWindow(hwnd) || !IsWindowVisible(hwnd); });
}

// What the frame holds when no page shows: its dialog and each page's visibility,
// and whether another dialog of the panel is up.
std::string PageState(const Panel& panel) {
    std::string state = panel.Frame() ? (IsWindowVisible(panel.Frame()) ? "frame visible"
                                                                         : "frame hidden")
                                      : "no frame";
    HWND dialog = panel.FrameDialog();
    state += dialog ? (IsWindowVisible(dialog) ? ", dialog visible" : ", dialog hidden")
                    : ", no frame dialog";
    int pages = 0, shown = 0;
    for (HWND child = dialog ? FindWindowExA(dialog, nullptr, "#32770", nullptr) : nullptr; child;
         child = FindWindowExA(dialog, child, "#32770", nullptr)) {
        ++pages;
        if (GetWindowLongPtrA(child, GWL_STYLE) & WS_VISIBLE)
            ++shown;
    }
    state += ", " + std::to_string(pages) + " pages, " + std::to_string(shown) + " with WS_VISIBLE";
    if (HWND other = panel.FindWindowOfClass("#32770"))
        state += ", a dialog is up: \"" + WindowText(other) + "\"";
    return state;
}

class PanelFrameTest : public testing::Test {
protected:
    void SetUp() override {
        platform_ = CurrentPlatform();
        ASSERT_TRUE(desktop_.Start()) << "the desktop host must run before the panel";
    }
    void TearDown() override { desktop_.Stop(); }

    // A started panel with its frame up.
    void StartPanel(Panel& panel, const std::string& args = "") {
        ASSERT_TRUE(panel.Start(args));
        ASSERT_TRUE(panel.WaitForFrame()) << "no window of class VivUroroFrame";
        ASSERT_TRUE(panel.WaitForPage()) << "the frame dialog shows no page; the panel "
                                         << (panel.Running() ? "still runs" : "has ended")
                                         << "; " << PageState(panel);
    }

    Platform platform_{};
    pdl::test::DesktopHost desktop_;
};

TEST_F(PanelFrameTest, StartsWithCentredFrameAndTabsByPlatform) {
    Panel panel;
    StartPanel(panel);
    EXPECT_EQ(FindWindowA(kFrameClass, nullptr), panel.Frame());
    EXPECT_EQ(WindowText(panel.Frame()), "Pictora Deskline");
    const ULONG_PTR style = GetClassLongPtrA(panel.Frame(), GCL_STYLE);
    EXPECT_EQ(style & (CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNWINDOW),
              static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNWINDOW));
    EXPECT_GE(GetClassLongPtrA(panel.Frame(), GCL_CBWNDEXTRA), 4u); // two 16-bit words
    const LONG_PTR frameStyle = GetWindowLongPtrA(panel.Frame(), GWL_STYLE);
    EXPECT_TRUE(frameStyle & WS_MINIMIZEBOX);
    EXPECT_FALSE(frameStyle & WS_MAXIMIZEBOX);

    RECT rc;
    GetWindowRect(panel.Frame(), &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(rc.left % 8, 0);
    EXPECT_EQ(rc.left, ((sw - w) / 2 + 4) / 8 * 8);
    EXPECT_EQ(rc.top, (sh - h) / 2);

    const std::vector<std::string> expected =
        platform_.SixTabs()
            ? std::vector<std::string>{"View",         "Font",   "Desktop",
                                       "System Icons", "Cursor", "Advanced"}
            : std::vector<std::string>{"View",         "Font",   "Desktop", "Start Menu",
                                       "System Icons", "Cursor", "Advanced"};
    HWND tabs = panel.Tabs();
    ASSERT_EQ(static_cast<size_t>(TabCtrl_GetItemCount(tabs)), expected.size());
    EXPECT_EQ(TabCtrl_GetCurSel(tabs), 0);
    EXPECT_STREQ(PageName(panel.VisiblePage()), "view");
    EXPECT_FALSE(panel.ApplyEnabled());
    for (int id : {IDOK, IDCANCEL, kHelp})
        EXPECT_TRUE(GetDlgItem(panel.FrameDialog(), id)) << id;
    EXPECT_EQ(WindowText(GetDlgItem(panel.FrameDialog(), kApply)), "A&pply");
    EXPECT_EQ(WindowText(GetDlgItem(panel.FrameDialog(), kHelp)), "Help ^");

    // The View page's rows by system.
    HWND view = panel.VisiblePage();
    EXPECT_EQ(IsWindowVisible(GetDlgItem(view, kHideInactive)) != FALSE, platform_.SixTabs());
    EXPECT_EQ(GetDlgItem(view, kLargeIcons) != nullptr, !platform_.vista);
}

TEST_F(PanelFrameTest, TabsSwitchPages) {
    Panel panel;
    StartPanel(panel);
    const std::vector<std::string> pages =
        platform_.SixTabs()
            ? std::vector<std::string>{"view", "font", "desktop", "list", "list", "advanced"}
            : std::vector<std::string>{"view", "font", "desktop", "list",
                                       "list", "list", "advanced"};
    HWND firstList = nullptr;
    for (size_t pos = 0; pos < pages.size(); ++pos) {
        SCOPED_TRACE(pos);
        panel.SelectTab(static_cast<int>(pos));
        EXPECT_EQ(TabCtrl_GetCurSel(panel.Tabs()), static_cast<int>(pos));
        HWND page = panel.VisiblePage();
        EXPECT_EQ(PageName(page), pages[pos]);
        if (pages[pos] == "list") {
            // Start Menu, System Icons and Cursor share one page window.
            if (!firstList)
                firstList = page;
            EXPECT_EQ(page, firstList);
        }
    }
    // Back to the first tab: the page made on first use is shown again.
    panel.SelectTab(0);
    EXPECT_STREQ(PageName(panel.VisiblePage()), "view");
}

// The machine store's blank.ico as a folder: the empty overlay icon cannot be
// installed there. Gone again with the object.
class BlockedBlankIcon {
public:
    BlockedBlankIcon() {
        char base[MAX_PATH] = {};
        SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, base);
        path_ = std::string(base) + "\\Pictora Deskline\\Installed System Icons\\blank.ico";
        DeleteFileA(path_.c_str());
        SHCreateDirectoryExA(nullptr, path_.c_str(), nullptr);
    }
    ~BlockedBlankIcon() { RemoveDirectoryA(path_.c_str()); }

private:
    std::string path_;
};

// A change the pass cannot write, so that Apply reports its error: on XP and
// Vista the notification option (Wine has no Taskbar properties to set it
// through), before XP the empty shortcut overlay, whose icon file is blocked.
void MakeUnwritableChange(const Panel& panel, const Platform& platform) {
    HWND view = panel.VisiblePage();
    if (platform.SixTabs()) {
        SendMessageA(GetDlgItem(view, kHideInactive), BM_CLICK, 0, 0);
        return;
    }
    PostMessageA(GetDlgItem(view, kOverlays), BM_CLICK, 0, 0);
    HWND dialog = WaitForDialog(panel);
    ASSERT_TRUE(dialog) << "no Icon Overlays dialog";
    SendMessageA(GetDlgItem(dialog, kShortcutNone), BM_CLICK, 0, 0);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(dialog));
    ASSERT_TRUE(panel.Settle());
}

// The Apply error, after any message of the failed write itself.
void ExpectApplyErrorReported(const Panel& panel) {
    for (int box = 0; box < 3; ++box) {
        HWND dialog = WaitForDialog(panel);
        ASSERT_TRUE(dialog) << "no error message";
        const bool applyError =
            DialogText(dialog).find("An error indication was returned") != std::string::npos;
        if (applyError)
            EXPECT_EQ(WindowText(dialog), "Pictora Deskline");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitGone(dialog));
        if (applyError)
            return;
    }
    ADD_FAILURE() << "no Apply error among the messages";
}

TEST_F(PanelFrameTest, ApplyEnablesWithPendingChangeAndDisablesAfterApply) {
    Panel panel;
    StartPanel(panel);
    BlockedBlankIcon blocked;
    HWND view = panel.VisiblePage();
    HWND box = GetDlgItem(view, platform_.vista ? kHideInactive : kLargeIcons);
    ASSERT_TRUE(box);
    SendMessageA(box, BM_CLICK, 0, 0);
    EXPECT_TRUE(panel.ApplyEnabled());
    SendMessageA(box, BM_CLICK, 0, 0); // back to the applied value
    EXPECT_FALSE(panel.ApplyEnabled());
    MakeUnwritableChange(panel, platform_);
    ASSERT_TRUE(panel.ApplyEnabled());
    // Posted: the panel's message box would block a sent click.
    PostMessageA(panel.FrameDialog(), WM_COMMAND, kApply, 0);
    ExpectApplyErrorReported(panel);
    EXPECT_TRUE(WaitUntil([&] { return !panel.ApplyEnabled(); }));
    EXPECT_TRUE(IsWindow(panel.Frame())) << "Apply keeps the panel open";
}

TEST_F(PanelFrameTest, OkAfterFailedApplyStaysOpenWithApplyDisabled) {
    Panel panel;
    StartPanel(panel);
    BlockedBlankIcon blocked;
    MakeUnwritableChange(panel, platform_);
    ASSERT_TRUE(panel.ApplyEnabled());
    PostMessageA(panel.FrameDialog(), WM_COMMAND, IDOK, 0);
    ExpectApplyErrorReported(panel);
    EXPECT_TRUE(WaitUntil([&] { return !panel.ApplyEnabled(); }));
    // Everything the OK command posted has been handled: the frame is still there.
    ASSERT_TRUE(panel.Settle());
    ASSERT_TRUE(panel.Settle());
    EXPECT_TRUE(IsWindow(panel.Frame()));
    EXPECT_TRUE(panel.Running());
    // With nothing pending now, OK closes.
    PostMessageA(panel.FrameDialog(), WM_COMMAND, IDOK, 0);
    DWORD code = 99;
    ASSERT_TRUE(panel.WaitForExit(pdl::test::kHungMs, &code));
    EXPECT_EQ(code, 0u);
}

TEST_F(PanelFrameTest, OkAndCancelClose) {
    for (int button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button);
        Panel panel;
        StartPanel(panel);
        PostMessageA(panel.FrameDialog(), WM_COMMAND, button, 0);
        DWORD code = 99;
        ASSERT_TRUE(panel.WaitForExit(pdl::test::kHungMs, &code));
        EXPECT_EQ(code, 0u);
    }
}

// Wine's own switch for one program: its WININET.DLL does not load. (Wine takes
// WINEDLLOVERRIDES from the Unix environment only, so a child's cannot be set here.)
class WininetDisabled {
public:
    explicit WininetDisabled(bool on) : on_(on) {
        if (!on_)
            return;
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, "wininet", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
            RegCloseKey(key);
        }
    }
    ~WininetDisabled() {
        if (on_)
            RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    }

private:
    static constexpr char kKey[] = "Software\\Wine\\AppDefaults\\PDLPanel.exe\\DllOverrides";
    bool on_;
};

// "Help ^" opens its popup menu; the menu window belongs to the panel. Another
// window may take the focus and close the menu at once, so the click is repeated
// a few times: once the panel has handled the click (the menu's own loop handles
// what is posted after it) the menu is up, or it has closed again.
HWND OpenHelpMenu(const Panel& panel) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        PostMessageA(panel.FrameDialog(), WM_COMMAND, MAKEWPARAM(kHelp, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(panel.FrameDialog(), kHelp)));
        if (!panel.Settle())
            return nullptr;
        if (HWND popup = panel.WaitForWindow("#32768", 0))
            return popup;
    }
    return nullptr;
}

void PressInMenu(HWND popup, WPARAM key, bool character = true) {
    if (character) {
        PostMessageA(popup, WM_CHAR, key, 0);
    } else {
        PostMessageA(popup, WM_KEYDOWN, key, 0);
        PostMessageA(popup, WM_KEYUP, key, 0);
    }
}

int Height(HWND hwnd) {
    RECT rc = {};
    GetWindowRect(hwnd, &rc);
    return rc.bottom - rc.top;
}

// Menus live in the panel's process, so their items cannot be read from here
// under Wine: the test goes by the menu's height and by choosing entries with
// their mnemonics, as a user would.
TEST_F(PanelFrameTest, HelpMenuShowsOnlineEntriesOnlyWithWininet) {
    int heights[2] = {};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i ? "WININET.DLL does not load" : "WININET.DLL loads");
        WininetDisabled disabled(i == 1);
        Panel panel;
        StartPanel(panel);
        HWND popup = OpenHelpMenu(panel);
        ASSERT_TRUE(popup) << "no popup menu";
        heights[i] = Height(popup);
        RECT menu, button;
        GetWindowRect(popup, &menu);
        GetWindowRect(GetDlgItem(panel.FrameDialog(), kHelp), &button);
        // Bottom-aligned above the button, from the button's horizontal centre.
        EXPECT_LE(menu.bottom, button.top + 1);
        EXPECT_NEAR(menu.left, (button.left + button.right) / 2, 1);
        PressInMenu(popup, VK_ESCAPE, false);
        EXPECT_TRUE(WaitGone(popup));
    }
    // Two more entries and a separator with WININET.
    EXPECT_GT(heights[0], heights[1]);
}

TEST_F(PanelFrameTest, HelpMenuAboutOpensAndCloses) {
    Panel panel;
    StartPanel(panel);
    HWND popup = OpenHelpMenu(panel);
    ASSERT_TRUE(popup);
    PressInMenu(popup, 'a', true); // "&About..."
    HWND about = WaitForDialog(panel);
    ASSERT_TRUE(about) << "no About box";
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_EQ(GetWindow(about, GW_OWNER), panel.Frame());
    EXPECT_TRUE(GetDlgItem(about, IDOK));
    PostMessageA(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitGone(about));
    EXPECT_TRUE(IsWindow(panel.Frame()));
}

TEST_F(PanelFrameTest, AnimationStartSelectsDesktopAndTurnsSupportOn) {
    Panel panel;
    StartPanel(panel, "-ani");
    // The Desktop Animation dialog opens; OK keeps its values.
    HWND notice = WaitForDialog(panel);
    ASSERT_TRUE(notice);
    PostMessageA(notice, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitGone(notice));
    EXPECT_EQ(TabCtrl_GetCurSel(panel.Tabs()), 2);
    HWND page = panel.VisiblePage();
    EXPECT_STREQ(PageName(page), "desktop");
    if (!platform_.vista) {
        EXPECT_EQ(IsDlgButtonChecked(page, kDesktopSupport), static_cast<UINT>(BST_CHECKED));
        EXPECT_TRUE(WaitUntil([&] { return panel.ApplyEnabled(); }))
            << "desktop support waits for Apply";
    }
}

TEST_F(PanelFrameTest, ModesThatExitWithoutTheFrame) {
    const char* lines[] = {"-cm", "-cm -obj:\"C:\\windows\\notepad.exe\"", "-rc", "-cm -ani"};
    for (const char* args : lines) {
        SCOPED_TRACE(args);
        Panel panel;
        ASSERT_TRUE(panel.Start(args));
        DWORD code = 99;
        ASSERT_TRUE(panel.WaitForExit(pdl::test::kHungMs, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_FALSE(panel.WaitForWindow(kFrameClass, 0));
    }
}

// A setting change of the system (same icon size) keeps the pending edits.
TEST_F(PanelFrameTest, SettingChangeKeepsPendingEdits) {
    Panel panel;
    StartPanel(panel);
    HWND dialog = panel.FrameDialog();
    HWND box = GetDlgItem(panel.VisiblePage(), platform_.vista ? kHideInactive : kLargeIcons);
    ASSERT_TRUE(box);
    const UINT before = IsDlgButtonChecked(panel.VisiblePage(), GetDlgCtrlID(box));
    SendMessageA(box, BM_CLICK, 0, 0);
    ASSERT_TRUE(panel.ApplyEnabled());
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(panel.Frame(), WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS,
                                    reinterpret_cast<LPARAM>("WindowMetrics"), SMTO_NORMAL, pdl::test::kHungMs,
                                    &answer));
    EXPECT_TRUE(panel.ApplyEnabled());
    EXPECT_EQ(panel.FrameDialog(), dialog);
    EXPECT_NE(IsDlgButtonChecked(panel.VisiblePage(), GetDlgCtrlID(box)), before)
        << "the edit is still shown";
}

TEST_F(PanelFrameTest, SessionEndClosesAndNeverRefuses) {
    Panel panel;
    StartPanel(panel);
    EXPECT_EQ(SendMessageA(panel.Frame(), WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
    EXPECT_EQ(SendMessageA(panel.Frame(), WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_TRUE(IsWindow(panel.Frame()));
    // A session end that is not going ahead leaves the panel open.
    SendMessageA(panel.Frame(), WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP);
    EXPECT_TRUE(IsWindow(panel.Frame()));
    SendMessageA(panel.Frame(), WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    DWORD code = 99;
    ASSERT_TRUE(panel.WaitForExit(pdl::test::kHungMs, &code));
    EXPECT_EQ(code, 0u);
}

TEST_F(PanelFrameTest, LanguageSwitchRebuildsUnlessSettingsPending) {
    Panel panel;
    StartPanel(panel);
    const UINT loadLanguage = RegisterWindowMessageA("pct_LOADLANGUAGE");
    HWND before = panel.FrameDialog();
    // Nothing pending: the frame dialog is made anew (no pack to drop here).
    DWORD_PTR answer = 0;
    ASSERT_TRUE(
        SendMessageTimeoutA(panel.Frame(), loadLanguage, 0, 1, SMTO_NORMAL, pdl::test::kHungMs, &answer));
    EXPECT_EQ(answer, 1u);
    HWND after = panel.FrameDialog();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_STREQ(PageName(panel.VisiblePage()), "view");

    // A pending setting: only the notice, and the setting stays pending.
    HWND box = GetDlgItem(panel.VisiblePage(), platform_.vista ? kHideInactive : kLargeIcons);
    SendMessageA(box, BM_CLICK, 0, 0);
    ASSERT_TRUE(panel.ApplyEnabled());
    PostMessageA(panel.Frame(), loadLanguage, 0, 1);
    HWND notice = WaitForDialog(panel);
    ASSERT_TRUE(notice);
    EXPECT_NE(DialogText(notice).find("the next time it is started"), std::string::npos);
    PostMessageA(notice, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitGone(notice));
    EXPECT_EQ(panel.FrameDialog(), after);
    EXPECT_TRUE(panel.ApplyEnabled());
}

// A copy of the panel in a folder of its own, with PDLApp beside it.
std::string InstallCopy(const pdl::test::TempDir& folder) {
    const std::string panel = folder.File("PDLPanel.exe");
    EXPECT_TRUE(CopyFileA(PanelPath().c_str(), panel.c_str(), FALSE));
    EXPECT_TRUE(CopyFileA(BinaryPath("panel/PDLApp.dll").c_str(), folder.File("PDLApp.dll").c_str(),
                          FALSE));
    return panel;
}

// The panel takes its pack only when PDLApp reports one in use; a language switch
// drops it or loads it again and rebuilds the frame in that language.
TEST_F(PanelFrameTest, LanguagePackFollowsPdlAppAndTheSwitch) {
    pdl::test::TempDir folder;
    const std::string program = InstallCopy(folder);
    ASSERT_TRUE(CopyFileA(BinaryPath("tests/panel/panel_pack.dll").c_str(),
                          folder.File("PDLpanel.lpk").c_str(), FALSE));
    const char* kPackTitle = "Pictora Deskline (Sprachpaket)";
    {
        SCOPED_TRACE("no PDLApp pack: own texts");
        Panel panel;
        ASSERT_TRUE(panel.Start("", program));
        ASSERT_TRUE(panel.WaitForFrame());
        EXPECT_EQ(WindowText(panel.Frame()), "Pictora Deskline");
    }
    ASSERT_TRUE(CopyFileA(BinaryPath("tests/common/packs/pdlapp_pack_current.dll").c_str(),
                          folder.File("PDLapp.lpk").c_str(), FALSE));
    Panel panel;
    ASSERT_TRUE(panel.Start("", program));
    ASSERT_TRUE(panel.WaitForFrame());
    EXPECT_EQ(WindowText(panel.Frame()), kPackTitle);
    EXPECT_EQ(static_cast<size_t>(TabCtrl_GetItemCount(panel.Tabs())),
              platform_.SixTabs() ? 6u : 7u);

    const UINT loadLanguage = RegisterWindowMessageA("pct_LOADLANGUAGE");
    struct Step {
        WPARAM load;
        const char* title;
    } steps[] = {{0, "Pictora Deskline"}, {1, kPackTitle}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.load);
        HWND before = panel.FrameDialog();
        DWORD_PTR answer = 0;
        ASSERT_TRUE(SendMessageTimeoutA(panel.Frame(), loadLanguage, step.load, 1, SMTO_NORMAL,
                                        pdl::test::kHungMs, &answer));
        EXPECT_EQ(answer, 1u);
        EXPECT_EQ(WindowText(panel.Frame()), step.title);
        EXPECT_NE(panel.FrameDialog(), before) << "the frame dialog is made anew";
        EXPECT_STREQ(PageName(panel.VisiblePage()), "view");
    }
}

// Without the desktop's list view the panel closes at start.
TEST(PanelStartTest, ClosesWithoutDesktopListView) {
    for (const char* stopAt : {"", "defview"}) {
        SCOPED_TRACE(*stopAt ? stopAt : "no desktop at all");
        pdl::test::DesktopHost desktop;
        if (*stopAt) {
            pdl::test::DesktopHostOptions options;
            options.stopAt = stopAt;
            ASSERT_TRUE(desktop.Start(options));
        }
        Panel panel;
        ASSERT_TRUE(panel.Start());
        DWORD code = 99;
        ASSERT_TRUE(panel.WaitForExit(pdl::test::kHungMs, &code));
        EXPECT_EQ(code, 0u);
        desktop.Stop();
    }
}

// Host mode loads PDLSys.dll from the installation folder and drives it through
// its COM interfaces; a stand-in extension there records each call.
std::string ReadProbe(const char* name) {
    char text[512] = {};
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\PDLTest\\HostProbe", name, RRF_RT_REG_SZ,
                     nullptr, text, &size) != ERROR_SUCCESS)
        return "(none)";
    return text;
}

TEST(PanelHostModeTest, DrivesTheExtensionForTheObjectAndExits) {
    pdl::test::TempDir folder;
    const std::string panel = InstallCopy(folder);
    ASSERT_TRUE(CopyFileA(BinaryPath("tests/panel/host_probe.dll").c_str(),
                          folder.File("PDLSys.dll").c_str(), FALSE));
    const std::string object = folder.File("an object.txt");
    ASSERT_TRUE(pdl::test::WriteFileBytes(object, {'x'}));

    struct Case {
        const char* queryResult;
        const char* invoke;
    } cases[] = {
        {"1", "cb=36|verb=0"}, {"0", "(none)"}, // no "Appearance" command: nothing is invoked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queryResult);
        pdl::test::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\PDLTest\\HostProbe");
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\PDLTest\\HostProbe", 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "QueryResult", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.queryResult),
                       2);
        RegCloseKey(key);

        Panel run;
        ASSERT_TRUE(run.Start("-cm -obj:\"" + object + "\"", panel));
        DWORD code = 99;
        ASSERT_TRUE(run.WaitForExit(pdl::test::kHungMs, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(ReadProbe("DllGetClassObject"), "1");
        EXPECT_EQ(ReadProbe("Initialize"), object + "|data=0|key=0");
        EXPECT_EQ(ReadProbe("QueryContextMenu"), "menu=0|0|0|0|0");
        EXPECT_EQ(ReadProbe("InvokeCommand"), c.invoke);
        EXPECT_EQ(ReadProbe("Released"), "1");
    }
    pdl::test::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\PDLTest\\HostProbe");
}

} // namespace
