/*
 * Checks the caption color planners as pure functions: each test builds settings from a flag word,
 * passes them with plain values standing for the desktop's state, and compares the returned plan.
 * No window is needed and the tests share no state.
 */
#include "desktop/caption_colors.h"

#include <gtest/gtest.h>

using namespace pdl::desktop;
using pdl::settings::TextColorSettings;

namespace {

// Text and background differ, so a plan that mixes them up fails.
TextColorSettings Colors(uint32_t flags) {
    TextColorSettings c;
    c.flags = flags;
    c.textColor = 0x0000FF;
    c.backgroundColor = 0x00FF00;
    return c;
}

TEST(CaptionColors, ReapplyUnderWebContentFallsBackToTheBackgroundColor) {
    // Bit 4 asks for transparency and bit 2 supplies a color to fall back on; both booleans must
    // be true before the fallback replaces transparency.
    const TextColorSettings c = Colors(4 | 2);
    EXPECT_EQ(kTransparentColor, PlanAttachColors(&c, false, true).background);
    EXPECT_EQ(kTransparentColor, PlanAttachColors(&c, true, false).background);
    EXPECT_EQ(0x00FF00u, PlanAttachColors(&c, true, true).background);
    const TextColorSettings alone = Colors(4);
    EXPECT_FALSE(PlanAttachColors(&alone, true, true).setBackground);
}

TEST(CaptionColors, UnreadableOrDefaultsChangeNothing) {
    EXPECT_FALSE(PlanAttachColors(nullptr, false, false).Any());
    // Bit 8 overrides the other three, so requests pass through unchanged, just as with null
    // settings.
    const TextColorSettings defaults = Colors(8 | 1 | 2 | 4);
    EXPECT_FALSE(PlanAttachColors(&defaults, false, false).Any());
    EXPECT_EQ(0x123u, RewriteTextColorRequest(&defaults, 0x123));
    EXPECT_EQ(0x123u, RewriteBackgroundRequest(&defaults, false, 0x123));
    EXPECT_EQ(0x123u, RewriteTextColorRequest(nullptr, 0x123));
}

TEST(CaptionColors, WebContentSwitchOnlyForTransparentCaptions) {
    const TextColorSettings plain = Colors(1);
    EXPECT_FALSE(PlanWebContentSwitch(&plain, true, 0xABCDEF).Any());
    const TextColorSettings t = Colors(4);
    EXPECT_EQ(0xABCDEFu, PlanWebContentSwitch(&t, true, 0xABCDEF).background);
    EXPECT_EQ(kTransparentColor, PlanWebContentSwitch(&t, false, 0xABCDEF).background);
    const TextColorSettings tb = Colors(4 | 2);
    EXPECT_EQ(0x00FF00u, PlanWebContentSwitch(&tb, true, 0xABCDEF).background);
}

TEST(CaptionColors, UnloadTextIsBlackOnlyWhenTheInvertedDesktopIsNearestBlack) {
    // The second argument is the first with its bits inverted: 0x800000 gives 0x7FFFFF, which is
    // not black, so the text is white.
    EXPECT_EQ(0xFFFFFFu, PlanUnloadColors(0x800000, 0x7FFFFF).text);
    EXPECT_EQ(0x000000u, PlanUnloadColors(0xFFFFFF, 0x000000).text);
    EXPECT_EQ(0x800000u, PlanUnloadColors(0x800000, 0x7FFFFF).background);
}

} // namespace
