// PDLPanel.exe under Wine: the "View" tab in the real frame, with the desktop
// host standing in for the shell's desktop. Each test changes a setting through
// the page or its dialogs, applies, and checks what reached the registry and the
// system parameters, and that the values it did not touch stayed as they were.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/panel/panel_driver_win.h"
#include "tests/support/desktop_host_win.h"
#include "tests/support/test_support.h"

namespace {

using namespace pdl::test::panel;

constexpr int kHideInactive = 209, kDepthText = 210, kDepthButton = 211, kLargeIcons = 212,
              kOverlays = 213, kSpacingX = 214, kSpacingY = 217;
// In both overlay groups Custom sits two above Default: 850 gives 852 for the shortcut, declared
// in the picker test, and kShareDefault + 2 gives 857 for the share.
constexpr int kShortcutDefault = 850, kShortcutNone = 851, kShortcutChange = 853,
              kShareDefault = 855, kShieldsOn = 860, kShieldsOff = 861;
constexpr int kDepth4 = 800, kDepth16 = 801, kDepth24 = 802, kDepthNotice = 804;

constexpr char kWindowMetrics[] = "Control Panel\\Desktop\\WindowMetrics";
constexpr char kShellIcons[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";
constexpr char kExplorer[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
constexpr char kHandlerData[] = "Software\\Quillory\\Pictora\\Deskline\\HandlerData";

// One registry value as stored (type and bytes), or missing.
struct StoredValue {
    // Root, path and name say where the value lives. operator== leaves them out, so comparing two
    // StoredValues compares only what is stored.
    HKEY root;
    std::string path, name;
    bool present = false;
    DWORD type = 0;
    std::vector<unsigned char> bytes;

    // Takes a snapshot with two queries, the first for the size and the second for the data. A
    // missing key and a missing value both give present == false, so callers need not tell them
    // apart. A value of zero bytes still counts as present.
    static StoredValue Read(HKEY root, const std::string& path, const std::string& name) {
        StoredValue v{root, path, name};
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return v;
        DWORD size = 0;
        if (RegQueryValueExA(key, name.c_str(), nullptr, &v.type, nullptr, &size) ==
            ERROR_SUCCESS) {
            v.bytes.resize(size);
            // The query writes the byte count back into size, and the resize after it keeps bytes
            // at that length. If this second query fails, the value counts as missing.
            v.present = RegQueryValueExA(key, name.c_str(), nullptr, &v.type, v.bytes.data(),
                                         &size) == ERROR_SUCCESS;
            v.bytes.resize(size);
        }
        RegCloseKey(key);
        return v;
    }
    // Reads the same value again, so a test can keep a snapshot from before Apply and compare it
    // with v.Now() == v afterwards.
    StoredValue Now() const { return Read(root, path, name); }
    bool operator==(const StoredValue& o) const {
        // Two missing values are equal whatever type and bytes hold. Present ones must match in
        // type and in each byte, so the same number rewritten in another text form counts as a
        // change.
        return present == o.present && (!present || (type == o.type && bytes == o.bytes));
    }
    // Puts the snapshot back. The key is opened with create, so the value can be written even if
    // its key has gone since. A failure to open it is passed over silently.
    void Restore() const {
        HKEY key = nullptr;
        if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return;
        // A value that was missing at Read is deleted here. This removes what a test or the panel
        // added, and does not leave an empty value behind.
        if (present)
            RegSetValueExA(key, name.c_str(), 0, type, bytes.data(),
                           static_cast<DWORD>(bytes.size()));
        else
            RegDeleteValueA(key, name.c_str());
        RegCloseKey(key);
    }
};

// Returns "(none)" for a missing value or one that is not text, but "" for a present empty string.
// The IsShortcut checks depend on that difference. Expandable text comes back unexpanded.
std::string ReadText(HKEY root, const char* path, const char* value) {
    const StoredValue v = StoredValue::Read(root, path, value);
    if (!v.present || (v.type != REG_SZ && v.type != REG_EXPAND_SZ))
        return "(none)";
    // The stored bytes normally include the terminator. Going through c_str() cuts at the first
    // zero, so the bytes '4', '8', 0 become "48" and compare equal to a literal.
    return std::string(v.bytes.begin(), v.bytes.end()).c_str();
}

// WM_GETTEXT is a system message, so Windows carries the buffer across from the panel's process.
// At most 63 characters and the terminator are read.
std::string EditText(HWND edit) {
    wchar_t text[64] = {};
    SendMessageW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
    char narrow[128] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

// A spacing as every new process reads it: the stored value (this process keeps
// its own copy of the metrics). Negative values are twips, as Windows stores them.
int StoredSpacing(const char* name) {
    // A missing value gives -1, which no converted spacing can be, since negative stored numbers
    // turn positive below.
    const std::string text = ReadText(HKEY_CURRENT_USER, kWindowMetrics, name);
    if (text == "(none)")
        return -1;
    const int value = atoi(text.c_str());
    // There are 15 twips to a pixel at 96 dpi: a stored "-645" gives 645 / 15 = 43, and a stored
    // "43" gives 43 too.
    return value < 0 ? -value / 15 : value;
}

bool Checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Each test runs a panel process of its own between SetUp, which takes snapshots of the registry
// values, and TearDown, which puts them back. A test that changes a value not listed in SetUp, or
// creates a file, has to clean that up itself.
class PanelViewTest : public testing::Test {
protected:
    // The snapshots come before anything else, so they hold the state before the test and the
    // panel touch it. If the desktop host fails to start, the test body is skipped but TearDown
    // still runs and restores them.
    void SetUp() override {
        platform_ = CurrentPlatform();
        for (const char* name : {"Shell Icon Size", "Shell Icon BPP", "IconSpacing",
                                 "IconVerticalSpacing", "IconFont"})
            kept_.push_back(StoredValue::Read(HKEY_CURRENT_USER, kWindowMetrics, name));
        for (const char* name : {"28", "29", "3"})
            kept_.push_back(StoredValue::Read(HKEY_LOCAL_MACHINE, kShellIcons, name));
        kept_.push_back(StoredValue::Read(HKEY_CLASSES_ROOT, "lnkfile", "IsShortcut"));
        kept_.push_back(StoredValue::Read(HKEY_CLASSES_ROOT, "piffile", "IsShortcut"));
        kept_.push_back(StoredValue::Read(HKEY_CURRENT_USER, kExplorer, "EnableAutoTray"));
        kept_.push_back(StoredValue::Read(HKEY_CURRENT_USER, kHandlerData, "ShieldsDown"));
        ASSERT_TRUE(desktop_.Start()) << "the desktop host must run before the panel";
    }
    void TearDown() override {
        // The panel goes first, so it cannot write a setting after the old values are back.
        // TearDown also runs after GTEST_SKIP and after a failed ASSERT, so tests may return
        // early.
        panel_.Kill();
        desktop_.Stop();
        for (const StoredValue& v : kept_)
            v.Restore();
    }
    // Returns null if the panel does not start or if the visible page lacks the overlays button,
    // which serves as the mark of the View page. Settings a test prepares must be stored before
    // this call, since it starts the process that reads them.
    HWND OpenViewPage() {
        if (!panel_.StartWithFrame())
            return nullptr;
        HWND page = panel_.VisiblePage();
        return page && GetDlgItem(page, kOverlays) ? page : nullptr;
    }
    bool Click(HWND window, int id) {
        // The click is posted, because a sent BM_CLICK would not return until the button's handler
        // does, and a handler that opens a modal dialog returns only when that closes.
        PostMessageA(GetDlgItem(window, id), BM_CLICK, 0, 0);
        return panel_.Settle();
    }
    // A button of the page that opens a dialog; the dialog once it shows.
    HWND OpenDialog(HWND page, int button) {
        // Unlike Click, this waits for a dialog instead of calling Settle, because the page's
        // handler is still inside the dialog's modal loop when the test goes on.
        PostMessageA(GetDlgItem(page, button), BM_CLICK, 0, 0);
        return panel_.WaitForDialog();
    }
    // Posted as typing arrives; the page answers before Settle returns.
    bool Type(HWND page, int edit, const char* text) {
        static std::string pending;
        pending = text;
        // WM_SETTEXT replaces the whole text. It carries a pointer, so it can cross to another
        // process only as a sent message, not a posted one. The timeout keeps a hung panel from
        // hanging the test, and Settle's result is what the caller sees.
        SendMessageTimeoutA(GetDlgItem(page, edit), WM_SETTEXT, 0,
                            reinterpret_cast<LPARAM>(pending.c_str()), SMTO_NORMAL, pdl::test::kHungMs, nullptr);
        return panel_.Settle();
    }
    // For an Apply that finishes without asking anything. Tests that expect a message box, or that
    // must pump messages during the Apply, post kApply themselves and wait in their own way.
    bool Apply() {
        PostMessageA(panel_.FrameDialog(), WM_COMMAND, kApply, 0);
        return panel_.Settle();
    }
    // After Apply: no message box of the panel shows.
    bool NoMessage() const {
        // "#32770" is the system's dialog class, which message boxes use too. A hidden window of
        // that class does not count as a message.
        HWND box = panel_.FindWindowOfClass("#32770");
        return !box || !IsWindowVisible(box);
    }

    Platform platform_{};
    std::vector<StoredValue> kept_;
    // Declared before panel_, so it is destroyed after it: the desktop outlives the panel even
    // without TearDown.
    pdl::test::DesktopHost desktop_;
    PanelProcess panel_;
};

TEST_F(PanelViewTest, RowsFollowTheSystem) {
    HWND page = OpenViewPage();
    ASSERT_TRUE(page);
    // A control that does not exist and one that is hidden both count as not shown. Where the
    // difference matters, as with large icons on Vista, the test calls GetDlgItem directly.
    auto shown = [&](int id) {
        HWND control = GetDlgItem(page, id);
        return control && IsWindowVisible(control);
    };
    EXPECT_EQ(shown(kHideInactive), platform_.xp || platform_.vista);
    EXPECT_EQ(shown(kDepthText), !platform_.xp && !platform_.vista);
    EXPECT_EQ(shown(kDepthButton), !platform_.xp && !platform_.vista);
    EXPECT_EQ(shown(kLargeIcons), !platform_.vista);
    if (platform_.vista) {
        EXPECT_FALSE(GetDlgItem(page, kLargeIcons)) << "template 60 has no large icons";
        EXPECT_EQ(WindowText(GetDlgItem(page, kOverlays)), "Shortcut, Share and Shield Overlays...");
    } else {
        EXPECT_EQ(WindowText(GetDlgItem(page, kOverlays)), "Shortcut and Share Overlays...");
    }
    if (!platform_.xp && !platform_.vista) {
        // rfind with start 0 can match only at the beginning, so this checks the prefix and leaves
        // open the color count after it, which depends on the system.
        EXPECT_EQ(WindowText(GetDlgItem(page, kDepthText)).rfind("Maximum Icon Colors: ", 0), 0u);
    }
    EXPECT_FALSE(panel_.ApplyEnabled()) << "reading the settings changes nothing";
}

// Each typed text and what the edit shows after the page's answer.
TEST_F(PanelViewTest, SpacingEditsClampAndApplyOnlyTheChangedSpacing) {
    HWND page = OpenViewPage();
    ASSERT_TRUE(page);
    HWND edit = GetDlgItem(page, kSpacingX);
    const std::string before = EditText(edit);
    // atoi would turn an empty text into 0 and make iconSize below wrong without any sign of it.
    ASSERT_FALSE(before.empty());
    const int startY = StoredSpacing("IconVerticalSpacing");
    // The edit shows the gap beyond the icon, while the registry holds gap and icon together. With
    // 75 stored and 43 shown, iconSize is 32, and typing 60 must then store 92.
    const int iconSize = StoredSpacing("IconSpacing") - atoi(before.c_str());
    // The order matters, because each text is typed over the result of the one before. "200" and
    // "-5" show the limits 150 and 0, "4x" falls back to the 0 that "-5" left, and the valid 60
    // comes last because it is what Apply writes.
    const struct {
        const char* typed;
        std::string shown;
    } cases[] = {
        {"200", "150"},
        {"-5", "0"},
        {"4x", "0"}, // not a number: the number shown before comes back
        {"60", "60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(Type(page, kSpacingX, c.typed));
        EXPECT_EQ(EditText(edit), c.shown);
    }
    ASSERT_TRUE(panel_.ApplyEnabled());
    // Comparing bytes is stricter than comparing pixels: "75" rewritten as "-1125" would still
    // read as 75 through StoredSpacing, but fails the check against this snapshot.
    const StoredValue vertical =
        StoredValue::Read(HKEY_CURRENT_USER, kWindowMetrics, "IconVerticalSpacing");
    ASSERT_TRUE(Apply());
    EXPECT_TRUE(NoMessage());
    EXPECT_FALSE(panel_.ApplyEnabled());
    EXPECT_EQ(StoredSpacing("IconSpacing"), 60 + iconSize) << "the number beyond the icon";
    EXPECT_EQ(StoredSpacing("IconVerticalSpacing"), startY);
    EXPECT_TRUE(vertical.Now() == vertical) << "the vertical spacing is not written";
}

TEST_F(PanelViewTest, LargeIconsOnAddsSixteenToBothSpacings) {
    if (platform_.vista)
        GTEST_SKIP() << "Vista has no Use Large Icons";
    // Gives the test a known start. SPIF_UPDATEINIFILE stores the spacing in the user's profile,
    // where the panel, started later, finds it. TearDown restores the value that SetUp saw.
    ASSERT_TRUE(SystemParametersInfoA(SPI_ICONHORIZONTALSPACING, 43, nullptr, SPIF_UPDATEINIFILE));
    ASSERT_EQ(StoredSpacing("IconSpacing"), 43);
    const int startY = StoredSpacing("IconVerticalSpacing");
    // Rules out the -1 of a missing value, which would make the startY + 16 check below
    // meaningless.
    ASSERT_GT(startY, 0);
    // Without a stored size the page must show Use Large Icons as off, so the click below turns it
    // on.
    DeleteValue(HKEY_CURRENT_USER, kWindowMetrics, "Shell Icon Size");
    // The color depth is stored next to the icon size and must not change with it.
    const StoredValue depth = StoredValue::Read(HKEY_CURRENT_USER, kWindowMetrics, "Shell Icon BPP");
    HWND page = OpenViewPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(Checked(page, kLargeIcons));
    ASSERT_TRUE(Click(page, kLargeIcons));
    ASSERT_TRUE(panel_.ApplyEnabled());
    ASSERT_TRUE(Apply());
    EXPECT_TRUE(NoMessage());
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kWindowMetrics, "Shell Icon Size"), "48");
    // 43 + 16 = 59; the 16 is the step from the usual 32 pixel icon to the 48 stored above.
    EXPECT_EQ(StoredSpacing("IconSpacing"), 59);
    EXPECT_EQ(StoredSpacing("IconVerticalSpacing"), startY + 16);
    EXPECT_TRUE(depth.Now() == depth);
}

// The "Shell Icons" values as the overlay dialog reads them: the shell32 text in
// any case is the default, blank.ico is None, anything else Custom.
TEST_F(PanelViewTest, OverlayDialogReadsTheStoredChoices) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    std::string upper = std::string(system) + "\\SHELL32.DLL,29";
    // The cast is needed because toupper takes only unsigned char values or EOF, and a path may
    // hold characters that are negative as plain char.
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // The right file with another icon index is not the default, so the dialog must show Custom
    // for it.
    const std::string user = std::string(system) + "\\shell32.dll,4"; // a user's custom share
    struct Case {
        std::string shortcut, share; // empty: missing
        int shortcutRadio, shareRadio;
        // This is about the shortcut's Change button only. It stays disabled in the second case
        // although the share is Custom there.
        bool changeEnabled;
    } cases[] = {
        {upper, "", kShortcutDefault, kShareDefault, false},
        {"C:\\Store\\Blank.ico,0", user, kShortcutNone, kShareDefault + 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut);
        // Value 29 holds the shortcut overlay and 28 the share overlay. Both are set before the
        // panel starts, so each case is read by a fresh process.
        for (const auto& [name, text] : {std::pair{"29", c.shortcut}, std::pair{"28", c.share}}) {
            if (text.empty())
                DeleteValue(HKEY_LOCAL_MACHINE, kShellIcons, name);
            else
                WriteText(HKEY_LOCAL_MACHINE, kShellIcons, name, text.c_str());
        }
        HWND page = OpenViewPage();
        ASSERT_TRUE(page);
        HWND dialog = OpenDialog(page, kOverlays);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(WindowText(dialog), "Icon Overlays");
        EXPECT_TRUE(Checked(dialog, c.shortcutRadio));
        EXPECT_TRUE(Checked(dialog, c.shareRadio));
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, kShortcutChange)) != FALSE, c.changeEnabled);
        // IsWindowEnabled also gives FALSE for a null window, so the check holds off Vista whether
        // the shield buttons are disabled or absent.
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, kShieldsOn)) != FALSE, platform_.vista);
        EXPECT_TRUE(Dismiss(dialog, IDCANCEL));
        EXPECT_FALSE(panel_.ApplyEnabled()) << "Cancel changes nothing";
        // Ends this case's panel, so that the next OpenViewPage starts one that reads the new
        // values.
        panel_.Kill();
    }
}

