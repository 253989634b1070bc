// PDLPanel.exe under Wine: the list pages (Start Menu, System Icons, Cursor) in
// the real frame. Each test chooses files through the panel's own dialogs, applies,
// and checks what reached the registry and the installed icon store.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/imaging/exe_builder.h"
#include "tests/panel/panel_driver_win.h"
#include "tests/support/desktop_host_win.h"
#include "tests/support/test_support.h"
#include "tests/support/window_shot_win.h"

namespace {

using namespace pdl::test::panel;
using pdl::test::Bytes;

constexpr char kShellIcons[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";
constexpr char kLastSelection[] =
    "Software\\Quillory\\Pictora\\Deskline\\LastSelection\\Shell Icons";
constexpr char kCursors[] = "Control Panel\\Cursors";
constexpr char kProduct[] = "Software\\Quillory\\Pictora\\Deskline";

// Table entries by number (the list's item data).
constexpr int kProgramsItem = 0, kDesktopItem = 15, kDefaultIconItem = 19, kArrowItem = 23;
// The stock cursors of entries 21 to 35.
constexpr int kStockCursorIds[] = {32514, 32650, 32512, 32515, 32651, 32513, 32648, 32646,
                                   32643, 32645, 32642, 32644, 32516, 32649, 32631};

std::string ReadText(HKEY root, const char* path, const char* value) {
    char text[600] = {};
    DWORD size = sizeof text;
    if (RegGetValueA(root, path, value, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     nullptr, text, &size) != ERROR_SUCCESS)
        return "(none)";
    return text;
}

// A "Shell Icons" value in one registry view (KEY_WOW64_64KEY or KEY_WOW64_32KEY).
std::string ViewText(const char* value, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kShellIcons, 0, KEY_QUERY_VALUE | view, &key) !=
        ERROR_SUCCESS)
        return "(none)";
    char text[600] = {};
    DWORD size = sizeof text - 1, type = 0;
    const LONG rc = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? text : "(none)";
}

void DeleteViewValue(const char* value, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kShellIcons, 0, KEY_SET_VALUE | view, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, value);
        RegCloseKey(key);
    }
}

bool Windows64() {
    BOOL wow = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow) && wow;
}

// On 64-bit Windows "Shell Icons" `value` is `want` in both views (the 64-bit shell
// reads its own); on 32-bit Windows there is one view, and no 32-bit node is made.
void ExpectInEachView(const char* value, const std::string& want) {
    EXPECT_EQ(ViewText(value, KEY_WOW64_64KEY), want) << "the shell's view";
    EXPECT_EQ(ViewText(value, KEY_WOW64_32KEY), want) << "the 32-bit programs' view";
    if (!Windows64())
        EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE,
                           "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons",
                           value),
                  "(none)");
}

// The store in the folder `csidl`; or another file there (XP's icon cache file).
std::string StoreFolder(int csidl, const char* file = "Pictora Deskline\\Installed System Icons") {
    char base[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl, nullptr, 0, base);
    return std::string(base) + "\\" + file;
}

// An icon file with one 32 by 32 image; `fill` tells copies apart.
Bytes IconFileBytes(uint8_t fill, uint16_t type = 1) {
    return pdl::test::MakeIconFile({pdl::test::MakeBitmapImage(32, 32, 4, fill)}, type);
}

Bytes AniFileBytes() {
    using namespace pdl::test;
    return AniFile(
        {AniHeader(2, 2, 10), AniList("fram", {AniChunk("icon", IconFileBytes(0x11, 2)),
                                               AniChunk("icon", IconFileBytes(0x22, 2))})});
}

// The Change Icon picker's controls.
constexpr int kPickerFiles = 601, kPickerIcons = 602, kPickerBrowse = 603;

class PanelListTest : public testing::Test {
protected:
    void SetUp() override {
        platform_ = CurrentPlatform();
        ASSERT_TRUE(desktop_.Start());
        ASSERT_TRUE(panel_.StartWithFrame());
    }
    void TearDown() override {
        panel_.Kill();
        desktop_.Stop();
    }

    int TabOf(int page) const { return platform_.SixTabs() && page > 3 ? page - 1 : page; }

