// Animated desktop icons in the desktop host with the desktop folder's own
// items: shortcuts, a folder and a file type given .ani icons, each mode run
// while the component keeps a trace of what it started, stepped and stopped.
// Order and rate come from that trace, which a busy machine cannot make miss a
// step; the screen is looked at only for where and what is drawn. Waits are on
// conditions, with bounds that mean "hung".
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/desktop/ani_files_win.h"
#include "tests/desktop/disp_support_win.h"
#include "tests/desktop/disp_trace_reader_win.h"
#include "tests/support/pdltool_objects_win.h"
#include "tests/support/window_shot_win.h"

using namespace pdl::test;
using namespace pdl::test::disp;

namespace {

constexpr int kTraceRecords = 1 << 18;
constexpr uint32_t kDoNotStop = 1u << 11;
constexpr uint32_t kPlayUntilEnd = 1u << 8;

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

// The same, while this thread's windows get their messages.
template <typename Pred> bool PumpUntil(Pred pred, DWORD ms = kHungMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (pred())
            return true;
        if (GetTickCount() - start > ms)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// A message to the host's list view, answered however busy the host is.
LRESULT SendToList(HWND lv, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutA(lv, msg, wParam, lParam, SMTO_NORMAL, kHungMs,
                                    &answer))
        << "the host hangs";
    return static_cast<LRESULT>(answer);
}

class DispAnimation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WithoutMenuBuilder();
        CoInitialize(nullptr);
    }

    void SetUp() override {
        ClearTextColors();
        desktop = DesktopFolder();
        ASSERT_FALSE(desktop.empty());
        dir = desktop + "\\pdlani";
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

    void TearDown() override {
        host.Stop();
        for (const std::string& f : made)
            DeleteFileA(f.c_str());
    }

    void Start(uint32_t animation, bool focusListView = false) {
        SetAnimation(true, animation);
        DesktopHostOptions options;
        options.shellItems = true;
        options.focusItem = -1;
        ASSERT_TRUE(StartWithComponent(host, options, kTraceRecords));
        ASSERT_TRUE(trace.Open(host.ProcessId())) << "the component keeps no trace";
        if (focusListView) {
            ASSERT_TRUE(host.Focus("listview"));
        }
        ASSERT_EQ(7777, SendTo(host.ListView(), "pdl_PING"));
        for (Item& it : items)
            Find(it);
    }

    void Find(Item& it) {
        it.index = host.FindItem(it.name);
        if (it.index < 0) // the shell may show the extension
            it.index = host.FindItem(it.name + ".pdlanitest");
        ASSERT_GE(it.index, 0) << it.name;
        Locate(it);
    }

    void Locate(Item& it) {
        RECT rc = host.IconRect(it.index);
        it.centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }

    int Sample(const Item& it) const { return PaletteIndex(host.Pixel(it.centre.x, it.centre.y)); }

    // The screen shows one of the item's frames at its square.
    bool ShowsItsFrames(const Item& it) const {
        return PollUntil([&] {
            const int p = Sample(it);
            return p >= 0 && (p - it.first + 6) % 6 < it.frames;
        });
    }

    Play PlayOfItem(const Item& it, size_t from = 0) {
        return PlayOf(trace.All(), it.index, from);
    }

    // Until each listed item has changed frames at least n times since `from`.
    bool WaitChanges(const std::vector<const Item*>& which, size_t n, size_t from = 0) {
        return trace.WaitFor([&](const std::vector<trace::Record>& all) {
            for (const Item* it : which)
                if (PlayOf(all, it->index, from).Changes() < n)
                    return false;
            return true;
        });
    }

    void ExpectPlayed(const Item& it, size_t from = 0) {
        ExpectPlayedInOrder(PlayOfItem(it, from), it.frames, it.rate, it.name.c_str());
    }

    // A shortcut made for one test, deleted after it.
    void AddShortcut(const std::string& name, const std::string& icon) {
        const std::string lnk = desktop + "\\" + name + ".lnk";
        ASSERT_TRUE(MakeShortcut(lnk, icon, 0));
        made.push_back(lnk);
    }
    // The same to an animation of its own, NAME.ani; Find it once started.
    Item AddAnimatedShortcut(const std::string& name, int frames, int first, uint32_t rate) {
        const std::string ani = dir + "\\" + name + ".ani";
        EXPECT_TRUE(WriteFileBytes(ani, MakeAni(frames, first, rate)));
        AddShortcut(name, ani);
        return Item{name, frames, first, rate};
    }

    std::string desktop, dir;
    std::vector<Item> items;
    std::vector<std::string> made;
    DesktopHost host;
    TraceReader trace;
};

std::vector<const Item*> All(const std::vector<Item>& items) {
    std::vector<const Item*> out;
    for (const Item& it : items)
        out.push_back(&it);
    return out;
}