// None for the shortcut: the panel's empty icon installed as blank.ico in the
// machine store, "Shell Icons" 29 pointed at it, "IsShortcut" back on the classes.
TEST_F(PanelViewTest, NoneForTheShortcutInstallsTheEmptyIcon) {
    if (platform_.vista)
        GTEST_SKIP() << "Vista restarts the shell after an overlay change";
    char base[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, base), S_OK);
    const std::string blank =
        std::string(base) + "\\Pictora Deskline\\Installed System Icons\\blank.ico";
    // With the file gone beforehand, finding it later proves that this Apply installed it.
    // Deleting value 29 and IsShortcut below serves the same end.
    DeleteFileA(blank.c_str());
    DeleteValue(HKEY_LOCAL_MACHINE, kShellIcons, "29");
    WriteText(HKEY_LOCAL_MACHINE, kShellIcons, "28", "C:\\Users\\Share Hand.ico,3");
    const StoredValue share = StoredValue::Read(HKEY_LOCAL_MACHINE, kShellIcons, "28");
    DeleteValue(HKEY_CLASSES_ROOT, "lnkfile", "IsShortcut");
    // The piffile class may lack IsShortcut on a given system, so it is checked after Apply only
    // if it was there before.
    const StoredValue pif = StoredValue::Read(HKEY_CLASSES_ROOT, "piffile", "IsShortcut");

    HWND page = OpenViewPage();
    ASSERT_TRUE(page);
    HWND dialog = OpenDialog(page, kOverlays);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(Click(dialog, kShortcutNone));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kShortcutChange)));
    ASSERT_TRUE(Dismiss(dialog, IDOK));
    ASSERT_TRUE(panel_.Settle());
    ASSERT_TRUE(panel_.ApplyEnabled());
    // OK in the dialog only hands the choice to the page and enables Apply; the registry must
    // still be as it was.
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "29"), "(none)") << "nothing before Apply";
    ASSERT_TRUE(Apply());
    EXPECT_TRUE(NoMessage());

    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "29"), blank + ",0");
    const std::vector<unsigned char> icon = pdl::test::ReadFileBytes(blank);
    // An icon file begins with a header of six bytes, and its second word is the type, 1 for
    // icons. The size check has to come first so that icon[2] can be read.
    ASSERT_GE(icon.size(), 6u) << blank;
    EXPECT_EQ(icon[2], 1) << "an icon file";
    HICON large = nullptr;
    // Beyond the header, the shell must be able to load the icon. The handle it returns belongs to
    // the caller, so it is destroyed below.
    EXPECT_EQ(ExtractIconExA(blank.c_str(), 0, &large, nullptr, 1), 1u);
    if (large)
        DestroyIcon(large);
    // The empty string means the value is present and empty; a missing one would read as "(none)".
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, "lnkfile", "IsShortcut"), "");
    if (pif.present) {
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, "piffile", "IsShortcut"), "");
    }
    EXPECT_TRUE(share.Now() == share) << "the share overlay is the user's and stays";

    // Opened again, the dialog shows the applied choice; Default then deletes the value.
    dialog = OpenDialog(page, kOverlays);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Checked(dialog, kShortcutNone));
    ASSERT_TRUE(Click(dialog, kShortcutDefault));
    ASSERT_TRUE(Dismiss(dialog, IDOK));
    ASSERT_TRUE(panel_.Settle());
    ASSERT_TRUE(Apply());
    // Default is stored as no value at all, not as the path of shell32.dll, so the shell falls
    // back to its own overlay.
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "29"), "(none)");
    EXPECT_TRUE(share.Now() == share);
}

