// The Appearance dialog, the picker and the preview from the record's side: the
// records are filled as classification and the readers fill them, for what Wine's
// shell cannot classify (drives) and for what a test must set up precisely
// (animated cursors, pictures, broken files, the recent-files list).
#include "tests/shellext/pdlsys/pdlsys_host.h"

#include "common/base/text.h"
#include "common/record/appearance_context_win.h"
#include "imaging/ani_icon_win.h"
#include "imaging/picture_win.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "shellext/change_icon_dialog_win.h"
#include "shellext/ui/appearance_dialog_win.h"
#include "shellext/ui/preview_win.h"
#include "shellext/ui/recent_icon_files_win.h"
#include "tests/support/test_support.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <commdlg.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pdl::test {
namespace {

constexpr char kProduct[] = "Software\\Quillory\\Pictora\\Deskline";

// Types a file name into the open-file dialog and opens it.
void OpenInFileDialog(HWND dialog, const std::string& path) {
    ::SendMessageA(dialog, CDM_SETCONTROLTEXT, 0x47c, reinterpret_cast<LPARAM>(path.c_str()));
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

HICON SomeIcon() {
    return ::ExtractIconA(::GetModuleHandleA(nullptr), SystemLibrary().c_str(), 3);
}

AppearanceContext* NewRecord(ObjectKind kind);

// A desktop item whose custom icon is the animated cursor file at `path`.
AppearanceContext* AnimatedRecord(const char* name, const std::string& path) {
    AppearanceContext* ctx = NewRecord(ObjectKind::SpecialItem);
    CopyText(ctx->object.displayName, sizeof ctx->object.displayName, name);
    ctx->object.animationCapable = 1;
    ctx->icons.customIcon[0] = SomeIcon();
    ctx->icons.animated[0] = 1;
    CopyText(ctx->icons.customPath[0], sizeof ctx->icons.customPath[0], path.c_str());
    return ctx;
}

AppearanceContext* NewRecord(ObjectKind kind) {
    auto* ctx = static_cast<AppearanceContext*>(std::calloc(1, sizeof(AppearanceContext)));
    ctx->object.kind = kind;
    ctx->object.desktopFocusItem = -1;
    ctx->dialog.displayIconSize = 32;
    ctx->icons.choice[0] = ctx->icons.choice[1] = kChoiceDefault;
    return ctx;
}

class AppearanceUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        imaging::SetJpegPluginFolder(BinaryPath("bin").c_str());
    }
    void TearDown() override {
        imaging::SetJpegPluginFolder(nullptr);
        DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        ::CoUninitialize();
    }
    static std::string RegText(const char* value) {
        char buf[MAX_PATH] = "";
        DWORD size = sizeof buf;
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, kProduct, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<none>";
        const LONG rc =
            ::RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
        ::RegCloseKey(key);
        return rc == ERROR_SUCCESS ? buf : "<none>";
    }
    TempDir dir_;
};

