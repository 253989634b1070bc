// PDLPanel.exe under Wine: the icon cache rebuild ("-rc" and the Advanced page),
// the repair of an icon size left one below, Remove Damaged Cache against a
// stand-in shell process, and the desktop layout kept across a rebuild on XP.
#include <windows.h>
#include <psapi.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "resources/PDLPanel/panel_ids.h"
#include "tests/panel/panel_driver_win.h"
#include "tests/support/desktop_host_win.h"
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

// The size goes one away and back to exactly what it was: a value the user never
// set is gone again afterwards, not left at the size it stood for.
TEST_F(PanelCacheTest, QuietRebuildTurnsTheIconSizeAwayAndBackAndDeletesTheCacheFile) {
    struct Case {
        const char* before; // null: no value
        std::vector<std::string> broadcasts;
    } cases[] = {{"48", {"47", "48"}}, {nullptr, {"31", "(none)"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "no value");
        if (c.before) {
            WriteIconSize(c.before);
        } else {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, kMetrics, 0, KEY_SET_VALUE, &key) == 0) {
                RegDeleteValueA(key, kSizeValue);
                RegCloseKey(key);
            }
        }
        const std::string cache = CacheFilePath(platform_);
        ASSERT_TRUE(pdl::test::WriteFileBytes(cache, {'c', 'a', 'c', 'h', 'e'}));
        BroadcastRecorder recorder;
        ASSERT_TRUE(recorder.Ready());

        PanelProcess panel;
        ASSERT_TRUE(panel.Start("-rc"));
        DWORD code = 99;
        ASSERT_TRUE(panel.WaitForExit(pdl::test::kHungMs, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_FALSE(panel.FindWindowOfClass(kFrameClass));
        EXPECT_EQ(ReadIconSize(), c.before ? c.before : "(none)");
        if (platform_.vista) {
            // Vista only tells the shell to rebuild its lists: no size change, no deletion.
            EXPECT_TRUE(BroadcastRecorder::sizes().empty());
            EXPECT_TRUE(pdl::test::FileExists(cache));
            DeleteFileA(cache.c_str());
        } else {
            EXPECT_EQ(BroadcastRecorder::sizes(), c.broadcasts);
            EXPECT_FALSE(pdl::test::FileExists(cache));
        }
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
    ASSERT_TRUE(panel.WaitForExit(pdl::test::kHungMs, &code));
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

// The Advanced page's buttons: the rebuild says it is done (Vista: notifications
// only, the size untouched), and the System Information dialog shows the system.
TEST_F(PanelCacheTest, AdvancedPageRebuildsAndShowsSystemInformation) {
    WriteIconSize("48");
    BroadcastRecorder recorder;
    PanelProcess panel;
    ASSERT_TRUE(panel.StartWithFrame());
    panel.SelectTab(platform_.SixTabs() ? 5 : 6);
    HWND page = panel.VisiblePage();
    ASSERT_TRUE(page && GetDlgItem(page, 408));
    EXPECT_EQ(WindowText(GetDlgItem(page, 411)).find("(Reboot required)") != std::string::npos,
              !platform_.vista);

    PostMessageA(page, WM_COMMAND, MAKEWPARAM(408, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, 408)));
    HWND done = panel.WaitForDialog();
    ASSERT_TRUE(done);
    EXPECT_NE(DialogText(done).find("Rebuild of system cache complete"), std::string::npos)
        << DialogText(done);
    EXPECT_TRUE(Dismiss(done));
    EXPECT_EQ(ReadIconSize(), "48");
    const std::vector<std::string> expected =
        platform_.vista ? std::vector<std::string>{} : std::vector<std::string>{"47", "48"};
    EXPECT_EQ(BroadcastRecorder::sizes(), expected);

    PostMessageA(page, WM_COMMAND, MAKEWPARAM(404, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, 404)));
    HWND info = panel.WaitForDialog();
    ASSERT_TRUE(info);
    const char* os = platform_.win9x   ? "Windows 98"
                     : platform_.vista ? "Windows Vista"
                     : platform_.xp    ? "Windows XP"
                                       : "Windows 2000";
    EXPECT_NE(DialogText(info).find(os), std::string::npos) << DialogText(info);
    EXPECT_TRUE(Dismiss(info));
}

// Processes of this prefix whose first module is named `name` (case ignored).
std::vector<DWORD> ProcessesNamed(const char* name) {
    std::vector<DWORD> found;
    DWORD ids[1024], bytes = 0;
    if (!EnumProcesses(ids, sizeof ids, &bytes))
        return found;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
        if (!h)
            continue;
        HMODULE first = nullptr;
        DWORD needed = 0;
        char base[MAX_PATH] = {};
        if (EnumProcessModules(h, &first, sizeof first, &needed) &&
            GetModuleBaseNameA(h, first, base, sizeof base) && lstrcmpiA(base, name) == 0)
            found.push_back(ids[i]);
        CloseHandle(h);
    }
    return found;
}

