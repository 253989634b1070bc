// PDLSys.dll as the shell meets it: its exports, the class factory, the menu
// command under the menu flags, the command strings, and the module staying
// loaded while a modeless dialog is open.
#include "tests/shellext/pdlsys/pdlsys_host_win.h"

#include "common/base/class_ids.h"
#include "common/base/text.h"
#include "tests/support/test_support.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace pdl::test {
namespace {

// The library is loaded when the fixture is constructed and freed when it is destroyed, after
// TearDown. Interface pointers are kept as locals of the test bodies, so they are released before
// COM is closed and before the library goes. A new fixture for each test means a new folder and
// file as well.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        ASSERT_TRUE(sys_.Loaded()) << "PDLSys.dll beside the build";
        file_ = dir_.File("notes.txt");
        ASSERT_TRUE(WriteFileBytes(file_, {'x'}));
    }
    void TearDown() override { ::CoUninitialize(); }

    // A menu handler initialised with the file's data object.
    ComPtr<IContextMenu> MenuFor(const std::string& path) {
        // Follows the shell's order: create the object, hand it the item through IShellExtInit,
        // and leave the menu query to the caller. On failure the test is marked failed and an
        // empty pointer returned, which callers check with ASSERT_TRUE.
        ComPtr<IContextMenu> menu = sys_.Create();
        ComPtr<IShellExtInit> init;
        ComPtr<IDataObject> data = DataObjectForPath(path);
        // EXPECT with a manual return, because the ASSERT macros work in functions returning void
        // alone.
        EXPECT_TRUE(menu && data);
        if (!menu || !data)
            return {};
        EXPECT_HRESULT_SUCCEEDED(menu->QueryInterface(IID_IShellExtInit, init.PutVoid()));
        // No folder and no registry key are passed; the data object is the sole description of the
        // item.
        EXPECT_EQ(init->Initialize(nullptr, data.Get(), nullptr), S_OK);
        return menu;
    }

    PdlSys sys_;
    TempDir dir_;
    std::string file_;
};

TEST_F(ServerTest, ExportsOnlyTheTwoComEntryPoints) {
    // A module handle is the address the library is mapped at, so its headers can be read in
    // place. The offsets found in them are relative to that address and are added to `base`.
    auto* base = reinterpret_cast<const unsigned char*>(sys_.Module());
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    ASSERT_EQ(exports->NumberOfNames, 2u);
    auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // The export name table is sorted, so DllCanUnloadNow comes before DllGetClassObject whatever
    // the order in the source.
    EXPECT_STREQ(reinterpret_cast<const char*>(base + names[0]), "DllCanUnloadNow");
    EXPECT_STREQ(reinterpret_cast<const char*>(base + names[1]), "DllGetClassObject");
    // The manifest a library carries for its own activation context.
    EXPECT_TRUE(::FindResourceA(sys_.Module(), MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(24)));
}

TEST_F(ServerTest, ClassFactoryAndLiveObjects) {
    // Starts as a non-null value so that the check below proves the library itself cleared it for
    // the unknown class.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(sys_.GetClassObject(kClsidPdlIcon, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sys_.CanUnloadNow(), S_OK);
    {
        // The pointers live in this block so that they are released before CanUnloadNow() is asked
        // again after it.
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(sys_.GetClassObject(kClsidPdlSys, IID_IClassFactory, factory.PutVoid()), S_OK);
        // A class factory alone counts as a live object.
        EXPECT_EQ(sys_.CanUnloadNow(), S_FALSE);
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(factory->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
        ComPtr<IContextMenu> wrong;
        EXPECT_EQ(factory->QueryInterface(IID_IContextMenu, wrong.PutVoid()), E_NOINTERFACE);
        EXPECT_FALSE(wrong);
        ComPtr<IUnknown> aggregate;
        // A non-null outer object asks for aggregation, which the factory must refuse; any valid
        // IUnknown will do, here the factory's own.
        EXPECT_EQ(factory->CreateInstance(unknown.Get(), IID_IUnknown, aggregate.PutVoid()),
                  CLASS_E_NOAGGREGATION);
        ComPtr<IContextMenu> menu;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, menu.PutVoid()), S_OK);
        ComPtr<IShellExtInit> init;
        EXPECT_EQ(menu->QueryInterface(IID_IShellExtInit, init.PutVoid()), S_OK);
        ComPtr<IUnknown> identity;
        EXPECT_EQ(menu->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        // COM identifies an object by the IUnknown pointer it hands out. Here that is the one
        // belonging to its IShellExtInit base, so the comparison needs the cast from that
        // interface.
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(init.Get()));
        ComPtr<IClassFactory> none;
        EXPECT_EQ(menu->QueryInterface(IID_IClassFactory, none.PutVoid()), E_NOINTERFACE);
        // Not balanced by LockServer(FALSE), so the lock is still held when the block ends.
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    }
    // A lock alone does not keep the module.
    EXPECT_EQ(sys_.CanUnloadNow(), S_OK);
}

