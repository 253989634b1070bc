/*
 * Checks the byte layouts of the desktop flags, the text colors and the animation value, and how
 * the product's registry path is put together, all in memory without a registry. Fixed bytes are
 * decoded, read through the accessors and in places encoded again, which must give back the same
 * bytes. Setters may change only their own bits, and a buffer of the wrong size is refused before
 * the output is touched.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace pdl::settings;

namespace {

using Bytes = std::vector<unsigned char>;

TEST(SettingsLayoutTest, DesktopFlagsBits) {
    // Support is bit 0 and the tray icon is bit 1. The last case sets every bit except those two,
    // so both accessors must say false.
    struct Case {
        Bytes bytes;
        bool support, tray;
    } cases[] = {
        {{0, 0, 0, 0}, false, false},
        {{1, 0, 0, 0}, true, false},
        {{2, 0, 0, 0}, false, true},
        {{3, 0, 0, 0}, true, true},
        // Bits live in the low byte: a big-endian reading would see them elsewhere.
        {{0, 0, 0, 1}, false, false},
        {{0xFC, 0xFF, 0xFF, 0xFF}, false, false},
    };
    for (const Case& c : cases) {
        DesktopFlags f;
        ASSERT_TRUE(DecodeDesktopFlags(c.bytes.data(), c.bytes.size(), &f));
        EXPECT_EQ(f.SupportEnabled(), c.support) << int(c.bytes[0]) << "," << int(c.bytes[3]);
        EXPECT_EQ(f.TrayIconShown(), c.tray) << int(c.bytes[0]) << "," << int(c.bytes[3]);
        // Encoding again must also return the bits that have no accessor here, such as those of FC
        // FF FF FF; otherwise saving the flags would lose them.
        Bytes back(4);
        ASSERT_TRUE(EncodeDesktopFlags(f, back.data(), back.size()));
        EXPECT_EQ(back, c.bytes);
    }
}

TEST(SettingsLayoutTest, SettersKeepOtherBits) {
    DesktopFlags f;
    // Starting from 0xF0, the tray bit gives 0xF2, support on gives 0xF3 and support off gives
    // 0xF2 again.
    f.bits = 0xF0;
    f.SetTrayIconShown(true);
    f.SetSupportEnabled(true);
    f.SetSupportEnabled(false);
    EXPECT_EQ(f.bits, 0xF2u);

    // Clearing one flag must leave the other one set: the value goes from 4 to 5 and ends at 1.
    TextColorSettings t;
    t.Set(TextColorSettings::kTransparent, true);
    t.Set(TextColorSettings::kCustomTextColor, true);
    t.Set(TextColorSettings::kTransparent, false);
    EXPECT_EQ(t.flags, 1u);
}

TEST(SettingsLayoutTest, TextColorSettingsFieldsAtTheirOffsets) {
    // Three little-endian 32-bit words: flags at offset 0, text color at 4, background color at 8.
    // The flags value 0x0F turns on all four options tested below.
    const Bytes bytes = {0x0F, 0, 0, 0, 0x11, 0x22, 0x33, 0x00, 0xAA, 0xBB, 0xCC, 0x00};
    TextColorSettings t;
    ASSERT_TRUE(DecodeTextColorSettings(bytes.data(), bytes.size(), &t));
    EXPECT_EQ(t.flags, 0x0Fu);
    EXPECT_EQ(t.textColor, 0x00332211u); // COLORREF 0x00BBGGRR, red first in memory
    EXPECT_EQ(t.backgroundColor, 0x00CCBBAAu);
    EXPECT_TRUE(t.Has(TextColorSettings::kCustomTextColor));
    EXPECT_TRUE(t.Has(TextColorSettings::kCustomBackground));
    EXPECT_TRUE(t.Has(TextColorSettings::kTransparent));
    EXPECT_TRUE(t.Has(TextColorSettings::kUseWindowsDefaults));
    Bytes back(12);
    ASSERT_TRUE(EncodeTextColorSettings(t, back.data(), back.size()));
    EXPECT_EQ(back, bytes);
}

TEST(SettingsLayoutTest, AnimationSettingsFields) {
    // The mode sits in bits 0 to 3, "play until end" in bit 8, "do not stop" in bit 11 and the
    // length in milliseconds in the upper 16 bits. Mode 3 with bit 8 and 10000 ms is therefore
    // 0x27100103. The case of 60000 ms without a mode shows that On() follows the mode alone,
    // whatever the other fields hold.
    struct Case {
        uint32_t value;
        AnimationMode mode;
        bool on, untilEnd, doNotStop;
        uint32_t lengthMs;
    } cases[] = {
        {0, AnimationMode::None, false, false, false, 0},
        {1, AnimationMode::Individual, true, false, false, 0},
        {2 | (1u << 11), AnimationMode::All, true, false, true, 0},
        {3 | (1u << 8) | (10000u << 16), AnimationMode::Rotation, true, true, false, 10000},
        {(60000u << 16) | (1u << 8) | (1u << 11), AnimationMode::None, false, true, true, 60000},
        // Bits 4 to 7 are not part of the mode.
        {0xF0, AnimationMode::None, false, false, false, 0},
    };
    for (const Case& c : cases) {
        AnimationSettings a{c.value};
        EXPECT_EQ(a.Mode(), c.mode) << c.value;
        EXPECT_EQ(a.On(), c.on) << c.value;
        EXPECT_EQ(a.PlayUntilEnd(), c.untilEnd) << c.value;
        EXPECT_EQ(a.DoNotStop(), c.doNotStop) << c.value;
        EXPECT_EQ(a.PlayLengthMs(), c.lengthMs) << c.value;
    }
}

TEST(SettingsLayoutTest, AnimationSettersComposeTheValue) {
    AnimationSettings a;
    a.SetMode(AnimationMode::Rotation);
    a.SetPlayLengthMs(10000);
    a.SetPlayUntilEnd(true);
    a.SetDoNotStop(true);
    EXPECT_EQ(a.value, 3u | (1u << 8) | (1u << 11) | (10000u << 16));
    // Going from mode 3 to mode 1 has to clear the old bits first; merely adding the new ones
    // would leave 3.
    a.SetMode(AnimationMode::Individual);
    a.SetPlayUntilEnd(false);
    EXPECT_EQ(a.value, 1u | (1u << 11) | (10000u << 16));
    // Wrapping would turn 70000 into 4464. The mode is read again afterwards because an oversized
    // length must not spill into the lower fields.
    a.SetPlayLengthMs(70000); // does not fit 16 bits: clamped, never wrapped
    EXPECT_EQ(a.PlayLengthMs(), 0xFFFFu);
    EXPECT_EQ(a.ModeBits(), 1u);

    unsigned char bytes[4];
    // 0x2710 is 10000, so the value means mode 3 for ten seconds, and it is stored with its lowest
    // byte first.
    ASSERT_TRUE(EncodeAnimationSettings(AnimationSettings{0x27100003}, bytes, sizeof bytes));
    const unsigned char want[4] = {0x03, 0x00, 0x10, 0x27};
    EXPECT_EQ(0, std::memcmp(bytes, want, 4));
}

TEST(SettingsLayoutTest, WrongSizesAreRejectedAndLeaveTheOutputAlone) {
    const unsigned char data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Four bytes is the only size accepted for both types. Size 8 shows that a longer buffer is
    // refused too, rather than read for its first four bytes.
    for (size_t size : {size_t{0}, size_t{3}, size_t{5}, size_t{8}}) {
        DesktopFlags f;
        f.bits = 0x55;
        EXPECT_FALSE(DecodeDesktopFlags(data, size, &f)) << size;
        EXPECT_EQ(f.bits, 0x55u);
        AnimationSettings a{0x66};
        EXPECT_FALSE(DecodeAnimationSettings(data, size, &a)) << size;
        EXPECT_EQ(a.value, 0x66u);
    }
    // The exact size is 12, so 11 and 13 test the limit from both sides.
    for (size_t size : {size_t{0}, size_t{4}, size_t{11}, size_t{13}, size_t{16}}) {
        TextColorSettings t;
        t.flags = 0x77;
        EXPECT_FALSE(DecodeTextColorSettings(data, size, &t)) << size;
        EXPECT_EQ(t.flags, 0x77u);
    }
    // The size is right here, so only the null pointers can cause the refusal.
    EXPECT_FALSE(DecodeDesktopFlags(nullptr, 4, nullptr));

    // The buffer is one byte short of the 12 that the colors need. It would hold the other two
    // values, but they are told it has 3 bytes, and the size passed in is what counts.
    unsigned char small[11];
    EXPECT_FALSE(EncodeTextColorSettings(TextColorSettings{}, small, sizeof small));
    EXPECT_FALSE(EncodeDesktopFlags(DesktopFlags{}, small, 3));
    EXPECT_FALSE(EncodeAnimationSettings(AnimationSettings{}, small, 3));
}

TEST(SettingsLayoutTest, ProductPath) {
    char out[64];
    // Both a null and an empty subkey name the product key itself, without a trailing backslash.
    ASSERT_TRUE(ProductPath(nullptr, out, sizeof out));
    EXPECT_STREQ(out, "Software\\Quillory\\Pictora\\Deskline");
    ASSERT_TRUE(ProductPath("", out, sizeof out));
    EXPECT_STREQ(out, "Software\\Quillory\\Pictora\\Deskline");
    ASSERT_TRUE(ProductPath(kLastSelectionShellIconsKey, out, sizeof out));
    EXPECT_STREQ(out, "Software\\Quillory\\Pictora\\Deskline\\LastSelection\\Shell Icons");
    // A path that does not fit is refused rather than cut to another key's name.
    char tiny[40];
    // The product key has 34 characters and "\\Desktop" adds 8, so with the terminator 43 bytes
    // are needed and 40 are too few.
    EXPECT_FALSE(ProductPath("Desktop", tiny, sizeof tiny));
}

} // namespace