void EndProcesses(const std::vector<DWORD>& ids) {
    for (DWORD id : ids)
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(h, 0);
            WaitForSingleObject(h, pdl::test::kHungMs);
            CloseHandle(h);
        }
}

// Remove Damaged Cache from the Advanced page. Wine's own desktop process is
// named explorer.exe too: it is ended first, so that the stand-in (or nothing)
// is the shell the panel finds.
class RemoveDamagedCacheTest : public PanelCacheTest {
protected:
    void SetUp() override {
        PanelCacheTest::SetUp();
        record_ = folder_.File("reboots.txt");
        SetEnvironmentVariableA("PDL_REBOOT_RECORD", record_.c_str());
        ASSERT_TRUE(panel_.StartWithFrame());
        SetEnvironmentVariableA("PDL_REBOOT_RECORD", nullptr);
        panel_.SelectTab(platform_.SixTabs() ? 5 : 6);
        page_ = panel_.VisiblePage();
        ASSERT_TRUE(page_ && GetDlgItem(page_, 412));
        EndProcesses(ProcessesNamed("explorer.exe"));
        ASSERT_TRUE(ProcessesNamed("explorer.exe").empty());
        cache_ = CacheFilePath(platform_);
        ASSERT_TRUE(pdl::test::WriteFileBytes(cache_, {'c'}));
    }
    void TearDown() override {
        panel_.Kill();
        EndProcesses(ProcessesNamed("explorer.exe"));
        PanelCacheTest::TearDown();
    }

    // The stand-in shell, started from a copy named explorer.exe.
    bool StartStandIn() {
        const std::string program = folder_.File("explorer.exe");
        if (!CopyFileA(pdl::test::BinaryPath("tests/panel/pdl_shell_standin.exe").c_str(),
                       program.c_str(), FALSE))
            return false;
        std::string line = "\"" + program + "\"";
        STARTUPINFOA si = {sizeof si};
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi))
            return false;
        CloseHandle(pi.hThread);
        standIn_ = pi.hProcess;
        standInId_ = pi.dwProcessId;
        return true;
    }

    // The confirmations before the procedure (not on Vista), then its result;
    // `watch` sees the progress dialog while the result is awaited.
    std::string RunFromButton(const std::function<void(HWND)>& watch = {}) {
        PostMessageA(page_, WM_COMMAND, MAKEWPARAM(412, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page_, 412)));
        if (platform_.vista)
            return "";
        for (const char* expected : {"should only be", "Please close any other programs"}) {
            HWND box = panel_.WaitForDialog();
            EXPECT_TRUE(box);
            if (!box)
                return "";
            EXPECT_NE(DialogText(box).find(expected), std::string::npos) << DialogText(box);
            EXPECT_TRUE(Dismiss(box));
        }
        // The progress dialog, then the result.
        HWND result = nullptr;
        WaitUntil(
            [&] {
                HWND box = panel_.WaitForDialog(100);
                if (box && GetDlgItem(box, IDC_PROGRESS_INSPECT) == nullptr)
                    result = box;
                else if (box && watch)
                    watch(box);
                return result != nullptr;
            });
        if (!result)
            return "(no result)";
        const std::string text = DialogText(result);
        Dismiss(result);
        return text;
    }

    std::string Reboots() const {
        const auto bytes = pdl::test::ReadFileBytes(record_);
        return std::string(bytes.begin(), bytes.end());
    }

    pdl::test::TempDir folder_;
    std::string record_, cache_;
    PanelProcess panel_;
    HWND page_ = nullptr;
    HANDLE standIn_ = nullptr;
    DWORD standInId_ = 0;
};

