// Animated desktop icons in the desktop host with the desktop folder's own
// items: shortcuts, a folder and a file type given .ani icons, each mode run
// while the test samples the items' squares. Waits are on conditions; rates
// are checked by counting frames against the time that passed.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/desktop/disp_support_win.h"
#include "tests/desktop/ani_files_win.h"
#include "tests/support/pdltool_objects_win.h"
#include "tests/support/window_shot_win.h"

using namespace pdl::test;
using namespace pdl::test::disp;

namespace {

std::string DesktopFolder() {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, path);
    return path;
}

struct Item {
    std::string name; // as the list view shows it
    int frames = 0, first = 0;
    uint32_t rate = 0;
    int index = -1;
    POINT centre = {};
};

template <typename Pred> bool WaitFor(Pred pred, DWORD ms = 20000) {
    const DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start > ms)
            return false;
        Sleep(10);
    }
    return true;
}

class DispAnimation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitialize(nullptr); }

    void SetUp() override {
        ClearTextColors();
        desktop = DesktopFolder();
        ASSERT_FALSE(desktop.empty());
        const std::string dir = desktop + "\\pdlani";
        CreateDirectoryA(dir.c_str(), nullptr);
        // Shortcuts with and without an index, a folder and a file type.
        items = {{"one", 3, 0, 6}, {"two", 4, 1, 12}, {"Three", 3, 3, 6}, {"four", 2, 4, 9}};
        ASSERT_TRUE(WriteFileBytes(dir + "\\one.ani", MakeAni(3, 0, 6)));
        ASSERT_TRUE(WriteFileBytes(dir + "\\two.ani", MakeAni(4, 1, 12, 32, 32)));
        ASSERT_TRUE(WriteFileBytes(dir + "\\four.ani", MakeAni(2, 4, 9, 16)));
        ASSERT_TRUE(MakeShortcut(desktop + "\\one.lnk", dir + "\\one.ani", 0));
        ASSERT_TRUE(MakeShortcut(desktop + "\\two.lnk", dir + "\\two.ani", 3));
        const std::string three = desktop + "\\Three";
        CreateDirectoryA(three.c_str(), nullptr);
        ASSERT_TRUE(WriteFileBytes(three + "\\three.ani", MakeAni(3, 3, 6)));
        WritePrivateProfileStringA(".ShellClassInfo", "IconFile", "three.ani",
                                   (three + "\\desktop.ini").c_str());
        HKEY h = nullptr;
        RegCreateKeyExA(HKEY_CLASSES_ROOT, ".pdlanitest", 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                        nullptr);
        RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("pdlanitest_file"), 16);
        RegCloseKey(h);
        RegCreateKeyExA(HKEY_CLASSES_ROOT, "pdlanitest_file\\DefaultIcon", 0, nullptr, 0, KEY_WRITE,
                        nullptr, &h, nullptr);
        const std::string loc = dir + "\\four.ani";
        RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(loc.c_str()),
                       static_cast<DWORD>(loc.size() + 1));
        RegCloseKey(h);
        ASSERT_TRUE(WriteFileBytes(desktop + "\\four.pdlanitest", {'x'}));
        // The shortcut overlay: a corner mark of our own (Wine's shell32 icon 29
        // is not an overlay and would cover the whole square).
        ASSERT_TRUE(UseCornerOverlay(dir + "\\overlay.ico"));
    }

    void TearDown() override { host.Stop(); }

    void Start(uint32_t animation) {
        SetAnimation(true, animation);
        DesktopHostOptions options;
        options.shellItems = true;
        options.focusItem = -1;
        ASSERT_TRUE(StartWithComponent(host, options));
        ASSERT_EQ(7777, SendTo(host.ListView(), "pdl_PING"));
        for (Item& it : items) {
            it.index = host.FindItem(it.name);
            if (it.index < 0) // the shell may show the extension
                it.index = host.FindItem(it.name + ".pdlanitest");
            ASSERT_GE(it.index, 0) << it.name;
            Locate(it);
        }
    }

    void Locate(Item& it) {
        RECT rc = host.IconRect(it.index);
        it.centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }

    int Sample(const Item& it) const { return PaletteIndex(host.Pixel(it.centre.x, it.centre.y)); }

    // Samples until done() or the deadline; per item the changes seen (palette
    // entries in order, repeats collapsed).
    struct Trace {
        std::vector<int> seen;
        int changes() const { return seen.empty() ? 0 : static_cast<int>(seen.size()) - 1; }
    };
    template <typename Done>
    DWORD Watch(std::vector<Trace>& traces, Done done, DWORD deadlineMs = 30000) {
        traces.assign(items.size(), {});
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < deadlineMs) {
            for (size_t i = 0; i < items.size(); ++i) {
                int p = Sample(items[i]);
                if (p >= 0 && (traces[i].seen.empty() || traces[i].seen.back() != p))
                    traces[i].seen.push_back(p);
            }
            if (done(traces))
                break;
            Sleep(5); // sampling pace only; nothing waits on it
        }
        return GetTickCount() - start;
    }

    // Frames come in the file's order and never faster than its rates. The
    // sampler reads the screen from another process and can miss a frame when
    // the machine is busy, so a step may skip one; playing out of order (or
    // backwards) makes most steps wrong and still fails.
    void ExpectPlayed(const Item& it, const Trace& t, DWORD elapsedMs) {
        ASSERT_GE(t.changes(), 1) << it.name << " did not play";
        int inOrder = 0;
        for (size_t k = 1; k < t.seen.size(); ++k) {
            const int from = t.seen[k - 1] - it.first, to = t.seen[k] - it.first;
            EXPECT_TRUE(from >= 0 && from < it.frames && to >= 0 && to < it.frames)
                << it.name << " shows a picture of another file at step " << k;
            if ((from + 1) % it.frames == to)
                ++inOrder;
        }
        EXPECT_GE(inOrder * 4, t.changes() * 3) << it.name << ": " << inOrder << " of "
                                                << t.changes() << " steps in the file's order";
        const double stepMs = it.rate * 16.0;
        EXPECT_LE(t.changes(), elapsedMs / stepMs * 1.25 + 2) << it.name << " too fast";
    }

    std::string desktop;
    std::vector<Item> items;
    DesktopHost host;
};

