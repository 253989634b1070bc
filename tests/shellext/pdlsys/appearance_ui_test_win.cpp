// The Appearance dialog, the picker and the preview from the record's side: the
// records are filled as classification and the readers fill them, for what Wine's
// shell cannot classify (drives) and for what a test must set up precisely
// (animated cursors, pictures, broken files, the recent-files list).
#include "tests/shellext/pdlsys/pdlsys_host_win.h"

#include "common/base/module_folder_win.h"
#include "common/base/text.h"
#include "common/record/appearance_context_win.h"
#include "common/record/platform.h"
#include "imaging/ani_icon_win.h"
#include "imaging/icon_engine_win.h"
#include "imaging/picture_win.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "shellext/change_icon_dialog_win.h"
#include "shellext/readers_win.h"
#include "shellext/ui/appearance_dialog_win.h"
#include "shellext/ui/preview_win.h"
#include "shellext/ui/recent_icon_files_win.h"
#include "tests/support/test_support.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <commdlg.h>
#include <shlobj.h>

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

// Drive C: as classification leaves it for the readers (a fixed drive with its
// item list).
AppearanceContext* DriveCRecord() {
    AppearanceContext* ctx = NewRecord(ObjectKind::Drive);
    ctx->object.descriptionId = DescriptionId::FixedDrive;
    CopyText(ctx->object.objectPath, sizeof ctx->object.objectPath, "C:\\");
    CopyText(ctx->object.parsingPath, sizeof ctx->object.parsingPath, "C:\\");
    ComPtr<IShellFolder> desktop;
    WCHAR root[] = L"C:\\";
    if (SUCCEEDED(::SHGetDesktopFolder(desktop.Put())) && desktop)
        desktop->ParseDisplayName(nullptr, nullptr, root, nullptr, &ctx->object.itemIdList,
                                  nullptr);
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
                const DWORD start = ::GetTickCount();
                while (::IsWindow(picker) && ::GetTickCount() - start < kHungMs)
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
            const DWORD start = ::GetTickCount();
            while (FindDialog("Open") && ::GetTickCount() - start < kHungMs)
                ::Sleep(10); // the file dialog closes
            // Answered once the picker is done with the browse, or from the modal
            // loop of a message box it shows, which then exists.
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kHungMs, &ignored);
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
    ExpectIconDrawn(page, IDC_PREVIEW, 32);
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

// A drive as classification leaves it, read by the readers: the square shows the
// icon the drive has now, its configured one or else the system's, at the
// display icon size.
TEST_F(AppearanceUiTest, DrivePageShowsTheCurrentIcon) {
    constexpr char kDriveIcon[] =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\C";
    const std::string configured = SystemLibrary() + ",4";
    for (const bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "configured icon" : "system icon");
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kDriveIcon);
        if (custom) {
            HKEY key = nullptr;
            ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                                        (std::string(kDriveIcon) + "\\DefaultIcon").c_str(), 0,
                                        nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            ::RegSetValueExA(key, nullptr, 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(configured.c_str()),
                             static_cast<DWORD>(configured.size() + 1));
            ::RegCloseKey(key);
        }
        AppearanceContext* ctx = DriveCRecord();
        ASSERT_TRUE(ctx->object.itemIdList);
        CopyText(ctx->object.displayName, sizeof ctx->object.displayName, "Local Disk (C:)");
        ASSERT_EQ(PrepareAppearance(*ctx, nullptr), S_OK);
        EXPECT_EQ(ctx->object.driveHasCustomIcon, custom ? 1 : 0);
        ctx->dialog.displayIconSize = 32; // the picture is measured at 32
        HWND frame = ui::OpenAppearanceDialog(*ctx, nullptr, false);
        std::free(ctx);
        ASSERT_TRUE(frame);
        HWND page = PageOf(frame);
        EXPECT_EQ(::IsDlgButtonChecked(page, custom ? IDC_CHOICE_CUSTOM : IDC_CHOICE_DEFAULT),
                  BST_CHECKED);
        ExpectIconDrawn(page, IDC_PREVIEW, 32);
        if (custom)
            SaveScreenshot(frame, "appearance_drive_configured_" + VersionName());
        ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }));
    }
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kDriveIcon);
}