TEST_F(DispAnimation, AllModePlaysEveryAnimatedItemAtItsOwnRate) {
    Start(2 | kDoNotStop);
    ASSERT_TRUE(trace.WaitFor([&](const std::vector<trace::Record>& all) {
        for (const Item& it : items)
            if (PlayOf(all, it.index).Changes() < static_cast<size_t>(2 * it.frames))
                return false;
        return true;
    })) << "not every item played two passes";
    for (const Item& it : items) {
        ExpectPlayed(it);
        EXPECT_TRUE(ShowsItsFrames(it)) << it.name << " is not drawn at its square";
    }
    // One timer each: the fast one changed more often than the slowest meanwhile.
    EXPECT_GT(PlayOfItem(items[0]).Changes(), PlayOfItem(items[1]).Changes());
    // A screenshot mid-play.
    CreateDirectoryA(BinaryPath("artifacts").c_str(), nullptr);
    EXPECT_EQ(S_OK, host.ListRequest("capture " + BinaryPath("artifacts/desktop_animation.png")));
}

// Which items the rotation started, in order, with the time of each start.
struct Turn {
    int item;
    uint32_t startUs;
    size_t record;
};
std::vector<Turn> TurnsOf(const std::vector<trace::Record>& all, const std::vector<Item>& items) {
    std::vector<Turn> turns;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind != trace::kStart)
            continue;
        for (size_t k = 0; k < items.size(); ++k)
            if (items[k].index == all[i].item)
                turns.push_back({static_cast<int>(k), all[i].timeUs, i});
    }
    return turns;
}

TEST_F(DispAnimation, RotationMovesFromItemToItemInListOrderAtLeastTheShortestTurnEach) {
    // Mode 3 with a play length of 1 ms, which plays as the panel's shortest
    // turn; keeps playing without the focus.
    Start(3 | kDoNotStop | (1u << 16));
    std::vector<const Item*> order = All(items);
    std::sort(order.begin(), order.end(),
              [](const Item* a, const Item* b) { return a->index < b->index; });
    auto pos = [&](int item) {
        return static_cast<int>(std::find(order.begin(), order.end(), &items[item]) -
                                order.begin());
    };
    ASSERT_TRUE(trace.WaitFor([&](const std::vector<trace::Record>& all) {
        return TurnsOf(all, items).size() >= items.size() + 1;
    })) << "the rotation did not go round";
    const std::vector<trace::Record>& all = trace.All();
    const std::vector<Turn> turns = TurnsOf(all, items);
    EXPECT_EQ(0, pos(turns[0].item)) << "the rotation began elsewhere than the first item";
    for (size_t k = 1; k < turns.size(); ++k) {
        EXPECT_EQ((pos(turns[k - 1].item) + 1) % static_cast<int>(items.size()), pos(turns[k].item))
            << "turn " << k;
        const double turnMs = (turns[k].startUs - turns[k - 1].startUs) / 1000.0;
        EXPECT_GE(turnMs, 2000 * 0.95) << "turn " << k << " was cut short";
        // One item at a time: the one before stopped before the next started.
        const int before = items[turns[k - 1].item].index;
        EXPECT_FALSE(PlayingAt(all, before, turns[k].record)) << "two items played at once";
        const size_t turnEnd = k + 1 < turns.size() ? turns[k + 1].record : all.size();
        EXPECT_EQ(0u, StepsBetween(all, before, turns[k].record, turnEnd))
            << "turn " << k << ": the item before stepped on";
    }
    for (const Item& it : items)
        ExpectPlayed(it);
}

// A play length of 0 is a turn of the length the panel shows for it, not a
// swap at every timer tick.
TEST_F(DispAnimation, RotationWithAPlayLengthOfZeroTurnsAtThePanelsDefault) {
    Start(3 | kDoNotStop);
    ASSERT_TRUE(trace.WaitFor([&](const std::vector<trace::Record>& all) {
        return TurnsOf(all, items).size() >= 2;
    })) << "the rotation did not move on";
    const std::vector<Turn> turns = TurnsOf(trace.All(), items);
    const double turnMs = (turns[1].startUs - turns[0].startUs) / 1000.0;
    EXPECT_GE(turnMs, 5000 * 0.95);
    ExpectPlayed(items[turns[0].item]);
}

