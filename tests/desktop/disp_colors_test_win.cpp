// Caption colors in the desktop host's real list view: after attach, after the
// shell asks for its own colors, under web content (stated through the
// component's seam: Wine's SHGetSettings fills nothing), and after unloading.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/desktop/disp_support_win.h"

using namespace pdl::test;
using namespace pdl::test::disp;

namespace {

constexpr COLORREF kNone = CLR_NONE;
constexpr COLORREF kAsked = 0x00123456;   // a text color the shell asks for
constexpr COLORREF kAskedBk = 0x00654321; // a background the shell asks for
constexpr COLORREF kText = 0x0000FFFF;
constexpr COLORREF kBack = 0x00FF0000;
// Real colors here have the form 0x00BBGGRR and CLR_NONE is 0xFFFFFFFF, so this marker can't be
// mistaken for either.
constexpr COLORREF kKeep = 0xFEFEFEFE; // "whatever the list view had"

// One row of settings with the colors expected at each stage. The text, back and webBack fields go
// through Expected() and may hold markers; askedText, askedBack and webAskedBack are compared as
// they stand, so they must be literal colors.
struct ColorCase {
    const char* name;
    uint32_t flags;
    // After attach.
    COLORREF text, back;
    // After the shell's requests (kAsked, kAskedBk) on a plain desktop.
    COLORREF askedText, askedBack;
    // After web content appears, then the shell's background request under it.
    COLORREF webBack, webAskedBack;
};

// Flag 1 sets the text color, 2 the background, 4 makes captions transparent and 8 cancels the
// other three, so the last row expects the same as the first. Transparency beats a background
// until web content appears: with flags 7 the background is CLR_NONE after attach and kBack under
// web content.
const ColorCase kCases[] = {
    {"nothing custom", 0, kKeep, kKeep, kAsked, kAskedBk, kKeep, kAskedBk},
    {"text color", 1, kText, kKeep, kText, kAskedBk, kKeep, kAskedBk},
    {"background", 2, kKeep, kBack, kAsked, kBack, kKeep, kBack},
    {"transparent", 4, kKeep, kNone, kAsked, kNone, 0xD00D, kAskedBk}, // 0xD00D: desktop color
    {"transparent over background", 4 | 2, kKeep, kNone, kAsked, kNone, kBack, kBack},
    {"all three", 1 | 2 | 4, kText, kNone, kText, kNone, kBack, kBack},
    {"windows defaults win", 8 | 1 | 2 | 4, kKeep, kKeep, kAsked, kAskedBk, kKeep, kAskedBk},
};

class DispColors : public ::testing::TestWithParam<ColorCase> {
protected:
    // Runs also when an ASSERT leaves the test early, so the host doesn't outlive its case.
    void TearDown() override { host.Stop(); }
    DesktopHost host;
};

// Turns a marker from the table into a color known only at run time. What counts as "before"
// depends on the stage: the list view's default after attach, but the color left by the shell's
// request once web content appears.
COLORREF Expected(COLORREF want, COLORREF before) {
    if (want == kKeep)
        return before;
    if (want == 0xD00D)
        return GetSysColor(COLOR_BACKGROUND);
    return want;
}

TEST_P(DispColors, FollowTheSettings) {
    const ColorCase& c = GetParam();
    SetAnimation(true, 1);
    // The list view's own colors, without the component.
    DesktopHostOptions plain;
    // A first host without the component supplies the defaults that kKeep stands for after attach.
    // It has to stop before the second one starts, as both use the same fixture member.
    ASSERT_TRUE(host.Start(plain));
    const COLORREF defaultText = TextColor(host.ListView());
    const COLORREF defaultBack = TextBackground(host.ListView());
    host.Stop();

    // With flags 0 the value is deleted instead of written as zeros, so the first row covers a
    // missing setting and sees nothing left over from an earlier test.
    if (c.flags)
        SetTextColors(c.flags, kText, kBack);
    else
        ClearTextColors();
    ASSERT_TRUE(StartWithComponent(host));
    HWND lv = host.ListView();
    // Proves the component has hooked the list view. Without this the "nothing custom" row would
    // pass with no component loaded at all.
    ASSERT_EQ(7777, SendTo(lv, "pdl_PING"));
    EXPECT_EQ(Expected(c.text, defaultText), TextColor(lv)) << "attach";
    EXPECT_EQ(Expected(c.back, defaultBack), TextBackground(lv)) << "attach";

    SendMessageA(lv, LVM_SETTEXTCOLOR, 0, kAsked);
    SendMessageA(lv, LVM_SETTEXTBKCOLOR, 0, kAskedBk);
    EXPECT_EQ(c.askedText, TextColor(lv)) << "shell request";
    // Kept because kKeep in webBack means this color, not the default: with flags 0 the background
    // must still be kAskedBk after web content appears.
    const COLORREF afterRequest = TextBackground(lv);
    EXPECT_EQ(c.askedBack, afterRequest) << "shell request";

    // Web content appears; the switch happens when the table is built.
    ASSERT_EQ(S_OK, host.CallExport("PDLDisp.dll", "PdlDispSetWebContent", 1));
    SendTo(lv, "pdl_ANISUPPORT", 1, 2);
    EXPECT_EQ(Expected(c.webBack, afterRequest), TextBackground(lv)) << "web content";
    SendMessageA(lv, LVM_SETTEXTBKCOLOR, 0, kAskedBk);
    // With transparency alone the shell's color now goes through, while a configured background
    // still replaces it: flags 4 give kAskedBk, flags 6 give kBack.
    EXPECT_EQ(c.webAskedBack, TextBackground(lv)) << "shell request under web content";

    // Web content gone: transparent captions come back.
    ASSERT_EQ(S_OK, host.CallExport("PDLDisp.dll", "PdlDispSetWebContent", 0));
    SendTo(lv, "pdl_ANISUPPORT", 1, 2);
    if (c.flags & 4 && !(c.flags & 8))
        EXPECT_EQ(kNone, TextBackground(lv)) << "web content gone";

    // Unloading leaves plain readable colors, whatever the settings.
    EXPECT_EQ(1, SendTo(lv, "pdl_UNLOADSUPPORT"));
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), TextBackground(lv)) << "unload";
    // Either black or white will do here, since the desktop color depends on the machine.
    // DispUnloadColors fixes the desktop color and checks which one is chosen.
    const COLORREF text = TextColor(lv);
    EXPECT_TRUE(text == 0x000000 || text == 0xFFFFFF) << std::hex << text;
}

