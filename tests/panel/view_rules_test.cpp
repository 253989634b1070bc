/*
 * Checks the rules behind the panel's view settings: reading and naming an icon depth, mapping
 * depths to the dialog's buttons, cleaning up typed spacings, and turning stored overlay and
 * shield values into choices. The rules are called with plain values and judged by what they
 * return, mostly through tables that sit on the edges of each range. Depth and spacing are also
 * checked in the reverse direction, because a stored value must survive being shown and confirmed.
 */
#include "panel/view_rules.h"

#include <gtest/gtest.h>

#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {
namespace {

TEST(ViewRulesTest, IconDepthTextAndDialog) {
    EXPECT_EQ(ParseIconDepth(nullptr), 4);
    EXPECT_EQ(ParseIconDepth("16"), 16);
    EXPECT_EQ(ParseIconDepth(" 24 "), 24);
    // The whole text must be a positive number. "16bits" is not read as 16, and a number too large
    // for an int must not wrap into some other depth; both fall back to 4, as missing text does.
    for (const char* bad : {"", "x", "16bits", "0", "-8", "99999999999999"})
        EXPECT_EQ(ParseIconDepth(bad), 4) << bad;

    EXPECT_EQ(DepthNameString(4), unsigned{IDS_DEPTH_16});
    EXPECT_EQ(DepthNameString(16), unsigned{IDS_DEPTH_65K});
    EXPECT_EQ(DepthNameString(24), unsigned{IDS_DEPTH_16M});
    EXPECT_EQ(DepthNameString(8), unsigned{IDS_DEPTH_16M}); // "other"

    // The limits are minimums, not exact matches: 23 still behaves like 16, and the third button
    // needs 24 or more.
    struct Case {
        int display;
        unsigned notice;
        bool enabled[kDepthButtons];
    } cases[] = {
        {8, IDS_DEPTH_NOTICE_4, {true, false, false}},
        {16, IDS_DEPTH_NOTICE_16, {true, true, false}},
        {23, IDS_DEPTH_NOTICE_16, {true, true, false}},
        {24, IDS_DEPTH_NOTICE_24, {true, true, true}},
        {32, IDS_DEPTH_NOTICE_24, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(DepthNoticeString(c.display), c.notice);
        for (int b = 0; b < kDepthButtons; ++b)
            EXPECT_EQ(DepthButtonEnabled(b, c.display), c.enabled[b]) << b;
    }
}

// Button 2 covers both 24 and 32, so the button alone cannot give the depth back. DepthAfterDialog
// therefore needs the old depth too: 32 with button 2 stays 32, while 4 with button 2 becomes 24.
TEST(ViewRulesTest, DepthDialogKeepsADepthItOnlyApproximates) {
    EXPECT_EQ(DepthButtonFor(4), 0);
    EXPECT_EQ(DepthButtonFor(16), 1);
    EXPECT_EQ(DepthButtonFor(24), 2);
    EXPECT_EQ(DepthButtonFor(32), 2);
    EXPECT_EQ(DepthAfterDialog(32, 2), 32); // OK without a new choice changes nothing
    EXPECT_EQ(DepthAfterDialog(32, 1), 16);
    EXPECT_EQ(DepthAfterDialog(4, 2), 24);
    EXPECT_EQ(DepthAfterDialog(16, 0), 4);
}

TEST(ViewRulesTest, SpacingEdits) {
    // A number outside 0 to 150 is clamped to the nearer end, while text that is no number brings
    // back the previous spacing. Both cases beep and rewrite the field.
    struct Case {
        const char* text;
        int previous;
        SpacingEdit expected;
    } cases[] = {
        {"43", 10, {43, false, false}},
        {"0", 10, {0, false, false}},
        {"150", 10, {150, false, false}},
        {"200", 10, {150, true, true}},
        {"99999999999999999999", 10, {150, true, true}},
        {"-3", 10, {0, true, true}},
        {"", 12, {12, true, true}},
        {"4x", 12, {12, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SpacingEdit e = ReadSpacingEdit(c.text, c.previous);
        EXPECT_EQ(e.shown, c.expected.shown);
        EXPECT_EQ(e.beep, c.expected.beep);
        EXPECT_EQ(e.rewrite, c.expected.rewrite);
    }
    // Stored spacings as shown beside a 32-pixel icon.
    EXPECT_EQ(ShownSpacing(75, 32), 43);
    // The shown spacing is the stored one less the icon size, held to 0 to 150: 75 - 32 is 43, and
    // 0 - 32 would be negative.
    EXPECT_EQ(ShownSpacing(0, 32), 0);
    EXPECT_EQ(ShownSpacing(100000, 32), 150);
    // Taking 48 from the smallest int would overflow, so the lower limit has to hold without a
    // wrap to a large positive number, which would show as 150.
    EXPECT_EQ(ShownSpacing(-2147483647 - 1, 48), 0);
    // The step is 16, the difference between 32 and 48 pixel icons: 43 + 16 is 59, and back.
    EXPECT_EQ(SpacingForIconSize(43, true), 59);
    EXPECT_EQ(SpacingForIconSize(59, false), 43);
}

// A fixed lead byte keeps the test independent of the machine's code page.
bool TestLead(unsigned char c) {
    return c == 0x81;
}

// The number after the comma must equal the slot asked about, and a missing value differs from an
// empty one: the first is the default, the second custom.
TEST(ViewRulesTest, OverlayChoices) {
    struct Case {
        const char* value;
        int slot;
        uint32_t choice;
    } cases[] = {
        {nullptr, 29, kOverlayDefault},
        {"C:\\WINDOWS\\SYSTEM32\\SHELL32.DLL,29", 29, kOverlayDefault},
        {"%SystemRoot%\\system32\\shell32.dll,28", 28, kOverlayDefault},
        {"C:\\WINDOWS\\SYSTEM32\\SHELL32.DLL,29", 28, kOverlayCustom}, // the other slot's icon
        {"C:\\ProgramData\\Pictora Deskline\\Installed System Icons\\BLANK.ICO,0", 29,
         kOverlayNone},
        {"C:\\icons\\arrow.ico,0", 29, kOverlayCustom},
        {"", 28, kOverlayCustom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        EXPECT_EQ(OverlayChoiceFor(c.value, c.slot, nullptr), c.choice);
    }
    // A trail byte that reads as a capital letter is not folded into a match.
    EXPECT_EQ(OverlayChoiceFor("C:\\\x81" "Blank.ico,0", 29, TestLead), kOverlayCustom);
    // Without a lead byte test, B is a letter of its own and the ending matches. The literal is
    // split because B is also a hex digit and would join the \x81 escape.
    EXPECT_EQ(OverlayChoiceFor("C:\\\x81" "Blank.ico,0", 29, nullptr), kOverlayNone);

    EXPECT_EQ(ShieldChoiceFor(nullptr), kShieldsOn);
    EXPECT_EQ(ShieldChoiceFor("0"), kShieldsOn);
    EXPECT_EQ(ShieldChoiceFor("1"), kShieldsOff);
    EXPECT_EQ(ShieldChoiceFor("10"), kShieldsOff);
    // An extra bit must not change the text.
    EXPECT_STREQ(ShieldsDownText(kShieldsOff | 0x80), "1");
    EXPECT_STREQ(ShieldsDownText(kShieldsOn), "0");
    // Only slot 29 together with true gives index 2.
    EXPECT_EQ(BlankIconIndex(29, false), 1);
    EXPECT_EQ(BlankIconIndex(28, false), 1);
    EXPECT_EQ(BlankIconIndex(29, true), 2);
    EXPECT_EQ(BlankIconIndex(28, true), 1);
}

} // namespace
} // namespace pdl::panel