// The engine's messages, recorded instead of shown.
struct SeenMessages {
    int count = 0;
    UINT lastId = 0;
    std::string lastText;
} g_messages;

int RecordMessage(HWND, UINT textId, const char* text, UINT) {
    ++g_messages.count;
    g_messages.lastId = textId;
    g_messages.lastText = text;
    return IDOK;
}

// F1 opens the help through the HTML Help library, on the help file beside the
// module; without the library, or without the file, the user is told which. (The
// library is hidden through Wine's own load order.)
TEST_F(AppearanceUiTest, HelpNeedsTheHtmlHelpLibraryAndTheFile) {
    constexpr char kOverrides[] = "Software\\Wine\\DllOverrides";
    char folder[MAX_PATH];
    ASSERT_TRUE(
        ModuleFolderAt(reinterpret_cast<const void*>(&RecordMessage), folder, sizeof folder));
    const std::string helpFile = std::string(folder) + "\\PDLHelp.chm";
    imaging::SetEngineMessageObserver(RecordMessage);
    struct Case {
        const char* what;
        bool hidden, file;
        UINT message; // 0: none
        const char* text;
    } cases[] = {
        {"library missing", true, true, 2162, "Cannot locate HTML Help library (htmlhelp.dll)."},
        {"help file missing", false, false, 2166, "The help file "},
        {"library and file present", false, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0,
                                    KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (c.hidden)
            ::RegSetValueExA(key, "hhctrl.ocx", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
        else
            ::RegDeleteValueA(key, "hhctrl.ocx");
        ::RegCloseKey(key);
        ui::ReleaseHelpLibrary();
        if (c.hidden) {
            if (HMODULE still = ::LoadLibraryA("hhctrl.ocx")) {
                ::FreeLibrary(still);
                continue; // not under Wine: the library cannot be hidden here
            }
        }
        // An empty file is enough: the viewer opens nothing in it, and says nothing.
        if (c.file)
            ASSERT_TRUE(WriteFileBytes(helpFile, {}));
        else
            ::DeleteFileA(helpFile.c_str());
        AppearanceContext* ctx = NewRecord(ObjectKind::Drive);
        ctx->object.descriptionId = DescriptionId::FixedDrive;
        HWND frame = ui::OpenAppearanceDialog(*ctx, nullptr, false);
        std::free(ctx);
        ASSERT_TRUE(frame);
        g_messages = SeenMessages{};
        HELPINFO info = {sizeof info, HELPINFO_WINDOW, 0, frame, 0, {0, 0}};
        ::SendMessageA(frame, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(g_messages.count, c.message ? 1 : 0) << g_messages.lastText;
        EXPECT_EQ(g_messages.lastId, c.message);
        EXPECT_EQ(g_messages.lastText.rfind(c.text, 0), 0u) << g_messages.lastText;
        if (c.message == 2166) {
            EXPECT_NE(g_messages.lastText.find(helpFile + " is missing."), std::string::npos)
                << g_messages.lastText;
        }
        EXPECT_TRUE(::IsWindow(frame));
        ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }));
    }
    ::DeleteFileA(helpFile.c_str());
    ui::ReleaseHelpLibrary();
    imaging::SetEngineMessageObserver(nullptr);
}