TEST_F(ServerTest, MenuFlagsDecideTheCommand) {
    // CMF_EXPLORE outweighs CMF_DEFAULTONLY but not CMF_VERBSONLY: the command is offered with the
    // first pair and refused with the second.
    const struct {
        UINT flags;
        bool offered;
    } cases[] = {
        {CMF_NORMAL, true},
        {CMF_DEFAULTONLY, false},
        {CMF_VERBSONLY, false},
        {CMF_NOVERBS, false},
        {CMF_EXPLORE, true},
        {CMF_EXPLORE | CMF_DEFAULTONLY, true},
        {CMF_EXPLORE | CMF_VERBSONLY, false},
        {CMF_CANRENAME, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ComPtr<IContextMenu> menu = MenuFor(file_);
        ASSERT_TRUE(menu);
        ScopedMenu popup(::CreatePopupMenu());
        ::AppendMenuA(popup.Get(), MF_STRING, 1, "Open");
        ::AppendMenuA(popup.Get(), MF_STRING, 2, "Print");
        // Insert position 1 and ids 100 to 200: an offered command turns Open, Print into Open,
        // separator, Appearance, Print, which makes 4 items. A refused one leaves the 2.
        const HRESULT hr = menu->QueryContextMenu(popup.Get(), 1, 100, 200, c.flags);
        // The code of the result is the highest id offset used plus one, so a single command at
        // offset 0 gives 1.
        EXPECT_EQ(HRESULT_CODE(hr), c.offered ? 1 : 0);
        EXPECT_EQ(::GetMenuItemCount(popup.Get()), c.offered ? 4 : 2);
        if (!c.offered)
            continue;
        EXPECT_EQ(::GetMenuState(popup.Get(), 1, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
        // Offset 0 from the first id, 100.
        EXPECT_EQ(::GetMenuItemID(popup.Get(), 2), 100u);
        char text[64] = "";
        ::GetMenuStringA(popup.Get(), 2, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, "Appearance");
        EXPECT_EQ(::GetMenuItemID(popup.Get(), 3), 2u); // "Print" moved down
    }
}

// The command's id comes from the shell's range, the last id included; with no
// id free nothing goes into the menu.
TEST_F(ServerTest, CommandIdStaysInTheShellsRange) {
    // The first two ranges are empty because the last id lies below the first. 7 to 7 holds
    // exactly one id and is enough.
    const struct {
        UINT first, last;
        bool offered;
    } cases[] = {{100, 99, false}, {5, 3, false}, {7, 7, true}, {100, 200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        ComPtr<IContextMenu> menu = MenuFor(file_);
        ASSERT_TRUE(menu);
        ScopedMenu popup(::CreatePopupMenu());
        ::AppendMenuA(popup.Get(), MF_STRING, 1, "Open");
        const HRESULT hr = menu->QueryContextMenu(popup.Get(), 1, c.first, c.last, CMF_NORMAL);
        // The whole value is compared, not just its code: a refusal is still a success, with 0
        // commands added.
        EXPECT_EQ(hr, MAKE_HRESULT(SEVERITY_SUCCESS, 0, c.offered ? 1 : 0));
        // Open, separator and command make 3; a refusal must not leave a lone separator behind.
        ASSERT_EQ(::GetMenuItemCount(popup.Get()), c.offered ? 3 : 1);
        if (c.offered)
            EXPECT_EQ(::GetMenuItemID(popup.Get(), 2), c.first);
    }
}

TEST_F(ServerTest, NullMenuCountsTheCommandAndRegistersForTheInternetItem) {
    // The handler's key below the item's class, in the current user's hive, ending in the
    // extension's own class id.
    const std::string key = std::string("Software\\Classes\\CLSID\\{871C5380-42A0-1069-A2EA-"
                                        "08002B30309D}\\shellex\\ContextMenuHandlers\\") +
                            kClsidPdlSysText;
    const std::string item = "Software\\Classes\\CLSID\\{871C5380-42A0-1069-A2EA-08002B30309D}";
    HKEY classes = nullptr;
    // Makes sure the parent of the item's key exists. Otherwise the shallowest key made in the
    // first case could lie above `item` and the expected text would be wrong.
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\CLSID", 0, nullptr, 0,
                                KEY_READ, nullptr, &classes, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(classes);
    // The key names the shallowest key made for it, for the uninstaller.
    struct Case {
        const char* name;
        // The order of the cases matters. The first deletes the whole item key, so creation starts
        // there and "Created" names it. It leaves the levels above the handler in place, so in the
        // second case just the handler's own key is missing and is the one named.
        std::string deleted, created;
    } cases[] = {{"the item's class key made too", item, item},
                 {"the handlers' key there", key, key}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteKeyTree(HKEY_CURRENT_USER, c.deleted.c_str());
        ComPtr<IContextMenu> menu = MenuFor(file_);
        ASSERT_TRUE(menu);
        // There is no menu to insert into, yet the command is counted as if there were.
        EXPECT_EQ(HRESULT_CODE(menu->QueryContextMenu(nullptr, 0, 1, 2, CMF_NORMAL)), 1);
        HKEY opened = nullptr;
        EXPECT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened),
                  ERROR_SUCCESS);
        // Starts empty, so a missing key or value shows up as a mismatch below rather than as
        // stray bytes.
        char created[MAX_PATH] = "";
        DWORD size = sizeof created;
        if (opened) {
            ::RegQueryValueExA(opened, "Created", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(created), &size);
            ::RegCloseKey(opened);
        }
        EXPECT_EQ(created, c.created);
    }
    // An object that is not offered: a file without an extension.
    const std::string bare = dir_.File("README");
    ASSERT_TRUE(WriteFileBytes(bare, {'x'}));
    ComPtr<IContextMenu> refused = MenuFor(bare);
    ScopedMenu popup(::CreatePopupMenu());
    // The same call with a real menu: a code of 0 and, in the next check, no items at all.
    EXPECT_EQ(HRESULT_CODE(refused->QueryContextMenu(popup.Get(), 0, 1, 2, CMF_NORMAL)), 0);
    EXPECT_EQ(::GetMenuItemCount(popup.Get()), 0);
}

TEST_F(ServerTest, CommandStrings) {
    ComPtr<IContextMenu> menu = MenuFor(file_);
    ASSERT_TRUE(menu);
    char text[128];
    // The two ANSI requests fill the buffer. The wide ones and the validation request leave it
    // alone and still report S_OK, so a caller cannot tell from the result whether text was
    // written.
    const struct {
        UINT type;
        const char* expected;
    } cases[] = {
        {GCS_HELPTEXTA, "Change the icon displayed for this object."},
        {GCS_VERBA, "Change icon."},
        {GCS_VERBW, "untouched"},
        {GCS_HELPTEXTW, "untouched"},
        {GCS_VALIDATEA, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Filled again for each case, or the text of the case before would hide a request that
        // writes nothing.
        CopyText(text, sizeof text, "untouched");
        EXPECT_EQ(menu->GetCommandString(0, c.type, nullptr, text, sizeof text), S_OK);
        EXPECT_STREQ(text, c.expected);
    }
    CopyText(text, sizeof text, "untouched");
    // The first argument is an offset from the first id. The single command is at 0, so 1 names
    // nothing and the buffer stays as it was.
    EXPECT_EQ(menu->GetCommandString(1, GCS_HELPTEXTA, nullptr, text, sizeof text), S_OK);
    EXPECT_STREQ(text, "untouched");
}

TEST_F(ServerTest, InvokeRefusesVerbsAndOtherOffsets) {
    ComPtr<IContextMenu> menu = MenuFor(file_);
    ASSERT_TRUE(menu);
    // The command is set up first, so the refusals below come from the verb and not from a query
    // that was never made.
    ASSERT_EQ(HRESULT_CODE(menu->QueryContextMenu(nullptr, 0, 1, 2, CMF_NORMAL)), 1);
    CMINVOKECOMMANDINFO invoke = {};
    invoke.cbSize = sizeof invoke;
    // An offset travels in the pointer itself, with the high part 0. The only command is at offset
    // 0, so 1 is out of range.
    invoke.lpVerb = MAKEINTRESOURCEA(1);
    EXPECT_EQ(menu->InvokeCommand(&invoke), E_INVALIDARG);
    // This is the very text GetCommandString gives as the verb, and it is refused all the same:
    // the command is reached by its offset.
    invoke.lpVerb = "Change icon.";
    EXPECT_EQ(menu->InvokeCommand(&invoke), E_INVALIDARG);
    // A refused call must not have opened the dialog either.
    EXPECT_EQ(FindDialog("notes.txt Appearance"), nullptr);
}

// The shell releases every object while the modeless dialog stays open: the
// module must stay loaded until the dialog closes.
TEST_F(ServerTest, ModelessDialogKeepsTheModuleLoaded) {
    {
        // The block stands for the shell's use of the object: on leaving it, the menu object and
        // the popup menu are gone and the dialog has to live on its own.
        ComPtr<IContextMenu> menu = MenuFor(file_);
        ASSERT_TRUE(menu);
        ScopedMenu popup(::CreatePopupMenu());
        ASSERT_EQ(HRESULT_CODE(menu->QueryContextMenu(popup.Get(), 0, 1, 2, CMF_NORMAL)), 1);
        // Zeroed, so the verb is offset 0, the command just added.
        CMINVOKECOMMANDINFO invoke = {};
        invoke.cbSize = sizeof invoke;
        EXPECT_EQ(menu->InvokeCommand(&invoke), S_OK); // returns at once
    }
    HWND frame = WaitForDialog("notes.txt Appearance");
    ASSERT_TRUE(frame) << "the modeless dialog";
    // The test holds no interface pointer at this point; what keeps the module busy is the open
    // dialog.
    EXPECT_EQ(sys_.CanUnloadNow(), S_FALSE);
    ::SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    // Closing may finish through later messages, so the queue is pumped until the window is gone,
    // and only then is the module asked again.
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame); }));
    EXPECT_EQ(sys_.CanUnloadNow(), S_OK);
}

