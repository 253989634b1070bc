// The Appearance command end to end, as the shell runs it: a data object for a
// real item, the menu, InvokeCommand, then the dialog driven by control ids, and
// the end state read back through pdltool show (the product's readers).
#include "tests/shellext/pdlsys/pdlsys_host_win.h"

#include "common/base/text.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "tests/imaging/exe_builder.h"
#include "tests/support/desktop_host_win.h"
#include "tests/support/test_support.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace pdl::test {
namespace {

constexpr char kProduct[] = "Software\\Quillory\\Pictora\\Deskline";

// Picks item `item` of the system library in the picker and presses OK.
void PickItem(HWND picker, int item, int* count, const char* screenshot = nullptr) {
    HWND combo = ::GetDlgItem(picker, IDC_PICK_FILES);
    const int files = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < files; ++i) {
        char text[MAX_PATH] = "";
        ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        if (EndsWithNoCase(text, "shell32.dll") && i != ::SendMessageA(combo, CB_GETCURSEL, 0, 0)) {
            ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            ::SendMessageA(picker, WM_COMMAND, MAKEWPARAM(IDC_PICK_FILES, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(combo));
        }
    }
    *count = WaitForIcons(picker);
    ::SendDlgItemMessageA(picker, IDC_PICK_ICONS, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
    if (screenshot)
        SaveScreenshot(picker, screenshot);
    ::PostMessageA(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        ASSERT_TRUE(sys_.Loaded());
        DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        // The picker opens on the recent library.
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kProduct, 0, nullptr, 0, KEY_WRITE, nullptr,
                                    &key, nullptr),
                  ERROR_SUCCESS);
        const std::string library = SystemLibrary();
        ::RegSetValueExA(key, "MRUCount", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
        ::RegSetValueExA(key, "MRU1", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                         static_cast<DWORD>(library.size() + 1));
        ::RegCloseKey(key);
    }
    void TearDown() override {
        DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        ::CoUninitialize();
    }

    // Right-click and "Appearance": the modeless dialog's frame.
    HWND Invoke(const ComPtr<IDataObject>& data, const std::string& caption) {
        ComPtr<IContextMenu> menu = sys_.Create();
        ComPtr<IShellExtInit> init;
        if (!menu || !data || FAILED(menu->QueryInterface(IID_IShellExtInit, init.PutVoid())))
            return nullptr;
        init->Initialize(nullptr, data.Get(), nullptr);
        ScopedMenu popup(::CreatePopupMenu());
        if (HRESULT_CODE(menu->QueryContextMenu(popup.Get(), 0, 1, 2, CMF_NORMAL)) != 1)
            return nullptr;
        CMINVOKECOMMANDINFO invoke = {};
        invoke.cbSize = sizeof invoke;
        if (menu->InvokeCommand(&invoke) != S_OK)
            return nullptr;
        HWND found = nullptr;
        PumpUntil([&] { return (found = FindAppearanceDialog()) != nullptr; });
        char title[300] = "";
        ::GetWindowTextA(found, title, sizeof title);
        if (!caption.empty())
            EXPECT_STREQ(title, caption.c_str());
        return found;
    }

    // Any visible "... Appearance" dialog of this process.
    static HWND FindAppearanceDialog() {
        HWND window = nullptr;
        while ((window = ::FindWindowExA(nullptr, window, "#32770", nullptr)) != nullptr) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(window, &pid);
            char title[300] = "";
            ::GetWindowTextA(window, title, sizeof title);
            if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
                EndsWithNoCase(title, " Appearance"))
                return window;
        }
        return nullptr;
    }

    // Chooses custom (or presses "&Change...") and picks icon `item` of the library.
    int PickCustom(HWND page, int item, const char* screenshot = nullptr) {
        int count = 0;
        ModalRobot robot("Change Icon",
                         [&](HWND picker) { PickItem(picker, item, &count, screenshot); });
        HWND custom = ::GetDlgItem(page, IDC_CHOICE_CUSTOM);
        if (::IsDlgButtonChecked(page, IDC_CHOICE_CUSTOM) == BST_CHECKED ||
            !::IsWindowVisible(custom))
            ::SendMessageA(::GetDlgItem(page, IDC_CHANGE), BM_CLICK, 0, 0);
        else
            ::SendMessageA(custom, BM_CLICK, 0, 0);
        EXPECT_TRUE(robot.Found()) << "the Change Icon picker";
        return count;
    }

    void Close(HWND frame, int button) {
        ::SendMessageA(frame, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }));
    }

    PdlSys sys_;
    TempDir dir_;
};