// Custom without a custom icon opens the Change Icon picker: Cancel keeps the
// choice before; a chosen icon is installed as a machine store copy on Apply.
TEST_F(PanelViewTest, CustomShortcutOverlayGoesThroughThePicker) {
    if (platform_.vista)
        GTEST_SKIP() << "Vista restarts the shell after an overlay change";
    constexpr int kShortcutCustom = 852, kPickerIcons = 602;
    DeleteValue(HKEY_LOCAL_MACHINE, kShellIcons, "29");
    pdl::test::TempDir folder;
    // The icon is copied to a folder of the test's own, so the path chosen in the open-file dialog
    // is known.
    const std::string arrow = folder.File("arrow.ico");
    ASSERT_TRUE(pdl::test::WriteFileBytes(
        arrow, pdl::test::ReadFileBytes(pdl::test::BinaryPath("art/changed.ico"))));
    // Several dialogs are open at once here, so each is recognized by a control that it holds: the
    // icon list for the picker, the file name box for the open-file dialog.
    auto isPicker = [](HWND w) { return GetDlgItem(w, kPickerIcons) != nullptr; };
    auto isOpenDialog = [](HWND w) { return FileNameBox(w) != nullptr; };

    HWND page = OpenViewPage();
    ASSERT_TRUE(page);
    HWND dialog = OpenDialog(page, kOverlays);
    ASSERT_TRUE(dialog);
    // Cancelled: the picker (or the open-file dialog it starts with) goes, Default stays.
    PostMessageA(GetDlgItem(dialog, kShortcutCustom), BM_CLICK, 0, 0);
    HWND picker = panel_.WaitForDialogWhere(isPicker, pdl::test::kHungMs, false);
    ASSERT_TRUE(picker) << "no Change Icon picker";
    // Each round cancels the topmost dialog. If the picker began with an open-file dialog, the
    // first round closes that and the second the picker; otherwise one round is enough. The limit
    // of three keeps a stuck dialog from looping forever.
    for (int i = 0; i < 3 && IsWindow(picker); ++i) {
        // Once the panel has handled what it posted itself, an open-file dialog the
        // picker starts with is up (its modal loop handles what comes after).
        ASSERT_TRUE(panel_.Settle());
        HWND open = panel_.WaitForDialogWhere(isOpenDialog, 0);
        PostMessageA(open ? open : picker, WM_COMMAND, IDCANCEL, 0);
        // Either the picker or the open-file dialog going away ends the wait. Its result is not
        // used, since the loop condition and the ASSERT after the loop check the picker again.
        WaitUntil([&] { return !IsWindow(picker) || (open && !IsWindow(open)); });
    }
    ASSERT_FALSE(IsWindow(picker));
    ASSERT_TRUE(panel_.Settle());
    EXPECT_TRUE(Checked(dialog, kShortcutDefault));
    EXPECT_FALSE(Checked(dialog, kShortcutCustom));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kShortcutChange)));

    // Chosen: a one-icon file is taken as soon as it is browsed.
    PostMessageA(GetDlgItem(dialog, kShortcutCustom), BM_CLICK, 0, 0);
    picker = panel_.WaitForDialogWhere(isPicker, pdl::test::kHungMs, false);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(panel_.Settle());
    // If the picker did not start with an open-file dialog, a click on its button 603 has to bring
    // one up. Settle before this gives the dialog time to appear, so no further wait is needed.
    if (!panel_.WaitForDialogWhere(isOpenDialog, 0))
        PostMessageA(picker, WM_COMMAND, MAKEWPARAM(603, BN_CLICKED), 0);
    ASSERT_TRUE(ChooseInOpenDialog(panel_, arrow)) << "no open-file dialog";
    // Nobody presses OK in the picker: it must close by itself once the file is chosen.
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(picker); })) << "the picker stayed open";
    ASSERT_TRUE(panel_.Settle());
    EXPECT_TRUE(Checked(dialog, kShortcutCustom));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kShortcutChange)));
    ASSERT_TRUE(Dismiss(dialog, IDOK));
    ASSERT_TRUE(panel_.Settle());
    ASSERT_TRUE(Apply());
    EXPECT_TRUE(NoMessage());

    char base[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, base), S_OK);
    const std::string store = std::string(base) + "\\Pictora Deskline\\Installed System Icons\\";
    const std::string value = ReadText(HKEY_LOCAL_MACHINE, kShellIcons, "29");
    // "machicon" has 8 characters, hence store.size() + 8. What follows it in the file name is
    // left open.
    ASSERT_EQ(value.compare(0, store.size() + 8, store + "machicon"), 0) << value;
    // ".ico,0" has 6 characters. The check above has already shown that value is longer than that,
    // so the subtraction cannot wrap.
    ASSERT_EQ(value.substr(value.size() - 6), ".ico,0") << value;
    // Drops the two characters ",0", the icon index, to leave the plain file path.
    const std::string copy = value.substr(0, value.size() - 2);
    EXPECT_TRUE(pdl::test::FileExists(copy));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, "lnkfile", "IsShortcut"), "");
    // TearDown restores registry values only, so the installed copy is removed here.
    DeleteFileA(copy.c_str());
}