TEST_F(DispAnimation, PlayUntilEndFinishesEachPassBeforeTheRotationMovesOn) {
    // Two animations longer than a turn (2.4 s a pass against 2 s); the play
    // length asked for is far shorter still.
    items[0].rate = 50;
    items[1].rate = 50;
    ASSERT_TRUE(WriteFileBytes(dir + "\\one.ani", MakeAni(3, 0, items[0].rate)));
    ASSERT_TRUE(WriteFileBytes(dir + "\\two.ani", MakeAni(4, 1, items[1].rate, 32, 32)));
    Start(3 | kDoNotStop | kPlayUntilEnd | (50u << 16));
    ASSERT_TRUE(trace.WaitFor([&](const std::vector<trace::Record>& all) {
        return TurnsOf(all, items).size() >= items.size() + 1;
    })) << "the rotation did not go round";
    const std::vector<trace::Record>& all = trace.All();
    const std::vector<Turn> turns = TurnsOf(all, items);
    // Every finished turn ran to the item's last step, whole passes only.
    for (size_t k = 0; k + 1 < turns.size(); ++k) {
        const Item& it = items[turns[k].item];
        const Play p = PlayOf(all, it.index, turns[k].record);
        ASSERT_FALSE(p.runs.empty());
        const auto& run = p.runs.front();
        ASSERT_FALSE(run.empty());
        EXPECT_EQ(it.frames, run.back().step) << it.name << " turn " << k;
        EXPECT_EQ(0u, run.size() % it.frames) << it.name << " turn " << k << ": a pass cut";
    }
    for (const Item& it : items)
        ExpectPlayed(it);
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
    EXPECT_TRUE(PollUntil([&] { return host.ListRequest("inregion " + at) == 1; }))
        << "the frame did not shape the list view";
    EXPECT_EQ(1, SendTo(lv, "pdl_UNLOADSUPPORT"));
    EXPECT_EQ(0, host.ListRequest("inregion " + at)) << "the region was not restored";
    host.CallExport("PDLDisp.dll", "PdlDispSetWebContent", -1);
}

TEST_F(DispAnimation, DragStopsTheItemUntilItHasItsNewPlace) {
    Start(2 | kDoNotStop);
    Item& moved = items[0];
    Item& other = items[2];
    ASSERT_TRUE(WaitChanges({&moved}, 2));

    const size_t drag = trace.Mark();
    ASSERT_EQ(S_OK, host.ListRequest("begindrag " + std::to_string(moved.index)));
    // The request returns once the list view's notification was handled.
    EXPECT_FALSE(PlayingAt(trace.All(), moved.index, trace.Mark()))
        << "the dragged item was not stopped";
    EXPECT_EQ(1, PlayOfItem(moved, drag).stops);
    // While another item goes on playing, the dragged one keeps one picture.
    const size_t stopped = trace.Mark();
    ASSERT_TRUE(WaitChanges({&other}, 6, stopped));
    EXPECT_EQ(0u, StepsBetween(trace.All(), moved.index, stopped, trace.Mark()))
        << "the dragged item went on playing";

    // The shell sets its new position: it plays there.
    const size_t dropped = trace.Mark();
    SendToList(host.ListView(), LVM_SETITEMPOSITION, static_cast<WPARAM>(moved.index),
               MAKELPARAM(300, 260));
    Locate(moved);
    ASSERT_TRUE(WaitChanges({&moved}, 3, dropped));
    ExpectPlayed(moved, dropped);
    EXPECT_TRUE(ShowsItsFrames(moved)) << "not drawn at the new place";
}

TEST_F(DispAnimation, IndividualModePlaysTheOneSelectedItemOnly) {
    Start(1);
    ASSERT_TRUE(host.SelectItems({items[1].index}));
    ASSERT_TRUE(WaitChanges({&items[1]}, 4));
    ExpectPlayed(items[1]);
    EXPECT_EQ(0u, PlayOfItem(items[0]).Steps());
    EXPECT_TRUE(ShowsItsFrames(items[1]));

    // Two selected: nothing plays.
    ASSERT_TRUE(host.SelectItems({items[1].index, items[0].index}));
    EXPECT_FALSE(PlayingAt(trace.All(), items[1].index, trace.Mark()))
        << "two selected items: the animation did not stop";
    // One animated item selected again: it plays, and the one before stayed
    // still all the while (its steps are shorter than the six seen).
    const size_t one = trace.Mark();
    ASSERT_TRUE(host.SelectItems({items[0].index}));
    ASSERT_TRUE(WaitChanges({&items[0]}, 6, one));
    ExpectPlayed(items[0], one);
    EXPECT_EQ(0u, StepsBetween(trace.All(), items[1].index, one, trace.Mark()));
}

// Without "do not stop", the desktop losing the focus stops every animation
// and getting it back starts them again.
TEST_F(DispAnimation, FocusLossStopsAndFocusRegainRestarts) {
    Start(2, true);
    const std::vector<const Item*> all = All(items);
    ASSERT_TRUE(WaitChanges(all, 2)) << "the focused desktop did not play";

    const size_t lost = trace.Mark();
    ASSERT_TRUE(host.Focus("defview"));
    // The focus moved on the host's thread, which handled NM_KILLFOCUS first.
    const size_t unfocused = trace.Mark();
    for (const Item* it : all)
        EXPECT_FALSE(PlayingAt(trace.All(), it->index, unfocused)) << it->name << " plays on";
    for (size_t i = lost; i < unfocused; ++i)
        if (trace.All()[i].kind == trace::kStop) {
            EXPECT_EQ(1, trace.All()[i].b) << "a stopped item does not wait to start again";
        }
    // A while without the focus, in which no item may step (nothing else runs
    // that could count the time instead).
    Sleep(500);
    const size_t regained = trace.Mark();
    for (const Item* it : all)
        EXPECT_EQ(0u, StepsBetween(trace.All(), it->index, unfocused, regained)) << it->name;

    ASSERT_TRUE(host.Focus("listview"));
    ASSERT_TRUE(WaitChanges(all, 2, regained)) << "focus regain did not restart";
    for (const Item* it : all) {
        EXPECT_EQ(1, PlayOfItem(*it, regained).starts) << it->name;
        ExpectPlayed(*it, regained);
    }
}

