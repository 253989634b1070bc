#include "panel/apply_pass.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pdl::panel {
namespace {

// Records every call of the pass in order. Like the panel's items, an item
// whose write the shell only sees after a cache rebuild says so when written.
class RecordingTarget : public ApplyTarget {
public:
    struct Item {
        ItemKind kind;
        bool pending;
        bool fails;
        bool needsRebuild = false;
    };
    std::vector<Item> items;
    std::vector<std::string> calls;
    bool failSpacing = false;
    bool rebuildNeeded = false;

    // Built by hand: GCC 12 warns falsely on assigning an initializer list here.
    void SetItems(std::initializer_list<Item> list) {
        items.clear();
        for (const Item& item : list)
            items.push_back(item);
    }

    int ItemCount() override { return static_cast<int>(items.size()); }
    bool ItemPending(int i) override { return items[i].pending; }
    ItemKind KindOf(int i) override { return items[i].kind; }
    bool WriteItem(int i) override {
        calls.push_back("item" + std::to_string(i));
        if (items[i].fails)
            return false;
        rebuildNeeded = rebuildNeeded || items[i].needsRebuild;
        return true;
    }
    void ClearItemChange(int i) override { items[i].pending = false; }
    void SendAnimationOff() override { calls.push_back("anioff"); }
    bool WriteColorDepth() override { return Log("depth"); }
    bool WriteHideInactiveIcons() override { return Log("hide"); }
    bool WriteLargeIcons() override { return Log("large"); }
    bool WriteDesktopIcons() override { return Log("deskicons"); }
    bool WriteDesktopSupport() override { return Log("desktop"); }
    bool WriteSpacingAndFont() override { return Log("spacing") && !failSpacing; }
    bool WriteAnimationSettings(bool sendFinal) override {
        return Log(sendFinal ? "animation+final" : "animation");
    }
    void ReportError() override { calls.push_back("error"); }
    void NotifyImagesChanged() override { calls.push_back("notify"); }
    void ReloadCursors() override { calls.push_back("cursors"); }
    void BroadcastMetricsChange() override { calls.push_back("metrics"); }
    void TakeLayoutSnapshot() override { calls.push_back("snap"); }
    void RestoreLayoutSnapshot() override { calls.push_back("restore"); }
    void FreeLayoutSnapshot() override { calls.push_back("free"); }
    bool RebuildNeeded() override { return rebuildNeeded; }
    void RebuildCache() override {
        calls.push_back("rebuild");
        rebuildNeeded = false;
    }
    void DeleteShellIconCache() override { calls.push_back("delcache"); }
    void RestartShell() override { calls.push_back("restartshell"); }
    void AskRestartWindows() override { calls.push_back("reboot?"); }