    // The list page of page 3, 4 or 5, its list filled.
    HWND ShowList(int page) {
        panel_.SelectTab(TabOf(page));
        HWND list = panel_.VisiblePage();
        EXPECT_TRUE(list && GetDlgItem(list, kList));
        return list;
    }
    std::vector<int> Items(HWND page) const {
        std::vector<int> items;
        HWND list = GetDlgItem(page, kList);
        const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            items.push_back(static_cast<int>(SendMessageA(list, LB_GETITEMDATA, i, 0)));
        return items;
    }
    void Select(HWND page, int item) {
        std::vector<int> items = Items(page);
        auto at = std::find(items.begin(), items.end(), item);
        ASSERT_NE(at, items.end()) << "item " << item << " is not listed";
        HWND list = GetDlgItem(page, kList);
        SendMessageA(list, LB_SETCURSEL, at - items.begin(), 0);
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(kList, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    }
    // A button of the page; posted, since it may open a dialog.
    // Posted, as a click arrives; Settle then waits for the page's whole answer
    // (for Change, up to its open-file dialog, whose modal loop lets it through).
    void Click(HWND page, int id) {
        PostMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
        ASSERT_TRUE(panel_.Settle());
    }
    bool Enabled(HWND page, int id) const { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
    // Whether the row of `item` shows a picture where a row's icon goes (at the
    // right, `size` pixels square): some pixel there differs from the row's own
    // background. Read from the screen, as the user sees it.
    bool RowShowsPicture(HWND page, int item, int size) {
        Select(page, item); // selected, so scrolled into view
        HWND list = GetDlgItem(page, kList);
        std::vector<int> items = Items(page);
        const auto at = std::find(items.begin(), items.end(), item) - items.begin();
        RECT row = {};
        if (SendMessageA(list, LB_GETITEMRECT, at, reinterpret_cast<LPARAM>(&row)) == LB_ERR)
            return false;
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        EXPECT_TRUE(panel_.Settle());
        MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
        HDC screen = GetDC(nullptr);
        const COLORREF background = GetPixel(screen, row.left + 2, row.top + 2);
        int differing = 0;
        for (int y = row.top + size / 4; y < row.top + size * 5 / 4; ++y)
            for (int x = row.right - size * 5 / 4; x < row.right - size / 4; ++x)
                differing += GetPixel(screen, x, y) != background;
        ReleaseDC(nullptr, screen);
        return differing > size;
    }
    // The Change Icon picker that "C&hange..." opens (not shown yet while the
    // open-file dialog it starts with is up).
    HWND OpenPicker(HWND page) {
        PostMessageA(page, WM_COMMAND, MAKEWPARAM(kChange, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, kChange)));
        return panel_.WaitForDialogWhere(
            [](HWND w) { return GetDlgItem(w, kPickerIcons) != nullptr; }, pdl::test::kHungMs, false);
    }
    static int Count(HWND dialog, int id, UINT message) {
        return static_cast<int>(SendMessageA(GetDlgItem(dialog, id), message, 0, 0));
    }
    // A file through the picker's open-file dialog, which opens by itself when
    // the picker has no file to offer; else "..." opens it.
    void BrowseIn(HWND picker, const std::string& file) {
        HWND open = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            open = panel_.WaitForDialogWhere([](HWND w) { return FileNameBox(w) != nullptr; }, 0);
            return open || IsWindowVisible(picker);
        }));
        if (!open)
            PostMessageA(picker, WM_COMMAND, MAKEWPARAM(kPickerBrowse, BN_CLICKED), 0);
        ASSERT_TRUE(ChooseInOpenDialog(panel_, file)) << "no open-file dialog";
    }
    // Icon `index` of the listed file, then OK.
    void PickIcon(HWND picker, int index) {
        ASSERT_TRUE(WaitUntil([&] { return Count(picker, kPickerIcons, LB_GETCOUNT) > index; }));
        HWND list = GetDlgItem(picker, kPickerIcons);
        SendMessageA(list, LB_SETCURSEL, index, 0);
        SendMessageA(picker, WM_COMMAND, MAKEWPARAM(kPickerIcons, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(picker, IDOK)));
        PostMessageA(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    // A one-icon file is taken as soon as it is browsed.
    void Change(HWND page, const std::string& file) {
        HWND picker = OpenPicker(page);
        ASSERT_TRUE(picker) << "no Change Icon picker";
        BrowseIn(picker, file);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(picker); })) << "the picker stayed open";
        ASSERT_TRUE(panel_.Settle());
        ASSERT_TRUE(panel_.ApplyEnabled()) << "the choice was not taken";
    }
    void ChangeCursor(HWND page, const std::string& file) {
        Click(page, kChange);
        ASSERT_TRUE(ChooseInOpenDialog(panel_, file)) << "no open-file dialog";
        ASSERT_TRUE(panel_.Settle());
        ASSERT_TRUE(panel_.ApplyEnabled()) << "the choice was not taken";
    }
    void Apply() {
        PostMessageA(panel_.FrameDialog(), WM_COMMAND, kApply, 0);
        // The whole pass, not only its first visible effect: the buttons change last.
        ASSERT_TRUE(panel_.Settle()) << "the Apply pass did not end";
        ASSERT_FALSE(panel_.ApplyEnabled());
    }

    Platform platform_{};
    pdl::test::DesktopHost desktop_;
    PanelProcess panel_;
};