// The picker lists exactly the group icons pdltool lists, and the choice comes
// back with the container in the recent list.
TEST_F(AppearanceUiTest, PickerListsTheLibrarysIcons) {
    const std::string library = SystemLibrary();
    const ToolRun list = RunPdltool({"list", library});
    const int groups = std::atoi(list.Fact("group icons").c_str());
    ASSERT_GT(groups, 100) << list.out;

    char path[MAX_PATH];
    CopyText(path, sizeof path, library.c_str());
    int index = 0;
    int listed = 0;
    {
        ModalRobot robot("Change Icon", [&](HWND picker) {
            listed = WaitForIcons(picker);
            ::SendDlgItemMessageA(picker, IDC_PICK_ICONS, LB_SETCURSEL, 7, 0);
            ::PostMessageA(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ui::IconChoice choice{path, sizeof path, &index};
        EXPECT_TRUE(ui::ChooseIcon(nullptr, choice));
        EXPECT_TRUE(robot.Found());
    }
    EXPECT_EQ(listed, groups);
    EXPECT_STRCASEEQ(path, library.c_str());
    EXPECT_EQ(index, 7);
    EXPECT_EQ(RegText("MRUCount"), "1");
    EXPECT_STRCASEEQ(RegText("MRU1").c_str(), library.c_str());
}

// With no file to start from the open-file dialog comes at once; a picture
// becomes a one-icon file that is taken without a further OK, and is never
// added to the recent list.
TEST_F(AppearanceUiTest, PicturesBecomeIcons) {
    // A 24-bit BMP of 8 x 8 pixels.
    std::vector<unsigned char> bmp = {'B', 'M', 54 + 192, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                      0,   0,   0,        8, 0, 0, 0, 8, 0, 0, 0,  1, 0, 24, 0};
    bmp.resize(54, 0);
    for (int i = 0; i < 8 * 8; ++i)
        bmp.insert(bmp.end(), {static_cast<unsigned char>(i * 4), 0x80, 0x20});
    const std::string bmpPath = dir_.File("square.bmp");
    ASSERT_TRUE(WriteFileBytes(bmpPath, bmp));
    const struct {
        const char* name;
        std::string path;
    } pictures[] = {
        {"png", SourcePath("tests/data/pngsuite/basn6a08.png")},
        {"bmp", bmpPath},
        {"jpeg", SourcePath("tests/data/pictures/quadrants.jpg")},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        char path[MAX_PATH] = "";
        int index = 5;
        bool temporary = false;
        bool opened = false;
        {
            ModalRobot robot("Open", [&](HWND dialog) {
                opened = true;
                OpenInFileDialog(dialog, p.path);
            });
            // A picker still open after the browse failed: cancelled, so the test ends.
            ModalRobot guard("Change Icon", [&](HWND picker) {
                robot.Found();
                for (int i = 0; i < 500 && ::IsWindow(picker); ++i)
                    ::Sleep(10); // the picker takes the one icon and closes
                if (::IsWindow(picker))
                    ::PostMessageA(picker, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            });
            ui::IconChoice choice{path, sizeof path, &index, 32, false, &temporary};
            EXPECT_TRUE(ui::ChooseIcon(nullptr, choice));
            guard.Stop();
        }
        EXPECT_TRUE(opened);
        EXPECT_TRUE(temporary);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(
                      ::ExtractIconA(::GetModuleHandleA(nullptr), path, static_cast<UINT>(-1))),
                  1u)
            << path;
        ::DeleteFileA(path);
        EXPECT_EQ(RegText("MRUCount"), "<none>");
        EXPECT_FALSE(RegText("LastBrowse").empty());
    }
}

// A picture that does not decode ends the browse without a message; the picker
// stays usable and Cancel leaves everything as it was.
TEST_F(AppearanceUiTest, BrokenPictureEndsTheBrowseQuietly) {
    const std::string broken = dir_.File("broken.png");
    ASSERT_TRUE(WriteFileBytes(broken, std::vector<unsigned char>(200, 0x42)));
    char path[MAX_PATH] = "";
    int index = 0;
    bool pickerStayed = false;
    {
        ModalRobot open("Open", [&](HWND dialog) { OpenInFileDialog(dialog, broken); });
        ModalRobot picker("Change Icon", [&](HWND window) {
            open.Found(); // the browse has run (the robot finished)
            for (int i = 0; i < 300 && FindDialog("Open"); ++i)
                ::Sleep(10); // the file dialog closes
            pickerStayed = ::IsWindow(window) && !FindDialog("Pictora");
            ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        ui::IconChoice choice{path, sizeof path, &index};
        EXPECT_FALSE(ui::ChooseIcon(nullptr, choice));
    }
    EXPECT_TRUE(pickerStayed);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(RegText("MRUCount"), "<none>");
}

// The stored list: a count outside 1 to 4 is an empty list, and the next
// addition writes a list of one; a full list drops its oldest entry.
TEST_F(AppearanceUiTest, RecentFilesInTheRegistry) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kProduct, 0, nullptr, 0, KEY_WRITE, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    for (const char* count : {"0", "5", "many"}) {
        SCOPED_TRACE(count);
        ::RegSetValueExA(key, "MRUCount", 0, REG_SZ, reinterpret_cast<const BYTE*>(count),
                         static_cast<DWORD>(std::strlen(count) + 1));
        ::RegSetValueExA(key, "MRU2", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\old.icl"), 11);
        EXPECT_EQ(ui::ReadRecentIconFiles().count, 0);
        ASSERT_TRUE(ui::AddRecentIconFile("C:\\a.icl"));
        EXPECT_EQ(RegText("MRUCount"), "1");
        EXPECT_EQ(RegText("MRU1"), "C:\\a.icl");
        EXPECT_EQ(RegText("MRU2"), "C:\\old.icl"); // beyond the list: left as it was
    }
    ::RegCloseKey(key);
    for (const char* p : {"C:\\b.icl", "C:\\c.icl", "C:\\d.icl", "C:\\e.icl"})
        ASSERT_TRUE(ui::AddRecentIconFile(p));
    const ui::RecentList list = ui::ReadRecentIconFiles();
    ASSERT_EQ(list.count, 4);
    EXPECT_STREQ(list.paths[0], "C:\\e.icl");
    EXPECT_STREQ(list.paths[3], "C:\\b.icl");
}

// Steps seen by the preview, from the observer (the page's thread or, on 9x,
// the multimedia timer thread).
struct Seen {
    volatile LONG count = 0;
    int steps[64];
    int frames[64];
    DWORD ticks[64];
};
Seen g_seen;
void Observe(int step, int frame, DWORD tick) {
    const LONG n = g_seen.count;
    if (n < 64) {
        g_seen.steps[n] = step;
        g_seen.frames[n] = frame;
        g_seen.ticks[n] = tick;
        ::InterlockedExchange(&g_seen.count, n + 1);
    }
}

// An animated cursor chosen for a desktop item plays its steps in order with the
// frames its sequence names, no faster than its rates say, resampled to the
// desktop icon size; closing the dialog stops it.
TEST_F(AppearanceUiTest, PreviewPlaysTheAnimation) {
    const std::string ani = SourcePath("fuzz/corpus/fuzz_ani_reader/steps.ani"); // rates 1 2 3, frames 0 1 0
    AppearanceContext* ctx = AnimatedRecord("Animated", ani);
    g_seen.count = 0;
    ui::SetPreviewObserver(Observe);
    HWND frame = ui::OpenAppearanceDialog(*ctx, nullptr, false);
    std::free(ctx); // the dialog has its own copy
    ASSERT_TRUE(frame);
    EXPECT_TRUE(PumpUntil([] { return g_seen.count >= 13; }));
    SaveScreenshot(frame, "preview_" + VersionName());
    ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    PumpUntil([&] { return !::IsWindow(frame); });
    const LONG afterClose = g_seen.count;
    ui::SetPreviewObserver(nullptr);
    ASSERT_GE(afterClose, 13);
    const int frames[3] = {0, 1, 0};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(g_seen.steps[i], i % 3 + 1) << i;
        EXPECT_EQ(g_seen.frames[i], frames[i % 3]) << i;
    }
    // Four whole rounds of 16 + 32 + 48 ms: timers may run late, never much early.
    const DWORD elapsed = g_seen.ticks[12] - g_seen.ticks[0];
    EXPECT_GE(elapsed, 4u * 96u * 8u / 10u);
    // Nothing plays once the dialog is gone.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageA(&msg);
    EXPECT_EQ(g_seen.count, afterClose);
}

// A corrupt animated cursor plays nothing; the dialog stays usable.
TEST_F(AppearanceUiTest, CorruptAnimationPlaysNothing) {
    std::vector<unsigned char> bytes =
        ReadFileBytes(SourcePath("fuzz/corpus/fuzz_ani_reader/steps.ani"));
    ASSERT_GT(bytes.size(), 100u);
    bytes.resize(bytes.size() / 2); // cut in the middle of a frame
    const std::string ani = dir_.File("cut.ani");
    ASSERT_TRUE(WriteFileBytes(ani, bytes));
    AppearanceContext* ctx = AnimatedRecord("Cut", ani);
    g_seen.count = 0;
    ui::SetPreviewObserver(Observe);
    HWND frame = ui::OpenAppearanceDialog(*ctx, nullptr, false);
    std::free(ctx);
    ASSERT_TRUE(frame);
    HWND page = PageOf(frame);
    ASSERT_TRUE(page);
    // Still usable: the choice moves and Cancel closes.
    ::SendDlgItemMessageA(page, IDC_CHOICE_DEFAULT, BM_CLICK, 0, 0);
    EXPECT_EQ(::IsDlgButtonChecked(page, IDC_CHOICE_DEFAULT), BST_CHECKED);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(frame, IDC_APPLY)));
    ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }));
    ui::SetPreviewObserver(nullptr);
    EXPECT_EQ(g_seen.count, 0);
}