// Vista: an object only an administrator may change gets the shield on its menu
// item, and the command hands it to the panel started elevated ("runas"), here
// a stand-in that records its command line.
TEST_F(ServerTest, VistaShieldAndElevatedHandOver) {
    OSVERSIONINFOA os = {};
    os.dwOSVersionInfoSize = sizeof os;
    ::GetVersionExA(&os);
    // Lets through any version 6.x, not 6.0 alone.
    if (os.dwMajorVersion != 6)
        GTEST_SKIP() << "Vista only";
    TempDir install;
    ASSERT_TRUE(::CopyFileA(BinaryPath("bin/PDLSys.dll").c_str(), install.File("PDLSys.dll").c_str(),
                            FALSE));
    ASSERT_TRUE(::CopyFileA(Win32BinaryPath("tests/shellext/pdl_runas_probe.exe").c_str(),
                            install.File("pdlpanel.exe").c_str(), FALSE));
    // Loaded from another path, this is a second module next to the fixture's, with its own
    // globals and its own handle to free.
    HMODULE copy = ::LoadLibraryA(install.File("PDLSys.dll").c_str());
    ASSERT_TRUE(copy);
    auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(::GetProcAddress(copy, "DllGetClassObject")));
    // A shortcut that cannot be opened for writing.
    const std::string link = dir_.File("Locked.lnk");
    ASSERT_TRUE(MakeShortcut(link, "C:\\windows\\notepad.exe"));
    ASSERT_TRUE(::SetFileAttributesA(link.c_str(), FILE_ATTRIBUTE_READONLY));
    // Tries what the extension's condition depends on: can this user write the file? If the open
    // succeeds, the attribute and the library are put back first, because the skip leaves the test
    // at once.
    HANDLE writable = ::CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writable != INVALID_HANDLE_VALUE) {
        ::CloseHandle(writable);
        ::SetFileAttributesA(link.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::FreeLibrary(copy);
        PDL_SKIP_UNDER_WINE("the read-only file opens for writing (the prefix's user may write "
                            "anything), so no object needs an administrator");
        GTEST_SKIP() << "this user may write the read-only file";
    }
    {
        // The block releases the pointers into `copy` before FreeLibrary at the end of the test.
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(getClassObject(kClsidPdlSys, IID_IClassFactory, factory.PutVoid()), S_OK);
        ComPtr<IContextMenu> menu;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, menu.PutVoid()), S_OK);
        ComPtr<IShellExtInit> init;
        ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, init.PutVoid()), S_OK);
        ComPtr<IDataObject> data = DataObjectForPath(link);
        ASSERT_TRUE(data);
        ASSERT_EQ(init->Initialize(nullptr, data.Get(), nullptr), S_OK);
        ScopedMenu popup(::CreatePopupMenu());
        // The range starts at 7, so the command's id is 7, and the item is looked up by that id
        // below.
        ASSERT_EQ(HRESULT_CODE(menu->QueryContextMenu(popup.Get(), 0, 7, 8, CMF_NORMAL)), 1);
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        // Asks for the check mark bitmaps; the shield is expected as the one shown for an
        // unchecked item.
        item.fMask = MIIM_CHECKMARKS;
        ASSERT_TRUE(::GetMenuItemInfoA(popup.Get(), 7, FALSE, &item));
        EXPECT_TRUE(item.hbmpUnchecked) << "the shield";
        CMINVOKECOMMANDINFO invoke = {};
        invoke.cbSize = sizeof invoke;
        EXPECT_EQ(menu->InvokeCommand(&invoke), S_OK);
    }
    const std::string record = install.File("runas.txt");
    EXPECT_TRUE(PumpUntil([&] { return FileExists(record); })) << "the panel was started";
    // The file exists before its text is in it, so a second wait looks for content. Should it stay
    // empty, the search below fails and prints the line.
    PumpUntil([&] { return ReadFileBytes(record).size() > 0; });
    const std::vector<unsigned char> bytes = ReadFileBytes(record);
    const std::string line(bytes.begin(), bytes.end());
    EXPECT_NE(line.find("-cm -obj:\"" + link + "\""), std::string::npos) << line;
    // The hand-over replaces the dialog in this process and does not come in addition to it.
    EXPECT_EQ(FindDialog("Locked.lnk Appearance"), nullptr) << "no dialog in the shell";
    ::SetFileAttributesA(link.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::FreeLibrary(copy);
}