constexpr uint32_t kDoNotStop = 1u << 11;

TEST_F(DispAnimation, AllModePlaysEveryAnimatedItemAtItsOwnRate) {
    Start(2 | kDoNotStop);
    std::vector<Trace> traces;
    DWORD elapsed = Watch(traces, [&](const std::vector<Trace>& t) {
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].changes() < 2 * items[i].frames)
                return false;
        return true;
    });
    for (size_t i = 0; i < items.size(); ++i)
        ExpectPlayed(items[i], traces[i], elapsed);
    // The fast ones change more often than the slowest over the same time.
    EXPECT_GT(traces[0].changes(), traces[1].changes());
    // A screenshot mid-play.
    CreateDirectoryA(BinaryPath("artifacts").c_str(), nullptr);
    EXPECT_EQ(S_OK, host.ListRequest("capture " + BinaryPath("artifacts/desktop_animation.png")));
}

TEST_F(DispAnimation, RotationMovesFromItemToItemInListOrder) {
    // Mode 3, 700 ms per item, keeps playing without the focus.
    Start(3 | kDoNotStop | (700u << 16));
    std::vector<const Item*> order;
    for (const Item& it : items)
        order.push_back(&it);
    std::sort(order.begin(), order.end(),
              [](const Item* a, const Item* b) { return a->index < b->index; });
    // Which item is playing: the one whose square changed last.
    std::vector<int> turns;
    std::vector<int> last(items.size(), -2);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 40000 && turns.size() < items.size() + 2) {
        for (size_t i = 0; i < items.size(); ++i) {
            int p = Sample(items[i]);
            if (p >= 0 && p != last[i]) {
                if (last[i] != -2 && (turns.empty() || turns.back() != static_cast<int>(i)))
                    turns.push_back(static_cast<int>(i));
                last[i] = p;
            }
        }
        Sleep(5);
    }
    ASSERT_GE(turns.size(), items.size() + 1) << "the rotation did not go round";
    auto pos = [&](int item) {
        return static_cast<int>(std::find(order.begin(), order.end(), &items[item]) -
                                order.begin());
    };
    for (size_t k = 1; k < turns.size(); ++k)
        EXPECT_EQ((pos(turns[k - 1]) + 1) % static_cast<int>(items.size()), pos(turns[k]))
            << "turn " << k;
}