TEST_F(PanelViewTest, ShieldsOffWritesShieldsDown) {
    if (!platform_.vista)
        GTEST_SKIP() << "the shield overlay is Vista's";
    // With no stored value the dialog must show the shields as on, which makes the click on Off a
    // real change.
    DeleteValue(HKEY_CURRENT_USER, kHandlerData, "ShieldsDown");
    HWND page = OpenViewPage();
    ASSERT_TRUE(page);
    HWND dialog = OpenDialog(page, kOverlays);
    ASSERT_TRUE(dialog);
    // Without administrator rights the button opens a notice instead of the overlay dialog. The
    // missing shield button tells the two apart, and the rest of the test cannot run.
    if (!GetDlgItem(dialog, kShieldsOn)) {
        // The administrator notice: Wine's token is not elevated.
        EXPECT_NE(DialogText(dialog).find("Administrator privileges"), std::string::npos);
        Dismiss(dialog);
        PDL_SKIP_UNDER_WINE("the process token is not elevated; the notice shows instead");
    }
    EXPECT_TRUE(Checked(dialog, kShieldsOn));
    ASSERT_TRUE(Click(dialog, kShieldsOff));
    ASSERT_TRUE(Dismiss(dialog, IDOK));
    ASSERT_TRUE(panel_.Settle());
    ASSERT_TRUE(panel_.ApplyEnabled());
    ASSERT_TRUE(Apply());
    EXPECT_TRUE(NoMessage());
    const StoredValue down = StoredValue::Read(HKEY_CURRENT_USER, kHandlerData, "ShieldsDown");
    ASSERT_TRUE(down.present);
    EXPECT_EQ(down.type, static_cast<DWORD>(REG_SZ));
    // The text "1" with its terminator, so two bytes.
    EXPECT_EQ(down.bytes, (std::vector<unsigned char>{'1', 0}));
}