struct KindCase {
    const char* name;
    int page;               // template of the page
    const char* copyPrefix; // the private copy the object shows afterwards
};

// For every kind Wine can classify: the page, a custom icon picked and OK'd, and
// the object then showing a private copy of that icon.
TEST_F(DialogTest, EveryKindTakesACustomIconThroughItsPage) {
    const std::string library = SystemLibrary();
    const std::string folder = dir_.File("Folder");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = dir_.File("notes.pdla");
    ASSERT_TRUE(WriteFileBytes(file, {'x'}));
    const std::string link = dir_.File("Editor.lnk");
    ASSERT_TRUE(MakeShortcut(link, "C:\\windows\\notepad.exe"));
    // A program group of the Start menu: before Vista the class of all such folders.
    char programs[MAX_PATH] = "";
    ASSERT_TRUE(::SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, TRUE));
    const std::string group = std::string(programs) + "\\PdlGroup";
    ::CreateDirectoryA(group.c_str(), nullptr);
    const bool vista = VersionName() == "vista";
    const struct {
        const char* name;
        std::string object; // for pdltool show
        int csidl;          // or a special folder
        std::string caption;
        int page;
        const char* copy;
    } cases[] = {
        {"file_type", file, -1, "notes.pdla Appearance", IDD_PAGE_FILE_TYPE, "sysicon"},
        {"folder", folder, -1, "Folder Appearance", IDD_PAGE_FOLDER, "desktop"},
        {"shortcut", link, -1, "Editor.lnk Appearance", IDD_PAGE_SHORTCUT, "sysicon"},
        // Drives are missing: on Wine's shell a drive root cannot be classified
        // (pages_test shows the drive page from a record).
        {"special_item", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", CSIDL_DRIVES, "",
         IDD_PAGE_SPECIAL, "sysicon"},
        {"recycle_bin", "::{645FF040-5081-101B-9F08-00AA002F954E}", CSIDL_BITBUCKET, "",
         IDD_PAGE_SPECIAL, "sysicon"},
        {"object_class", group, -1, "PdlGroup Appearance", vista ? IDD_PAGE_FOLDER : IDD_PAGE_SPECIAL,
         vista ? "desktop" : "sysicon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IDataObject> data =
            c.csidl >= 0 ? DataObjectForFolder(c.csidl) : DataObjectForPath(c.object);
        ASSERT_TRUE(data);
        // Captions of drives and special items are the shell's display names.
        HWND frame = Invoke(data, c.caption);
        EXPECT_TRUE(frame) << c.caption;
        if (!frame)
            continue;
        HWND page = PageOf(frame);
        ASSERT_TRUE(page);
        // Every page: Object, Details, Change, footer; the frame: tabs and Apply off.
        EXPECT_FALSE(ControlText(page, IDC_DETAILS).empty());
        EXPECT_EQ(ControlText(page, IDC_FOOTER), "Powered by Pictora.");
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(frame, IDC_APPLY)));
        HWND tabs = ::GetDlgItem(frame, IDC_TABS);
        const bool bin = std::string(c.name) == "recycle_bin";
        EXPECT_EQ(::SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), bin ? 2 : 1);
        char tab[32] = "";
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = tab;
        item.cchTextMax = sizeof tab;
        ::SendMessageA(tabs, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(tab, bin ? "Empty Icon" : c.page == IDD_PAGE_DRIVE ? "Drive Icon" : "Icon");
        // Each template has its own buttons.
        const bool hasTitle = ::GetDlgItem(page, IDC_TITLE_EDIT) != nullptr;
        EXPECT_EQ(hasTitle, c.page == IDD_PAGE_SHORTCUT);
        EXPECT_EQ(::GetDlgItem(page, IDC_PREVIEW_LEFT) != nullptr, c.page == IDD_PAGE_FOLDER);
        if (c.page == IDD_PAGE_DRIVE)
            EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(page, IDC_CHOICE_ORIGINAL)));

        // The square shows the icon the object has now, at the shell's icon size
        // (the standard folder's closed icon beside its open one before Vista).
        const int place = c.page == IDD_PAGE_FOLDER && !vista ? IDC_PREVIEW_LEFT : IDC_PREVIEW;
        ExpectIconDrawn(page, place, ::GetSystemMetrics(SM_CXICON));

        const std::string shot = std::string("appearance_") + c.name + "_" + VersionName();
        SaveScreenshot(frame, shot);
        if (bin) {
            // The full bin's tab has its own icon.
            NMHDR change = {tabs, IDC_TABS, static_cast<UINT>(TCN_SELCHANGE)};
            ::SendMessageA(tabs, TCM_SETCURSEL, 1, 0);
            ::SendMessageA(frame, WM_NOTIFY, IDC_TABS, reinterpret_cast<LPARAM>(&change));
            ExpectIconDrawn(page, IDC_PREVIEW, ::GetSystemMetrics(SM_CXICON));
            SaveScreenshot(frame, shot + "_full");
            ::SendMessageA(tabs, TCM_SETCURSEL, 0, 0);
            ::SendMessageA(frame, WM_NOTIFY, IDC_TABS, reinterpret_cast<LPARAM>(&change));
        }
        const int listed = PickCustom(
            page, 4,
            c.page == IDD_PAGE_FILE_TYPE ? ("picker_shell32_" + VersionName()).c_str() : nullptr);
        EXPECT_GT(listed, 4);
        EXPECT_EQ(::IsDlgButtonChecked(page, IDC_CHOICE_CUSTOM), BST_CHECKED);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(frame, IDC_APPLY)));
        Close(frame, IDOK);

        const ToolRun show = RunPdltool({"show", c.object});
        EXPECT_EQ(show.code, 0u) << show.out;
        const std::string current = show.Fact("current");
        EXPECT_NE(current.find(c.copy), std::string::npos) << show.out;
        EXPECT_TRUE(EqualsNoCase(show.Fact("previous").c_str(), (library + ",4").c_str()) ||
                    EqualsNoCase(show.Fact("previous").c_str(), library.c_str()))
            << show.out;
    }
}