TEST_F(RemoveDamagedCacheTest, EndsTheShellDeletesTheCacheAndRestarts) {
    ASSERT_TRUE(StartStandIn());
    const std::string result = RunFromButton();
    ASSERT_TRUE(PumpUntilSignalled(standIn_)) << "the stand-in shell was not ended";
    DWORD code = 0;
    GetExitCodeProcess(standIn_, &code);
    EXPECT_EQ(code, 1u);
    CloseHandle(standIn_);
    // While the shell is down (on Vista no message marks the end).
    EXPECT_TRUE(WaitUntil([&] { return !pdl::test::FileExists(cache_); }));
    if (platform_.vista) {
        // The shell is started again from the Windows folder.
        EXPECT_TRUE(WaitUntil([&] { return !ProcessesNamed("explorer.exe").empty(); }));
        EXPECT_EQ(Reboots(), "");
    } else {
        EXPECT_NE(result.find("Icon cache removal complete"), std::string::npos) << result;
        // The restart follows the dismissed message: wait until the panel is done.
        ASSERT_TRUE(panel_.Settle());
        EXPECT_EQ(Reboots(), "reboot 6\r\n"); // EWX_REBOOT | EWX_FORCE
    }
}

// Another program holds the cache file until the removal step shows: the file is
// deleted once it lets go, and the removal reports success.
TEST_F(RemoveDamagedCacheTest, ACacheHeldForAMomentIsDeletedOnceLetGo) {
    ASSERT_TRUE(StartStandIn());
    HANDLE held = CreateFileA(cache_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto letGo = [&](HWND progress) {
        if (held != INVALID_HANDLE_VALUE &&
            IsWindowVisible(GetDlgItem(progress, IDC_PROGRESS_REMOVE))) {
            CloseHandle(held);
            held = INVALID_HANDLE_VALUE;
        }
    };
    const std::string result = RunFromButton(letGo);
    if (platform_.vista) {
        if (HWND progress = panel_.WaitForDialogWhere(
                [](HWND w) {
                    return GetDlgItem(w, IDC_PROGRESS_INSPECT) &&
                           IsWindowVisible(GetDlgItem(w, IDC_PROGRESS_REMOVE));
                }))
            letGo(progress);
    }
    const bool stepShown = held == INVALID_HANDLE_VALUE;
    if (!stepShown)
        CloseHandle(held);
    EXPECT_TRUE(stepShown) << "the removal step never showed";
    EXPECT_TRUE(WaitUntil([&] { return !pdl::test::FileExists(cache_); }));
    if (!platform_.vista) {
        EXPECT_NE(result.find("Icon cache removal complete"), std::string::npos) << result;
    }
    EXPECT_TRUE(PumpUntilSignalled(standIn_));
    CloseHandle(standIn_);
}

TEST_F(RemoveDamagedCacheTest, WithoutAShellNothingIsEndedAndNothingRestarts) {
    const std::string result = RunFromButton();
    if (!platform_.vista)
        EXPECT_NE(result.find("unable to remove the icon cache"), std::string::npos) << result;
    else
        EXPECT_TRUE(WaitUntil([&] { return !panel_.FindWindowOfClass("#32770"); }));
    EXPECT_TRUE(pdl::test::FileExists(cache_)) << "the cache stays while no shell was ended";
    EXPECT_EQ(Reboots(), "");
    EXPECT_TRUE(desktop_.Running());
    EXPECT_TRUE(WaitForSingleObject(panel_.Process(), 0) == WAIT_TIMEOUT);
    DeleteFileA(cache_.c_str());
}

// A layout value as the shell writes it: a header, then x, y and an item identifier
// (its size word first) per item.
struct LayoutItem {
    int32_t x, y;
    std::string id;
};

std::vector<unsigned char> LayoutValue(const std::vector<LayoutItem>& items) {
    std::vector<unsigned char> b(16, 0x5A);
    auto put32 = [&b](int32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    for (const LayoutItem& item : items) {
        put32(item.x);
        put32(item.y);
        const size_t cb = item.id.size() + 2;
        b.push_back(static_cast<unsigned char>(cb));
        b.push_back(static_cast<unsigned char>(cb >> 8));
        b.insert(b.end(), item.id.begin(), item.id.end());
    }
    return b;
}

std::string LayoutValueName() {
    int attached = 0;
    for (DWORD i = 0; i < 4; ++i) {
        DISPLAY_DEVICEA device = {};
        device.cb = sizeof device;
        if (!EnumDisplayDevicesA(nullptr, i, &device, 0))
            break;
        if (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)
            ++attached;
    }
    return "ItemPos" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
           std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "(" + std::to_string(attached) + ")";
}

// On XP the rebuild keeps the desktop layout: the shell's fresh copy (written on the
// F5 refresh) is put back after the icon size changes made the shell rearrange.
TEST(PanelLayoutTest, RebuildPutsDesktopItemsBackWhereTheyWere) {
    if (!CurrentPlatform().xp)
        GTEST_SKIP() << "the layout is kept on XP only";
    WriteIconSize("32");
    pdl::test::TempDir folder;
    const std::string recorded = folder.File("recorded.bin"), moved = folder.File("moved.bin");
    // Recorded with four items, of which only three are still on the desktop; the
    // snapshot counts three, so the fourth record ("C") is not used.
    ASSERT_TRUE(pdl::test::WriteFileBytes(
        recorded,
        LayoutValue({{20, 20, "A"}, {20, 120, "gone"}, {300, 200, "B"}, {300, 20, "C"}})));
    // After the change the shell has moved every item.
    ASSERT_TRUE(pdl::test::WriteFileBytes(
        moved, LayoutValue({{600, 400, "A"}, {600, 500, "B"}, {700, 400, "C"}})));
    // The bag as a desktop that has saved its layout before (Wine writes none).
    HKEY bag = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                              "Software\\Microsoft\\Windows\\Shell\\Bags\\1\\Desktop", 0, nullptr,
                              0, KEY_SET_VALUE, nullptr, &bag, nullptr),
              ERROR_SUCCESS);
    const std::vector<unsigned char> stale = LayoutValue({{1, 1, "A"}});
    RegSetValueExA(bag, LayoutValueName().c_str(), 0, REG_BINARY, stale.data(),
                   static_cast<DWORD>(stale.size()));
    RegCloseKey(bag);
    pdl::test::DesktopHostOptions options;
    options.items = {"A", "B", "C"};
    options.freeLayout = true;
    options.layoutValue = LayoutValueName();
    options.layoutOnRefresh = recorded;
    options.layoutOnMetrics = moved;
    pdl::test::DesktopHost desktop;
    ASSERT_TRUE(desktop.Start(options));

    PanelProcess panel;
    ASSERT_TRUE(panel.Start("-rc"));
    DWORD code = 99;
    ASSERT_TRUE(panel.WaitForExit(pdl::test::kHungMs, &code));
    EXPECT_EQ(code, 0u);

    auto position = [&](int item) {
        const LRESULT at = desktop.ListRequest("position " + std::to_string(item));
        return std::to_string(static_cast<short>(LOWORD(at))) + "," +
               std::to_string(static_cast<short>(HIWORD(at)));
    };
    const int farRight = GetSystemMetrics(SM_CXVIRTUALSCREEN) - 2 * 32;
    EXPECT_EQ(position(0), "20,20");
    EXPECT_EQ(position(1), "300,200");
    EXPECT_EQ(position(2), std::to_string(farRight) + ",2") << "its record was not counted";

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER,
                            "Software\\Microsoft\\Windows\\Shell\\Bags\\1\\Desktop", 0,
                            KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    std::vector<unsigned char> value(256);
    DWORD size = static_cast<DWORD>(value.size());
    EXPECT_EQ(
        RegQueryValueExA(key, options.layoutValue.c_str(), nullptr, nullptr, value.data(), &size),
        ERROR_SUCCESS);
    RegCloseKey(key);
    value.resize(size);
    EXPECT_EQ(value, LayoutValue({{20, 20, "A"}, {300, 200, "B"}, {700, 400, "C"}}));
    desktop.Stop();
}