TEST_F(PanelListTest, EachPageListsItsItemsForThePlatform) {
    std::vector<int> systemIcons = {11, 12, 15, 16, 17, 18, 19, 20};
    if (platform_.xp || platform_.vista) // no Audio CD, no Network Drive Offline
        systemIcons = {11, 12, 15, 16, 19, 20};
    if (platform_.vista) // no folders either
        systemIcons = {15, 16, 19, 20};
    EXPECT_EQ(Items(ShowList(4)), systemIcons);

    if (!platform_.SixTabs()) {
        // Wine's shell is a desktop-update shell: Favorites and Log Off are there.
        EXPECT_EQ(Items(ShowList(3)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }

    std::vector<int> cursors;
    for (int i = 21; i <= 35; ++i)
        if (LoadCursorA(nullptr, MAKEINTRESOURCEA(kStockCursorIds[i - 21])))
            cursors.push_back(i);
    EXPECT_EQ(Items(ShowList(5)), cursors);
}

// The store copy a "Shell Icons" value names: "<store>\\machicon<n>.ico,0".
std::string CopyOf(const std::string& value, const std::string& store, const char* prefix) {
    const std::string head = store + "\\" + prefix;
    if (value.compare(0, head.size(), head) != 0 || value.size() < 6 ||
        value.compare(value.size() - 6, 6, ".ico,0") != 0)
        return "";
    return value.substr(0, value.size() - 2);
}

class PanelIconChangeTest : public PanelListTest {
protected:
    void SetUp() override {
        PanelListTest::SetUp();
        DeleteValue(HKEY_LOCAL_MACHINE, kShellIcons, "0");
        DeleteViewValue("0", KEY_WOW64_64KEY);
        DeleteValue(HKEY_CURRENT_USER, kLastSelection, "0");
        // The recent files of earlier tests name files that are gone.
        for (const char* name : {"MRUCount", "MRU1", "MRU2", "MRU3", "MRU4"})
            DeleteValue(HKEY_CURRENT_USER, kProduct, name);
        source_ = folder_.File("chosen.ico");
        second_ = folder_.File("second.ico");
        ASSERT_TRUE(pdl::test::WriteFileBytes(source_, IconFileBytes(0x31)));
        ASSERT_TRUE(pdl::test::WriteFileBytes(second_, IconFileBytes(0x52)));
    }
    void TearDown() override {
        PanelListTest::TearDown();
        DeleteValue(HKEY_LOCAL_MACHINE, kShellIcons, "0");
        DeleteViewValue("0", KEY_WOW64_64KEY);
    }
    pdl::test::TempDir folder_;
    std::string source_, second_;
};

// System Icons go to the machine store: a change, a second change, then the default.
// On XP the shell sees a new stock icon only after a cache rebuild, which the
// same Apply runs: the cache file is gone once it ends.
TEST_F(PanelIconChangeTest, ChangeInstallsACopyAndPointsShellIconsAtIt) {
    const std::string store = StoreFolder(CSIDL_COMMON_APPDATA);
    const std::string cache = StoreFolder(CSIDL_LOCAL_APPDATA, "IconCache.db");
    if (platform_.xp)
        ASSERT_TRUE(pdl::test::WriteFileBytes(cache, Bytes(64, 0x5A)));
    HWND page = ShowList(4);
    Select(page, kDefaultIconItem);
    Change(page, source_);
    EXPECT_TRUE(Enabled(page, kClearUpdate));
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "0"), "(none)") << "nothing before Apply";
    Apply();
    if (platform_.xp)
        EXPECT_FALSE(pdl::test::FileExists(cache)) << "no cache rebuild in the Apply that needs it";
    const std::string first =
        CopyOf(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "0"), store, "machicon");
    ASSERT_FALSE(first.empty()) << ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "0");
    ExpectInEachView("0", first + ",0");
    EXPECT_EQ(pdl::test::ReadFileBytes(first), IconFileBytes(0x31));
    const DWORD attributes = GetFileAttributesA(first.c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kLastSelection, "0"), source_ + ",0");
    EXPECT_FALSE(Enabled(page, kClearUpdate));

    SCOPED_TRACE("a second change deletes the first copy");
    Change(page, second_);
    Apply();
    const std::string second =
        CopyOf(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "0"), store, "machicon");
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    EXPECT_FALSE(pdl::test::FileExists(first));
    EXPECT_EQ(pdl::test::ReadFileBytes(second), IconFileBytes(0x52));
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kLastSelection, "0"), second_ + ",0");

    SCOPED_TRACE("Use Default deletes the value and the copy");
    ASSERT_TRUE(Enabled(page, kUseDefault));
    Click(page, kUseDefault);
    ASSERT_TRUE(panel_.ApplyEnabled());
    EXPECT_FALSE(Enabled(page, kUseDefault));
    Apply();
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "0"), "(none)");
    ExpectInEachView("0", "(none)");
    EXPECT_FALSE(pdl::test::FileExists(second));
    EXPECT_FALSE(panel_.FindWindowOfClass("#32770")) << "no error reported";
}