// Before XP: the Icon Color Depth dialog, its buttons by the display's depth, and
// the depth written with the restart question after it.
TEST_F(PanelViewTest, ColorDepthDialogFollowsTheDisplay) {
    if (platform_.xp || platform_.vista)
        GTEST_SKIP() << "the color depth row is shown before XP only";
    DeleteValue(HKEY_CURRENT_USER, kWindowMetrics, "Shell Icon BPP");
    HWND page = OpenViewPage();
    ASSERT_TRUE(page);
    HWND dialog = OpenDialog(page, kDepthButton);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(WindowText(dialog), "Icon Color Depth");
    HDC screen = GetDC(nullptr);
    // Bits per pixel times planes, for example 32 * 1 = 32. The checks below hold for 24 and more,
    // and the notice still says "24 bits" on a 32 bit display.
    const int display = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    ASSERT_GE(display, 24) << "the display of this run";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kDepth24)));
    EXPECT_NE(WindowText(GetDlgItem(dialog, kDepthNotice)).find("24 bits"), std::string::npos);
    ASSERT_TRUE(Click(dialog, kDepth16));
    ASSERT_TRUE(Dismiss(dialog, IDOK));
    ASSERT_TRUE(panel_.Settle());
    // 16 bits give 65536 colors, shown as 65 thousand. The page shows the new choice after OK,
    // before anything is applied.
    EXPECT_EQ(WindowText(GetDlgItem(page, kDepthText)), "Maximum Icon Colors: 65 thousand");
    ASSERT_TRUE(panel_.ApplyEnabled());

    // Apply() is not used because this one stops at a question, and the test has to find and
    // answer it before the panel can finish.
    PostMessageA(panel_.FrameDialog(), WM_COMMAND, kApply, 0);
    HWND question = panel_.WaitForDialog();
    ASSERT_TRUE(question) << "the restart question";
    EXPECT_NE(DialogText(question).find("restart Windows"), std::string::npos);
    // No keeps Windows from being restarted in the middle of the run. The depth must be stored
    // despite that answer, as the check after it shows.
    ASSERT_TRUE(Dismiss(question, IDNO));
    ASSERT_TRUE(panel_.Settle());
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kWindowMetrics, "Shell Icon BPP"), "16");
    EXPECT_FALSE(panel_.ApplyEnabled());
}

