// The current icon readers over real registry keys, ini files and shortcuts.
#include "shellext/readers_win.h"

#include "common/base/text.h"
#include "shellext/classify_win.h"
#include "common/record/platform.h"
#include "tests/imaging/exe_builder.h"
#include "tests/shellext/readers_test_registry_win.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace pdl {
namespace {

// Sets up real folders, shortcuts, command files and registry keys, lets the readers fill an
// AppearanceContext from them and compares the result field by field. Most tests walk a table of
// cases: each case writes its input, calls Read, then checks ctx() and where_. The drive tests
// fill the object record themselves and call PrepareAppearance directly. One context serves all
// cases of a test, so an expected empty field also shows that nothing was left over from the case
// before. Files live in a temporary folder per case, but registry keys outlast the process and
// have to be deleted explicitly.
constexpr char kRecycleBin[] = "{645FF040-5081-101B-9F08-00AA002F954E}";

// Compares the end of the text without regard to case. An empty tail matches any text, so a test
// that expects an empty path has to check for that separately.
bool EndsWith(const std::string& text, const std::string& tail) {
    // The size test must come first: with a shorter text the subtraction would wrap around and the
    // pointer would lie outside the string.
    return text.size() >= tail.size() &&
           CompareNoCase(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// The text is written without a terminator, so the cases spell out their own \r\n. A failed ASSERT
// leaves only this helper; the calling test records the failure and goes on.
void WriteText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(test::WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end())));
}

// Holds the one context and the one set of default locations that a test reads into. Derived
// fixtures add their own keys and must still call this SetUp and TearDown.
class ReadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        // The test bodies ask Platform() for their expected values, so detection has to be done
        // before they run.
        DetectPlatform();
        // Zeroed memory gives the first reading a context whose pointers are null and whose texts
        // are empty.
        ctx_ = static_cast<AppearanceContext*>(std::calloc(1, sizeof(AppearanceContext)));
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        // The context is released while COM is still initialized on this thread.
        FreeAppearanceCopy(ctx_);
        ::CoUninitialize();
    }
    // Takes a full path, or "::" followed by a class id for a shell item. Both ctx_ and where_ are
    // reused, so check one reading before starting the next.
    ObjectReading Read(const std::string& name) {
        return ReadObjectByName(name.c_str(), *ctx_, nullptr, &where_);
    }
    AppearanceContext& ctx() { return *ctx_; }

    AppearanceContext* ctx_ = nullptr;
    // The default icon locations reported by the last reading, kept apart from the context. For
    // the recycle bin, slot 0 is the empty icon and slot 1 the full one.
    ReaderLocations where_ = {};
};