// An item inserted or deleted stops everything until the table is rebuilt;
// after a deletion the items left play at their new places.
TEST_F(DispAnimation, AnInsertOrDeleteRebuildsTheTable) {
    Start(2 | kDoNotStop);
    const std::vector<const Item*> all = All(items);
    ASSERT_TRUE(WaitChanges(all, 2));
    // The notification stops every item at once; the table is built once the
    // list view has settled, and the items start again after it.
    auto rebuilt = [&](size_t from, const std::vector<Item>& before, size_t starts) {
        const size_t changed = trace.Mark();
        for (const Item& it : before)
            EXPECT_FALSE(PlayingAt(trace.All(), it.index, changed)) << it.name << " plays on";
        ASSERT_TRUE(trace.WaitFor([&](const std::vector<trace::Record>& records) {
            const size_t build = FindKind(records, trace::kBuild, from);
            return build < records.size() && CountKind(records, trace::kStart, build) >= starts;
        })) << "no rebuild";
        const std::vector<trace::Record>& records = trace.All();
        const size_t build = FindKind(records, trace::kBuild, from);
        for (const Item& it : before)
            EXPECT_EQ(0u, StepsBetween(records, it.index, changed, build)) << it.name;
        EXPECT_EQ(0u, CountKind(std::vector<trace::Record>(records.begin() + changed,
                                                           records.begin() + build),
                                trace::kStart))
            << "started before the rebuild";
    };

    const size_t inserted = trace.Mark();
    ASSERT_GE(host.ListRequest("insert newcomer"), 0);
    rebuilt(inserted, items, items.size());

    const size_t deleted = trace.Mark();
    ASSERT_EQ(S_OK, host.ListRequest("delete " + std::to_string(items[0].index)));
    rebuilt(deleted, items, items.size() - 1);
    std::vector<Item> left(items.begin() + 1, items.end());
    for (Item& it : left)
        Find(it);
    ASSERT_TRUE(WaitChanges(All(left), 2, deleted));
    for (const Item& it : left) {
        ExpectPlayed(it, deleted);
        EXPECT_TRUE(ShowsItsFrames(it)) << it.name << " is not drawn at its new place";
    }
    // Only the items left started.
    const std::vector<trace::Record>& records = trace.All();
    for (size_t i = deleted; i < records.size(); ++i)
        if (records[i].kind == trace::kStart) {
            EXPECT_TRUE(std::any_of(left.begin(), left.end(),
                                    [&](const Item& it) { return it.index == records[i].item; }))
                << "item " << records[i].item << " started";
        }
}

// An .ani that is missing, cut short or not an animated cursor leaves the item
// with its still icon; the others play and the component answers.
TEST_F(DispAnimation, ABadOrMissingAniLeavesAStillIcon) {
    Bytes cut = MakeAni(3, 0, 6);
    cut.resize(100);
    ASSERT_TRUE(WriteFileBytes(dir + "\\cut.ani", cut));
    ASSERT_TRUE(WriteFileBytes(dir + "\\text.ani", {'n', 'o', 't', ' ', 'a', 'n', 'i'}));
    AddShortcut("cut", dir + "\\cut.ani");
    AddShortcut("textani", dir + "\\text.ani");
    AddShortcut("missing", dir + "\\gone.ani");
    Start(2 | kDoNotStop);
    std::vector<Item> bad = {{"cut"}, {"textani"}, {"missing"}};
    for (Item& it : bad)
        Find(it);
    ASSERT_TRUE(trace.WaitFor([&](const std::vector<trace::Record>& all) {
        for (const Item& it : bad)
            if (PlayOf(all, it.index).loadsFailed < 1)
                return false;
        return PlayOf(all, items[0].index).Changes() >= 3;
    })) << "the bad files were not tried";
    for (const Item& it : bad) {
        const Play p = PlayOfItem(it);
        EXPECT_EQ(0, p.starts) << it.name;
        EXPECT_EQ(0u, p.Steps()) << it.name;
        EXPECT_EQ(-1, Sample(it)) << it.name << " shows something else than its still icon";
    }
    // Asked again, the component tries again and still answers.
    const size_t again = trace.Mark();
    EXPECT_EQ(0, SendTo(host.ListView(), "pdl_ANISUPPORT", 1, 2 | kDoNotStop));
    ASSERT_TRUE(trace.WaitFor([&](const std::vector<trace::Record>& all) {
        return PlayOf(all, bad[0].index, again).loadsFailed >= 1 &&
               PlayOf(all, items[0].index, again).Changes() >= 3;
    }));
    EXPECT_EQ(0, PlayOfItem(bad[0], again).starts);
    EXPECT_EQ(7777, SendTo(host.ListView(), "pdl_PING"));
}