// The first shell of XP ignores drive icons: the readers say why (dialog 67) and
// refuse the drive, so no Appearance dialog opens.
TEST_F(AppearanceUiTest, EarlyXpShellRefusesDrivesWithItsNotice) {
    PlatformInfo early = Platform();
    early.shell5EarlyBuild = true;
    OverridePlatformForTesting(&early);
    AppearanceContext* ctx = DriveCRecord();
    ASSERT_TRUE(ctx->object.itemIdList);
    std::string text;
    HRESULT result = S_OK;
    {
        ModalRobot notice("Pictora Deskline", [&](HWND box) {
            for (HWND child = ::GetWindow(box, GW_CHILD); child;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
                char line[512] = "";
                ::GetWindowTextA(child, line, sizeof line);
                text += line;
                text += "|";
            }
            ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        result = PrepareAppearance(*ctx, nullptr);
        EXPECT_TRUE(notice.Found());
    }
    OverridePlatformForTesting(nullptr);
    EXPECT_EQ(result, E_NOTIMPL);
    EXPECT_NE(text.find("Microsoft removed the ability to customize drive icons"), std::string::npos)
        << text;
    EXPECT_EQ(ui::OpenAppearanceDialogs(), 0);
    ReleaseAppearanceContext(*ctx);
    std::free(ctx);
}

// With visual styles the page first takes a snapshot of its textured background
// (a posted message) and only then draws the preview; without them the first
// paint draws it.
TEST_F(AppearanceUiTest, ThemedFirstPaintWaitsForTheSnapshot) {
    using ThemedFn = BOOL(WINAPI*)();
    HMODULE theme = VersionName() == "win98" ? nullptr : ::LoadLibraryA("uxtheme.dll");
    auto appThemed = theme ? reinterpret_cast<ThemedFn>(reinterpret_cast<void*>(
                                 ::GetProcAddress(theme, "IsAppThemed")))
                           : nullptr;
    const bool themed = appThemed && appThemed();
    AppearanceContext* ctx = NewRecord(ObjectKind::Drive);
    ctx->object.descriptionId = DescriptionId::FixedDrive;
    ctx->icons.defaultIcon[0] = SomeIcon();
    HWND frame = ui::OpenAppearanceDialog(*ctx, nullptr, false);
    std::free(ctx);
    ASSERT_TRUE(frame);
    HWND page = PageOf(frame);
    const SIZE first = DrawnPreviewExtent(page, IDC_PREVIEW, false);
    if (themed)
        EXPECT_EQ(first.cx, 0) << "themed: nothing before the snapshot";
    else
        EXPECT_GT(first.cx, 24) << "not themed: drawn at once";
    ExpectIconDrawn(page, IDC_PREVIEW, 32);
    ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }));
    if (theme)
        ::FreeLibrary(theme);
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

