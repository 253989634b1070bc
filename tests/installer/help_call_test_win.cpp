// Which help the product asks for: a copy of the panel, PDLApp and PDLSys in one
// folder, as the setup installs them, with a stand-in hhctrl.ocx beside them that
// writes down each HtmlHelpA call. The product finds it as it finds the real one
// (by name, the program's folder first; the test tells Wine to prefer it to its
// own, as Windows does).
#include "resources/PDLPanel/panel_ids.h"
#include "tests/panel/panel_driver_win.h"
#include "tests/support/desktop_host_win.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

namespace pdl::test {
namespace {

constexpr UINT kDisplayToc = 0x0001, kHelpContext = 0x000F;

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

class HelpCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Quillory\\Pictora\\Deskline");
        for (const char* file : {"panel/PDLPanel.exe", "panel/PDLApp.dll", "bin/PDLSys.dll",
                                 "dist/bin/PDLHelp.chm", "tests/installer/hhctrl.ocx"}) {
            const std::string from = BinaryPath(file);
            const std::string name = from.substr(from.find_last_of("\\/") + 1);
            ASSERT_TRUE(::CopyFileA(from.c_str(), install_.File(name).c_str(), FALSE)) << from;
        }
        record_ = io_.File("help.txt");
        ::SetEnvironmentVariableA("PDL_HELP_RECORD", record_.c_str());
    }
    void TearDown() override {
        ::SetEnvironmentVariableA("PDL_HELP_RECORD", nullptr);
        DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Quillory\\Pictora\\Deskline");
    }

    // Call `n` (from 0) written down: "owner class|owner caption|file|command|data".
    std::string WaitForCall(size_t n = 0) {
        std::vector<std::string> lines;
        panel::WaitUntil(
            [&] {
                const std::vector<unsigned char> bytes = ReadFileBytes(record_);
                const std::string text(bytes.begin(), bytes.end());
                lines.clear();
                for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
                     start = end + 1)
                    lines.push_back(text.substr(start, end - start));
                return lines.size() > n;
            });
        return lines.size() > n ? Lower(lines[n]) : "";
    }
    std::string Expected(const char* owner, const char* caption, const char* file, UINT command,
                         DWORD data) {
        return Lower(std::string(owner) + "|" + caption + "|" + install_.File(file) + "|" +
                     std::to_string(command) + "|" + std::to_string(data));
    }

    TempDir install_, io_, objects_;
    std::string record_;
};