// The language pack beside the module is used only when its version text is this
// version's; pct_LOADLANGUAGE with 0 drops it and with 1 loads it again.
TEST_F(ServerTest, LanguagePackByVersionAndTheLanguageMessage) {
    // The pack with the other version's text and the missing pack must give the same result: the
    // built-in English command.
    const struct {
        const char* pack;
        const char* command;
    } cases[] = {
        {"tests/shellext/pdlsys_pack_current.dll", "Aussehen"},
        {"tests/shellext/pdlsys_pack_old.dll", "Appearance"},
        {nullptr, "Appearance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pack ? c.pack : "no pack");
        // A new folder for each case, so a pack copied for one cannot be picked up by the next.
        TempDir install;
        ASSERT_TRUE(::CopyFileA(BinaryPath("bin/PDLSys.dll").c_str(),
                                install.File("PDLSys.dll").c_str(), FALSE));
        if (c.pack) {
            // Whatever the pack's own file name, it must carry the library's name with the
            // extension .lpk to be found.
            ASSERT_TRUE(::CopyFileA(Win32BinaryPath(c.pack).c_str(),
                                    install.File("PDLSys.lpk").c_str(), FALSE));
        }
        HMODULE copy = ::LoadLibraryA(install.File("PDLSys.dll").c_str());
        ASSERT_TRUE(copy);
        auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
            reinterpret_cast<void*>(::GetProcAddress(copy, "DllGetClassObject")));
        // Goes from factory to menu query anew each time, so it shows the language in force at
        // that moment. Its pointers are released on return, which leaves nothing of `copy` in use
        // when the library is freed.
        auto commandText = [&]() {
            ComPtr<IClassFactory> factory;
            ComPtr<IContextMenu> menu;
            ComPtr<IShellExtInit> init;
            getClassObject(kClsidPdlSys, IID_IClassFactory, factory.PutVoid());
            factory->CreateInstance(nullptr, IID_IContextMenu, menu.PutVoid());
            menu->QueryInterface(IID_IShellExtInit, init.PutVoid());
            ComPtr<IDataObject> data = DataObjectForPath(file_);
            init->Initialize(nullptr, data.Get(), nullptr);
            ScopedMenu popup(::CreatePopupMenu());
            menu->QueryContextMenu(popup.Get(), 0, 1, 2, CMF_NORMAL);
            // Position 1, because the separator is inserted first at 0.
            char text[64] = "";
            ::GetMenuStringA(popup.Get(), 1, text, sizeof text, MF_BYPOSITION);
            return std::string(text);
        };
        EXPECT_EQ(commandText(), c.command);
        // The hidden window (Windows 2000 and later) answers the language message.
        HWND hidden = nullptr;
        // Passing the last window back in continues the search behind it. The loop ends with
        // `hidden` null when no window matches and with the right one when it breaks.
        while ((hidden = ::FindWindowExA(nullptr, hidden, "PctComClass", "PctCOM")) != nullptr) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(hidden, &pid);
            // The copy's own window (the fixture's library has one too).
            if (pid == ::GetCurrentProcessId() &&
                reinterpret_cast<HMODULE>(::GetWindowLongPtrA(hidden, GWLP_HINSTANCE)) == copy)
                break;
        }
        OSVERSIONINFOA os = {};
        os.dwOSVersionInfoSize = sizeof os;
        ::GetVersionExA(&os);
        // The window is expected from NT 5.0 on and must be absent elsewhere, so both outcomes are
        // checked.
        const bool nt5 = os.dwPlatformId == VER_PLATFORM_WIN32_NT && os.dwMajorVersion >= 5;
        EXPECT_EQ(hidden != nullptr, nt5);
        // The other two cases show English with or without a pack, so switching there would prove
        // nothing.
        if (hidden && c.pack && std::string(c.command) == "Aussehen") {
            // Registering the same text gives the same number throughout the system, so sender and
            // window agree on it without a shared constant.
            const UINT message = ::RegisterWindowMessageA("pct_LOADLANGUAGE");
            EXPECT_EQ(::SendMessageA(hidden, message, 0, 0), 1);
            // The change shows in a newly made menu at once, with the library still loaded.
            EXPECT_EQ(commandText(), "Appearance");
            EXPECT_EQ(::SendMessageA(hidden, message, 1, 0), 1);
            EXPECT_EQ(commandText(), "Aussehen");
        }
        ::FreeLibrary(copy);
    }
}

} // namespace
} // namespace pdl::test