// A file type whose files show their own first image: the warning comes at once
// in its informational form; choosing "&Fixed" and applying asks again in its
// confirming form, and Cancel there stores nothing.
TEST_F(AppearanceUiTest, FileTypeWarning) {
    AppearanceContext* ctx = NewRecord(ObjectKind::FileType);
    CopyText(ctx->object.displayName, sizeof ctx->object.displayName, "own.pdlw");
    CopyText(ctx->object.typeName, sizeof ctx->object.typeName, "pdlw file");
    CopyText(ctx->object.objectPath, sizeof ctx->object.objectPath, dir_.File("own.pdlw").c_str());
    CopyText(ctx->object.extension, sizeof ctx->object.extension, ".pdlw");
    ctx->object.loadsFromFile = 1;
    ctx->icons.defaultIcon[1] = SomeIcon();
    std::string line1, advice;
    HWND frame = nullptr;
    {
        ModalRobot warning("Pictora", [&](HWND box) {
            line1 = ControlText(box, IDC_WARN_LINE1);
            advice = ControlText(box, IDC_WARN_ADVICE);
            ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        frame = ui::OpenAppearanceDialog(*ctx, nullptr, false);
        std::free(ctx);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(PumpUntil([&] { return warning.Found() || !FindDialog("Pictora"); }));
    }
    EXPECT_NE(line1.find("PDLW file extension"), std::string::npos) << line1;
    EXPECT_NE(advice.find("Load Image from File"), std::string::npos) << advice;
    HWND page = PageOf(frame);
    EXPECT_EQ(::IsDlgButtonChecked(page, IDC_CHOICE_ORIGINAL), BST_CHECKED);
    // "&Fixed" with an icon from the library, then Apply: the confirming form.
    const std::string library = SystemLibrary();
    HKEY key = nullptr;
    ::RegCreateKeyExA(HKEY_CURRENT_USER, kProduct, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    ::RegSetValueExA(key, "MRUCount", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    ::RegSetValueExA(key, "MRU1", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                     static_cast<DWORD>(library.size() + 1));
    ::RegCloseKey(key);
    {
        ModalRobot picker("Change Icon", [&](HWND window) {
            WaitForIcons(window);
            ::SendDlgItemMessageA(window, IDC_PICK_ICONS, LB_SETCURSEL, 2, 0);
            ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ::SendDlgItemMessageA(page, IDC_CHOICE_CUSTOM, BM_CLICK, 0, 0);
        EXPECT_TRUE(picker.Found());
    }
    std::string ok, cancelShown;
    {
        ModalRobot confirm("Pictora", [&](HWND box) {
            ok = ControlText(box, IDOK);
            cancelShown = ::IsWindowVisible(::GetDlgItem(box, IDCANCEL)) ? "yes" : "no";
            ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        ::SendMessageA(frame, WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED), 0);
        EXPECT_TRUE(confirm.Found());
    }
    EXPECT_EQ(ok, "Continue");
    EXPECT_EQ(cancelShown, "yes");
    HKEY type = nullptr;
    EXPECT_NE(::RegOpenKeyExA(HKEY_CLASSES_ROOT, ".pdlw", 0, KEY_READ, &type), ERROR_SUCCESS)
        << "Cancel stores nothing";
    if (type)
        ::RegCloseKey(type);
    ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }));
}

// A folder of a folder class: the class texts and no Info Tip group.
TEST_F(AppearanceUiTest, FolderClassNotice) {
    for (int classLevel : {1, 0}) {
        SCOPED_TRACE(classLevel);
        AppearanceContext* ctx = NewRecord(ObjectKind::Folder);
        CopyText(ctx->object.displayName, sizeof ctx->object.displayName, "Classy");
        ctx->object.hasFolderClass = 1;
        ctx->object.iconIsClassLevel = classLevel;
        ctx->icons.defaultIcon[0] = SomeIcon();
        HWND frame = ui::OpenAppearanceDialog(*ctx, nullptr, false);
        std::free(ctx);
        ASSERT_TRUE(frame);
        HWND page = PageOf(frame);
        EXPECT_EQ(ControlText(page, IDC_DETAILS),
                  classLevel ? "Changes to this icon will apply to all folders belonging to this class."
                             : "Changes to the icon will only apply to this folder.");
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(page, IDC_TIP_GROUP)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(page, IDC_TIP_EDIT)));
        ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }));
    }
}