// A step rate of 0 plays as one jiffy a step, not at the timer's floor.
TEST_F(DispAnimation, AStepRateOfZeroStepsAtOneJiffy) {
    Item zero = AddAnimatedShortcut("zero", 4, 0, 0);
    Start(2 | kDoNotStop);
    Find(zero);
    ASSERT_TRUE(WaitChanges({&zero}, 40));
    zero.rate = 1;
    ExpectPlayed(zero); // at 16 ms a step or slower
}

// The drift correction makes up only for how late or early a step came: the
// time a step took plus the delay asked after it, less the delay asked before
// it, is the file's step. Taken over the steps (the median, so that a step
// the busy machine held up for longer than the trace's stamp took to follow
// does not count), a correction that also took 2 ms off would show as steps
// 2 ms longer than the file's, however punctual the timer. One item plays,
// so no other item's step moves its due time.
TEST_F(DispAnimation, TheDriftCorrectionKeepsTheFilesStepOnAverage) {
    Item brisk = AddAnimatedShortcut("brisk", 4, 0, 1);
    Start(1);
    Find(brisk);
    const size_t from = trace.Mark();
    ASSERT_TRUE(host.SelectItems({brisk.index}));
    const int stepMs = 16;
    std::vector<double> excessMs;
    ASSERT_TRUE(trace.WaitFor([&](const std::vector<trace::Record>& all) {
        excessMs.clear();
        bool started = false;
        uint32_t lastUs = 0;
        int32_t lastDelay = 0;
        for (size_t i = from; i < all.size(); ++i) {
            const trace::Record& r = all[i];
            if (r.item != brisk.index)
                continue;
            if (r.kind == trace::kStart || r.kind == trace::kStep) {
                const int32_t delay = r.kind == trace::kStart ? r.b : r.c;
                if (started && r.kind == trace::kStep) {
                    const double tookMs = (r.timeUs - lastUs) / 1000.0;
                    // A step a whole step late is not made up for (no delay of 0).
                    if (tookMs - lastDelay < stepMs - 1)
                        excessMs.push_back(tookMs + delay - lastDelay - stepMs);
                }
                started = true;
                lastUs = r.timeUs;
                lastDelay = delay;
            } else if (r.kind == trace::kStop) {
                started = false;
            }
        }
        return excessMs.size() >= 60;
    })) << "the selected item did not play";
    std::nth_element(excessMs.begin(), excessMs.begin() + excessMs.size() / 2, excessMs.end());
    const double median = excessMs[excessMs.size() / 2];
    // The counter is read in whole milliseconds: up to 1 ms more is its rounding.
    EXPECT_LT(median, 1.5) << "a step lasts " << median << " ms longer than the file's 16";
    EXPECT_GT(median, -1.0) << "a step lasts " << -median << " ms less than the file's 16";
}

TEST_F(DispAnimation, UnloadStopsEveryAnimation) {
    Start(2 | kDoNotStop);
    const std::vector<const Item*> all = All(items);
    ASSERT_TRUE(WaitChanges(all, 2));
    EXPECT_EQ(1, SendTo(host.ListView(), "pdl_UNLOADSUPPORT"));
    const size_t unloaded = trace.Mark();
    for (const Item* it : all)
        EXPECT_FALSE(PlayingAt(trace.All(), it->index, unloaded)) << it->name << " plays on";
    // Loaded again, each item starts afresh; no step of the old table came
    // between (each item's steps are shorter than the two passes awaited).
    EXPECT_EQ(static_cast<HRESULT>(DISP_E_MEMBERNOTFOUND),
              host.ShLoadInProcInHost(pdl::kClsidPdlDispText));
    ASSERT_TRUE(WaitChanges(all, 2, unloaded));
    for (const Item* it : all)
        EXPECT_EQ(trace::kStart, FirstPlayRecord(trace.All(), it->index, unloaded))
            << it->name << " stepped between unload and the new start";
}