    std::string Joined() const {
        std::string s;
        for (const std::string& c : calls)
            s += (s.empty() ? "" : " ") + c;
        return s;
    }

private:
    // Returns true so that a step can log itself and report success in one expression.
    bool Log(const char* name) {
        calls.push_back(name);
        return true;
    }
};

TEST(ApplyPassTest, NothingPendingOnlyDeletesCacheFile) {
    PanelSettings s;
    RecordingTarget t;
    t.SetItems({{ItemKind::StockIcon, false, false}});
    const ApplyResult r = RunApplyPass(s, ApplyContext{}, t);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(t.Joined(), "delcache");
}

TEST(ApplyPassTest, StepsRunInOrder) {
    PanelSettings s;
    s.desktopPageCreated = true;
    s.fontPageCreated = true;
    s.animationOn.Load(true);
    s.animation.Load(2);
    s.colorDepth.edited = 16;
    s.hideInactiveIcons.edited = true;
    s.largeIcons.edited = true;
    s.trayIcon.edited = true;
    s.spacingX.edited = 1;
    s.overlays[kOverlayShortcut] = kOverlayChanged;
    // Matches the two pending items below. The first item is not pending, so "item0" must be
    // absent from the log.
    s.changedItems = 2;
    RecordingTarget t;
    t.SetItems({{ItemKind::StockIcon, false, false},
                {ItemKind::StockIcon, true, false},
                {ItemKind::Cursor, true, false}});
    ApplyContext xp;
    xp.xp = true;
    const ApplyResult r = RunApplyPass(s, xp, t);
    EXPECT_FALSE(r.error);
    // The layout snapshot brackets the changes: taken before the first item is written, restored
    // only after the metrics broadcast, then freed. Animation goes off before anything else and
    // its settings are written after the cache file is deleted; the question about restarting
    // Windows comes last.
    EXPECT_EQ(t.Joined(), "anioff snap item1 item2 depth hide large desktop spacing notify cursors "
                          "metrics restore free delcache animation+final reboot?");
    EXPECT_EQ(s.changedItems, 0);
    EXPECT_FALSE(SettingsPending(s, {true, false}));
    // The entry held the changed flag and nothing else, so it is 0 once the pass has cleared the
    // flag.
    EXPECT_EQ(s.overlays[kOverlayShortcut], 0u);
}

// However many cursors change, the system reloads them once, after every item.
TEST(ApplyPassTest, CursorsReloadOncePerPass) {
    PanelSettings s;
    s.changedItems = 3;
    RecordingTarget t;
    t.SetItems({{ItemKind::Cursor, true, false},
                {ItemKind::Cursor, true, false},
                {ItemKind::Cursor, true, false}});
    RunApplyPass(s, ApplyContext{}, t);
    // There is no "notify" here: changed cursors alone do not cause the image notification.
    EXPECT_EQ(t.Joined(), "item0 item1 item2 cursors delcache");
}

TEST(ApplyPassTest, FailedItemStaysReportedAfterLaterSuccesses) {
    PanelSettings s;
    s.changedItems = 3;
    RecordingTarget t;
    t.SetItems({{ItemKind::StockIcon, true, false},
                {ItemKind::StockIcon, true, true},
                {ItemKind::StockIcon, true, false}});
    const ApplyResult r = RunApplyPass(s, ApplyContext{}, t);
    EXPECT_TRUE(r.error);
    // The error is reported once, after the last item and not right after item1, and the pass
    // still goes on to the notification and the cache file.
    EXPECT_EQ(t.Joined(), "item0 item1 item2 error notify delcache");
    // The count drops to 0 although item1 failed, in step with the pending flags checked below.
    EXPECT_EQ(s.changedItems, 0);
    for (const auto& item : t.items)
        EXPECT_FALSE(item.pending); // a failed item is not retried on the next pass
}

TEST(ApplyPassTest, PlatformBranches) {
    struct Case {
        const char* name;
        ApplyContext ctx;
        const char* expected;
    } cases[] = {
        // 9x: no image notification, no notification-area option, no snapshot
        {"win9x", {true, false, false}, "item0 large metrics delcache"},
        {"2000", {false, false, false}, "item0 large notify metrics delcache"},
        {"xp", {false, true, false}, "snap item0 hide large notify metrics restore free delcache"},
        {"vista", {false, false, true}, "item0 hide large notify metrics delcache restartshell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelSettings s;
        s.changedItems = 1;
        s.hideInactiveIcons.edited = true;
        s.largeIcons.edited = true;
        s.overlays[kOverlayShare] = kOverlayChanged | 1;
        RecordingTarget t;
        t.SetItems({{ItemKind::StockIcon, true, false}});
        const ApplyResult r = RunApplyPass(s, c.ctx, t);
        EXPECT_EQ(t.Joined(), c.expected);
        EXPECT_FALSE(r.rebuildRan);
    }
}

// A stock icon written on the NT family needs a cache rebuild: it runs in the
// same pass, after every write, whether the need came from this pass's items or
// was left by an earlier one; the rebuild restores the snapshot and frees it.
TEST(ApplyPassTest, RebuildRunsInThePassThatNeedsIt) {
    struct Case {
        const char* name;
        ApplyContext ctx;
        bool earlierNeed, itemNeeds, itemFails;
        const char* expected;
    } cases[] = {
        {"2000, this pass",
         {false, false, false},
         false,
         true,
         false,
         "item0 notify rebuild delcache"},
        {"xp, this pass",
         {false, true, false},
         false,
         true,
         false,
         "snap item0 notify rebuild delcache"},
        {"xp, an earlier pass",
         {false, true, false},
         true,
         false,
         false,
         "snap item0 notify rebuild delcache"},
        {"xp, the item failed",
         {false, true, false},
         false,
         true,
         true,
         "snap item0 error free delcache"},
        {"2000, no need", {false, false, false}, false, false, false, "item0 notify delcache"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelSettings s;
        s.changedItems = 1;
        RecordingTarget t;
        t.rebuildNeeded = c.earlierNeed;
        t.SetItems({{ItemKind::StockIcon, true, c.itemFails, c.itemNeeds}});
        const ApplyResult r = RunApplyPass(s, c.ctx, t);
        EXPECT_EQ(t.Joined(), c.expected);
        const bool rebuilt = c.earlierNeed || (c.itemNeeds && !c.itemFails);
        EXPECT_EQ(r.rebuildRan, rebuilt);
        EXPECT_FALSE(t.rebuildNeeded);
    }
}

TEST(ApplyPassTest, VistaDesktopPageWritesIconsNotSupport) {
    PanelSettings s;
    s.desktopPageCreated = true;
    s.desktopIcons.edited = 1;
    s.desktopSupport.edited = true; // not a Vista setting
    RecordingTarget t;
    ApplyContext vista;
    vista.vista = true;
    RunApplyPass(s, vista, t);
    // Unlike the "vista" row above, this pass does not end with a shell restart; writing the
    // desktop icons alone does not bring one.
    EXPECT_EQ(t.Joined(), "deskicons delcache");
}

// The support box agrees with what was applied but the component does not: the
// desktop step runs to load or unload it.
TEST(ApplyPassTest, ComponentStateDisagreeingWithTheBoxRunsTheDesktopStep) {
    PanelSettings s;
    s.desktopPageCreated = true;
    // Nothing is edited in this test, so the desktop step cannot come from a changed setting.
    s.desktopSupport.Load(true);
    RecordingTarget t;
    RunApplyPass(s, ApplyContext{}, t);
    EXPECT_EQ(t.Joined(), "desktop delcache");
}

TEST(ApplyPassTest, FailedPageWriteIsReported) {
    PanelSettings s;
    s.spacingY.edited = 10;
    RecordingTarget t;
    t.failSpacing = true;
    const ApplyResult r = RunApplyPass(s, ApplyContext{}, t);
    EXPECT_TRUE(r.error);
    // The failure of a settings page takes the same single error report as a failed item, and the
    // cache file is still deleted.
    EXPECT_EQ(t.Joined(), "spacing error delcache");
    EXPECT_FALSE(SettingsPending(s, {})); // the panel stays open with Apply disabled
}

} // namespace
} // namespace pdl::panel