TEST_F(PanelIconChangeTest, ClearUpdateLeavesNothingToApply) {
    HWND page = ShowList(4);
    Select(page, kDefaultIconItem);
    Change(page, source_);
    Click(page, kClearUpdate);
    ASSERT_FALSE(panel_.ApplyEnabled());
    EXPECT_FALSE(Enabled(page, kClearUpdate));
    EXPECT_TRUE(Enabled(page, kUseDefault));
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "0"), "(none)");
}

// An icon of a library with several: the index reaches the copy and LastSelection,
// the library becomes a recent file, and the picker opens on it the next time
// with that icon selected.
TEST_F(PanelIconChangeTest, PickerTakesTheChosenIconOfALibrary) {
    using namespace pdl::test;
    const Bytes images[] = {MakeBitmapImage(32, 32, 4, 0x41), MakeBitmapImage(32, 32, 4, 0x42),
                            MakeBitmapImage(32, 32, 4, 0x43)};
    // A 16-bit icon library, which the picker lists itself.
    std::vector<NeResourceItem> resources;
    for (uint16_t n = 1; n <= 3; ++n)
        resources.push_back(
            {14, n, MakeGroupResource({{32, 32, 4, n, uint32_t(images[n - 1].size())}})});
    for (uint16_t n = 1; n <= 3; ++n)
        resources.push_back({3, n, images[n - 1]});
    const std::string library = folder_.File("three.icl");
    ASSERT_TRUE(WriteFileBytes(library, BuildNe(resources)));

    HWND page = ShowList(4);
    Select(page, kDefaultIconItem);
    HWND picker = OpenPicker(page);
    ASSERT_TRUE(picker) << "no Change Icon picker";
    BrowseIn(picker, library);
    ASSERT_TRUE(WaitUntil([&] { return Count(picker, kPickerIcons, LB_GETCOUNT) == 3; }))
        << Count(picker, kPickerIcons, LB_GETCOUNT) << " icons; "
        << DialogText(panel_.WaitForDialogWhere([&](HWND w) { return w != picker; }, 0));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(picker, IDOK))) << "OK before an icon is chosen";
    PickIcon(picker, 2);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(picker); })) << "the picker stayed open";
    ASSERT_TRUE(panel_.Settle());
    ASSERT_TRUE(panel_.ApplyEnabled()) << "the choice was not taken";
    Apply();

    const std::string copy = CopyOf(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "0"),
                                    StoreFolder(CSIDL_COMMON_APPDATA), "machicon");
    ASSERT_FALSE(copy.empty()) << ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "0");
    const Bytes copied = ReadFileBytes(copy);
    const auto holds = [&](const Bytes& image) {
        return std::search(copied.begin(), copied.end(), image.begin(), image.end()) !=
               copied.end();
    };
    EXPECT_TRUE(holds(images[2])) << "the third icon was copied";
    EXPECT_FALSE(holds(images[0]));
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kLastSelection, "0"), library + ",2");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kProduct, "MRUCount"), "1");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kProduct, "MRU1"), library);

    SCOPED_TRACE("the next change starts on the last choice");
    picker = OpenPicker(page);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(WaitUntil([&] { return Count(picker, kPickerIcons, LB_GETCOUNT) == 3; }));
    EXPECT_EQ(Count(picker, kPickerFiles, CB_GETCOUNT), 1) << "the recent file is the same one";
    char shown[MAX_PATH] = {};
    SendMessageA(GetDlgItem(picker, kPickerFiles), WM_GETTEXT, sizeof shown,
                 reinterpret_cast<LPARAM>(shown));
    EXPECT_STRCASEEQ(shown, library.c_str());
    EXPECT_EQ(Count(picker, kPickerIcons, LB_GETCURSEL), 2);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(picker, IDOK)));
    if (platform_.xp || platform_.win9x) {
        const std::string name = platform_.xp ? "winxp" : "win98";
        EXPECT_TRUE(SaveWindowShot(picker, "panel_change_icon_" + name + ".png"));
    }
    EXPECT_TRUE(Dismiss(picker, IDCANCEL));
    ASSERT_TRUE(panel_.Settle());
    EXPECT_FALSE(panel_.ApplyEnabled()) << "Cancel changes nothing";
}