// An animated cursor of 16 x 16 chosen for a desktop item with 32-pixel icons:
// the size notice with both sizes; "Do not show this message again." is stored.
TEST_F(AppearanceUiTest, AnimationSizeNotice) {
    const std::string ani = SourcePath("fuzz/corpus/fuzz_ani_reader/steps.ani");
    HKEY key = nullptr;
    ::RegCreateKeyExA(HKEY_CURRENT_USER, kProduct, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    ::RegSetValueExA(key, "MRUCount", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    ::RegSetValueExA(key, "MRU1", 0, REG_SZ, reinterpret_cast<const BYTE*>(ani.c_str()),
                     static_cast<DWORD>(ani.size() + 1));
    ::RegCloseKey(key);
    if (ui::DesktopIconSize() == 16)
        GTEST_SKIP() << "the desktop icons are 16 pixels here";
    AppearanceContext* ctx = NewRecord(ObjectKind::SpecialItem);
    CopyText(ctx->object.displayName, sizeof ctx->object.displayName, "Desktop item");
    ctx->object.animationCapable = 1;
    ctx->icons.defaultIcon[0] = SomeIcon();
    HWND frame = ui::OpenAppearanceDialog(*ctx, nullptr, false);
    std::free(ctx);
    ASSERT_TRUE(frame);
    HWND page = PageOf(frame);
    std::string notice;
    {
        ModalRobot picker("Change Icon", [&](HWND window) {
            WaitForIcons(window);
            ::SendDlgItemMessageA(window, IDC_PICK_ICONS, LB_SETCURSEL, 0, 0);
            ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ModalRobot size("Pictora", [&](HWND box) {
            notice = ControlText(box, IDC_SIZE_TEXT);
            ::SendMessageA(::GetDlgItem(box, IDC_SIZE_NEVER), BM_CLICK, 0, 0);
            ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ::SendDlgItemMessageA(page, IDC_CHOICE_CUSTOM, BM_CLICK, 0, 0);
        EXPECT_TRUE(picker.Found());
        EXPECT_TRUE(size.Found());
    }
    const std::string desktop = std::to_string(ui::DesktopIconSize());
    EXPECT_NE(notice.find("is 16x16 pixels"), std::string::npos) << notice;
    EXPECT_NE(notice.find(desktop + "x" + desktop), std::string::npos) << notice;
    DWORD flags = 0, sizeOf = sizeof flags;
    HKEY animation = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillory\\Pictora\\Deskline\\Animation",
                              0, KEY_READ, &animation),
              ERROR_SUCCESS);
    ::RegQueryValueExA(animation, "Flags", nullptr, nullptr, reinterpret_cast<BYTE*>(&flags), &sizeOf);
    ::RegCloseKey(animation);
    EXPECT_EQ(flags, 1u);
    ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }));
}

// On the 9x family the ticks run on the multimedia timer's thread: closing the
// dialog while a tick is drawing returns only after that tick has finished.
DWORD g_dialogThread = 0;
HANDLE g_tickEntered = nullptr;
volatile LONG g_tickFinished = 0;
volatile LONG g_holdTicks = 0;
void HoldTick(int, int, DWORD) {
    if (::GetCurrentThreadId() == g_dialogThread || !g_holdTicks)
        return;
    if (::InterlockedExchange(&g_holdTicks, 0) == 0)
        return;
    ::SetEvent(g_tickEntered);
    ::Sleep(300); // a slow draw on the timer thread
    ::InterlockedExchange(&g_tickFinished, 1);
}

TEST_F(AppearanceUiTest, StopWaitsForARunningTick) {
    OSVERSIONINFOA os = {};
    os.dwOSVersionInfoSize = sizeof os;
    ::GetVersionExA(&os);
    if (os.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS)
        GTEST_SKIP() << "window timers: the ticks run on the dialog's own thread";
    g_dialogThread = ::GetCurrentThreadId();
    g_tickEntered = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_tickFinished = 0;
    AppearanceContext* ctx =
        AnimatedRecord("Held", SourcePath("fuzz/corpus/fuzz_ani_reader/steps.ani"));
    ui::SetPreviewObserver(HoldTick);
    HWND frame = ui::OpenAppearanceDialog(*ctx, nullptr, false);
    std::free(ctx);
    ASSERT_TRUE(frame);
    g_holdTicks = 1;
    const bool entered = PumpUntil([] {
        return ::WaitForSingleObject(g_tickEntered, 0) == WAIT_OBJECT_0;
    });
    if (!entered) {
        ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
        ui::SetPreviewObserver(nullptr);
        ::CloseHandle(g_tickEntered);
        GTEST_SKIP() << "no multimedia timer ticks here (the 16 ms period was refused)";
    }
    ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0); // destroys the page: the preview stops
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(g_tickFinished, 1) << "the stop returned while the tick was still drawing";
    ui::SetPreviewObserver(nullptr);
    ::CloseHandle(g_tickEntered);
}

} // namespace
} // namespace pdl::test