TEST_F(DispAnimation, IconSizeChangeStopsAndTheNextStartLoadsTheNewSize) {
    Start(2 | kDoNotStop);
    Item& it = items[2];
    ASSERT_TRUE(WaitChanges({&it}, 2));
    // Inside a 48-pixel square, outside the 32-pixel one.
    Item wide = it;
    wide.centre.x += 20;
    EXPECT_EQ(-1, Sample(wide));

    HKEY h = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop\\WindowMetrics", 0, nullptr, 0,
                    KEY_WRITE, nullptr, &h, nullptr);
    RegSetValueExA(h, "Shell Icon Size", 0, REG_SZ, reinterpret_cast<const BYTE*>("48"), 3);
    RegCloseKey(h);
    struct Restore {
        ~Restore() {
            HKEY k = nullptr;
            RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop\\WindowMetrics", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
            RegDeleteValueA(k, "Shell Icon Size");
            RegCloseKey(k);
        }
    } restore;
    SendToList(host.ListView(), WM_WININICHANGE, 0, 0);
    const size_t changed = trace.Mark();
    for (const Item& i : items)
        EXPECT_FALSE(PlayingAt(trace.All(), i.index, changed)) << i.name << " still plays";

    // The panel's next pdl_ANISUPPORT starts them again, with 48-pixel frames;
    // none stepped in between.
    SendTo(host.ListView(), "pdl_ANISUPPORT", 1, 2 | kDoNotStop);
    ASSERT_TRUE(WaitChanges({&it}, 3, changed));
    for (const Item& i : items)
        EXPECT_EQ(trace::kStart, FirstPlayRecord(trace.All(), i.index, changed)) << i.name;
    const Play p = PlayOfItem(it, changed);
    EXPECT_GE(p.loaded, 1) << "the frames were not loaded at the new size";
    ExpectPlayed(it, changed);
    EXPECT_TRUE(ShowsItsFrames(wide)) << "not drawn at 48 pixels";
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
    ASSERT_TRUE(WaitChanges({&it}, 2));

    // Inside a 48-pixel square, outside the 32-pixel one.
    Item wide = it;
    wide.centre.x += 20;
    const size_t bigger = trace.Mark();
    ASSERT_EQ(S_OK, host.CallExport("PDLDisp.dll", "PdlDispSetIconSize", 48));
    ASSERT_TRUE(trace.WaitFor([&](const std::vector<trace::Record>& all) {
        const Play p = PlayOf(all, it.index, bigger);
        return p.loaded >= 1 && p.Changes() >= 3;
    })) << "the item did not reload and play on";
    ExpectPlayed(it, bigger);
    EXPECT_TRUE(ShowsItsFrames(wide));
    EXPECT_EQ(nullptr, FindHostMessageBox(host.ProcessId(), "Pictora"));

    const size_t smaller = trace.Mark();
    ASSERT_EQ(S_OK, host.CallExport("PDLDisp.dll", "PdlDispSetIconSize", 32));
    HWND box = nullptr;
    ASSERT_TRUE(PollUntil([&] { return (box = FindHostMessageBox(host.ProcessId(), "Pictora")); }))
        << "no message";
    char text[128] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    EXPECT_STREQ("Bad image size - display aborted.", text);
    EXPECT_EQ(host.Progman(), GetWindow(box, GW_OWNER)); // the list view's top-level window
    CreateDirectoryA(BinaryPath("artifacts").c_str(), nullptr);
    EXPECT_TRUE(SaveWindowShot(box, "desktop_bad_image_size.png"));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(PollUntil([&] { return !IsWindow(box); }));
    EXPECT_GE(PlayOfItem(it, smaller).stops, 1);
    EXPECT_FALSE(PlayingAt(trace.All(), it.index, trace.Mark()));

    // The item stays still while another one plays; the component answers.
    const size_t after = trace.Mark();
    ASSERT_TRUE(host.SelectItems({items[0].index}));
    ASSERT_TRUE(WaitChanges({&items[0]}, 6, after));
    EXPECT_EQ(0u, PlayOfItem(it, after).Steps()) << it.name << " still plays";
    EXPECT_EQ(7777, SendTo(host.ListView(), "pdl_PING"));
}

TEST_F(DispAnimation, RecycleBinSwitchesAnimationWhenItFills) {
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
    ASSERT_TRUE(WaitChanges({&bin}, 3));
    ExpectPlayed(bin);
    EXPECT_TRUE(ShowsItsFrames(bin));

    // The bin fills: the shell's DefaultIcon value changes; at the end of the
    // pass the full-bin animation is loaded and plays.
    const size_t filled = trace.Mark();
    setBin(dir + "\\full.ani");
    ASSERT_TRUE(trace.WaitFor([&](const std::vector<trace::Record>& all) {
        const Play p = PlayOf(all, bin.index, filled);
        return p.loaded >= 1 && p.starts >= 1 && p.Changes() >= 3;
    })) << "the full-bin animation did not start";
    const Play p = PlayOfItem(bin, filled);
    // The empty-bin pass ran to its end first.
    ASSERT_FALSE(p.runs.empty());
    if (p.runs.size() > 1) {
        EXPECT_EQ(bin.frames, p.runs.front().back().step) << "the pass was cut";
    }
    bin.first = 3;
    ExpectPlayed(bin, filled);
    EXPECT_TRUE(ShowsItsFrames(bin)) << "the full-bin frames are not drawn";
}

// The item table holds 65 records; animated items past that keep still icons.
TEST_F(DispAnimation, PastSixtyFiveItemsTheRestStayStill) {
    for (int i = 0; i < 70; ++i) {
        char name[32];
        wsprintfA(name, "many%02d", i);
        AddShortcut(name, dir + "\\one.ani");
    }
    Start(2 | kDoNotStop);
    // Every animated item in list view order: ours, and the 70.
    std::vector<Item> all = items;
    for (int i = 0; i < 70; ++i) {
        char name[32];
        wsprintfA(name, "many%02d", i);
        Item it{name, 3, 0, 6};
        Find(it);
        all.push_back(it);
    }
    std::sort(all.begin(), all.end(),
              [](const Item& a, const Item& b) { return a.index < b.index; });
    // Items start when the table is built, before any steps: once the 65th has
    // stepped, a later one would have started long before.
    ASSERT_TRUE(WaitChanges({&all[64]}, 4));
    ExpectPlayed(all[64]);
    for (size_t k = 65; k < all.size(); ++k) {
        const Play p = PlayOfItem(all[k]);
        EXPECT_EQ(0, p.starts + p.loaded + p.loadsFailed) << all[k].name << " plays";
    }
    EXPECT_EQ(-1, Sample(all.back())) << "the last animated item plays";
    EXPECT_EQ(7777, SendTo(host.ListView(), "pdl_PING"));
}