// A shell that does not save its layout again after the flush: the user's layout
// value is not lost.
TEST(PanelLayoutTest, LayoutIsKeptWhenTheShellDoesNotWriteItAgain) {
    if (!CurrentPlatform().xp)
        GTEST_SKIP() << "the layout is kept on XP only";
    WriteIconSize("32");
    const std::vector<unsigned char> saved = LayoutValue({{20, 20, "A"}, {90, 20, "B"}});
    HKEY bag = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                              "Software\\Microsoft\\Windows\\Shell\\Bags\\1\\Desktop", 0, nullptr,
                              0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &bag, nullptr),
              ERROR_SUCCESS);
    const std::string name = LayoutValueName();
    RegSetValueExA(bag, name.c_str(), 0, REG_BINARY, saved.data(),
                   static_cast<DWORD>(saved.size()));
    pdl::test::DesktopHostOptions options;
    options.items = {"A", "B"};
    options.freeLayout = true;
    pdl::test::DesktopHost desktop;
    ASSERT_TRUE(desktop.Start(options));
    PanelProcess panel;
    ASSERT_TRUE(panel.Start("-rc"));
    ASSERT_TRUE(panel.WaitForExit());
    std::vector<unsigned char> value(256);
    DWORD size = static_cast<DWORD>(value.size());
    EXPECT_EQ(RegQueryValueExA(bag, name.c_str(), nullptr, nullptr, value.data(), &size),
              ERROR_SUCCESS);
    RegCloseKey(bag);
    value.resize(size);
    EXPECT_EQ(value, saved);
    desktop.Stop();
}

} // namespace