// Apply tells the desktop which item changed: the item that had the focus when
// the dialog opened, asked from the desktop component; Apply with nothing to
// store tells it nothing.
TEST_F(DialogTest, ApplyTellsTheDesktopTheFocusedItem) {
    DesktopHost host;
    DesktopHostOptions options;
    options.focusItem = 2;
    options.replies.push_back({"pdl_GETFOCUSITEM", "focus"});
    ASSERT_TRUE(host.Start(options));
    const std::string folder = dir_.File("Noticed");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = dir_.File("quiet.pdlq");
    ASSERT_TRUE(WriteFileBytes(file, {'x'}));

    // A file type with nothing changed runs no writer and posts nothing.
    HWND frame = Invoke(DataObjectForPath(file), "");
    ASSERT_TRUE(frame);
    ::SendMessageA(frame, WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED), 0);
    Close(frame, IDCANCEL);
    EXPECT_EQ(host.Received("pdl_ANICHANGE"), 0);

    frame = Invoke(DataObjectForPath(folder), "Noticed Appearance");
    ASSERT_TRUE(frame);
    PickCustom(PageOf(frame), 4);
    Close(frame, IDOK);
    long received = 0;
    PumpUntil([&] { return (received = host.Received("pdl_ANICHANGE")) >= 1; });
    EXPECT_EQ(received, 1);
    EXPECT_EQ(host.LastWParam("pdl_ANICHANGE"), 0u);
    EXPECT_EQ(host.LastLParam("pdl_ANICHANGE"), 2);
}