// Before XP the Start Menu icons go to the per-user store.
TEST_F(PanelIconChangeTest, StartMenuItemGoesToTheUserStore) {
    if (platform_.SixTabs())
        GTEST_SKIP() << "no Start Menu page on XP and Vista";
    HWND page = ShowList(3);
    Select(page, kProgramsItem);
    Change(page, source_);
    Apply();
    const std::string copy = CopyOf(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "19"),
                                    StoreFolder(CSIDL_LOCAL_APPDATA), "sysicon");
    EXPECT_FALSE(copy.empty()) << ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "19");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kLastSelection, "19"), source_ + ",0");
    DeleteValue(HKEY_LOCAL_MACHINE, kShellIcons, "19");
}

// With every number of the store taken, Apply fails, says so and changes nothing.
TEST_F(PanelIconChangeTest, FullStoreLeavesShellIconsUnchanged) {
    const std::string store = StoreFolder(CSIDL_COMMON_APPDATA);
    const std::string before = "C:\\windows\\user.ico,3";
    WriteText(HKEY_LOCAL_MACHINE, kShellIcons, "0", before);
    std::vector<std::string> made;
    for (int n = 0; n <= 999; ++n) {
        const std::string name = store + "\\machicon" + std::to_string(n) + ".tmp";
        if (!pdl::test::FileExists(name) && pdl::test::WriteFileBytes(name, {}))
            made.push_back(name);
    }
    HWND page = ShowList(4);
    Select(page, kDefaultIconItem);
    Change(page, source_);
    PostMessageA(panel_.FrameDialog(), WM_COMMAND, kApply, 0);
    // A thousand names are tried first: the pass is waited for (its message box
    // lets the settling through), not a time.
    ASSERT_TRUE(panel_.Settle());
    HWND box = panel_.WaitForDialog();
    ASSERT_TRUE(box) << "no error message";
    EXPECT_NE(DialogText(box).find("An error indication was returned"), std::string::npos)
        << DialogText(box);
    EXPECT_TRUE(Dismiss(box));
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "0"), before);
    for (const std::string& name : made)
        DeleteFileA(name.c_str());
}