// The drive page, which Wine's shell cannot reach: its tab, texts and choices,
// and an Apply with nothing changed calls no writer.
TEST_F(AppearanceUiTest, DrivePage) {
    AppearanceContext* ctx = NewRecord(ObjectKind::Drive);
    ctx->object.descriptionId = DescriptionId::FixedDrive;
    CopyText(ctx->object.displayName, sizeof ctx->object.displayName, "Local Disk (Q:)");
    CopyText(ctx->object.objectPath, sizeof ctx->object.objectPath, "Q:\\");
    ctx->icons.defaultIcon[0] = SomeIcon();
    HWND frame = ui::OpenAppearanceDialog(*ctx, nullptr, false);
    std::free(ctx);
    ASSERT_TRUE(frame);
    HWND page = PageOf(frame);
    ASSERT_TRUE(page);
    EXPECT_EQ(ControlText(page, IDC_OBJECT_NAME), "Fixed drive");
    EXPECT_EQ(ControlText(page, IDC_DETAILS), "The icon displayed for this drive can be changed.");
    EXPECT_EQ(::IsDlgButtonChecked(page, IDC_CHOICE_DEFAULT), BST_CHECKED);
    EXPECT_EQ(::GetDlgItem(page, IDC_CHOICE_ORIGINAL), nullptr);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, IDC_CHANGE)));
    char title[300] = "";
    ::GetWindowTextA(frame, title, sizeof title);
    EXPECT_STREQ(title, "Local Disk (Q:) Appearance");
    SaveScreenshot(frame, "appearance_drive_" + VersionName());
    ::SendMessageA(frame, WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED), 0);
    HKEY drive = nullptr;
    EXPECT_EQ(
        ::RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\Q", 0,
                        KEY_READ, &drive),
        ERROR_FILE_NOT_FOUND);
    if (drive)
        ::RegCloseKey(drive);
    ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }));
}