TEST_F(PanelViewTest, ColorDepthDialogOnASixteenBitDisplay) {
    if (platform_.xp || platform_.vista)
        GTEST_SKIP() << "the color depth row is shown before XP only";
    // Wine's display keeps its depth, so the panel is told it through its seam.
    SetEnvironmentVariableA("PDL_DISPLAY_DEPTH", "16");
    // The panel inherits this process's environment when it is created, so the variable has to be
    // set before this call.
    HWND page = OpenViewPage();
    // Cleared before the ASSERT, so that a failed start does not leave the variable set for the
    // panels of later tests.
    SetEnvironmentVariableA("PDL_DISPLAY_DEPTH", nullptr);
    ASSERT_TRUE(page);
    HWND dialog = OpenDialog(page, kDepthButton);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kDepth4)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kDepth16)));
    // Only depths up to the display's own can be chosen: on 16 bits, 4 and 16 are enabled and 24
    // is not.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kDepth24)));
    EXPECT_NE(WindowText(GetDlgItem(dialog, kDepthNotice)).find("16 bits"), std::string::npos);
    EXPECT_TRUE(Dismiss(dialog, IDCANCEL));
    EXPECT_FALSE(panel_.ApplyEnabled());
}

// The shell's Taskbar properties as a property sheet of this process: a page
// with the box 1000, whose Apply records the box.
int g_sheetApplies = 0;
// The box at the last counted apply. It means something only once g_sheetApplies is above 0, since
// false is also its starting value.
bool g_sheetBox = false;