// The engine's copy reports in the panel's own words (its string ids differ
// from the extension's), then the pass reports the failure; the value stays.
TEST_F(PanelIconChangeTest, SourceSpoiltBeforeApplyIsReportedAndChangesNothing) {
    const std::string before = "C:\\windows\\user.ico,3";
    WriteText(HKEY_LOCAL_MACHINE, kShellIcons, "0", before);
    HWND page = ShowList(4);
    Select(page, kDefaultIconItem);
    Change(page, source_);
    ASSERT_TRUE(pdl::test::WriteFileBytes(source_, Bytes(300, 'x')));
    PostMessageA(panel_.FrameDialog(), WM_COMMAND, kApply, 0);
    ASSERT_TRUE(panel_.Settle());
    const char* expected[] = {"The file is not a valid icon file container.",
                              "An error indication was returned"};
    for (const char* text : expected) {
        HWND box = panel_.WaitForDialog();
        ASSERT_TRUE(box) << "no message: " << text;
        EXPECT_NE(DialogText(box).find(text), std::string::npos) << DialogText(box);
        EXPECT_TRUE(Dismiss(box));
    }
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "0"), before);
}

// With nothing to offer the picker opens the file dialog at once; cancelling it
// closes the picker and changes nothing.
TEST_F(PanelIconChangeTest, CancelledFirstBrowseClosesThePicker) {
    HWND page = ShowList(4);
    Select(page, kDefaultIconItem);
    HWND picker = OpenPicker(page);
    ASSERT_TRUE(picker) << "no Change Icon picker";
    HWND open = panel_.WaitForDialogWhere([](HWND w) { return FileNameBox(w) != nullptr; });
    ASSERT_TRUE(open) << "no open-file dialog";
    EXPECT_TRUE(Dismiss(open, IDCANCEL));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(picker); })) << "the picker stayed open";
    ASSERT_TRUE(panel_.Settle());
    EXPECT_FALSE(panel_.ApplyEnabled());
}

class PanelCursorTest : public PanelListTest {
protected:
    void SetUp() override {
        for (const char* name : {"Arrow", "IBeam"})
            DeleteValue(HKEY_CURRENT_USER, kCursors, name);
        cur_ = folder_.File("pointer.cur");
        ani_ = folder_.File("busy.ani");
        ASSERT_TRUE(pdl::test::WriteFileBytes(cur_, IconFileBytes(0x44, 2)));
        ASSERT_TRUE(pdl::test::WriteFileBytes(ani_, AniFileBytes()));
        PanelListTest::SetUp();
    }
    void TearDown() override {
        PanelListTest::TearDown();
        for (const char* name : {"Arrow", "IBeam"})
            DeleteValue(HKEY_CURRENT_USER, kCursors, name);
    }
    pdl::test::TempDir folder_;
    std::string cur_, ani_;
};

// SPI_SETCURSORS (sent once per pass, see apply_pass_test) tells no other process
// under Wine, so the reload is not counted here.
TEST_F(PanelCursorTest, ArrowToACurAndAnAniThenDefault) {
    HWND page = ShowList(5);
    Select(page, kArrowItem);
    EXPECT_FALSE(Enabled(page, kUseDefault)) << "the Arrow is the default already";

    struct Step {
        const char* what;
        std::string file; // empty: Use Default
        std::string value;
    } steps[] = {
        {"a .cur file", cur_, cur_}, {"an .ani file", ani_, ani_}, {"the default", "", "(none)"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.file.empty()) {
            Click(page, kUseDefault);
            ASSERT_TRUE(panel_.ApplyEnabled());
        } else {
            ChangeCursor(page, step.file);
        }
        // A second cursor in the same pass still reloads the cursors once.
        Select(page, kArrowItem + 3); // IBeam
        ChangeCursor(page, cur_);
        Select(page, kArrowItem);
        Apply();
        EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kCursors, "Arrow"), step.value);
        EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kCursors, "IBeam"), cur_);
        EXPECT_EQ(Enabled(page, kUseDefault), !step.file.empty());
    }
    EXPECT_FALSE(panel_.FindWindowOfClass("#32770")) << "no error reported";
}

