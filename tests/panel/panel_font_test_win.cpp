// PDLPanel.exe under Wine: the "Font" tab in the real frame. The sizes a face
// offers, the Apply of the icon title font into the icon metrics, and a stored
// font record that is never written back unless the user changes it.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/panel/panel_driver_win.h"
#include "tests/support/desktop_host_win.h"
#include "tests/support/test_support.h"

namespace {

using namespace pdl::test::panel;

constexpr int kFontTab = 1;
constexpr int kFace = 232, kSize = 234, kBold = 235;
constexpr char kWindowMetrics[] = "Control Panel\\Desktop\\WindowMetrics";

// The stored icon title font, byte for byte; empty when missing.
std::vector<unsigned char> ReadIconFontValue() {
    std::vector<unsigned char> bytes(512);
    DWORD size = static_cast<DWORD>(bytes.size());
    if (RegGetValueA(HKEY_CURRENT_USER, kWindowMetrics, "IconFont", RRF_RT_REG_BINARY, nullptr,
                     bytes.data(), &size) != ERROR_SUCCESS)
        return {};
    bytes.resize(size);
    return bytes;
}

void WriteIconFontValue(const std::vector<unsigned char>& bytes) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kWindowMetrics, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    if (bytes.empty())
        RegDeleteValueA(key, "IconFont");
    else
        RegSetValueExA(key, "IconFont", 0, REG_BINARY, bytes.data(),
                       static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
}

// Asked in wide characters: Wine converts the ANSI form of these messages
// between processes only up to the first character.
std::string ComboText(HWND combo, LRESULT at) {
    wchar_t text[128] = {};
    if (at < 0 || SendMessageW(combo, CB_GETLBTEXTLEN, at, 0) >= 128)
        return {};
    SendMessageW(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    char narrow[256] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

std::vector<std::string> ComboItems(HWND combo) {
    std::vector<std::string> items;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        items.push_back(ComboText(combo, i));
    return items;
}

std::string Selected(HWND combo) {
    return ComboText(combo, SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

int CALLBACK NoteTrueType(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM out) {
    if (type & TRUETYPE_FONTTYPE)
        reinterpret_cast<std::vector<std::string>*>(out)->push_back(lf->lfFaceName);
    return 1;
}

// The TrueType faces this system has, as the panel's combo lists them.
std::vector<std::string> TrueTypeFaces(HWND faceCombo) {
    std::vector<std::string> all;
    LOGFONTA lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExA(dc, &lf, NoteTrueType, reinterpret_cast<LPARAM>(&all), 0);
    ReleaseDC(nullptr, dc);
    std::vector<std::string> listed;
    for (const std::string& face : ComboItems(faceCombo))
        for (const std::string& tt : all)
            if (tt == face) {
                listed.push_back(face);
                break;
            }
    return listed;
}

class PanelFontTest : public testing::Test {
protected:
    void SetUp() override {
        storedFont_ = ReadIconFontValue();
        ASSERT_TRUE(desktop_.Start()) << "the desktop host must run before the panel";
    }
    void TearDown() override {
        panel_.Kill();
        desktop_.Stop();
        WriteIconFontValue(storedFont_);
    }
    HWND OpenFontPage() {
        if (!panel_.StartWithFrame())
            return nullptr;
        panel_.SelectTab(kFontTab);
        HWND page = panel_.VisiblePage();
        return page && GetDlgItem(page, kFace) ? page : nullptr;
    }
    // Posted, as a user's choice arrives; Settle waits for the page's answer.
    bool Choose(HWND page, int comboId, const std::string& text) {
        HWND combo = GetDlgItem(page, comboId);
        const std::vector<std::string> items = ComboItems(combo);
        LRESULT at = -1;
        for (size_t i = 0; i < items.size() && at < 0; ++i)
            if (items[i] == text)
                at = static_cast<LRESULT>(i);
        if (at < 0)
            return false;
        SendMessageA(combo, CB_SETCURSEL, at, 0);
        PostMessageA(page, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        return panel_.Settle();
    }

    std::vector<unsigned char> storedFont_;
    pdl::test::DesktopHost desktop_;
    PanelProcess panel_;
};

TEST_F(PanelFontTest, TrueTypeFaceOffersExactlySixToTwentyFour) {
    HWND page = OpenFontPage();
    ASSERT_TRUE(page);
    const std::vector<std::string> faces = TrueTypeFaces(GetDlgItem(page, kFace));
    ASSERT_FALSE(faces.empty()) << "no TrueType face listed";
    std::vector<std::string> expected;
    for (int size = 6; size <= 24; ++size)
        expected.push_back(std::to_string(size));
    // The first and the last TrueType face: one list whatever the face.
    for (const std::string& face : {faces.front(), faces.back()}) {
        SCOPED_TRACE(face);
        ASSERT_TRUE(Choose(page, kFace, face));
        EXPECT_EQ(ComboItems(GetDlgItem(page, kSize)), expected);
    }
}

TEST_F(PanelFontTest, ApplyWritesTheIconTitleFont) {
    HWND page = OpenFontPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(panel_.ApplyEnabled()) << "an untouched page has nothing to write";
    const std::vector<std::string> faces = TrueTypeFaces(GetDlgItem(page, kFace));
    ASSERT_FALSE(faces.empty());
    const std::string current = Selected(GetDlgItem(page, kFace));
    const std::string face = faces.front() != current ? faces.front() : faces.back();
    ASSERT_TRUE(Choose(page, kFace, face));
    ASSERT_TRUE(Choose(page, kSize, "13"));
    const bool wasBold = IsDlgButtonChecked(page, kBold) == BST_CHECKED;
    PostMessageA(GetDlgItem(page, kBold), BM_CLICK, 0, 0);
    ASSERT_TRUE(panel_.Settle());
    ASSERT_TRUE(panel_.ApplyEnabled());

    PostMessageA(panel_.FrameDialog(), WM_COMMAND, kApply, 0);
    ASSERT_TRUE(panel_.Settle());
    EXPECT_FALSE(panel_.FindWindowOfClass("#32770") &&
                 IsWindowVisible(panel_.FindWindowOfClass("#32770")))
        << "no error message";
    EXPECT_FALSE(panel_.ApplyEnabled());

    // The stored metrics (a LOGFONTW): this process may hold an older copy of
    // the icon metrics, the registry is what every new process reads.
    const std::vector<unsigned char> stored = ReadIconFontValue();
    LOGFONTW lf = {};
    ASSERT_EQ(stored.size(), sizeof lf);
    memcpy(&lf, stored.data(), sizeof lf);
    char storedFace[64] = {};
    WideCharToMultiByte(CP_ACP, 0, lf.lfFaceName, -1, storedFace, sizeof storedFace, nullptr,
                        nullptr);
    EXPECT_EQ(std::string(storedFace), face);
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(lf.lfHeight, -MulDiv(13, dpi, 72));
    EXPECT_EQ(lf.lfWeight, wasBold ? FW_NORMAL : FW_BOLD);
    EXPECT_NE(ReadIconFontValue(), storedFont_) << "the change reached the stored metrics";
}

// A stored record of the wrong size: the page shows a sane font and size, and
// visiting it writes nothing.
TEST_F(PanelFontTest, MalformedStoredFontIsShownSaneAndNotWrittenBack) {
    panel_.Kill();
    desktop_.Stop();
    const std::vector<unsigned char> broken = {1, 2, 3, 4, 5, 6, 7};
    WriteIconFontValue(broken);
    ASSERT_TRUE(desktop_.Start());
    HWND page = OpenFontPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(Selected(GetDlgItem(page, kFace)).empty());
    const std::string size = Selected(GetDlgItem(page, kSize));
    ASSERT_FALSE(size.empty());
    EXPECT_GE(std::stoi(size), 1);
    EXPECT_LE(std::stoi(size), 400);
    EXPECT_FALSE(panel_.ApplyEnabled());
    PostMessageA(panel_.FrameDialog(), WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(panel_.WaitForExit());
    EXPECT_EQ(ReadIconFontValue(), broken);
}

} // namespace