// "Help Topics" of the "Help ^" menu opens the contents of the file in the
// installation folder, whatever tab is shown.
TEST_F(HelpCallTest, PanelHelpTopicsOpenTheContents) {
    DesktopHost desktop; // the panel starts only where it finds the desktop's list view
    ASSERT_TRUE(desktop.Start());
    panel::PanelProcess panel;
    ASSERT_TRUE(panel.Start("", install_.File("PDLPanel.exe")));
    ASSERT_TRUE(panel.WaitForFrame() && panel.WaitForPage());
    const std::string caption = panel::WindowText(panel.Frame());
    ::PostMessageA(panel.Frame(), WM_COMMAND, MAKEWPARAM(IDM_HELP_TOPICS, 0), 0);
    EXPECT_EQ(WaitForCall(),
              Expected(panel::kFrameClass, caption.c_str(), "PDLHelp.chm", kDisplayToc, 0));
    ::PostMessageA(panel.Frame(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(panel.WaitForExit());
}

// Without the help file the viewer would show nothing: Help Topics and F1 say
// which file is missing instead, and call no help.
TEST_F(HelpCallTest, MissingHelpFileIsSaidAndNotOpened) {
    ASSERT_TRUE(::DeleteFileA(install_.File("PDLHelp.chm").c_str()));
    const std::string missing = install_.File("PDLHelp.chm") + " is missing.";
    auto saysMissing = [&](HWND box) {
        return panel::DialogText(box).find(missing) != std::string::npos;
    };
    {
        DesktopHost desktop;
        ASSERT_TRUE(desktop.Start());
        panel::PanelProcess panel;
        ASSERT_TRUE(panel.Start("", install_.File("PDLPanel.exe")));
        ASSERT_TRUE(panel.WaitForFrame() && panel.WaitForPage());
        ::PostMessageA(panel.Frame(), WM_COMMAND, MAKEWPARAM(IDM_HELP_TOPICS, 0), 0);
        HWND box = panel.WaitForDialogWhere(saysMissing);
        ASSERT_TRUE(box) << "no message for Help Topics";
        EXPECT_EQ(panel::WindowText(box), "Pictora Deskline");
        ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ::PostMessageA(panel.Frame(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(panel.WaitForExit(15000));
    }
    {
        const std::string folder = objects_.File("Unhelped");
        ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
        panel::PanelProcess panel;
        ASSERT_TRUE(panel.Start("-cm -obj:\"" + folder + "\"", install_.File("PDLPanel.exe")));
        HWND frame = panel.WaitForDialog();
        ASSERT_TRUE(frame);
        HELPINFO info = {sizeof info};
        info.iContextType = HELPINFO_WINDOW;
        info.hItemHandle = frame;
        // The box is modal: F1's message returns once it is closed.
        std::thread f1([&] { ::SendMessageA(frame, WM_HELP, 0, reinterpret_cast<LPARAM>(&info)); });
        HWND box = panel.WaitForDialogWhere(saysMissing);
        EXPECT_TRUE(box) << "no message for F1";
        EXPECT_EQ(panel::WindowText(box), "Pictora");
        ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        f1.join();
        ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_TRUE(panel.WaitForExit(15000));
    }
    EXPECT_TRUE(ReadFileBytes(record_).empty()) << "the help viewer was called";
}

// "More Info..." of the View tab's Icon Color Depth dialog (before XP) opens its
// topic in the window type the panel's dialogs name.
TEST_F(HelpCallTest, IconColorDepthMoreInfoOpensItsTopic) {
    if (panel::CurrentPlatform().xp || panel::CurrentPlatform().vista)
        GTEST_SKIP() << "the color depth row is shown before XP only";
    DesktopHost desktop;
    ASSERT_TRUE(desktop.Start());
    panel::PanelProcess panel;
    ASSERT_TRUE(panel.Start("", install_.File("PDLPanel.exe")));
    ASSERT_TRUE(panel.WaitForFrame() && panel.WaitForPage());
    HWND page = panel.VisiblePage(); // the View tab comes first
    ASSERT_TRUE(page && ::GetDlgItem(page, 211)) << "not the View tab";
    ::PostMessageA(::GetDlgItem(page, 211), BM_CLICK, 0, 0);
    HWND dialog = panel.WaitForDialog();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(panel::WindowText(dialog), "Icon Color Depth");
    ::PostMessageA(::GetDlgItem(dialog, 805), BM_CLICK, 0, 0); // "&More Info..."
    const std::string caption = panel::WindowText(panel.Frame());
    EXPECT_EQ(WaitForCall(), Expected(panel::kFrameClass, caption.c_str(), "PDLHelp.chm>Context",
                                      kHelpContext, 201));
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ::PostMessageA(panel.Frame(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(panel.WaitForExit());
}

// F1 in the Appearance dialog opens its topic (111) of the file beside PDLSys,
// whether the frame or a control of the page has the focus.
TEST_F(HelpCallTest, AppearanceDialogF1OpensItsTopic) {
    const std::string folder = objects_.File("Helped");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    panel::PanelProcess panel;
    ASSERT_TRUE(panel.Start("-cm -obj:\"" + folder + "\"", install_.File("PDLPanel.exe")));
    HWND frame = panel.WaitForDialog();
    ASSERT_TRUE(frame);
    ASSERT_EQ(panel::WindowText(frame), "Helped Appearance");
    HWND page = ::FindWindowExA(frame, nullptr, "#32770", nullptr);
    ASSERT_TRUE(page);
    HWND control = ::GetWindow(page, GW_CHILD);
    ASSERT_TRUE(control);
    // What the keyboard's F1 comes to: WM_HELP to the window with the focus,
    // which the page hands to the frame.
    HELPINFO info = {sizeof info};
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = ::GetDlgCtrlID(control);
    info.hItemHandle = control;
    DWORD_PTR ignored = 0;
    ASSERT_TRUE(::SendMessageTimeoutA(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info),
                                      SMTO_NORMAL, kHungMs, &ignored));
    const std::string topic =
        Expected("#32770", "Helped Appearance", "PDLHelp.chm", kHelpContext, 111);
    EXPECT_EQ(WaitForCall(0), topic);
    info.iCtrlId = 0;
    info.hItemHandle = frame;
    ASSERT_TRUE(::SendMessageTimeoutA(frame, WM_HELP, 0, reinterpret_cast<LPARAM>(&info),
                                      SMTO_NORMAL, kHungMs, &ignored));
    EXPECT_EQ(WaitForCall(1), topic);
    ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(panel.WaitForExit());
}

} // namespace
} // namespace pdl::test