int g_hiddenByShow = 0;

LRESULT CALLBACK CountingWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SHOWWINDOW && !wParam) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, GetWindowLongPtrA(hwnd, GWLP_USERDATA) + 1);
        ++g_hiddenByShow;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The desktop's "Wallpaper" for one test; the snapshot is taken only with one.
class WallpaperSetting {
public:
    explicit WallpaperSetting(const std::string& file) {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        DWORD size = sizeof old_;
        had_ = RegQueryValueExA(key_, "Wallpaper", nullptr, nullptr,
                                reinterpret_cast<BYTE*>(old_), &size) == ERROR_SUCCESS;
        RegSetValueExA(key_, "Wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                       static_cast<DWORD>(file.size() + 1));
    }
    ~WallpaperSetting() {
        if (had_)
            RegSetValueExA(key_, "Wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(old_),
                           static_cast<DWORD>(lstrlenA(old_) + 1));
        else
            RegDeleteValueA(key_, "Wallpaper");
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    char old_[MAX_PATH] = {};
    bool had_ = false;
};

void RegisterCountingClass() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountingWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PdlCountingWindow";
    RegisterClassA(&wc);
}

HWND MakeCountingWindow(int x, int y) {
    return CreateWindowExA(WS_EX_TOOLWINDOW, "PdlCountingWindow", "", WS_POPUP | WS_VISIBLE, x, y,
                           2, 2, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The wallpaper snapshot hides the visible top-level windows it can remember
// (256) and shows them again; windows past those are left as they are.
TEST_F(DispAnimation, SnapshotWithMoreWindowsThanItRemembersShowsEveryWindowAgain) {
    WallpaperSetting wallpaper(dir + "\\wall.bmp");
    Start(2 | kDoNotStop);
    RegisterCountingClass();
    constexpr int kWindows = 300;
    std::vector<HWND> windows;
    for (int i = 0; i < kWindows; ++i)
        windows.push_back(MakeCountingWindow(i % 20, i / 20));
    for (HWND w : windows)
        ASSERT_TRUE(w && IsWindowVisible(w));
    g_hiddenByShow = 0;
    // The panel's request takes the snapshot; it completes on the desktop's
    // timer while this thread answers its windows' messages.
    const size_t asked = trace.Mark();
    EXPECT_EQ(0, SendTo(host.ListView(), "pdl_ANISUPPORT", 1, 2 | kDoNotStop));
    ASSERT_TRUE(PumpUntil([&] {
        if (CountKind(trace.All(), trace::kSnapshot, asked) < 1)
            return false;
        for (HWND w : windows)
            if (!IsWindowVisible(w))
                return false;
        return true;
    })) << "the snapshot did not end with every window shown";
    int neverHidden = 0;
    for (HWND w : windows)
        if (!GetWindowLongPtrA(w, GWLP_USERDATA))
            ++neverHidden;
    EXPECT_GT(g_hiddenByShow, 0) << "no snapshot was taken";
    EXPECT_LE(g_hiddenByShow, 256);
    EXPECT_GE(neverHidden, kWindows - 256);
    EXPECT_EQ(7777, SendTo(host.ListView(), "pdl_PING"));
    ASSERT_TRUE(WaitChanges({&items[0]}, 2, asked)) << "the animation stopped";
    for (HWND w : windows)
        DestroyWindow(w);
}

// A window whose thread does not answer: one that has not for seconds (the
// system calls it hung) is left alone; one that stopped just now is asked to
// hide without waiting. Either way the desktop thread goes on answering while
// both threads are still stuck, and once they run again every window shows.
struct StuckWindow {
    HWND hwnd = nullptr;
    HANDLE thread = nullptr;
    HANDLE created = nullptr;
    HANDLE release = nullptr;
    static DWORD WINAPI Run(void* param) {
        auto* self = static_cast<StuckWindow*>(param);
        self->hwnd = MakeCountingWindow(600, 600);
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(self->created);
        // Stuck without looking at its messages, until released (or, should the
        // test itself hang, for a bound that means hung).
        WaitForSingleObject(self->release, 300000);
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return 0;
    }
    bool Start() {
        created = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        return thread && WaitForSingleObject(created, kHungMs) == WAIT_OBJECT_0 &&
               hwnd;
    }
    void Release() { SetEvent(release); }
    ~StuckWindow() {
        Release();
        if (hwnd)
            PostMessageA(hwnd, WM_QUIT, 0, 0);
        if (thread) {
            PostThreadMessageA(GetThreadId(thread), WM_QUIT, 0, 0);
            WaitForSingleObject(thread, kHungMs);
            CloseHandle(thread);
        }
        for (HANDLE h : {created, release})
            if (h)
                CloseHandle(h);
    }
};

TEST_F(DispAnimation, AHungWindowNeverHoldsUpTheDesktopDuringTheSnapshot) {
    using IsHungProc = BOOL(WINAPI*)(HWND);
    const auto isHung = reinterpret_cast<IsHungProc>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "IsHungAppWindow")));
    ASSERT_NE(nullptr, isHung);
    WallpaperSetting wallpaper(dir + "\\wall.bmp");
    Start(2 | kDoNotStop);
    RegisterCountingClass();
    g_hiddenByShow = 0;
    StuckWindow hung, stuck;
    ASSERT_TRUE(hung.Start());
    ASSERT_TRUE(PollUntil([&] { return isHung(hung.hwnd) != FALSE; }))
        << "the system never calls the window hung";
    ASSERT_TRUE(stuck.Start());