TEST_F(DispAnimation, PlayUntilEndFinishesEachPassBeforeTheRotationMovesOn) {
    // A play length far shorter than any animation, with play until end.
    Start(3 | kDoNotStop | (1u << 8) | (50u << 16));
    struct Turn {
        int item;
        std::vector<int> seen;
    };
    std::vector<Turn> turns;
    std::vector<int> last(items.size(), -2);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 40000 && turns.size() < items.size() + 2) {
        for (size_t i = 0; i < items.size(); ++i) {
            int p = Sample(items[i]);
            if (p < 0 || p == last[i])
                continue;
            if (last[i] != -2) {
                if (turns.empty() || turns.back().item != static_cast<int>(i))
                    turns.push_back({static_cast<int>(i), {}});
                turns.back().seen.push_back(p);
            }
            last[i] = p;
        }
        Sleep(5);
    }
    ASSERT_GE(turns.size(), items.size() + 1) << "the rotation did not go round";
    // Every turn but the first (sampling began in it) and the last (still
    // running) ran to the item's last frame.
    for (size_t k = 1; k + 1 < turns.size(); ++k) {
        const Item& it = items[turns[k].item];
        EXPECT_EQ(it.first + it.frames - 1, turns[k].seen.back()) << it.name << " turn " << k;
    }
}

// Under web content the shell shapes the list view with a window region; a
// playing item's frames are added to it and taken out again when it stops.
TEST_F(DispAnimation, UnderWebContentFramesShapeTheListViewAndStoppingRestoresIt) {
    Start(0);
    HWND lv = host.ListView();
    Item& it = items[0];
    // A region of two strips that leaves the item's square out.
    const RECT square = host.IconRect(it.index);
    const std::string region = "0 0 2000 " + std::to_string(square.top - 2) + " 0 " +
                               std::to_string(square.bottom + 2) + " 2000 2000";
    ASSERT_EQ(S_OK, host.ListRequest("setregion " + region));
    const std::string at = std::to_string(it.centre.x) + " " + std::to_string(it.centre.y);
    ASSERT_EQ(0, host.ListRequest("inregion " + at));
    ASSERT_EQ(S_OK, host.CallExport("PDLDisp.dll", "PdlDispSetWebContent", 1));
    SendTo(lv, "pdl_ANISUPPORT", 1, 2 | kDoNotStop);
    EXPECT_TRUE(WaitFor([&] { return host.ListRequest("inregion " + at) == 1; }))
        << "the frame did not shape the list view";
    EXPECT_EQ(1, SendTo(lv, "pdl_UNLOADSUPPORT"));
    EXPECT_EQ(0, host.ListRequest("inregion " + at)) << "the region was not restored";
    host.CallExport("PDLDisp.dll", "PdlDispSetWebContent", -1);
}

TEST_F(DispAnimation, DragStopsTheItemUntilItHasItsNewPlace) {
    Start(2 | kDoNotStop);
    Item& moved = items[0];
    Item& other = items[2];
    std::vector<Trace> traces;
    Watch(traces, [&](const std::vector<Trace>& t) { return t[0].changes() >= 2; });
    ASSERT_GE(traces[0].changes(), 2);

    ASSERT_EQ(S_OK, host.ListRequest("begindrag " + std::to_string(moved.index)));
    // While another item goes on playing, the dragged one keeps one picture.
    int before = -1;
    std::vector<int> dragged;
    Watch(traces, [&](const std::vector<Trace>& t) { return t[2].changes() >= 6; });
    (void)before;
    (void)other;
    EXPECT_LE(traces[0].changes(), 0) << "the dragged item went on playing";
    EXPECT_GE(traces[2].changes(), 6);

    // The shell sets its new position: it plays there.
    SendMessageA(host.ListView(), LVM_SETITEMPOSITION, static_cast<WPARAM>(moved.index),
                 MAKELPARAM(300, 260));
    Locate(moved);
    Watch(traces, [&](const std::vector<Trace>& t) { return t[0].changes() >= 3; });
    ExpectPlayed(moved, traces[0], 30000);
}