// Every control of each page is reached with Tab, the mnemonics of a page are
// unique, and Escape and Enter close the modeless dialog (its keys go through
// the dialog manager although the host's loop does not call it).
TEST_F(DialogTest, KeyboardReachesEveryControl) {
    const std::string folder = dir_.File("Keys");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = dir_.File("keys.pdlk");
    ASSERT_TRUE(WriteFileBytes(file, {'x'}));
    for (const std::string& object : {folder, file}) {
        SCOPED_TRACE(object);
        HWND frame = Invoke(DataObjectForPath(object), "");
        ASSERT_TRUE(frame);
        HWND page = PageOf(frame);
        ASSERT_TRUE(page);
        // The Tab cycle from the first control.
        std::vector<HWND> cycle;
        HWND start = ::GetNextDlgTabItem(frame, nullptr, FALSE);
        for (HWND at = start; at && cycle.size() < 64;) {
            cycle.push_back(at);
            at = ::GetNextDlgTabItem(frame, at, FALSE);
            if (at == start)
                break;
        }
        std::string mnemonics;
        for (HWND parent : {frame, page}) {
            for (HWND child = ::GetWindow(parent, GW_CHILD); child;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
                if (!::IsWindowVisible(child) || child == page)
                    continue;
                char text[256] = "";
                ::GetWindowTextA(child, text, sizeof text);
                if (const char* amp = std::strchr(text, '&'))
                    if (amp[1] && amp[1] != '&')
                        mnemonics +=
                            static_cast<char>(std::tolower(static_cast<unsigned char>(amp[1])));
                const LONG style = ::GetWindowLongA(child, GWL_STYLE);
                if ((style & WS_TABSTOP) && ::IsWindowEnabled(child)) {
                    bool reached = false;
                    for (HWND c : cycle)
                        reached |= c == child;
                    EXPECT_TRUE(reached) << "control " << ::GetDlgCtrlID(child) << " " << text;
                }
            }
        }
        std::string sorted = mnemonics;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << mnemonics;
        // Escape cancels the folder's dialog; Enter takes the default button (OK) on
        // the file's, which has nothing to store.
        const bool escape = object == folder;
        ::SetFocus(::GetDlgItem(frame, escape ? IDCANCEL : IDOK));
        ::PostMessageA(::GetFocus(), WM_KEYDOWN, escape ? VK_ESCAPE : VK_RETURN, 0);
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }))
            << (escape ? "Escape" : "Enter") << " closes";
        if (::IsWindow(frame))
            Close(frame, IDCANCEL);
    }
}

// A container that turns into garbage, or is deleted, between listing and
// choosing: the writer's failure is reported, the dialog stays usable, and
// nothing is written.
TEST_F(DialogTest, ContainerBrokenAfterListingWritesNothing) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "garbage");
        const std::string library = dir_.File(deleted ? "gone.dll" : "library.dll");
        ASSERT_TRUE(::CopyFileA(SystemLibrary().c_str(), library.c_str(), FALSE));
        HKEY key = nullptr;
        ::RegCreateKeyExA(HKEY_CURRENT_USER, kProduct, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                          nullptr);
        ::RegSetValueExA(key, "MRU1", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                         static_cast<DWORD>(library.size() + 1));
        ::RegCloseKey(key);
        const std::string folder = dir_.File(deleted ? "Target2" : "Target");
        ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
        HWND frame = Invoke(DataObjectForPath(folder), deleted ? "Target2 Appearance" : "Target Appearance");
        ASSERT_TRUE(frame);
        HWND page = PageOf(frame);
        {
            ModalRobot robot("Change Icon", [&](HWND picker) {
                WaitForIcons(picker);
                ::SendDlgItemMessageA(picker, IDC_PICK_ICONS, LB_SETCURSEL, 3, 0);
                if (deleted)
                    ::DeleteFileA(library.c_str());
                else
                    WriteFileBytes(library, std::vector<unsigned char>(4096, 0x5A));
                ::PostMessageA(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
            ::SendMessageA(::GetDlgItem(page, IDC_CHOICE_CUSTOM), BM_CLICK, 0, 0);
            ASSERT_TRUE(robot.Found());
        }
        std::vector<std::string> messages;
        {
            // The engine's and then the dialog's message, each in a "Pictora" box,
            // however long the second takes to come: every box is answered until
            // Apply returns.
            ModalRobot boxes("Pictora", [&](HWND box) {
                while (box) {
                    char text[512] = "";
                    ::GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                    messages.push_back(text);
                    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                    while (::IsWindow(box) && !boxes.Stopped())
                        ::Sleep(10);
                    box = nullptr;
                    while (!boxes.Stopped() && !(box = FindDialog("Pictora")))
                        ::Sleep(10);
                }
            });
            ::SendMessageA(frame, WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED), 0);
            boxes.Stop();
        }
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "Error occurred while attempting to configure new icon.");
        // Still usable: another choice, then Cancel.
        EXPECT_TRUE(::IsWindow(frame));
        ::SendMessageA(::GetDlgItem(page, IDC_CHOICE_DEFAULT), BM_CLICK, 0, 0);
        EXPECT_EQ(::IsDlgButtonChecked(page, IDC_CHOICE_DEFAULT), BST_CHECKED);
        Close(frame, IDCANCEL);
        EXPECT_FALSE(FileExists(folder + "\\desktop.ini"));
        EXPECT_EQ(RunPdltool({"show", folder}).Fact("current"), "");
    }
}