// The Recycle Bin's two tabs keep their own choices.
TEST_F(AppearanceUiTest, RecycleBinTabsKeepTheirChoices) {
    AppearanceContext* ctx = NewRecord(ObjectKind::SpecialItem);
    CopyText(ctx->object.displayName, sizeof ctx->object.displayName, "Recycle Bin");
    ctx->object.isRecycleBin = 1;
    ctx->icons.defaultIcon[0] = SomeIcon();
    ctx->icons.defaultIcon[1] = SomeIcon();
    ctx->icons.customIcon[1] = SomeIcon(); // the full icon is custom
    HWND frame = ui::OpenAppearanceDialog(*ctx, nullptr, false);
    std::free(ctx);
    ASSERT_TRUE(frame);
    HWND page = PageOf(frame);
    HWND tabs = ::GetDlgItem(frame, IDC_TABS);
    EXPECT_EQ(::SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(::IsDlgButtonChecked(page, IDC_CHOICE_DEFAULT), BST_CHECKED);
    NMHDR change = {tabs, IDC_TABS, static_cast<UINT>(TCN_SELCHANGE)};
    ::SendMessageA(tabs, TCM_SETCURSEL, 1, 0);
    ::SendMessageA(frame, WM_NOTIFY, IDC_TABS, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(::IsDlgButtonChecked(page, IDC_CHOICE_CUSTOM), BST_CHECKED);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, IDC_CHANGE)));
    ::SendMessageA(tabs, TCM_SETCURSEL, 0, 0);
    ::SendMessageA(frame, WM_NOTIFY, IDC_TABS, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(::IsDlgButtonChecked(page, IDC_CHOICE_DEFAULT), BST_CHECKED);
    ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }));
}

} // namespace
} // namespace pdl::test