TEST_F(DispAnimation, IndividualModePlaysTheOneSelectedItemOnly) {
    Start(1);
    std::vector<Trace> traces;
    ASSERT_TRUE(host.SelectItems({items[1].index}));
    DWORD elapsed = Watch(traces, [&](const std::vector<Trace>& t) { return t[1].changes() >= 4; });
    ExpectPlayed(items[1], traces[1], elapsed);
    EXPECT_EQ(0, traces[0].changes());
    // Two selected: nothing plays (sampled for a while; a stopped item cannot change).
    ASSERT_TRUE(host.SelectItems({items[1].index, items[0].index}));
    const DWORD start = GetTickCount();
    Watch(traces, [&](const std::vector<Trace>&) { return GetTickCount() - start > 1500; });
    EXPECT_EQ(0, traces[1].changes());
    EXPECT_EQ(0, traces[0].changes());
    // One animated item selected again: it plays.
    ASSERT_TRUE(host.SelectItems({items[0].index}));
    elapsed = Watch(traces, [&](const std::vector<Trace>& t) { return t[0].changes() >= 3; });
    ExpectPlayed(items[0], traces[0], elapsed);
}

TEST_F(DispAnimation, UnloadStopsEveryAnimation) {
    Start(2 | kDoNotStop);
    std::vector<Trace> traces;
    Watch(traces, [&](const std::vector<Trace>& t) { return t[0].changes() >= 2; });
    ASSERT_GE(traces[0].changes(), 2);
    EXPECT_EQ(1, SendTo(host.ListView(), "pdl_UNLOADSUPPORT"));
    const DWORD start = GetTickCount();
    Watch(traces, [&](const std::vector<Trace>&) { return GetTickCount() - start > 1000; });
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_LE(traces[i].changes(), 0) << items[i].name;
}

TEST_F(DispAnimation, IconSizeChangeStopsAndTheNextStartLoadsTheNewSize) {
    Start(2 | kDoNotStop);
    Item& it = items[2];
    std::vector<Trace> traces;
    Watch(traces, [&](const std::vector<Trace>& t) { return t[2].changes() >= 2; });
    ASSERT_GE(traces[2].changes(), 2);
    // Inside a 48-pixel square, outside the 32-pixel one.
    Item wide = it;
    wide.centre.x += 20;
    EXPECT_EQ(-1, Sample(wide));

    HKEY h = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop\\WindowMetrics", 0, nullptr, 0,
                    KEY_WRITE, nullptr, &h, nullptr);
    RegSetValueExA(h, "Shell Icon Size", 0, REG_SZ, reinterpret_cast<const BYTE*>("48"), 3);
    RegCloseKey(h);
    SendMessageA(host.ListView(), WM_WININICHANGE, 0, 0);
    const DWORD start = GetTickCount();
    Watch(traces, [&](const std::vector<Trace>&) { return GetTickCount() - start > 1000; });
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_LE(traces[i].changes(), 0) << items[i].name << " still plays";

    // The panel's next pdl_ANISUPPORT starts them again, with 48-pixel frames.
    SendTo(host.ListView(), "pdl_ANISUPPORT", 1, 2 | kDoNotStop);
    std::vector<Item> saved = items;
    items = {wide};
    DWORD elapsed = Watch(traces, [&](const std::vector<Trace>& t) { return t[0].changes() >= 3; });
    ExpectPlayed(wide, traces[0], elapsed);
    items = saved;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop\\WindowMetrics", 0, nullptr, 0,
                    KEY_WRITE, nullptr, &h, nullptr);
    RegDeleteValueA(h, "Shell Icon Size");
    RegCloseKey(h);
}