// Serves all pages of the sheet. Pages without box 1000 accept the apply but are not counted, so
// g_sheetApplies moves only when the page with the box has been created and applied.
INT_PTR CALLBACK TaskbarPageProc(HWND page, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == static_cast<UINT>(PSN_APPLY)) {
        if (!GetDlgItem(page, 1000))
            return TRUE;
        ++g_sheetApplies;
        g_sheetBox = IsDlgButtonChecked(page, 1000) == BST_CHECKED;
        // A dialog procedure returns a notification's result through DWLP_MSGRESULT, and the TRUE
        // after it tells the system to use it.
        SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    // TRUE for WM_INITDIALOG lets the system set the focus; FALSE for the rest leaves them to the
    // default handling.
    return msg == WM_INITDIALOG;
}

// A dialog template in memory: one check box.
std::vector<WORD> PageTemplate(WORD box) {
    std::vector<WORD> t;
    // The low word goes first, which is how a DWORD lies in memory on Windows.
    auto dword = [&t](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    dword(WS_CHILD | DS_SETFONT);
    dword(0);
    t.push_back(1);                                 // items
    for (WORD v : {0, 0, 200, 100})                 // x, y, cx, cy
        t.push_back(v);
    t.push_back(0);                                 // menu
    t.push_back(0);                                 // class
    for (char c : std::string("Taskbar")) t.push_back(static_cast<WORD>(c));
    t.push_back(0);
    // Point size and font name are read only because the style has DS_SETFONT; without that flag
    // these words would be taken for the item.
    t.push_back(8);
    for (char c : std::string("MS Shell Dlg")) t.push_back(static_cast<WORD>(c));
    t.push_back(0);
    // The header with "Taskbar" and "MS Shell Dlg" comes to 33 words, so one word of padding puts
    // the item at word 34. Testing the size keeps this right if either text changes.
    if (t.size() % 2)
        t.push_back(0); // items on DWORD boundaries
    dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
    dword(0);
    for (WORD v : {10, 10, 150, 10})
        t.push_back(v);
    t.push_back(box);
    // 0xFFFF announces a predefined class number instead of a class name.
    t.push_back(0xFFFF);
    t.push_back(0x0080); // button
    for (char c : std::string("Hide inactive icons")) t.push_back(static_cast<WORD>(c));
    t.push_back(0);
    // No creation data follows the item.
    t.push_back(0);
    return t;
}

// Counts the "TraySettings" broadcasts.
int g_traySettings = 0;
LRESULT CALLBACK ListenerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_SETTINGCHANGE may come without a name, so lParam is checked before it is read as text.
    if (msg == WM_SETTINGCHANGE && lParam &&
        lstrcmpA(reinterpret_cast<const char*>(lParam), "TraySettings") == 0)
        ++g_traySettings;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// This thread's messages, with the sheet's keys through IsDialogMessage, until done.
template <typename Done>
bool PumpSheetUntil(HWND sheet, Done done, DWORD timeoutMs = pdl::test::kHungMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The sheet can be destroyed while earlier messages are handled, so it is checked for
            // each message. Messages the sheet takes as dialog keys must not be dispatched a
            // second time.
            if (sheet && IsWindow(sheet) && PropSheet_IsDialogMessage(sheet, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Sleeps until a message comes, but for 20 ms at most, because done() may depend on the
        // panel's state, which can change without any message reaching this thread.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// XP's sheet shows the box at once; Vista's on its third tab, which the panel
// reaches with the keyboard (pages of a sheet are made when first shown).
TEST_F(PanelViewTest, HideInactiveIconsGoesThroughTheTaskbarProperties) {
    if (!platform_.xp && !platform_.vista)
        GTEST_SKIP() << "the notification option is XP's and Vista's";
    DeleteValue(HKEY_CURRENT_USER, kExplorer, "EnableAutoTray");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ListenerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PdlTrayListener";
    RegisterClassA(&wc);
    // A top-level window, though never shown: broadcasts reach top-level windows, not message-only
    // ones.
    HWND listener = CreateWindowA(wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    ASSERT_TRUE(listener);
    g_traySettings = g_sheetApplies = 0;

    HWND page = OpenViewPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(Checked(page, kHideInactive)) << "the shell hides inactive icons by default";

    // Only the last page carries box 1000. Both vectors live to the end of the test, since a page
    // that has not been shown yet is still to be built from this memory.
    const std::vector<WORD> other = PageTemplate(1001), taskbar = PageTemplate(1000);
    PROPSHEETPAGEA psp[3] = {};
    const int pages = platform_.vista ? 3 : 1;
    for (int i = 0; i < pages; ++i) {
        psp[i].dwSize = sizeof psp[i];
        psp[i].dwFlags = PSP_DLGINDIRECT;
        psp[i].pResource =
            reinterpret_cast<LPCDLGTEMPLATEA>((i == pages - 1 ? taskbar : other).data());
        psp[i].pfnDlgProc = TaskbarPageProc;
    }
    PROPSHEETHEADERA psh = {};
    psh.dwSize = sizeof psh;
    // PSH_MODELESS makes PropertySheetA return the window at once, so this thread can go on to
    // drive the panel and pump the sheet's messages.
    psh.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_NOAPPLYNOW;
    psh.pszCaption = "Taskbar and Start Menu Properties";
    psh.nPages = pages;
    psh.ppsp = psp;
    HWND sheet = reinterpret_cast<HWND>(PropertySheetA(&psh));
    ASSERT_TRUE(sheet);
    // With a single page the box already exists. It is checked to agree with the panel's page, so
    // on XP the cleared box at the end has to come from the panel.
    if (!platform_.vista) {
        HWND box = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), 1000);
        ASSERT_TRUE(box);
        SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
    }

    ASSERT_TRUE(Click(page, kHideInactive));
    ASSERT_TRUE(panel_.ApplyEnabled());
    // Posted without Settle, because the panel now works with a sheet owned by this thread, which
    // must pump messages for the sheet to respond.
    PostMessageA(panel_.FrameDialog(), WM_COMMAND, kApply, 0);
    const bool vista = platform_.vista;
    // The apply must arrive on both systems; the "TraySettings" broadcast is waited for on XP
    // only.
    EXPECT_TRUE(PumpSheetUntil(
        sheet, [vista] { return g_sheetApplies > 0 && (vista || g_traySettings > 0); }))
        << "applies " << g_sheetApplies << ", broadcasts " << g_traySettings << ", page "
        << TabCtrl_GetCurSel(PropSheet_GetTabControl(sheet)) << ", panel's message: "
        << DialogText(panel_.FindWindowOfClass("#32770"));
    // The panel may still need the sheet after its apply, so pumping goes on until the panel's own
    // Apply is disabled again.
    EXPECT_TRUE(PumpSheetUntil(sheet, [&] { return !panel_.ApplyEnabled(); }));
    EXPECT_FALSE(g_sheetBox) << "the box set to the wanted state";
    EXPECT_EQ(g_traySettings, vista ? 0 : 1) << "Vista's shell needs no broadcast";
    RECT rc = {};
    if (IsWindow(sheet)) {
        GetWindowRect(sheet, &rc);
        // On a screen 1024 wide, for example, the left edge must be at 1023 or beyond, so at most
        // one column could show.
        EXPECT_GE(rc.left, GetSystemMetrics(SM_CXVIRTUALSCREEN) - 1) << "moved off the screen";
        DestroyWindow(sheet);
    }
    EXPECT_TRUE(NoMessage());
    EXPECT_TRUE(panel_.Running()) << "no key reached the panel";
    DestroyWindow(listener);
}

TEST_F(PanelViewTest, HideInactiveIconsWithoutTaskbarPropertiesReportsTheFailure) {
    if (!platform_.xp)
        GTEST_SKIP() << "the notification option is XP's and Vista's";
    // A neighbor value in the same key, to show that the failed Apply leaves the rest of the key
    // alone.
    WriteText(HKEY_CURRENT_USER, kExplorer, "Unrelated", "kept");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kExplorer, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    const DWORD off = 0;
    // The stored 0 makes the page show the box unchecked, so the click asks for turning it on.
    // This test creates no Taskbar sheet, so the panel has nothing to pass the change to.
    RegSetValueExA(key, "EnableAutoTray", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off),
                   sizeof off);
    RegCloseKey(key);
    HWND page = OpenViewPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(Checked(page, kHideInactive));
    ASSERT_TRUE(Click(page, kHideInactive));
    PostMessageA(panel_.FrameDialog(), WM_COMMAND, kApply, 0);
    HWND box = panel_.WaitForDialog();
    ASSERT_TRUE(box) << "the Taskbar properties were never found: Apply must say so";
    EXPECT_NE(DialogText(box).find("error indication"), std::string::npos) << DialogText(box);
    EXPECT_TRUE(Dismiss(box));
    const StoredValue autoTray = StoredValue::Read(HKEY_CURRENT_USER, kExplorer, "EnableAutoTray");
    // The four bytes of the DWORD 0 stored above: after the failure the old setting must still
    // stand, not the one asked for.
    EXPECT_EQ(autoTray.bytes, (std::vector<unsigned char>{0, 0, 0, 0})) << "not written behind the shell";
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kExplorer, "Unrelated"), "kept");
    // Not among the values SetUp keeps, so the test removes it itself.
    DeleteValue(HKEY_CURRENT_USER, kExplorer, "Unrelated");
}

} // namespace