// Until `done` holds, polling another thread's windows; false after a minute
// (hung: the window never came).
bool PollUntil(const std::function<bool()>& done) {
    for (DWORD start = ::GetTickCount(); !done();) {
        if (::GetTickCount() - start > 60000)
            return false;
        ::Sleep(10);
    }
    return true;
}

// An icon file cut short (the first 100 bytes of a three-image icon) is counted
// as one icon by the shell, but none of its icons loads: browsed in the picker,
// it is a file without icons (that message, and the browse can be left), it is
// not taken, and OK writes nothing.
TEST_F(DialogTest, TruncatedIconFileIsAFileWithoutIcons) {
    const Bytes whole =
        MakeIconFile({MakeBitmapImage(16, 16, 32, 0x21), MakeBitmapImage(32, 32, 32, 0x42),
                      MakeBitmapImage(48, 48, 32, 0x63)});
    const std::string cut = dir_.File("cut.ico");
    ASSERT_TRUE(WriteFileBytes(cut, Bytes(whole.begin(), whole.begin() + 100)));
    ASSERT_EQ(reinterpret_cast<UINT_PTR>(
                  ::ExtractIconA(::GetModuleHandleA(nullptr), cut.c_str(), static_cast<UINT>(-1))),
              1u)
        << "the shell's own count, which the picker must not believe";
    const std::string folder = dir_.File("Cut");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    HWND frame = Invoke(DataObjectForPath(folder), "Cut Appearance");
    ASSERT_TRUE(frame);
    HWND page = PageOf(frame);
    std::string message;
    bool pickerStayed = false;
    {
        ModalRobot robot("Change Icon", [&](HWND picker) {
            WaitForIcons(picker);
            ::PostMessageA(picker, WM_COMMAND, MAKEWPARAM(IDC_PICK_BROWSE, BN_CLICKED), 0);
            HWND open = nullptr;
            if (!PollUntil([&] { return (open = FindDialog("Open")) != nullptr; }))
                return;
            ::SendMessageA(open, CDM_SETCONTROLTEXT, 0x47c, reinterpret_cast<LPARAM>(cut.c_str()));
            ::PostMessageA(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // The message, or (the fault) the picker taking the file and closing.
            HWND box = nullptr;
            PollUntil(
                [&] { return (box = FindDialog("Pictora")) != nullptr || !::IsWindow(picker); });
            if (!box)
                return;
            for (HWND c = ::GetWindow(box, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
                char text[512] = "";
                ::GetWindowTextA(c, text, sizeof text);
                if (std::strlen(text) > message.size())
                    message = text;
            }
            SaveScreenshot(box, "picker_truncated_icon");
            ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            PollUntil([&] { return !::IsWindow(box); });
            pickerStayed = ::IsWindow(picker) != FALSE;
            ::PostMessageA(picker, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        ::SendMessageA(::GetDlgItem(page, IDC_CHOICE_CUSTOM), BM_CLICK, 0, 0);
        ASSERT_TRUE(robot.Found());
    }
    EXPECT_EQ(message, "The selected file does not contain any icons.  Please select another "
                       "file or choose Cancel.");
    EXPECT_TRUE(pickerStayed);
    EXPECT_NE(::IsDlgButtonChecked(page, IDC_CHOICE_CUSTOM), BST_CHECKED);
    Close(frame, IDOK);
    EXPECT_FALSE(FileExists(folder + "\\desktop.ini"));
    EXPECT_EQ(RunPdltool({"show", folder}).Fact("current"), "");
}

} // namespace
} // namespace pdl::test