HWND FindHostMessageBox(DWORD pid, const char* caption) {
    return static_cast<HWND>(FindShownWindow(pid, "#32770", caption));
}

// Frames of another size than the icon size now drawn: the first time the item
// reloads at the new size and plays on; the second time it stops with a message.
TEST_F(DispAnimation, AFrameSizeMismatchReloadsOnceAndThenStopsWithAMessage) {
    // One item plays (individual mode), so that no other item's redraw moves it first.
    Start(1);
    Item& it = items[1];
    ASSERT_TRUE(host.SelectItems({it.index}));
    std::vector<Trace> traces;
    Watch(traces, [&](const std::vector<Trace>& t) { return t[1].changes() >= 2; });
    ASSERT_GE(traces[1].changes(), 2);

    // Inside a 48-pixel square, outside the 32-pixel one.
    Item wide = it;
    wide.centre.x += 20;
    std::vector<Item> saved = items;
    items = {wide};
    ASSERT_EQ(S_OK, host.CallExport("PDLDisp.dll", "PdlDispSetIconSize", 48));
    DWORD elapsed = Watch(traces, [&](const std::vector<Trace>& t) { return t[0].changes() >= 3; });
    ExpectPlayed(wide, traces[0], elapsed);
    EXPECT_EQ(nullptr, FindHostMessageBox(host.ProcessId(), "Pictora"));

    ASSERT_EQ(S_OK, host.CallExport("PDLDisp.dll", "PdlDispSetIconSize", 32));
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = FindHostMessageBox(host.ProcessId(), "Pictora")); }))
        << "no message";
    char text[128] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    EXPECT_STREQ("Bad image size - display aborted.", text);
    EXPECT_EQ(host.Progman(), GetWindow(box, GW_OWNER)); // the list view's top-level window
    CreateDirectoryA(BinaryPath("artifacts").c_str(), nullptr);
    EXPECT_TRUE(SaveWindowShot(box, "desktop_bad_image_size.png"));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }));

    // The item stays still; the component answers.
    items = saved;
    const DWORD start = GetTickCount();
    Watch(traces, [&](const std::vector<Trace>&) { return GetTickCount() - start > 800; });
    EXPECT_LE(traces[1].changes(), 0) << it.name << " still plays";
    EXPECT_EQ(7777, SendTo(host.ListView(), "pdl_PING"));
}

TEST_F(DispAnimation, RecycleBinSwitchesAnimationWhenItFills) {
    const std::string dir = desktop + "\\pdlani";
    ASSERT_TRUE(WriteFileBytes(dir + "\\empty.ani", MakeAni(2, 0, 6)));
    ASSERT_TRUE(WriteFileBytes(dir + "\\full.ani", MakeAni(2, 3, 6)));
    const char* key = "CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\DefaultIcon";
    auto setBin = [&](const std::string& file) {
        HKEY h = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE,
                                                 nullptr, &h, nullptr));
        const std::string value = file + ",0";
        RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(h);
    };
    char original[MAX_PATH] = "";
    LONG originalSize = sizeof original;
    const bool hadOriginal =
        RegQueryValueA(HKEY_CLASSES_ROOT, key, original, &originalSize) == ERROR_SUCCESS;
    struct Restore {
        std::function<void()> f;
        ~Restore() { f(); }
    } restore{[&] {
        if (hadOriginal)
            RegSetValueA(HKEY_CLASSES_ROOT, key, REG_SZ, original, 0);
        else
            RegDeleteKeyA(HKEY_CLASSES_ROOT, key);
    }};
    setBin(dir + "\\empty.ani");
    Start(2 | kDoNotStop);
    Item bin{"Trash", 2, 0, 6};
    bin.index = host.FindItem("Trash");
    if (bin.index < 0)
        bin.index = host.FindItem("Recycle Bin");
    ASSERT_GE(bin.index, 0);
    Locate(bin);
    items = {bin};
    std::vector<Trace> traces;
    DWORD elapsed = Watch(traces, [&](const std::vector<Trace>& t) { return t[0].changes() >= 3; });
    ExpectPlayed(bin, traces[0], elapsed);

    // The bin fills: the shell's DefaultIcon value changes; at the end of the
    // pass the full-bin animation plays.
    setBin(dir + "\\full.ani");
    items[0].first = 3;
    Watch(traces, [&](const std::vector<Trace>& t) {
        return !t[0].seen.empty() && t[0].seen.back() >= 3 && t[0].changes() >= 3;
    });
    ASSERT_FALSE(traces[0].seen.empty());
    EXPECT_GE(traces[0].seen.back(), 3) << "the full-bin animation did not start";
}