// A cursor file that cannot be read is no choice: nothing becomes pending,
// nothing is said, and Apply has nothing to write.
TEST_F(PanelCursorTest, UnreadableCursorFilesAreIgnored) {
    const Bytes cur = IconFileBytes(0x44, 2), ani = AniFileBytes();
    const struct {
        const char* name;
        Bytes bytes;
    } files[] = {
        {"cut.cur", Bytes(cur.begin(), cur.begin() + 30)},
        {"header.cur", {0, 0, 2, 0, 1, 0}},
        {"text.cur", Bytes(200, 'a')},
        {"empty.cur", {}},
        {"cut.ani", Bytes(ani.begin(), ani.begin() + ani.size() / 2)},
    };
    HWND page = ShowList(5);
    Select(page, kArrowItem);
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = folder_.File(file.name);
        ASSERT_TRUE(pdl::test::WriteFileBytes(path, file.bytes));
        Click(page, kChange);
        ASSERT_TRUE(ChooseInOpenDialog(panel_, path)) << "no open-file dialog";
        ASSERT_TRUE(panel_.Settle());
        EXPECT_FALSE(panel_.ApplyEnabled()) << "the file was taken";
        EXPECT_FALSE(Enabled(page, kClearUpdate));
        EXPECT_FALSE(panel_.FindWindowOfClass("#32770")) << "a message for an ignored choice";
    }
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kCursors, "Arrow"), "(none)");
}

// A value that names a file through %SystemRoot% is read expanded; the user's
// value is kept as it is when nothing changed.
TEST_F(PanelCursorTest, ExpandableValueIsReadExpandedAndKept) {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string file = std::string(windows) + "\\pdl_test_pointer.cur";
    ASSERT_TRUE(pdl::test::WriteFileBytes(file, IconFileBytes(0x66, 2)));
    WriteText(HKEY_CURRENT_USER, kCursors, "Arrow", "%SystemRoot%\\pdl_test_pointer.cur",
              REG_EXPAND_SZ);
    panel_.Kill();
    ASSERT_TRUE(panel_.StartWithFrame());
    HWND page = ShowList(5);
    Select(page, kArrowItem);
    EXPECT_TRUE(Enabled(page, kUseDefault)) << "read as a chosen cursor, not the default";
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kCursors, "Arrow"), "%SystemRoot%\\pdl_test_pointer.cur");
    DeleteFileA(file.c_str());
}

// "Shell Icons" values the panel cannot use (one names a missing file) show the
// default picture; Apply writes only the item the user changed and leaves the
// others' values as they were.
TEST_F(PanelIconChangeTest, UnusableValuesShowTheDefaultAndStayUntouched) {
    const std::string tooLong = "C:\\" + std::string(400, 'x') + ".ico,0";
    WriteText(HKEY_LOCAL_MACHINE, kShellIcons, "1", tooLong);                  // Default Document
    WriteText(HKEY_LOCAL_MACHINE, kShellIcons, "34", "C:\\nowhere\\no.ico,2"); // Desktop
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kShellIcons, 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD number = 7;
        RegSetValueExA(key, "2", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                       sizeof number); // Application, of the wrong type
        RegCloseKey(key);
    }
    panel_.Kill();
    ASSERT_TRUE(panel_.StartWithFrame()) << "the panel reads the values at start";
    HWND page = ShowList(4);
    EXPECT_TRUE(RowShowsPicture(page, kDesktopItem, GetSystemMetrics(SM_CXICON)))
        << "the missing file's empty picture instead of the default";
    Select(page, kDefaultIconItem);
    Change(page, source_);
    Apply();
    EXPECT_FALSE(panel_.FindWindowOfClass("#32770")) << "no error reported";
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "1"), tooLong);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "34"), "C:\\nowhere\\no.ico,2");
    DWORD number = 0, size = sizeof number;
    EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, kShellIcons, "2", RRF_RT_REG_DWORD, nullptr, &number,
                           &size),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);
    EXPECT_NE(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "0"), "(none)");
    for (const char* value : {"1", "2", "34"})
        DeleteValue(HKEY_LOCAL_MACHINE, kShellIcons, value);
}

} // namespace
