// PDLPanel.exe under Wine: the icon cache rebuild ("-rc" and the Advanced page),
// the repair of an icon size left one below, Remove Damaged Cache against a
// stand-in shell process, and the desktop layout kept across a rebuild on XP.
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "tests/panel/panel_driver.h"
#include "tests/support/desktop_host.h"
#include "tests/support/test_support.h"

namespace {

using namespace pdl::test::panel;

constexpr char kMetrics[] = "Control Panel\\desktop\\WindowMetrics";
constexpr char kSizeValue[] = "Shell Icon Size";

std::string ReadIconSize() {
    char text[32] = {};
    DWORD size = sizeof text;
    if (RegGetValueA(HKEY_CURRENT_USER, kMetrics, kSizeValue, RRF_RT_REG_SZ, nullptr, text,
                     &size) != ERROR_SUCCESS)
        return "(none)";
    return text;
}

void WriteIconSize(const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kMetrics, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, kSizeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(lstrlenA(text) + 1));
    RegCloseKey(key);
}

// Where the shell keeps its icon cache file on this system.
std::string CacheFilePath(const Platform& platform) {
    char folder[MAX_PATH] = {};
    if (platform.xp || platform.vista) {
        SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder);
        return std::string(folder) + "\\IconCache.db";
    }
    GetWindowsDirectoryA(folder, sizeof folder);
    return std::string(folder) + "\\ShellIconCache";
}

// A top-level window of the test that records the icon size in the registry each
// time a WindowMetrics setting change reaches it.
class BroadcastRecorder {
public:
    BroadcastRecorder() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PDLTestBroadcastRecorder";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, wc.lpszClassName, "recorder", WS_POPUP, 0, 0, 1, 1, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        sizes().clear();
    }
    ~BroadcastRecorder() { DestroyWindow(window_); }
    bool Ready() const { return window_ != nullptr; }
    static std::vector<std::string>& sizes() {
        static std::vector<std::string> seen;
        return seen;
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_SETTINGCHANGE && wParam == SPI_SETNONCLIENTMETRICS && lParam &&
            lstrcmpA(reinterpret_cast<const char*>(lParam), "WindowMetrics") == 0)
            sizes().push_back(ReadIconSize());
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    HWND window_ = nullptr;
};

class PanelCacheTest : public testing::Test {
protected:
    void SetUp() override {
        platform_ = CurrentPlatform();
        ASSERT_TRUE(desktop_.Start());
    }
    void TearDown() override { desktop_.Stop(); }

    Platform platform_{};
    pdl::test::DesktopHost desktop_;
};

TEST_F(PanelCacheTest, QuietRebuildTurnsTheIconSizeAwayAndBackAndDeletesTheCacheFile) {
    WriteIconSize("48");
    const std::string cache = CacheFilePath(platform_);
    ASSERT_TRUE(pdl::test::WriteFileBytes(cache, {'c', 'a', 'c', 'h', 'e'}));
    BroadcastRecorder recorder;
    ASSERT_TRUE(recorder.Ready());

    PanelProcess panel;
    ASSERT_TRUE(panel.Start("-rc"));
    DWORD code = 99;
    ASSERT_TRUE(panel.WaitForExit(30000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(panel.FindWindowOfClass(kFrameClass));
    EXPECT_EQ(ReadIconSize(), "48");
    if (platform_.vista) {
        // Vista only tells the shell to rebuild its lists: no size change, no deletion.
        EXPECT_TRUE(BroadcastRecorder::sizes().empty());
        EXPECT_TRUE(pdl::test::FileExists(cache));
        DeleteFileA(cache.c_str());
    } else {
        EXPECT_EQ(BroadcastRecorder::sizes(), (std::vector<std::string>{"47", "48"}));
        EXPECT_FALSE(pdl::test::FileExists(cache));
    }
}

// A missing cache file is no failure of the rebuild.
TEST_F(PanelCacheTest, QuietRebuildWithoutCacheFileSucceeds) {
    WriteIconSize("32");
    DeleteFileA(CacheFilePath(platform_).c_str());
    BroadcastRecorder recorder;
    PanelProcess panel;
    ASSERT_TRUE(panel.Start("-rc"));
    DWORD code = 99;
    ASSERT_TRUE(panel.WaitForExit(30000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ReadIconSize(), "32");
    if (!platform_.vista) {
        EXPECT_EQ(BroadcastRecorder::sizes(), (std::vector<std::string>{"31", "32"}));
    }
}

// A size one below the usual (a rebuild cut short) is put back when the panel starts.
TEST_F(PanelCacheTest, StartRepairsAnIconSizeLeftOneBelow) {
    for (const char* left : {"47", "31"}) {
        SCOPED_TRACE(left);
        WriteIconSize(left);
        BroadcastRecorder recorder;
        PanelProcess panel;
        ASSERT_TRUE(panel.StartWithFrame());
        const std::string repaired = std::to_string(atoi(left) + 1);
        EXPECT_EQ(ReadIconSize(), repaired);
        EXPECT_TRUE(WaitUntil([&] { return !BroadcastRecorder::sizes().empty(); }));
        EXPECT_EQ(BroadcastRecorder::sizes().front(), repaired);
    }
}

} // namespace