    const size_t asked = trace.Mark();
    EXPECT_EQ(0, SendTo(host.ListView(), "pdl_ANISUPPORT", 1, 2 | kDoNotStop));
    EXPECT_EQ(7777, SendTo(host.ListView(), "pdl_PING"));
    // The snapshot ends and the items play, all while both threads are stuck.
    ASSERT_TRUE(trace.WaitFor([&](const std::vector<trace::Record>& all) {
        return CountKind(all, trace::kSnapshot, asked) >= 1 &&
               PlayOf(all, items[0].index, asked).Changes() >= 2;
    })) << "the desktop waited for a window that does not answer";
    const std::vector<trace::Record>& all = trace.All();
    const trace::Record snapshot = all[FindKind(all, trace::kSnapshot, asked)];
    EXPECT_EQ(1, snapshot.a) << "no snapshot kept";
    EXPECT_GE(snapshot.c, 1) << "the hung window was not skipped";
    // On a machine slow enough the stuck one was called hung too by then.
    const bool stuckSkipped = snapshot.c >= 2;
    EXPECT_EQ(7777, SendTo(host.ListView(), "pdl_PING"));

    hung.Release();
    stuck.Release();
    // The stuck one takes the hide it was asked for, then the show; the hung
    // one is never touched.
    ASSERT_TRUE(PollUntil([&] {
        return !isHung(hung.hwnd) && !isHung(stuck.hwnd) && IsWindowVisible(hung.hwnd) &&
               IsWindowVisible(stuck.hwnd) &&
               GetWindowLongPtrA(stuck.hwnd, GWLP_USERDATA) == (stuckSkipped ? 0 : 1);
    })) << "a window stayed hidden";
    EXPECT_EQ(0, GetWindowLongPtrA(hung.hwnd, GWLP_USERDATA));
    // Its queue is empty: nothing is left to hide it again.
    SendMessageTimeoutA(stuck.hwnd, WM_NULL, 0, 0, SMTO_NORMAL, kHungMs, nullptr);
    EXPECT_TRUE(IsWindowVisible(stuck.hwnd));
}

// An icon chosen through the product's own writers plays: pdltool set applies
// it as the Appearance dialog does (My Computer takes an animated cursor whole)
// and tells the desktop of the focused item.
TEST_F(DispAnimation, AnIconSetThroughTheWritersStartsPlaying) {
    ASSERT_TRUE(WriteFileBytes(dir + "\\five.ani", MakeAni(3, 2, 6)));
    Start(2 | kDoNotStop);
    Item computer{"My Computer", 3, 2, 6};
    Find(computer);
    // The others play; My Computer's still icon does not.
    ASSERT_TRUE(WaitChanges({&items[0]}, 2));
    EXPECT_EQ(0, PlayOfItem(computer).starts) << "the still icon played";

    ASSERT_TRUE(host.SelectItems({computer.index}));
    const size_t set = trace.Mark();
    const ChildRun run = RunPdltoolCaptured({"set", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}",
                                             dir + "\\five.ani"});
    ASSERT_EQ(0u, run.code) << run.err;
    struct Undo {
        ~Undo() { RunPdltoolCaptured({"undo"}); }
    } undo;
    ASSERT_TRUE(WaitChanges({&computer}, 4, set));
    ExpectPlayed(computer, set);
    EXPECT_TRUE(ShowsItsFrames(computer));
}

// An animation too long to keep composed ahead (300 frames are wider than one
// bitmap may be) is composed frame by frame as it shows, and plays the same.
TEST_F(DispAnimation, ALongAnimationPlaysComposedFrameByFrame) {
    Item longer = AddAnimatedShortcut("long", 300, 0, 6);
    Start(2 | kDoNotStop);
    Find(longer);
    ASSERT_TRUE(WaitChanges({&longer, &items[0]}, 8));
    ExpectPlayed(longer);
    ExpectPlayed(items[0]); // a short one beside it, composed ahead
    EXPECT_TRUE(ShowsItsFrames(longer));
}

} // namespace