INSTANTIATE_TEST_SUITE_P(Flags, DispColors, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ColorCase>& info) {
                             std::string n = info.param.name;
                             // Test names may hold only letters, digits and underscores, so "text
                             // color" becomes "text_color". Case names must stay distinct after
                             // this replacement.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

struct UnloadCase {
    COLORREF desktop;
    COLORREF text;
};

class DispUnloadColors : public ::testing::TestWithParam<UnloadCase> {};

TEST_P(DispUnloadColors, TextIsReadableOnTheDesktopColor) {
    const int element = COLOR_BACKGROUND;
    // The system color is shared by the whole session, so it is remembered here and put back at
    // the end.
    const COLORREF before = GetSysColor(COLOR_BACKGROUND);
    COLORREF color = GetParam().desktop;
    ASSERT_TRUE(SetSysColors(1, &element, &color));
    // A custom text color and transparency are both set, so the test shows that neither survives
    // unloading.
    SetTextColors(1 | 4, kText, kBack);
    DesktopHost host;
    ASSERT_TRUE(StartWithComponent(host));
    HWND lv = host.ListView();
    EXPECT_EQ(1, SendTo(lv, "pdl_UNLOADSUPPORT"));
    EXPECT_EQ(GetParam().desktop, TextBackground(lv));
    EXPECT_EQ(GetParam().text, TextColor(lv));
    host.Stop();
    SetSysColors(1, &element, &before);
}

INSTANTIATE_TEST_SUITE_P(Desktops, DispUnloadColors,
                         ::testing::Values(UnloadCase{0x00800000, 0xFFFFFF},   // dark blue
                                           UnloadCase{0x00FFFFFF, 0x000000},   // white
                                           UnloadCase{0x00000000, 0xFFFFFF})); // black

// A 24-bit gradient picture as a .bmp file.
bool WriteWallpaper(const std::string& path) {
    const int w = 320, h = 240;
    // Bitmap rows are padded to a multiple of 4 bytes. At 320 pixels a row is 960 bytes and needs
    // no padding, but another width might.
    const int row = (w * 3 + 3) & ~3;
    std::vector<unsigned char> b(54 + static_cast<size_t>(row) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    // Pixels start after the 14-byte file header and the 40-byte info header.
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = 24;
    // A positive height means the rows are stored bottom-up, so y = 0 is the bottom of the
    // picture. Blue runs from 80 to 254, green from 0 to 199 across the width, and red alternates
    // between 60 and 120 in 40-pixel squares.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &b[54 + static_cast<size_t>(y) * row + x * 3];
            p[0] = static_cast<unsigned char>(80 + y * 175 / h); // blue rises upwards
            p[1] = static_cast<unsigned char>(x * 200 / w);
            p[2] = static_cast<unsigned char>(60 + ((x / 40 + y / 40) % 2) * 60);
        }
    return WriteFileBytes(path, b);
}

struct ShotCase {
    const char* file;
    uint32_t flags;
    COLORREF text, back;
};

class DispCaptionScreenshot : public ::testing::TestWithParam<ShotCase> {};

TEST_P(DispCaptionScreenshot, OverAWallpaper) {
    const ShotCase& c = GetParam();
    TempDir dir;
    const std::string wallpaper = dir.File("wallpaper.bmp");
    ASSERT_TRUE(WriteWallpaper(wallpaper));
    SetAnimation(false);
    SetTextColors(c.flags, c.text, c.back);
    DesktopHost host;
    DesktopHostOptions options;
    options.wallpaper = wallpaper;
    ASSERT_TRUE(StartWithComponent(host, options));
    HWND lv = host.ListView();
    ASSERT_EQ(7777, SendTo(lv, "pdl_PING"));
    // The transparent row stores 0 as its background, yet CLR_NONE must be reported because flag 4
    // is set.
    EXPECT_EQ(c.flags & 4 ? kNone : c.back, TextBackground(lv));
    EXPECT_EQ(c.text, TextColor(lv));
    // The result is ignored because the call also fails when the folder already exists.
    CreateDirectoryA(BinaryPath("artifacts").c_str(), nullptr);
    // Only the success of the capture is checked; the picture itself is not compared with
    // anything.
    EXPECT_EQ(S_OK, host.ListRequest(std::string("capture ") +
                                     BinaryPath(std::string("artifacts/") + c.file)));
    host.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Captions, DispCaptionScreenshot,
    ::testing::Values(ShotCase{"desktop_captions_custom.png", 1 | 2, 0x0000FFFF, 0x00800000},
                      ShotCase{"desktop_captions_transparent.png", 1 | 4, 0x00FFFFFF, 0}));

} // namespace
