// PDLDisp loaded into the desktop host as the shell loads it: its answers to the
// component messages, its two hooks, a second load, unloading, and the order in
// which it lets go when the desktop is destroyed.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "desktop/messages_win.h"
#include "tests/desktop/disp_support_win.h"
#include "tests/fixtures/desktop_host/desktop_host_protocol.h"

using namespace pdl::test;
using namespace pdl::test::disp;

namespace {

class DispLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        ClearTextColors();
        SetAnimation(false);
    }
    void TearDown() override { host.Stop(); }
    HWND ListView() const { return host.ListView(); }
    bool Hooked(const char* which) const {
        return host.ListRequest(std::string("proc ") + which) == 0;
    }
    DesktopHost host;
};

TEST_F(DispLifecycle, LoadedAsTheShellLoadsItAndAnswersEveryMessage) {
    ASSERT_TRUE(StartWithComponent(host));
    // Wine's SHLoadInProc makes the object in the caller: the component's
    // class factory entry ran in the host and said "no class", as it always does.
    EXPECT_EQ(static_cast<HRESULT>(DISP_E_MEMBERNOTFOUND), host.LoadResult());
    HWND lv = ListView();
    ASSERT_NE(nullptr, lv);
    EXPECT_TRUE(Hooked("listview"));
    // Without the Animation key the parent is left alone.
    EXPECT_FALSE(Hooked("defview"));

    EXPECT_EQ(7777, SendTo(lv, "pdl_PING"));
    EXPECT_EQ(7777, SendTo(lv, "pdl_RELOAD"));
    EXPECT_EQ(1, SendTo(lv, "pdl_GETFOCUSITEM")); // the host focuses item 1
    EXPECT_EQ(1, SendTo(lv, "pdl_ANICHANGE", 0, -1));
    EXPECT_EQ(1, SendTo(lv, "pdl_ANICHANGE", 0, 0));
    // Not in heartbeat mode (nothing hooked the list view before): the list view
    // itself answers.
    EXPECT_EQ(0, SendTo(lv, "pdl_HEARTBEAT"));

    // A second load changes nothing.
    EXPECT_EQ(static_cast<HRESULT>(DISP_E_MEMBERNOTFOUND),
              host.ShLoadInProcInHost(pdl::kClsidPdlDispText));
    EXPECT_TRUE(Hooked("listview"));
    EXPECT_EQ(7777, SendTo(lv, "pdl_PING"));

    EXPECT_EQ(1, SendTo(lv, "pdl_UNLOADSUPPORT"));
    EXPECT_EQ(1, host.ListRequest("proc listview"));
    // Unhooked: the list view answers the ping itself.
    EXPECT_EQ(0, SendTo(lv, "pdl_PING"));
    // Loading again attaches again.
    host.ShLoadInProcInHost(pdl::kClsidPdlDispText);
    EXPECT_EQ(7777, SendTo(lv, "pdl_PING"));
}

TEST_F(DispLifecycle, FocusItemIsMinusOneWithoutAFocusedItem) {
    DesktopHostOptions options;
    options.focusItem = -1;
    ASSERT_TRUE(StartWithComponent(host, options));
    EXPECT_EQ(-1, SendTo(ListView(), "pdl_GETFOCUSITEM"));
}

TEST_F(DispLifecycle, AnimationKeyHooksTheParentAndAniSupportSwitchesIt) {
    SetAnimation(true, 1);
    ASSERT_TRUE(StartWithComponent(host));
    HWND lv = ListView();
    EXPECT_TRUE(Hooked("listview"));
    EXPECT_TRUE(Hooked("defview"));
    // Off takes the parent hook out, on puts it back.
    SendTo(lv, "pdl_ANISUPPORT", 0, 0);
    EXPECT_FALSE(Hooked("defview"));
    EXPECT_TRUE(Hooked("listview"));
    SendTo(lv, "pdl_ANISUPPORT", 1, 2);
    EXPECT_TRUE(Hooked("defview"));
    // Unloading takes both out.
    EXPECT_EQ(1, SendTo(lv, "pdl_UNLOADSUPPORT"));
    EXPECT_FALSE(Hooked("defview"));
    EXPECT_FALSE(Hooked("listview"));
    EXPECT_EQ(0, SendTo(lv, "pdl_PING"));
}