// The item table holds 65 records; animated items past that keep still icons.
TEST_F(DispAnimation, PastSixtyFiveItemsTheRestStayStill) {
    const std::string dir = desktop + "\\pdlani";
    std::vector<std::string> made;
    for (int i = 0; i < 70; ++i) {
        char name[32];
        wsprintfA(name, "many%02d", i);
        std::string lnk = desktop + "\\" + name + ".lnk";
        ASSERT_TRUE(MakeShortcut(lnk, dir + "\\one.ani", 0));
        made.push_back(lnk);
    }
    Start(2 | kDoNotStop);
    // Every animated item in list view order: ours, and the 70.
    std::vector<Item> all = items;
    for (int i = 0; i < 70; ++i) {
        char name[32];
        wsprintfA(name, "many%02d", i);
        Item it{name, 3, 0, 6};
        it.index = host.FindItem(name);
        ASSERT_GE(it.index, 0) << name;
        Locate(it);
        all.push_back(it);
    }
    std::sort(all.begin(), all.end(),
              [](const Item& a, const Item& b) { return a.index < b.index; });
    items = {all[64], all[65], all.back()};
    std::vector<Trace> traces;
    DWORD elapsed = Watch(traces, [&](const std::vector<Trace>& t) { return t[0].changes() >= 4; });
    ExpectPlayed(items[0], traces[0], elapsed);
    EXPECT_LE(traces[1].changes(), 0) << "the 66th animated item plays";
    EXPECT_LE(traces[2].changes(), 0) << "the last animated item plays";
    EXPECT_EQ(7777, SendTo(host.ListView(), "pdl_PING"));
    host.Stop();
    for (const std::string& f : made)
        DeleteFileA(f.c_str());
}

int g_hiddenByShow = 0;

LRESULT CALLBACK CountingWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SHOWWINDOW && !wParam) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 1);
        ++g_hiddenByShow;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The wallpaper snapshot hides the visible top-level windows it can remember
// (256) and shows them again; windows past those are left as they are.
TEST_F(DispAnimation, SnapshotWithMoreWindowsThanItRemembersShowsEveryWindowAgain) {
    char old[MAX_PATH] = {};
    DWORD oldSize = sizeof old;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0,
                                             nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                                             nullptr));
    const bool hadOld =
        RegQueryValueExA(key, "Wallpaper", nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                         &oldSize) == ERROR_SUCCESS;
    const std::string wallpaper = desktop + "\\pdlani\\wall.bmp";
    RegSetValueExA(key, "Wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(wallpaper.c_str()),
                   static_cast<DWORD>(wallpaper.size() + 1));
    Start(2 | kDoNotStop);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountingWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PdlManyWindows";
    RegisterClassA(&wc);
    constexpr int kWindows = 300;
    std::vector<HWND> windows;
    for (int i = 0; i < kWindows; ++i)
        windows.push_back(CreateWindowExA(WS_EX_TOOLWINDOW, "PdlManyWindows", "", WS_POPUP | WS_VISIBLE,
                                          i % 20, i / 20, 2, 2, nullptr, nullptr,
                                          wc.hInstance, nullptr));
    for (HWND w : windows)
        ASSERT_TRUE(w && IsWindowVisible(w));
    g_hiddenByShow = 0;
    // The panel's request takes the snapshot (our windows' messages are
    // answered while this thread waits on it).
    EXPECT_EQ(0, SendTo(host.ListView(), "pdl_ANISUPPORT", 1, 2 | kDoNotStop));
    int neverHidden = 0;
    for (HWND w : windows) {
        EXPECT_TRUE(IsWindowVisible(w)) << "a window stayed hidden";
        if (!GetWindowLongPtrA(w, GWLP_USERDATA))
            ++neverHidden;
    }
    EXPECT_GT(g_hiddenByShow, 0) << "no snapshot was taken";
    EXPECT_LE(g_hiddenByShow, 256);
    EXPECT_GE(neverHidden, kWindows - 256);
    EXPECT_EQ(7777, SendTo(host.ListView(), "pdl_PING"));
    std::vector<Trace> traces;
    Watch(traces, [&](const std::vector<Trace>& t) { return t[0].changes() >= 2; });
    EXPECT_GE(traces[0].changes(), 2) << "the animation stopped";

    for (HWND w : windows)
        DestroyWindow(w);
    if (hadOld)
        RegSetValueExA(key, "Wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(old),
                       static_cast<DWORD>(lstrlenA(old) + 1));
    else
        RegDeleteValueA(key, "Wallpaper");
    RegCloseKey(key);
}

