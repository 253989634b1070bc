/*
 * Checks which edits to PanelSettings turn Apply on and what CommitSettings leaves behind. Each
 * table row edits a default object, asks ApplyEnabled under one set of platform switches, then
 * commits and expects SettingsPending to be false. The other tests cover an edit taken back to its
 * applied value and the overlay bits that survive a commit.
 */
#include "panel/panel_settings.h"

#include <functional>
#include <gtest/gtest.h>

namespace pdl::panel {
namespace {

struct PendingCase {
    const char* name;
    std::function<void(PanelSettings&)> edit;
    bool others, xp, vista; // Apply enabled on 9x/2000, XP, Vista
};

TEST(PanelSettingsTest, ApplyEnablingByPlatform) {
    // Font and desktop edits count only once their page has been created, and some settings count
    // only on certain platforms. An overlay needs the kOverlayChanged bit; a choice of 2 without
    // it enables nothing.
    const PendingCase cases[] = {
        {"nothing", [](PanelSettings&) {}, false, false, false},
        {"changed item", [](PanelSettings& s) { s.changedItems = 1; }, true, true, true},
        {"color depth", [](PanelSettings& s) { s.colorDepth.edited = 16; }, true, true, true},
        {"hide inactive", [](PanelSettings& s) { s.hideInactiveIcons.edited = true; }, false, true,
         true},
        {"large icons", [](PanelSettings& s) { s.largeIcons.edited = true; }, true, true, true},
        {"overlay", [](PanelSettings& s) { s.overlays[kOverlayShield] = kOverlayChanged | 1; },
         true, true, true},
        {"overlay choice only", [](PanelSettings& s) { s.overlays[kOverlayShare] = 2; }, false,
         false, false},
        {"spacing", [](PanelSettings& s) { s.spacingY.edited = 75; }, true, true, true},
        {"font before its page", [](PanelSettings& s) { s.titleFont.edited.weight = 700; }, false,
         false, false},
        {"font",
         [](PanelSettings& s) {
             s.fontPageCreated = true;
             s.titleFont.edited.italic = 1;
         },
         true, true, true},
        {"font face",
         [](PanelSettings& s) {
             s.fontPageCreated = true;
             // One differing character in the face name is enough to count as a font edit.
             s.titleFont.edited.face[0] = 'A';
         },
         true, true, true},
        {"desktop before its page", [](PanelSettings& s) { s.desktopSupport.edited = true; }, false,
         false, false},
        {"desktop support",
         [](PanelSettings& s) {
             s.desktopPageCreated = true;
             s.desktopSupport.edited = true;
         },
         true, true, false},
        {"support on, component not loaded",
         [](PanelSettings& s) {
             s.desktopPageCreated = true;
             // Load sets the applied and edited values together, so there is no edit here; Apply
             // turns on because support is on while componentLoaded is still false.
             s.desktopSupport.Load(true);
         },
         true, true, false},
        {"support off, component loaded",
         [](PanelSettings& s) {
             s.desktopPageCreated = true;
             s.componentLoaded = true;
         },
         true, true, false},
        {"support on, component loaded",
         [](PanelSettings& s) {
             s.desktopPageCreated = true;
             s.desktopSupport.Load(true);
             s.componentLoaded = true;
         },
         false, false, false},
        {"text color",
         [](PanelSettings& s) {
             s.desktopPageCreated = true;
             s.textColor.edited = 0xFFFFFF;
         },
         true, true, false},
        {"animation",
         [](PanelSettings& s) {
             s.desktopPageCreated = true;
             s.animation.edited = 2;
         },
         true, true, false},
        {"desktop icons",
         [](PanelSettings& s) {
             s.desktopPageCreated = true;
             s.desktopIcons.edited = 4;
         },
         false, false, true},
        {"panel shortcut",
         [](PanelSettings& s) {
             s.desktopPageCreated = true;
             s.panelShortcut.edited = true;
         },
         false, false, true},
    };
    // Must keep the order of the expected array below: others, XP, Vista. The Vista entry sets
    // both switches.
    const PlatformSwitches platforms[] = {{false, false}, {true, false}, {true, true}};
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool expected[] = {c.others, c.xp, c.vista};
        for (int p = 0; p < 3; ++p) {
            // Each platform needs a fresh object, because the commit below would otherwise absorb
            // the edit before the next check.
            PanelSettings s;
            c.edit(s);
            EXPECT_EQ(ApplyEnabled(s, platforms[p]), expected[p]) << "platform " << p;
            CommitSettings(s);
            // Committing leaves only the changed items pending.
            EXPECT_FALSE(SettingsPending(s, platforms[p]));
        }
    }
}

TEST(PanelSettingsTest, EditBackToAppliedIsNotPending) {
    PanelSettings s;
    s.largeIcons.Load(true);
    // Pending is a comparison with the applied value, not a mark left by editing: going from true
    // to false enables Apply, and going back to true disables it.
    s.largeIcons.edited = false;
    EXPECT_TRUE(ApplyEnabled(s, {}));
    s.largeIcons.edited = true;
    EXPECT_FALSE(ApplyEnabled(s, {}));
}

TEST(PanelSettingsTest, CommitKeepsOverlayChoice) {
    PanelSettings s;
    // The commit drops the changed bit alone: 0x10 | 2 = 0x12 remains.
    s.overlays[kOverlayShortcut] = kOverlayChanged | 0x10 | 2;
    CommitSettings(s);
    EXPECT_EQ(s.overlays[kOverlayShortcut], 0x12u);
}

} // namespace
} // namespace pdl::panel