TEST_F(DispLifecycle, WithoutAnimationKeyAniSupportOnHooksTheParent) {
    ASSERT_TRUE(StartWithComponent(host));
    EXPECT_FALSE(Hooked("defview"));
    SendTo(ListView(), "pdl_ANISUPPORT", 1, 1);
    EXPECT_TRUE(Hooked("defview"));
}

TEST_F(DispLifecycle, HookKeptUnderAnotherModulesAnswersReachableAndReloads) {
    ASSERT_TRUE(StartWithComponent(host));
    HWND lv = ListView();
    // Another module subclasses the list view over the component.
    ASSERT_EQ(S_OK, host.SubclassListViewNow());
    EXPECT_EQ(7777, SendTo(lv, "pdl_PING"));
    EXPECT_EQ(1, SendTo(lv, "pdl_UNLOADSUPPORT"));
    // The component could not take itself out without dropping the other
    // module's hook: it stays in the chain, unhooked.
    EXPECT_EQ(3333, SendTo(lv, "pdl_PING"));
    EXPECT_EQ(7777, SendTo(lv, "pdl_RELOAD"));
    EXPECT_EQ(7777, SendTo(lv, "pdl_PING"));
    // Messages still flow through both hooks once (no loop).
    EXPECT_GE(host.Received("pdl_PING"), 3);
    EXPECT_EQ(1, SendTo(lv, "pdl_UNLOADSUPPORT"));
    EXPECT_EQ(3333, SendTo(lv, "pdl_PING"));
}

TEST_F(DispLifecycle, HeartbeatModeWhenTheListViewWasSubclassedBefore) {
    DesktopHostOptions options;
    options.record = true; // the host's hook stands for the shell's own module
    ASSERT_TRUE(StartWithComponent(host, options));
    HWND lv = ListView();
    EXPECT_EQ(7777, SendTo(lv, "pdl_PING"));
    EXPECT_EQ(7777, SendTo(lv, "pdl_HEARTBEAT"));
}

TEST_F(DispLifecycle, LostHookIsFoundByTheHeartbeatAndPutBack) {
    SetAnimation(true, 1); // the parent hook carries the heartbeat check
    SetTextColors(1, 0x0000FFFF, 0);
    DesktopHostOptions options;
    options.record = true; // heartbeat mode: the list view was subclassed before
    ASSERT_TRUE(StartWithComponent(host, options));
    HWND lv = ListView();
    ASSERT_EQ(7777, SendTo(lv, "pdl_PING"));
    // Another module drops every subclass and resets the caption color.
    ASSERT_EQ(S_OK, host.ListRequest("resetproc"));
    SendMessageA(lv, LVM_SETTEXTCOLOR, 0, 0x00123456);
    EXPECT_EQ(0, SendTo(lv, "pdl_PING"));
    // The desktop gets the focus: the heartbeat goes unanswered and the
    // component hooks the list view again, with its colors.
    ASSERT_TRUE(host.Focus("defview"));
    EXPECT_EQ(7777, SendTo(lv, "pdl_PING"));
    EXPECT_EQ(0x0000FFFFu, TextColor(lv));
    EXPECT_EQ(1, SendTo(lv, "pdl_UNLOADSUPPORT"));
    EXPECT_EQ(0, SendTo(lv, "pdl_PING"));
}

TEST_F(DispLifecycle, BothHooksAreOutBeforeTheShellHandlesWmDestroy) {
    SetAnimation(true, 1);
    TempDir dir;
    std::string report = dir.File("report.txt");
    DesktopHostOptions options;
    options.record = true;
    options.reportFile = report;
    ASSERT_TRUE(StartWithComponent(host, options));
    EXPECT_TRUE(Hooked("defview"));
    EXPECT_EQ(7777, SendTo(ListView(), "pdl_PING"));
    EXPECT_TRUE(host.Stop());
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("defview-restored=1")) << text.str();
    EXPECT_NE(std::string::npos, text.str().find("listview-restored=1")) << text.str();
}

TEST_F(DispLifecycle, NoDesktopMeansNothingHookedAndNoCrash) {
    DesktopHostOptions options;
    options.stopAt = "defview";
    ASSERT_TRUE(StartWithComponent(host, options));
    EXPECT_TRUE(host.Running());
    EXPECT_EQ(static_cast<HRESULT>(DISP_E_MEMBERNOTFOUND), host.LoadResult());
}

} // namespace