// desktop.ini entries as the folder writer leaves them, read back.
TEST_F(ReadersTest, FolderIniEntries) {
    const bool vista = Platform().isVista;
    // An OriginalIcon line is what marks the icon entry as changed. With one, the entry is the
    // current icon and the line is the original; without one, the entry itself is the original and
    // the current path stays empty.
    struct Case {
        const char* name;
        const char* section; // the .ShellClassInfo lines; %E is the icon entry
        const char* entry;   // the icon entry ("path" or "path,index")
        const char* original;
        int originalIndex;
        int iniHasOriginal;
        bool originalIcon;   // an icon is loaded as the original
        const char* current; // relative to the folder when it starts with "\"
        int currentIndex;
    } cases[] = {
        // No icon entry before: the writer's "%" keeps no icon and no path to load.
        {"percent", "OriginalIcon=%\r\n", "desktop3.ico,0", "%", 0, 1, false, "\\desktop3.ico", 0},
        // The user's own entry with no original recorded: it is the original.
        {"own entry", "", "C:\\windows\\system32\\shell32.dll,4", "shell32.dll", 4, 0, true, "", 0},
        {"recorded original", "OriginalIcon=C:\\windows\\system32\\shell32.dll,7\r\n",
         "desktop9.ico,0", "shell32.dll", 7, 1, true, "\\desktop9.ico", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::string entry = c.entry;
        // Split at the last comma, so a comma inside the path would survive: "desktop9.ico,0"
        // gives "desktop9.ico" and "0".
        std::string path = entry.substr(0, entry.rfind(','));
        std::string index = entry.substr(entry.rfind(',') + 1);
        std::string ini = "[.ShellClassInfo]\r\n" + std::string(c.section);
        // From Vista on, one IconResource line holds path and index together; before that they are
        // two separate entries. The same case therefore tests whichever form the running system
        // uses.
        ini += vista ? "IconResource=" + entry + "\r\n"
                     : "IconFile=" + path + "\r\nIconIndex=" + index + "\r\n";
        WriteText(dir.File("desktop.ini"), ini);
        ASSERT_EQ(Read(dir.Path()), ObjectReading::Ready);
        EXPECT_EQ(ctx().object.kind, ObjectKind::Folder);
        EXPECT_EQ(ctx().object.iniHasIcon, 1);
        EXPECT_EQ(ctx().object.iniHasOriginal, c.iniHasOriginal);
        // Only the tail is compared, so the directory part may be spelled differently. For the "%"
        // case the mark itself is expected as the path.
        EXPECT_TRUE(EndsWith(ctx().icons.originalPath, c.original)) << ctx().icons.originalPath;
        EXPECT_EQ(ctx().icons.originalIndex, c.originalIndex);
        // Slot 1 of defaultIcon holds the icon loaded for the original. It must stay null for "%",
        // which names no file.
        EXPECT_EQ(ctx().icons.defaultIcon[1] != nullptr, c.originalIcon);
        std::string current = c.current;
        // The temporary folder's name is known only at run time, so "\desktop3.ico" is completed
        // here to a full path inside it.
        if (!current.empty() && current[0] == '\\')
            current = dir.Path() + current;
        EXPECT_STREQ(ctx().icons.currentPath[0], current.c_str());
        EXPECT_EQ(ctx().icons.currentIndex[0], c.currentIndex);
        // Reduces the entry to its file name. For "desktop3.ico" there is no backslash, rfind
        // returns npos, npos + 1 wraps to 0 and the whole text is kept; the shell32 entry becomes
        // "shell32.dll".
        EXPECT_TRUE(EndsWith(ctx().icons.entryPath, path.substr(path.rfind('\\') + 1)))
            << ctx().icons.entryPath;
    }
}

TEST_F(ReadersTest, FolderChannelIcon) {
    if (Platform().isVista)
        GTEST_SKIP() << "channel icons are read before Vista only";
    struct Case {
        const char* icon;
        ObjectReading reading;
    } cases[] = {
        {"file://C:\\windows\\system32\\shell32.dll", ObjectReading::Ready},
        {"http://example.invalid/channel.ico", ObjectReading::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        test::TempDir dir;
        WriteText(dir.File("desktop.ini"), std::string("[Channel]\r\nIcon=") + c.icon + "\r\n");
        ASSERT_EQ(Read(dir.Path()), c.reading);
        // A refused reading has no channel fields worth comparing.
        if (c.reading == ObjectReading::Ready) {
            EXPECT_EQ(ctx().object.channelFolder, 1);
            EXPECT_STREQ(ctx().icons.entryPath, c.icon + 7);
        }
    }
}

// Without an OriginalInfoTip line the current tip doubles as the original and originalTipSaved
// stays 0. With one, as in "Edited" and "Before", the two differ and the flag is 1.
TEST_F(ReadersTest, FolderInfoTips) {
    struct Case {
        const char* lines;
        const char* tip;
        const char* original;
        int saved;
    } cases[] = {
        {"InfoTip=Holiday photos\r\n", "Holiday photos", "Holiday photos", 0},
        {"InfoTip=Edited\r\nOriginalInfoTip=Before\r\n", "Edited", "Before", 1},
        {"", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        test::TempDir dir;
        WriteText(dir.File("desktop.ini"), std::string("[.ShellClassInfo]\r\n") + c.lines);
        ASSERT_EQ(Read(dir.Path()), ObjectReading::Ready);
        EXPECT_STREQ(ctx().tip.infoTip, c.tip);
        // The stored tip must equal the tip just read, whether or not an original was recorded.
        EXPECT_STREQ(ctx().tip.storedTip, c.tip);
        EXPECT_STREQ(ctx().tip.originalInfoTip, c.original);
        EXPECT_EQ(ctx().tip.originalTipSaved, c.saved);
        // Expected to be 1 even for the folder without a tip: an empty original is still a known
        // original.
        EXPECT_EQ(ctx().tip.originalTipExists, 1);
    }
}

// "@module,-id" tips come from the module's string table, and the reference is kept
// so that the writers can store the same form again.
TEST_F(ReadersTest, FolderInfoTipReferences) {
    const char* module = "C:\\windows\\system32\\shell32.dll";
    const int id = 8964;
    // The expected text is taken from the module at run time, because the string differs with the
    // Windows version and language.
    char expected[128] = "";
    // Loading as a data file maps the module for its resources without running its code, which is
    // enough for LoadStringA.
    HMODULE library = ::LoadLibraryExA(module, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(library, nullptr);
    ::LoadStringA(library, id, expected, sizeof expected);
    ::FreeLibrary(library);
    // With an empty string the first two cases could not be told apart from the missing module,
    // which also gives an empty tip.
    if (!expected[0])
        PDL_SKIP_UNDER_WINE("shell32 has no string " << id);
    // The reference belongs to the original tip. In the second case the current tip is the plain
    // text "Mine", while the module and id come from the OriginalInfoTip line.
    struct Case {
        const char* lines;
        const char* tip;
        const char* original;
        const char* originalModule;
        int originalId;
    } cases[] = {
        {"InfoTip=@C:\\windows\\system32\\shell32.dll,-8964\r\n", expected, expected, module, id},
        {"InfoTip=Mine\r\nOriginalInfoTip=@C:\\windows\\system32\\shell32.dll,-8964\r\n", "Mine",
         expected, module, id},
        // A module that is not there gives an empty tip, but the reference stays.
        {"InfoTip=@C:\\missing\\tips.dll,-12\r\n", "", "", "C:\\missing\\tips.dll", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        test::TempDir dir;
        WriteText(dir.File("desktop.ini"), std::string("[.ShellClassInfo]\r\n") + c.lines);
        ASSERT_EQ(Read(dir.Path()), ObjectReading::Ready);
        EXPECT_STREQ(ctx().tip.infoTip, c.tip);
        EXPECT_STREQ(ctx().tip.originalInfoTip, c.original);
        // The reference is kept in parts: "@C:\missing\tips.dll,-12" gives the module path without
        // the "@" and the id 12 without its minus sign.
        EXPECT_STREQ(ctx().tip.originalTipModule, c.originalModule);
        EXPECT_EQ(ctx().tip.originalTipId, c.originalId);
        EXPECT_EQ(ctx().tip.originalTipExists, 1);
    }
}

// A desktop.ini far larger than any we write is not read (nor written) at all.
TEST_F(ReadersTest, OversizedFolderIniIsRefused) {
    test::TempDir dir;
    // 2 << 20 is 2,097,152 filler characters. They stand behind a ";" as a comment, so the section
    // and its icon entry are well formed and the size alone is the reason to refuse the file.
    std::string ini = "[.ShellClassInfo]\r\nIconFile=a.ico\r\n;" + std::string(2 << 20, 'x');
    WriteText(dir.File("desktop.ini"), ini);
    EXPECT_EQ(Read(dir.Path()), ObjectReading::Refused);
}

// Adds the removal of the two per-user keys that can override the bin's icon, so that one test's
// values do not reach the next.
class RecycleBinTest : public ReadersTest {
protected:
    void TearDown() override {
        // The first key is the class entry under Software\Classes, the second the Explorer's own.
        // Both are deleted whether or not the test wrote them.
        test::DeleteKeyTree(HKEY_CURRENT_USER, UserKey().c_str());
        test::DeleteKeyTree(HKEY_CURRENT_USER,
                            ("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\" +
                             std::string(kRecycleBin))
                                .c_str());
        // The base comes last because it releases the context and COM.
        ReadersTest::TearDown();
    }
    // Software\Classes under the current user is the per-user part of HKEY_CLASSES_ROOT, so values
    // written here override the machine's entry for the same class id.
    static std::string UserKey() { return std::string("Software\\Classes\\CLSID\\") + kRecycleBin; }
};

// The bin's DefaultIcon as the special item writer stores it: "Empty" decides the state.
TEST_F(RecycleBinTest, EmptyAndFullIcons) {
    const std::string shell32 = Platform().shell32Path;
    const bool vista = Platform().isVista;
    const std::string stock = vista ? Platform().imageresPath : shell32;
    // The index of the system's full icon: 48 in imageres from Vista on, 32 in shell32 before. It
    // builds the third case's input and is also what defaultIndex[1] must report.
    const int fullNumber = vista ? 48 : 32;
    struct Case {
        const char* name;
        // The texts of the key's default value and of its "Empty" and "Full" values, each in the
        // form "path,index".
        std::string def, empty, full;
        // The bin counts as empty when the default value names the same icon as "Empty". In the
        // first case the two differ only in letter case and still match; in the second the default
        // names sysicon2 and "Empty" sysicon1, so the bin is full.
        int binIsFull;
        std::string current, currentFull, original;
        int originalIndex;
    } cases[] = {
        {"empty equals default", "C:\\store\\sysicon1.ico,0", "c:\\STORE\\sysicon1.ico,0",
         "C:\\store\\sysicon2.ico,0", 0, "C:\\store\\sysicon1.ico", "C:\\store\\sysicon2.ico", "",
         0},
        {"empty differs", "C:\\store\\sysicon2.ico,0", "C:\\store\\sysicon1.ico,0",
         "C:\\store\\sysicon2.ico,0", 1, "C:\\store\\sysicon1.ico", "C:\\store\\sysicon2.ico", "",
         0},
        // A full icon that is the system's own is kept as the original full icon.
        {"stock full icon", "C:\\store\\sysicon1.ico,0", "C:\\store\\sysicon1.ico,0",
         stock + "," + std::to_string(fullNumber), 0, "C:\\store\\sysicon1.ico", "", stock,
         fullNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's values, so each case starts from the system's own icon.
        test::DeleteKeyTree(HKEY_CURRENT_USER, UserKey().c_str());
        const std::string key = UserKey() + "\\DefaultIcon";
        ASSERT_TRUE(test::SetRegString(HKEY_CURRENT_USER, key, nullptr, c.def));
        ASSERT_TRUE(test::SetRegString(HKEY_CURRENT_USER, key, "Empty", c.empty));
        ASSERT_TRUE(test::SetRegString(HKEY_CURRENT_USER, key, "Full", c.full));
        // A "::" followed by a class id is the shell's parsing name for an item that has no file
        // system path.
        ASSERT_EQ(Read(std::string("::") + kRecycleBin), ObjectReading::Ready);
        ASSERT_EQ(ctx().object.isRecycleBin, 1);
        EXPECT_EQ(ctx().object.binIsFull, c.binIsFull);
        // Slot 0 is the empty icon, whatever state the bin is in. Case is ignored because the
        // first case spells this path in two ways and either spelling will do.
        EXPECT_TRUE(EqualsNoCase(ctx().icons.currentPath[0], c.current.c_str())) << ctx().icons.currentPath[0];
        EXPECT_TRUE(EqualsNoCase(ctx().icons.storedPath, c.current.c_str())) << ctx().icons.storedPath;
        // Slot 1 is the full icon. It stays empty in the third case, because the system's own icon
        // is not a custom one and moves to originalPath and originalIndex instead.
        EXPECT_STREQ(ctx().icons.currentPath[1], c.currentFull.c_str());
        EXPECT_TRUE(EqualsNoCase(ctx().icons.originalPath, c.original.c_str())) << ctx().icons.originalPath;
        EXPECT_EQ(ctx().icons.originalIndex, c.originalIndex);
        // The default location names the system's library, unaffected by the icons stored for the
        // user.
        EXPECT_TRUE(EqualsNoCase(where_.defaultPath[0], stock.c_str())) << where_.defaultPath[0];
        EXPECT_EQ(where_.defaultIndex[1], fullNumber);
    }
}

// The Explorer's own per-user key holds only the icon that was changed last; the
// other one still comes from the user's classes.
TEST_F(RecycleBinTest, PerUserKeyOverridesOnlyWhatItHolds) {
    if (!(Platform().isNT && Platform().shell5))
        GTEST_SKIP() << "the Explorer's per-user key is read on NT with the version 5 shell";
    // Two places can hold the bin's icon for this user. The class entry gets a complete set, the
    // Explorer's key only a default value and "Empty".
    const std::string classes = UserKey() + "\\DefaultIcon";
    const std::string explorer = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\") +
                                 "Explorer\\CLSID\\" + kRecycleBin + "\\DefaultIcon";
    ASSERT_TRUE(
        test::SetRegString(HKEY_CURRENT_USER, classes, nullptr, "C:\\store\\sysicon1.ico,0"));
    ASSERT_TRUE(
        test::SetRegString(HKEY_CURRENT_USER, classes, "Empty", "C:\\store\\sysicon1.ico,0"));
    ASSERT_TRUE(
        test::SetRegString(HKEY_CURRENT_USER, classes, "Full", "C:\\store\\sysicon2.ico,0"));
    // The default value and "Empty" are written alike, so by the rule tested above the bin reads
    // as empty.
    ASSERT_TRUE(
        test::SetRegString(HKEY_CURRENT_USER, explorer, nullptr, "C:\\store\\sysicon3.ico,0"));
    ASSERT_TRUE(
        test::SetRegString(HKEY_CURRENT_USER, explorer, "Empty", "C:\\store\\sysicon3.ico,0"));
    ASSERT_EQ(Read(std::string("::") + kRecycleBin), ObjectReading::Ready);
    // The empty icon comes from the Explorer's key (sysicon3) and hides sysicon1. That key has no
    // "Full" value, so sysicon2 from the class entry stays in force.
    EXPECT_STREQ(ctx().icons.currentPath[0], "C:\\store\\sysicon3.ico");
    EXPECT_STREQ(ctx().icons.currentPath[1], "C:\\store\\sysicon2.ico");
    EXPECT_EQ(ctx().object.binIsFull, 0);
}

// The shell's own bin icon counts as the default, not as a custom icon.
TEST_F(RecycleBinTest, StockIconIsTheDefault) {
    const bool vista = Platform().isVista;
    const std::string stock = vista ? Platform().imageresPath : Platform().shell32Path;
    const std::string key = UserKey() + "\\DefaultIcon";
    // The index of the system's empty icon: 49 in imageres from Vista on, 31 in shell32 before.
    const int number = vista ? 49 : 31;
    // With index -1 ExtractIconExA returns the number of icons in the file. Indexes start at 0, so
    // icon 31 needs a count of at least 32.
    if (static_cast<int>(::ExtractIconExA(stock.c_str(), -1, nullptr, nullptr, 0)) <= number)
        PDL_SKIP_UNDER_WINE("the stock icon library holds no icon " << number);
    const std::string empty = stock + "," + std::to_string(number);
    ASSERT_TRUE(test::SetRegString(HKEY_CURRENT_USER, key, nullptr, empty));
    ASSERT_TRUE(test::SetRegString(HKEY_CURRENT_USER, key, "Empty", empty));
    ASSERT_EQ(Read(std::string("::") + kRecycleBin), ObjectReading::Ready);
    // The key does hold an entry, but it names the default icon. No custom icon may be loaded,
    // while the default slot must be filled.
    EXPECT_EQ(ctx().icons.customIcon[0], nullptr);
    EXPECT_NE(ctx().icons.defaultIcon[0], nullptr);
}

// Creates real .lnk files through the shell's own link object, so the readers meet the format that
// Windows writes.
class ShortcutTest : public ReadersTest {
protected:
    // A shortcut to notepad with the given icon location (empty: none).
    std::string MakeLink(const test::TempDir& dir, const char* iconPath, int index) {
        std::string path = dir.File("note.lnk");
        IShellLinkA* link = nullptr;
        // ASSERT macros work only in functions that return void, so the failure is recorded with
        // EXPECT and the null check below ends the helper.
        EXPECT_TRUE(
            SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkA, reinterpret_cast<void**>(&link))));
        if (!link)
            return path;
        link->SetPath("C:\\windows\\notepad.exe");
        // Skipping the call leaves the link without any icon location, which is the "none" case.
        if (*iconPath)
            link->SetIconLocation(iconPath, index);
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // IPersistFile takes a wide path, so the ANSI path is converted first.
            WCHAR wide[MAX_PATH];
            ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
            EXPECT_TRUE(SUCCEEDED(file->Save(wide, TRUE)));
            // QueryInterface added its own reference to the link object. It is released here, and
            // the one from CoCreateInstance below.
            file->Release();
        }
        link->Release();
        return path;
    }
};

// File addresses must come out as plain paths with escapes decoded: %33%32 is "32", so
// "shell%33%32.dll" becomes shell32.dll. A location that names icon 0 of the target is what the
// shortcut shows anyway and counts as no custom icon, while icon 1 of the same file is a custom
// one.
TEST_F(ShortcutTest, IconLocations) {
    struct Case {
        const char* name;
        const char* iconPath;
        int index;
        const char* current; // empty: no custom icon
        int currentIndex;
    } cases[] = {
        {"none", "", 0, "", 0},
        {"library", "C:\\windows\\system32\\shell32.dll", 5, "C:\\windows\\system32\\shell32.dll",
         5},
        {"file url", "file:///C:/windows/system32/shell32.dll", 12,
         "C:\\windows\\system32\\shell32.dll", 12},
        {"escaped file url", "file:///C:/windows/system32/shell%33%32.dll", 3,
         "C:\\windows\\system32\\shell32.dll", 3},
        {"the target itself", "C:\\windows\\notepad.exe", 0, "", 0},
        {"another icon of the target", "C:\\windows\\notepad.exe", 1, "C:\\windows\\notepad.exe",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::string link = MakeLink(dir, c.iconPath, c.index);
        ASSERT_EQ(Read(link), ObjectReading::Ready);
        EXPECT_EQ(ctx().object.kind, ObjectKind::Shortcut);
        EXPECT_TRUE(EqualsNoCase(ctx().icons.currentPath[0], c.current)) << ctx().icons.currentPath[0];
        EXPECT_TRUE(EqualsNoCase(ctx().icons.storedPath, c.current)) << ctx().icons.storedPath;
        EXPECT_EQ(ctx().icons.currentIndex[0], c.currentIndex);
        // A custom icon is loaded exactly when a current path is expected, so the target's own
        // icon 0 must leave this slot null.
        EXPECT_EQ(ctx().icons.customIcon[0] != nullptr, *c.current != '\0');
        // The default is the link's target in all cases, even when the icon location names another
        // file.
        EXPECT_TRUE(EqualsNoCase(where_.defaultPath[1], "C:\\windows\\notepad.exe"))
            << where_.defaultPath[1];
    }
}

// A .url file read through its own entries (where the shell's class gives no
// link interface): hostile files end cleanly.
TEST_F(ReadersTest, UrlFileEntriesBounded) {
    // Only used to find out whether the class offers IShellLinkA.
    IUnknown* link = nullptr;
    const CLSID internetShortcut = {
        0xFBF23B40, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};
    // When the class does offer the interface, the shell reads the file and the entries below
    // would not go through the readers' own parsing, so there is nothing to test.
    if (SUCCEEDED(::CoCreateInstance(internetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkA, reinterpret_cast<void**>(&link)))) {
        link->Release();
        GTEST_SKIP() << "the shell's class reads .url files itself";
    }
    // 3 + 400 + 4 = 407 characters, well over MAX_PATH (260).
    const std::string longPath = "C:\\" + std::string(400, 'a') + ".ico";
    // Only the oversized file is refused. A path that is too long, or an entry outside any
    // section, costs the file its icon but the reading still ends Ready, with an empty current
    // path.
    struct Case {
        const char* name;
        std::string text;
        ObjectReading reading;
        const char* current;
    } cases[] = {
        {"oversized",
         "[InternetShortcut]\r\nURL=http://x.invalid/\r\n;" + std::string(2 << 20, 'x'),
         ObjectReading::Refused, ""},
        {"icon path too long",
         "[InternetShortcut]\r\nURL=http://x.invalid/\r\nIconFile=" + longPath +
             "\r\nIconIndex=3\r\n",
         ObjectReading::Ready, ""},
        {"no section", "URL=http://x.invalid/\r\n", ObjectReading::Ready, ""},
        {"icon entry",
         "[InternetShortcut]\r\nURL=http://x.invalid/\r\nIconFile=" +
             std::string("C:\\windows\\system32\\shell32.dll") + "\r\nIconIndex=4\r\n",
         ObjectReading::Ready, "C:\\windows\\system32\\shell32.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        WriteText(dir.File("site.url"), c.text);
        ASSERT_EQ(Read(dir.File("site.url")), c.reading);
        // A refused file has no icon fields to compare.
        if (c.reading != ObjectReading::Ready)
            continue;
        EXPECT_TRUE(EqualsNoCase(ctx().icons.currentPath[0], c.current)) << ctx().icons.currentPath[0];
    }
}

// Programs keep their own icon in a HandlerRecord that the icon handler serves.
class ProgramTest : public ReadersTest {
protected:
    void SetUp() override {
        ReadersTest::SetUp();
        // Windows has these; the Wine prefix may not.
        hadExe_ = ::RegOpenKeyExA(HKEY_CLASSES_ROOT, ".exe", 0, KEY_READ, &probe_) == ERROR_SUCCESS;
        if (probe_)
            ::RegCloseKey(probe_);
        // The keys are created only when .exe is not registered, and hadExe_ makes TearDown leave
        // an existing registration alone.
        if (!hadExe_) {
            test::SetRegString(HKEY_CLASSES_ROOT, ".exe", nullptr, "exefile");
            // "%1" as the default icon means that each file supplies its own icon, which is how
            // programs are registered.
            test::SetRegString(HKEY_CLASSES_ROOT, "exefile\\DefaultIcon", nullptr, "%1");
        }
    }
    void TearDown() override {
        test::DeleteKeyTree(HKEY_CURRENT_USER,
                            "Software\\Quillory\\Pictora\\Deskline\\HandlerData");
        if (!hadExe_)
            test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".exe");
        ReadersTest::TearDown();
    }
    // Writes one binary record of 524 bytes: 4 leading bytes, then the program's path at offset 4
    // and the icon's path at offset 264, with 260 bytes for each. The value name is the program's
    // file name in the form the readers look up.
    static void WriteRecord(const char* valueName, const std::string& program,
                            const std::string& icon) {
        // The first two bytes, read low byte first, are 0x020C = 524, the size of the array. The
        // remaining bytes are zero.
        unsigned char data[524] = {0x0C, 0x02, 0, 0};
        // The copies leave out the terminators; the zeroed array supplies them. Both paths must
        // therefore be shorter than 260 characters, or the program would run into the icon's
        // field.
        std::memcpy(data + 4, program.c_str(), program.size());
        std::memcpy(data + 264, icon.c_str(), icon.size());
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER,
                                    "Software\\Quillory\\Pictora\\Deskline\\HandlerData\\exe", 0,
                                    nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExA(key, valueName, 0, REG_BINARY, data, sizeof data);
        ::RegCloseKey(key);
    }
    // Starts as true, so that TearDown deletes nothing unless SetUp found .exe missing.
    bool hadExe_ = true;
    HKEY probe_ = nullptr;
};

// A record counts only when the path inside it is that of the program being read. The last case
// stores a record under the right name but for a program in C:\elsewhere, so the file's own icon
// stays in use.
TEST_F(ProgramTest, HandlerRecords) {
    struct Case {
        const char* name;
        bool record;
        bool samePath;
        const char* icon;
        int loadsFromFile;
    } cases[] = {
        {"none", false, false, "", 1},
        // A location that starts with "0" is a location all the same.
        {"zero first", true, true, "0icons\\my.ico", 0},
        {"private copy", true, true, "C:\\store\\sysicon3.ico", 0},
        {"another program of that name", true, false, "C:\\store\\sysicon4.ico", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string program = dir.File("my tool.exe");
        // A copy of a real program under a name with a space, so that the lookup has to turn the
        // space into the "!" used in the value name.
        ASSERT_TRUE(::CopyFileA("C:\\windows\\notepad.exe", program.c_str(), FALSE));
        // The cases share one value name, so a record left from the case before would be found
        // again.
        test::DeleteKeyTree(HKEY_CURRENT_USER,
                            "Software\\Quillory\\Pictora\\Deskline\\HandlerData");
        // "my tool.exe" is looked up as "my!tool" below the "exe" key: the extension is dropped
        // and the space becomes "!".
        if (c.record)
            WriteRecord("my!tool", c.samePath ? program : "C:\\elsewhere\\my tool.exe", c.icon);
        ASSERT_EQ(Read(program), ObjectReading::Ready);
        EXPECT_EQ(ctx().object.kind, ObjectKind::FileType);
        EXPECT_EQ(ctx().object.loadsFromFile, c.loadsFromFile);
        // A program that loads its icon from its own file has no stored icon, so both paths must
        // be empty even if a record for its namesake exists.
        const char* stored = c.loadsFromFile ? "" : c.icon;
        EXPECT_STREQ(ctx().icons.storedPath, stored);
        EXPECT_STREQ(ctx().icons.currentPath[0], stored);
    }
}

// A drive with both a per-machine and a per-user icon shows the per-user one.
TEST_F(ReadersTest, DriveIconKeys) {
    const std::string machine =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\Q";
    const std::string user = "Software\\Classes\\Applications\\Explorer.exe\\Drives\\Q";
    // A null icon means that the key is not created at all, which is not the same as an empty
    // value.
    struct Case {
        const char* name;
        const char* machineIcon;
        const char* userIcon;
        const char* current;
    } cases[] = {
        {"none", nullptr, nullptr, ""},
        {"machine", "C:\\store\\sysicon5.ico,0", nullptr, "C:\\store\\sysicon5.ico"},
        {"both", "C:\\store\\sysicon5.ico,0", "C:\\store\\sysicon6.ico,0",
         "C:\\store\\sysicon6.ico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are removed first, so that the "none" case does not depend on what the
        // registry held before.
        test::DeleteKeyTree(HKEY_LOCAL_MACHINE, machine.c_str());
        test::DeleteKeyTree(HKEY_CURRENT_USER, user.c_str());
        if (c.machineIcon) {
            ASSERT_TRUE(test::SetRegString(HKEY_LOCAL_MACHINE, machine + "\\DefaultIcon", nullptr,
                                           c.machineIcon));
        }
        if (c.userIcon) {
            ASSERT_TRUE(
                test::SetRegString(HKEY_CURRENT_USER, user + "\\DefaultIcon", nullptr, c.userIcon));
        }
        // Wine's shell does not describe drive roots, so the record is the one
        // classification would fill for a fixed drive.
        ResetAppearanceContext(ctx());
        ctx().object.kind = ObjectKind::Drive;
        ctx().object.descriptionId = DescriptionId::FixedDrive;
        CopyText(ctx().object.objectPath, sizeof ctx().object.objectPath, "Q:\\");
        ctx().object.itemIdList = ItemListFromName("C:\\");
        ASSERT_NE(ctx().object.itemIdList, nullptr);
        ASSERT_EQ(PrepareAppearance(ctx(), nullptr, &where_), S_OK);
        EXPECT_STREQ(ctx().icons.currentPath[0], c.current);
        // The per-user icon must win in the stored path too, not just in the one that is shown.
        EXPECT_STREQ(ctx().icons.storedPath, c.current);
        EXPECT_EQ(ctx().object.driveHasCustomIcon, *c.current ? 1 : 0);
        // A negative index names an icon by its resource id, a positive one by its position in the
        // file. From Vista on the default is id 32, before that position 8.
        EXPECT_EQ(where_.defaultIndex[0], Platform().isVista ? -32 : 8);
    }
    // The last case's keys are still there after the loop.
    test::DeleteKeyTree(HKEY_LOCAL_MACHINE, machine.c_str());
    test::DeleteKeyTree(HKEY_CURRENT_USER, user.c_str());
}

// Explorer command files keep their icon in their own "Shell" section.
TEST_F(ReadersTest, CommandFileEntries) {
    // As with folders, an OriginalIcon line tells whether IconFile was changed. Without one,
    // IconFile is the original and the current path stays empty; with one, IconFile is the current
    // icon and "%" records that there was no icon before.
    struct Case {
        const char* name;
        const char* lines;
        const char* current;  // tail of the current path; empty: none
        const char* original; // tail of the original path
        int iniHasOriginal;
        bool originalIcon;
    } cases[] = {
        // The file's own icon, never changed: it is the original.
        {"own icon", "IconFile=C:\\windows\\system32\\shell32.dll,3\r\n", "", "shell32.dll", 0,
         true},
        {"changed before", "IconFile=C:\\store\\sysicon2.ico,0\r\nOriginalIcon=%\r\n",
         "sysicon2.ico", "%", 1, false},
        {"no icon", "", "", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string file = dir.File("desk.scf");
        // The case's lines are added to the end and so fall into the "Shell" section, the only one
        // in the file.
        WriteText(file, std::string("[Shell]\r\nCommand=2\r\n") + c.lines);
        ASSERT_EQ(Read(file), ObjectReading::Ready);
        EXPECT_EQ(ctx().object.kind, ObjectKind::FileType);
        EXPECT_TRUE(EndsWith(ctx().icons.currentPath[0], c.current)) << ctx().icons.currentPath[0];
        // EndsWith accepts any path for an empty tail, so this line is what proves that the
        // current path is empty where none is expected.
        EXPECT_EQ(ctx().icons.currentPath[0][0] != '\0', *c.current != '\0');
        EXPECT_TRUE(EndsWith(ctx().icons.originalPath, c.original)) << ctx().icons.originalPath;
        EXPECT_EQ(ctx().object.iniHasOriginal, c.iniHasOriginal);
        // Loaded for the file's own icon, but null both for "%" and for a file without an entry.
        EXPECT_EQ(ctx().icons.defaultIcon[1] != nullptr, c.originalIcon);
    }
}

// Registry values the writers never store (too long, another type) count as absent.
TEST_F(ReadersTest, HostileDriveValues) {
    const std::string machine =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\Q\\DefaultIcon";
    const std::string user = "Software\\Classes\\Applications\\Explorer.exe\\Drives\\Q";
    // The first two texts are 5002 and 272 characters long, both beyond a path's 260, and must
    // give no icon. In the other two the per-user value has the wrong type, so the valid
    // per-machine icon is used instead of being hidden.
    struct Case {
        const char* name;
        std::string machineText;
        // The REG_BINARY case holds bytes that would read as a good location, so only a check of
        // the type can turn it down. "abcd" supplies the four bytes of a REG_DWORD.
        DWORD userType;
        std::string userData;
        const char* current;
    } cases[] = {
        {"oversized", std::string(5000, 'x') + ",1", REG_SZ, "", ""},
        {"path longer than a path", std::string(270, 'y') + ",0", REG_SZ, "", ""},
        {"per-user of another type", "C:\\store\\sysicon5.ico,0", REG_BINARY, "C:\\x.ico,0",
         "C:\\store\\sysicon5.ico"},
        {"per-user number", "C:\\store\\sysicon5.ico,0", REG_DWORD, "abcd",
         "C:\\store\\sysicon5.ico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the per-user key needs removing here, since each case overwrites the per-machine
        // value.
        test::DeleteKeyTree(HKEY_CURRENT_USER, user.c_str());
        ASSERT_TRUE(test::SetRegString(HKEY_LOCAL_MACHINE, machine, nullptr, c.machineText));
        // Empty data means no per-user key at all, which leaves the per-machine text to be judged
        // alone.
        if (!c.userData.empty()) {
            HKEY key = nullptr;
            ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, (user + "\\DefaultIcon").c_str(), 0,
                                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            ::RegSetValueExA(key, nullptr, 0, c.userType,
                             reinterpret_cast<const BYTE*>(c.userData.data()),
                             static_cast<DWORD>(c.userData.size()));
            ::RegCloseKey(key);
        }
        ResetAppearanceContext(ctx());
        ctx().object.kind = ObjectKind::Drive;
        ctx().object.descriptionId = DescriptionId::FixedDrive;
        CopyText(ctx().object.objectPath, sizeof ctx().object.objectPath, "Q:\\");
        ctx().object.itemIdList = ItemListFromName("C:\\");
        ASSERT_EQ(PrepareAppearance(ctx(), nullptr, &where_), S_OK);
        EXPECT_STREQ(ctx().icons.currentPath[0], c.current);
    }
    // Deletes the drive's whole key, not just the DefaultIcon key below it that the cases wrote.
    test::DeleteKeyTree(HKEY_LOCAL_MACHINE,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\Q");
    test::DeleteKeyTree(HKEY_CURRENT_USER, user.c_str());
}

// A file type's original icon is that of the program that opens it, when the program
// holds icons at all (16-bit programs too).
TEST_F(ReadersTest, FileTypeOriginalFromOpenCommand) {
    // The image is built first because the group resource records its size in bytes. The same pair
    // goes into both programs that have an icon.
    const test::Bytes bmp = test::MakeBitmapImage(32, 32, 4);
    const test::Bytes group =
        test::MakeGroupResource({{32, 32, 4, 1, static_cast<uint32_t>(bmp.size())}});
    struct Case {
        const char* name;
        // Resource type 14 is an icon group and type 3 a single icon image; both are needed for a
        // program to have an icon. BuildNe makes the 16-bit file and BuildPe the 32-bit one.
        test::Bytes program;
        bool original;
    } cases[] = {
        {"16-bit program with an icon", test::BuildNe({{14, 1, group}, {3, 1, bmp}}), true},
        {"32-bit program with an icon", test::BuildPe({{14, "", 1, group}, {3, "", 1, bmp}}), true},
        {"program without icons", test::BuildPe({}, {false, 0, true}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string program = dir.File("opener.exe");
        ASSERT_TRUE(test::WriteFileBytes(program, c.program));
        // The extension names the class "pdlofile", and the class names the program through its
        // Open command. The reader has to follow both steps.
        ASSERT_TRUE(test::SetRegString(HKEY_CLASSES_ROOT, ".pdlo", nullptr, "pdlofile"));
        // The path is quoted and followed by "%1", so the reader has to cut the program out of the
        // command line.
        ASSERT_TRUE(test::SetRegString(HKEY_CLASSES_ROOT, "pdlofile\\Shell\\Open\\Command", nullptr,
                                       "\"" + program + "\" \"%1\""));
        const std::string file = dir.File("doc.pdlo");
        WriteText(file, "x");
        ASSERT_EQ(Read(file), ObjectReading::Ready);
        // Compared as a yes or no: the program without icons must not be named as the original,
        // whatever is chosen in its place.
        EXPECT_EQ(EqualsNoCase(ctx().icons.originalPath, program.c_str()), c.original)
            << ctx().icons.originalPath;
        // The command points into this case's temporary folder, so it is of no use to the next
        // case.
        test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".pdlo");
        test::DeleteKeyTree(HKEY_CLASSES_ROOT, "pdlofile");
    }
}

// What every reading fills besides the icons.
TEST_F(ReadersTest, PrepareAppearanceBasics) {
    test::TempDir dir;
    ASSERT_EQ(Read(dir.Path()), ObjectReading::Ready);
    EXPECT_NE(ctx().dialog.textFont, nullptr);
    // From Vista on the size is fixed at 48; before that it depends on the system, so any positive
    // size will do.
    if (Platform().isVista)
        EXPECT_EQ(ctx().dialog.displayIconSize, 48);
    else
        EXPECT_GT(ctx().dialog.displayIconSize, 0);
    EXPECT_GE(ctx().object.systemImageIndex, 0);
    EXPECT_NE(ctx().icons.defaultIcon[0], nullptr); // the closed folder
    EXPECT_EQ(ctx().object.desktopFocusItem, -1);    // no desktop list view here

    // The reset takes away the item list left by the reading above. The kind alone is not enough,
    // and PrepareAppearance must report this instead of going on.
    ResetAppearanceContext(ctx());
    ctx().object.kind = ObjectKind::Folder;
    EXPECT_EQ(PrepareAppearance(ctx(), nullptr, &where_), E_NOTIMPL); // no item list
}

// A stand-in for the desktop's window chain whose list view answers the focus query.
LRESULT CALLBACK FocusAnswer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows returns the same number for the same message name throughout the session, so this
    // matches the message registered under that name elsewhere.
    static const UINT focus = ::RegisterWindowMessageA("pdl_GETFOCUSITEM");
    if (message == focus)
        return 3;
    return ::DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(ReadersTest, DesktopFocusItemFromTheDesktopListView) {
    HINSTANCE self = ::GetModuleHandleA(nullptr);
    for (const char* name : {"Progman", "SHELLDLL_DefView", "SysListView32"}) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = FocusAnswer;
        wc.hInstance = self;
        wc.lpszClassName = name;
        ::RegisterClassA(&wc);
    }
    // A top-level window that is never shown, since WS_VISIBLE is not given. The view becomes its
    // child and the list the child of the view, as on the desktop.
    HWND progman = ::CreateWindowA("Progman", "Program Manager", WS_POPUP, 0, 0, 10, 10, nullptr,
                                   nullptr, self, nullptr);
    HWND view = ::CreateWindowA("SHELLDLL_DefView", "", WS_CHILD, 0, 0, 10, 10, progman, nullptr,
                                self, nullptr);
    HWND list =
        ::CreateWindowA("SysListView32", "", WS_CHILD, 0, 0, 10, 10, view, nullptr, self, nullptr);
    // A child window cannot be created without a parent, so a valid list shows that the other two
    // windows exist as well.
    ASSERT_NE(list, nullptr);
    test::TempDir dir;
    ASSERT_EQ(Read(dir.Path()), ObjectReading::Ready);
    // The 3 is the answer given by FocusAnswer; without a desktop list view the same field is -1.
    EXPECT_EQ(ctx().object.desktopFocusItem, 3);
    ::DestroyWindow(progman);
    // Destroying the top window has destroyed its children too. A class can be unregistered only
    // when no window uses it any more, so this has to come last.
    for (const char* name : {"Progman", "SHELLDLL_DefView", "SysListView32"})
        ::UnregisterClassA(name, self);
}

} // namespace
} // namespace pdl