// An icon chosen through the product's own writers plays: pdltool set applies
// it as the Appearance dialog does (My Computer takes an animated cursor whole)
// and tells the desktop of the focused item.
TEST_F(DispAnimation, AnIconSetThroughTheWritersStartsPlaying) {
    const std::string dir = desktop + "\\pdlani";
    ASSERT_TRUE(WriteFileBytes(dir + "\\five.ani", MakeAni(3, 2, 6)));
    Start(2 | kDoNotStop);
    Item computer{"My Computer", 3, 2, 6};
    computer.index = host.FindItem("My Computer");
    ASSERT_GE(computer.index, 0);
    Locate(computer);
    items = {computer};
    std::vector<Trace> traces;
    const DWORD start = GetTickCount();
    Watch(traces, [&](const std::vector<Trace>&) { return GetTickCount() - start > 500; });
    EXPECT_LE(traces[0].changes(), 0) << "the still icon played";

    ASSERT_TRUE(host.SelectItems({computer.index}));
    const char* object = "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
    const ChildRun set = RunPdltoolCaptured({"set", object, dir + "\\five.ani"});
    ASSERT_EQ(0u, set.code) << set.err;
    struct Undo {
        ~Undo() { RunPdltoolCaptured({"undo"}); }
    } undo;
    const DWORD elapsed =
        Watch(traces, [&](const std::vector<Trace>& t) { return t[0].changes() >= 4; });
    ExpectPlayed(computer, traces[0], elapsed);
}

// An animation too long to keep composed ahead (300 frames are wider than one
// bitmap may be) is composed frame by frame as it shows, and plays the same.
TEST_F(DispAnimation, ALongAnimationPlaysComposedFrameByFrame) {
    const std::string dir = desktop + "\\pdlani";
    const std::string lnk = desktop + "\\long.lnk";
    ASSERT_TRUE(WriteFileBytes(dir + "\\long.ani", MakeAni(300, 0, 6)));
    ASSERT_TRUE(MakeShortcut(lnk, dir + "\\long.ani", 0));
    struct Cleanup {
        std::string file;
        ~Cleanup() { DeleteFileA(file.c_str()); }
    } cleanup{lnk};
    Start(2 | kDoNotStop);
    Item longer{"long", 300, 0, 6};
    longer.index = host.FindItem("long");
    ASSERT_GE(longer.index, 0);
    Locate(longer);
    std::vector<Item> saved = items;
    items = {longer, saved[0]};
    std::vector<Trace> traces;
    const DWORD elapsed =
        Watch(traces, [&](const std::vector<Trace>& t) { return t[0].changes() >= 8; });
    ExpectPlayed(longer, traces[0], elapsed);
    ExpectPlayed(items[1], traces[1], elapsed); // a short one beside it, composed ahead
    items = saved;
}

} // namespace
