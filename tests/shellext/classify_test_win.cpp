// Classification of real shell objects, under each Windows version Wine reports.
#include "shellext/classify_win.h"
#include "shellext/classify_rules.h"
#include "common/record/platform.h"
#include "common/record/special_items.h"

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "tests/support/test_support.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pdl {
namespace {

// Lets the record go through FreeAppearanceCopy, so that what it holds is released with it. This
// belongs together with NewContext: if the allocation there changes, FreeAppearanceCopy must still
// be able to release the block.
struct ContextDeleter {
    void operator()(AppearanceContext* c) const { FreeAppearanceCopy(c); }
};
using ContextPtr = std::unique_ptr<AppearanceContext, ContextDeleter>;

// The record starts with all bytes zero and no constructor runs. If calloc fails the pointer is
// empty, which SetUp checks, and unique_ptr does not call its deleter for a null pointer.
ContextPtr NewContext() {
    return ContextPtr(static_cast<AppearanceContext*>(calloc(1, sizeof(AppearanceContext))));
}

// Owns one item list and hands it to ShellFree at the end of the scope, so a test that leaves
// early through an ASSERT does not leak it.
struct ListPtr {
    // Public so that its address can be given to shell calls that return a list. Do that only
    // while it is null, since a list already held would be overwritten and lost.
    LPITEMIDLIST list = nullptr;
    ListPtr() = default;
    explicit ListPtr(LPITEMIDLIST l) : list(l) {}
    ~ListPtr() { ShellFree(list); }
    // A copy would have the same list freed twice.
    ListPtr(const ListPtr&) = delete;
    ListPtr& operator=(const ListPtr&) = delete;
};

// The ASSERT ends only this helper. The test is marked as failed but carries on after the call.
void WriteText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(test::WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end())));
}

// Lets the shell write a real .lnk file. COM must be running on the thread, which SetUp takes care
// of, and as in WriteText a failed ASSERT leaves only the helper.
void MakeShortcut(const std::string& link, const std::string& target) {
    ComPtr<IShellLinkA> shell;
    ASSERT_HRESULT_SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IShellLinkA, shell.PutVoid()));
    shell->SetPath(target.c_str());
    ComPtr<IPersistFile> file;
    ASSERT_HRESULT_SUCCEEDED(shell->QueryInterface(IID_IPersistFile, file.PutVoid()));
    // IPersistFile takes a wide path, while the tests build their paths in the ANSI code page.
    WCHAR wide[MAX_PATH];
    ::MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
    ASSERT_HRESULT_SUCCEEDED(file->Save(wide, TRUE));
}

// Gives each test COM, a fresh temporary folder and a zeroed record. The Classify helpers fill
// ctx_ and the test then reads its object part, so a second call within one test works on the
// record that the first one left.
class ClassifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        DetectPlatform();
        // Starts from the platform that was detected; the tests for older shells set their own
        // override after this.
        OverridePlatformForTesting(nullptr);
        ctx_ = NewContext();
        ASSERT_TRUE(ctx_);
    }
    void TearDown() override {
        // Runs even when an ASSERT ended the test early, so the altered platform of one test
        // cannot reach the next.
        OverridePlatformForTesting(nullptr);
        // Must come before CoUninitialize. The record can hold shell data, such as the desktop
        // icon extractor, and as a member it would otherwise be released only after COM had been
        // shut down.
        ctx_.reset();
        ::CoUninitialize();
    }

    // Takes the path from a name to an item list and then to the record. A name the shell cannot
    // parse is reported as a failure of its own, so a test that expects false does not pass merely
    // because the object was missing.
    bool ClassifyName(const std::string& name) {
        ListPtr list(ItemListFromName(name.c_str()));
        EXPECT_TRUE(list.list) << "the shell does not know " << name;
        if (!list.list)
            return false;
        return ClassifyItemList(*ctx_, list.list);
    }
    // The same for one of the shell's special folders, whose list comes from its CSIDL number and
    // not from a name.
    bool ClassifyFolder(int csidl) {
        ListPtr list;
        EXPECT_HRESULT_SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, csidl, &list.list));
        return list.list && ClassifyItemList(*ctx_, list.list);
    }

    // Asks Platform() at each call, so a test that overrides the platform sees its own values from
    // then on.
    const PlatformInfo& platform() const { return Platform(); }
    test::TempDir dir_;
    ContextPtr ctx_;
};

// The name's own capitals are kept: "Tool.EXE" gives "EXE file" and ".EXE", while its flag is
// found without regard to case. The .scf file has a fixed text and an empty extension although it
// is a FileType too.
TEST_F(ClassifyTest, FilesByExtension) {
    const struct {
        const char* name;
        bool offered;
        ObjectKind kind;
        const char* text;
        const char* extension;
        uint32_t flags;
    } cases[] = {
        {"notes.txt", true, ObjectKind::FileType, "txt file", ".txt", 0},
        {"Tool.EXE", true, ObjectKind::FileType, "EXE file", ".EXE", kTypeApplication},
        {"Saver.scr", true, ObjectKind::FileType, "scr file", ".scr", kTypeScreenSaver},
        {"desk.scf", true, ObjectKind::FileType, "Windows Explorer Command", "",
         kTypeExplorerCommand},
        {"x.c", true, ObjectKind::FileType, "c file", ".c", 0},
        {"data.abcdefgh", true, ObjectKind::FileType, "abcdefgh file", ".abcdefgh", 0},
        {"data.abcdefghi", false, ObjectKind::None, "", "", 0},
        {"README", false, ObjectKind::None, "", "", 0},
    };
    // The same record serves all rows, so each one also shows that nothing is left of the row
    // before: "data.abcdefghi" must end with an empty type name and extension right after
    // "data.abcdefgh" filled both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir_.File(c.name);
        // The file has to exist before the shell can make an item list for its path.
        WriteText(path, "x");
        EXPECT_EQ(ClassifyName(path), c.offered);
        EXPECT_EQ(ctx_->object.kind, c.kind);
        // Holds for the refused rows as well. A file that is not offered is still described, with
        // its paths, item list and display name filled in.
        EXPECT_EQ(ctx_->object.descriptionId, DescriptionId::File);
        EXPECT_STREQ(ctx_->object.typeName, c.text);
        EXPECT_STREQ(ctx_->object.extension, c.extension);
        EXPECT_EQ(ctx_->object.typeFlags, c.flags);
        // Compared without case, as the shell may spell a path differently from the test.
        EXPECT_STRCASEEQ(ctx_->object.parsingPath, path.c_str());
        EXPECT_STRCASEEQ(ctx_->object.objectPath, path.c_str());
        EXPECT_STREQ(ctx_->object.classIdText, "");
        EXPECT_EQ(ctx_->object.hasClass, 0);
        EXPECT_EQ(ctx_->object.needsElevation, 0);
        EXPECT_TRUE(ctx_->object.itemIdList != nullptr);
        EXPECT_STRNE(ctx_->object.displayName, "");
    }
}

// The kind is the same for both sorts of shortcut; the type text and the flag tell them apart.
TEST_F(ClassifyTest, ShortcutsAndInternetShortcuts) {
    std::string target = dir_.File("target.txt");
    WriteText(target, "x");
    std::string link = dir_.File("Target.lnk");
    MakeShortcut(link, target);
    std::string url = dir_.File("Site.url");
    WriteText(url, "[InternetShortcut]\r\nURL=http://example.invalid/\r\n");
    // A shortcut to a folder is a shortcut too.
    std::string folderLink = dir_.File("Folder.lnk");
    // The target is a folder, but the item to classify is the .lnk file, so its target must not
    // turn it into ObjectKind::Folder.
    MakeShortcut(folderLink, dir_.Path());

    const struct {
        std::string path;
        const char* text;
        uint32_t flags;
    } cases[] = {
        {link, "Shortcut", kTypeShortcut},
        {url, "Internet Shortcut", kTypeInternetShortcut},
        {folderLink, "Shortcut", kTypeShortcut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(ClassifyName(c.path));
        EXPECT_EQ(ctx_->object.kind, ObjectKind::Shortcut);
        EXPECT_STREQ(ctx_->object.typeName, c.text);
        EXPECT_EQ(ctx_->object.typeFlags, c.flags);
        // A shortcut leaves the extension empty, in contrast to the file types above.
        EXPECT_STREQ(ctx_->object.extension, "");
        // The link is writable, so this holds on Vista too, where a write test is made.
        EXPECT_EQ(ctx_->object.needsElevation, 0);
    }
}

// The read-only attribute stands for a place the user may not write to. Before Vista the same link
// must not be marked, because no write test is made there.
TEST_F(ClassifyTest, ReadOnlyShortcutNeedsElevationOnVistaOnly) {
    if (platform().isVista)
        PDL_SKIP_UNDER_WINE("it opens a read-only file for writing when backup semantics are "
                            "asked, so the write test cannot fail here");
    std::string target = dir_.File("t.txt");
    WriteText(target, "x");
    std::string link = dir_.File("Locked.lnk");
    MakeShortcut(link, target);
    // Set only after MakeShortcut has saved the file, and taken off again at the end, as Windows
    // does not delete a read-only file and the temporary folder has to go.
    ASSERT_TRUE(::SetFileAttributesA(link.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(ClassifyName(link));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::Shortcut);
    EXPECT_EQ(ctx_->object.needsElevation, platform().isVista ? 1 : 0);
    ::SetFileAttributesA(link.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An ordinary folder outside the Start menu: no special row and no cache refresh. The next test
// puts the same sort of folder inside Programs and gets a different answer before Vista.
TEST_F(ClassifyTest, PlainFolder) {
    std::string folder = dir_.File("Plain");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_TRUE(ClassifyName(folder));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::Folder);
    EXPECT_EQ(ctx_->object.descriptionId, DescriptionId::Folder);
    EXPECT_STRCASEEQ(ctx_->object.parsingPath, folder.c_str());
    EXPECT_EQ(ctx_->object.specialRow, kNoSpecialRow);
    EXPECT_EQ(ctx_->object.needsCacheRefresh, 0);
    EXPECT_EQ(ctx_->object.needsElevation, 0);
}

TEST_F(ClassifyTest, FolderInsideTheStartMenuProgramsIsAProgramGroupBeforeVista) {
    char programs[MAX_PATH];
    // TRUE creates the Programs folder if the profile does not have one yet.
    ASSERT_TRUE(::SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, TRUE));
    // This folder is made in the user's real Start menu and not in the temporary folder, so
    // nothing else cleans it up.
    std::string group = std::string(programs) + "\\PDL classify group";
    ::CreateDirectoryA(group.c_str(), nullptr);
    // The answer is kept and the folder removed before anything is checked. The lines below need
    // only the record, which is already filled.
    bool offered = ClassifyName(group);
    ::RemoveDirectoryA(group.c_str());
    EXPECT_TRUE(offered);
    if (platform().isVista) {
        EXPECT_EQ(ctx_->object.kind, ObjectKind::Folder);
        EXPECT_EQ(ctx_->object.needsCacheRefresh, 0);
    } else {
        EXPECT_EQ(ctx_->object.kind, ObjectKind::ObjectClass);
        EXPECT_EQ(ctx_->object.specialRow, kRowPrograms);
        EXPECT_EQ(ctx_->object.needsCacheRefresh, 1);
    }
}

// The Windows shell lays a folder shortcut out as a junction folder item whose
// class identifier follows the item (with two more bytes on Shell5).
std::vector<unsigned char> JunctionItem(const char* name, bool shell5) {
    // The first two bytes are the item's size and stay 0 until all the parts are in. For "Docs"
    // the 14 fixed bytes and 5 for the name make 19, the padding 20, the class identifier 36, and
    // the two extra bytes on Shell5 38.
    std::vector<unsigned char> b = {0, 0, 0xB1, 0, 0, 0, 0, 0, 0x21, 0x3B, 0x00, 0x60, 0x10, 0x00};
    b.insert(b.end(), name, name + std::strlen(name) + 1);
    // Brings the identifier to an even offset.
    if (b.size() % 2)
        b.push_back(0);
    GUID id = ToGuid(kFolderShortcutClass);
    // Copies the identifier as it lies in memory, which is its binary form and not the text in
    // braces.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&id);
    b.insert(b.end(), p, p + 16);
    if (shell5) {
        b.push_back(0x14);
        b.push_back(0);
    }
    // Only the low byte of the size is written, so the whole item must stay below 256 bytes. The
    // names used here are short.
    b[0] = static_cast<unsigned char>(b.size());
    // An item of size zero ends the list. It is added after the size has been stored, since it
    // does not belong to the item.
    b.push_back(0);
    b.push_back(0);
    return b;
}

// The folder's own list followed by a junction item for `name`, as Windows lists
// a folder shortcut inside it.
std::vector<unsigned char> FolderShortcutList(LPCITEMIDLIST parent, const char* name) {
    // The parent's list is walked by its sizes, two bytes each with the low one first, until a
    // size of zero. The result is the length without the end mark.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(parent);
    size_t n = 0;
    while (p[n] | (p[n + 1] << 8))
        n += p[n] | (p[n + 1] << 8);
    // Leaves out the parent's end mark, so that the new item continues the list. The mark that
    // JunctionItem appends then ends the whole.
    std::vector<unsigned char> full(p, p + n);
    // Takes the layout from the current platform, so an override has to be in place before this
    // call.
    std::vector<unsigned char> item = JunctionItem(name, Platform().shell5);
    full.insert(full.end(), item.begin(), item.end());
    return full;
}

// The item list is put together by hand, with the class in it, so the test does not depend on how
// the running shell lists such a folder. The folder, its target.lnk and its desktop.ini are real
// files all the same.
TEST_F(ClassifyTest, FolderShortcutLeadsToItsTargetLink) {
    std::string folder = dir_.File("Docs");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    MakeShortcut(folder + "\\target.lnk", dir_.Path());
    WriteText(folder + "\\desktop.ini",
              "[.ShellClassInfo]\r\nCLSID2={0AFACED1-E828-11D1-9187-B532F1E9575D}\r\n");
    ListPtr parent(ItemListFromName(dir_.Path().c_str()));
    ASSERT_TRUE(parent.list);
    std::vector<unsigned char> list = FolderShortcutList(parent.list, "Docs");
    // The pointer refers to the vector's own bytes, which are not a shell allocation and must not
    // be passed to ShellFree.
    EXPECT_TRUE(ClassifyItemList(*ctx_, reinterpret_cast<LPCITEMIDLIST>(list.data())));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::FolderShortcut);
    EXPECT_EQ(ctx_->object.descriptionId, DescriptionId::Folder);
    EXPECT_STREQ(ctx_->object.typeName, "Folder Shortcut");
    EXPECT_STREQ(ctx_->object.classIdText, "{0AFACED1-E828-11D1-9187-B532F1E9575D}");
    // Only this bit is looked at; the test makes no claim about other flags.
    EXPECT_EQ(ctx_->object.typeFlags & kTypeShortcut, static_cast<uint32_t>(kTypeShortcut));
    // The path of the folder is replaced by that of the link inside it. The name appended is in
    // capitals while the file was created in small letters, hence the comparison without case.
    EXPECT_STRCASEEQ(ctx_->object.parsingPath, (folder + "\\TARGET.LNK").c_str());
    EXPECT_EQ(ctx_->object.needsElevation, 0);
}

TEST_F(ClassifyTest, FolderShortcutFromTheShellsOwnList) {
    PDL_SKIP_UNDER_WINE("its shell lists a folder shortcut as a plain folder without its class");
    std::string folder = dir_.File("Docs");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    MakeShortcut(folder + "\\target.lnk", dir_.Path());
    // The shell reads a folder's desktop.ini only if the folder is marked read-only or system, so
    // the attribute is set after the file has been written.
    WriteText(folder + "\\desktop.ini",
              "[.ShellClassInfo]\r\nCLSID2={0AFACED1-E828-11D1-9187-B532F1E9575D}\r\n");
    ::SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(ClassifyName(folder));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::FolderShortcut);
    // Only the end of the path is checked here; the test with the hand-made list compares all of
    // it.
    EXPECT_TRUE(EndsWithNoCase(ctx_->object.parsingPath, "\\TARGET.LNK")) << ctx_->object.parsingPath;
}

// The rows state what an item is, such as a desktop item or a Start menu item, and the checks
// combine this with the platform. One table therefore serves each Windows version the test runs
// under.
TEST_F(ClassifyTest, SpecialFoldersThroughTheirItemLists) {
    const SpecialItemTable& table = SpecialItems();
    const struct {
        const char* name;
        int csidl;
        int row;
        bool bin;
        bool desktopItem; // animated on the desktop before Vista
        bool startMenu;   // on the XP Start menu
    } cases[] = {
        {"recycle bin", CSIDL_BITBUCKET, kRowRecycleBin, true, true, false},
        {"my computer", CSIDL_DRIVES, kRowMyComputer, false, true, true},
        {"network", CSIDL_NETWORK, kRowNetworkPlaces, false, true, true},
        {"control panel", CSIDL_CONTROLS, kRowControlPanel, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal is reported and the row skipped, as comparing the fields would only repeat the
        // same failure many times.
        if (!ClassifyFolder(c.csidl)) {
            ADD_FAILURE() << "not offered";
            continue;
        }
        EXPECT_EQ(ctx_->object.kind, ObjectKind::SpecialItem);
        EXPECT_EQ(ctx_->object.specialRow, c.row);
        // Compared with the table's own text and not with a literal, so the record and the row
        // must name the same class.
        EXPECT_STREQ(ctx_->object.classIdText, table.rows[c.row].classIdText);
        EXPECT_EQ(ctx_->object.hasClass, 1);
        EXPECT_EQ(ctx_->object.isRecycleBin, c.bin ? 1 : 0);
        // The && is evaluated before the ?:, so 1 is expected only for a desktop item on a system
        // before Vista. The next check works in the same way with the XP family.
        EXPECT_EQ(ctx_->object.animationCapable, c.desktopItem && !platform().isVista ? 1 : 0);
        EXPECT_EQ(ctx_->object.refreshStartMenu, c.startMenu && platform().isXPFamily ? 1 : 0);
        EXPECT_EQ(ctx_->object.perUserSpecialItem, table.rows[c.row].perUser);
        EXPECT_STRNE(ctx_->object.displayName, "");
        EXPECT_STRNE(ctx_->object.parsingPath, "");
        EXPECT_TRUE(ctx_->object.desktopIconExtractor != nullptr);
    }
}

// Kept apart from the table above so that skipping it under Wine does not skip the other special
// folders.
TEST_F(ClassifyTest, PrintersFolder) {
    PDL_SKIP_UNDER_WINE("it gives the Printers item its own type byte (0x70), which neither it "
                        "nor our parser can describe");
    ASSERT_TRUE(ClassifyFolder(CSIDL_PRINTERS));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::SpecialItem);
    EXPECT_EQ(ctx_->object.specialRow, kRowPrinters);
    EXPECT_EQ(ctx_->object.refreshStartMenu, platform().isXPFamily ? 1 : 0);
}

TEST_F(ClassifyTest, OlderShellsRecognisePrintersByTheirFolder) {
    // Before Shell 5 an item the shell cannot describe is matched against the
    // special folders of its parent: Printers is a folder of My Computer.
    PlatformInfo older = platform();
    older.shell5 = false;
    older.shell5EarlyBuild = false;
    OverridePlatformForTesting(&older);
    ListPtr printers;
    ASSERT_HRESULT_SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_PRINTERS, &printers.list));
    size_t size = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(printers.list);
    // Ends up as the type byte of the last item. Each round reads the byte after the two size
    // bytes and then moves on by the size, so the values of the parents are overwritten.
    unsigned char type = 0;
    while (p[size] | (p[size + 1] << 8)) {
        type = p[size + 2];
        size += p[size] | (p[size + 1] << 8);
    }
    // With one of these types the parser can describe the item itself, so the search through the
    // parent's folders, which this test is about, would not be reached.
    if (type == 0x2E || type == 0x1F)
        GTEST_SKIP() << "this shell lists Printers as an item our parser reads directly";
    ASSERT_TRUE(ClassifyItemList(*ctx_, printers.list));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::SpecialItem);
    // The item is described as a folder and not as a root item; the class and the row come from
    // the match.
    EXPECT_EQ(ctx_->object.descriptionId, DescriptionId::Folder);
    EXPECT_EQ(ctx_->object.specialRow, kRowPrinters);
    EXPECT_STREQ(ctx_->object.classIdText, "{2227A280-3AEA-1069-A2DE-08002B30309D}");
}

// A name of "::" and a class identifier leads to the item without any file path, and the result
// must be the same special item as through its CSIDL.
TEST_F(ClassifyTest, SpecialFolderByClassName) {
    EXPECT_TRUE(ClassifyName("::{645FF040-5081-101B-9F08-00AA002F954E}"));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::SpecialItem);
    EXPECT_EQ(ctx_->object.isRecycleBin, 1);
    EXPECT_EQ(ctx_->object.descriptionId, DescriptionId::RootRegItem);
}

TEST_F(ClassifyTest, SecondClassificationStartsFromAZeroedRecord) {
    // The Recycle Bin sets many of the fields that a plain file leaves alone, such as the bin
    // flag, the row and the class, so anything not cleared shows up below.
    ASSERT_TRUE(ClassifyFolder(CSIDL_BITBUCKET));
    ASSERT_EQ(ctx_->object.isRecycleBin, 1);
    std::string file = dir_.File("after.txt");
    WriteText(file, "x");
    ctx_->icons.choice[0] = kChoiceCustom; // as a dialog might have left it
    // LoadIcon returns an icon shared by the system, which must not be destroyed. The record gets
    // a copy that it may own and destroy when it is cleared.
    ctx_->icons.customIcon[0] = ::CopyIcon(::LoadIconA(nullptr, IDI_APPLICATION));
    ASSERT_TRUE(ClassifyName(file));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::FileType);
    EXPECT_EQ(ctx_->object.isRecycleBin, 0);
    EXPECT_EQ(ctx_->object.animationCapable, 0);
    EXPECT_EQ(ctx_->object.specialRow, kNoSpecialRow);
    EXPECT_EQ(ctx_->object.hasClass, 0);
    EXPECT_STREQ(ctx_->object.classIdText, "");
    // The icon choices belong to another part of the record than the object, and a new
    // classification has to reset them as well.
    EXPECT_EQ(ctx_->icons.choice[0], 0);
    EXPECT_TRUE(ctx_->icons.customIcon[0] == nullptr);
    EXPECT_EQ(ctx_->object.perUserSpecialItem, 0);
}

TEST_F(ClassifyTest, DriveRootNeedsTheShellsDescriptionOnShell5) {
    // Shell5 describes drives itself; older shells use the drive type.
    PDL_SKIP_UNDER_WINE("SHGetDataFromIDListA answers E_INVALIDARG for a drive's description");
    EXPECT_TRUE(ClassifyName("C:\\"));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::Drive);
    EXPECT_EQ(ctx_->object.descriptionId, DescriptionId::FixedDrive);
}

// With the Shell5 flags off, the description comes from the drive type and not from the shell. The
// test expects C: to be a fixed drive.
TEST_F(ClassifyTest, DriveRootFromItsDriveTypeOnOlderShells) {
    PlatformInfo older = platform();
    older.shell5 = false;
    older.shell5EarlyBuild = false;
    OverridePlatformForTesting(&older);
    EXPECT_TRUE(ClassifyName("C:\\"));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::Drive);
    EXPECT_EQ(ctx_->object.descriptionId, DescriptionId::FixedDrive);
    EXPECT_EQ(DriveTypeOf("C:\\"), DescriptionId::FixedDrive);
    // Only a root has a drive type. A folder on the same drive gives None.
    EXPECT_EQ(DriveTypeOf("C:\\windows"), DescriptionId::None);
}

TEST_F(ClassifyTest, FolderNeedsShell471UnlessItHasAClass) {
    PlatformInfo first = platform();
    // Both flags are cleared, because a shell before 4.71 is before Shell5 as well and leaving
    // shell5 set would describe a system that cannot exist.
    first.shell471 = false;
    first.shell5 = false;
    OverridePlatformForTesting(&first);
    std::string folder = dir_.File("Old");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_FALSE(ClassifyName(folder));
    // The kind is filled in although the folder was refused, as in the rule tests, so the return
    // value has to be asked and not the kind.
    EXPECT_EQ(ctx_->object.kind, ObjectKind::Folder);
    // Files and special items are read by our own parser on such shells.
    std::string file = dir_.File("old.txt");
    WriteText(file, "x");
    EXPECT_TRUE(ClassifyName(file));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::FileType);
    // The Recycle Bin has a listed class, so the limit for plain folders does not apply to it.
    EXPECT_TRUE(ClassifyFolder(CSIDL_BITBUCKET));
    EXPECT_EQ(ctx_->object.specialRow, kRowRecycleBin);
}

// ---- the selection as a data object ----

// A data object that hands out fixed "Shell IDList Array" bytes.
class FixedDataObject : public IDataObject {
public:
    explicit FixedDataObject(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = this;
            // The pointer handed out counts as a reference of its own, which the receiver gives
            // back with Release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Only counts and never deletes, since the object is a local variable of the test and goes
    // away with its scope.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* fmt, STGMEDIUM* medium) override {
        // The number of this format is given out at run time, but registering the same name again
        // returns the same number, so both sides agree on it.
        if (fmt->cfFormat != ::RegisterClipboardFormatA("Shell IDList Array") ||
            !(fmt->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        // Each call makes a new block, so the caller may free what it gets without touching
        // bytes_. A movable block has to be locked before its memory can be written.
        HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
        if (!mem)
            return E_OUTOFMEMORY;
        std::memcpy(::GlobalLock(mem), bytes_.data(), bytes_.size());
        ::GlobalUnlock(mem);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = mem;
        // Null means that the receiver owns the block and frees it through ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    // The remaining methods refuse. The well formed row below is still expected to succeed, so the
    // classification has to manage with GetData alone.
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::vector<unsigned char> bytes_;
    // Starts at 1 for the test that created the object.
    ULONG refs_ = 1;
};

// The shell's data object for the named files of one folder.
ComPtr<IDataObject> ShellSelection(const std::string& folder,
                                   const std::vector<std::string>& names) {
    // Stays empty on each failure, so the tests check the result before they use it.
    ComPtr<IDataObject> result;
    ListPtr folderList(ItemListFromName(folder.c_str()));
    // The folder is opened through the desktop, the root of the shell's names, because its list is
    // a full one. The file names are then parsed relative to it and give one item each.
    ComPtr<IShellFolder> desktop, parent;
    if (!folderList.list || FAILED(::SHGetDesktopFolder(desktop.Put())) ||
        FAILED(desktop->BindToObject(folderList.list, nullptr, IID_IShellFolder, parent.PutVoid())))
        return result;
    std::vector<LPITEMIDLIST> items;
    for (const std::string& n : names) {
        WCHAR wide[MAX_PATH];
        ::MultiByteToWideChar(CP_ACP, 0, n.c_str(), -1, wide, MAX_PATH);
        LPITEMIDLIST item = nullptr;
        ULONG eaten = 0;
        if (SUCCEEDED(parent->ParseDisplayName(nullptr, nullptr, wide, &eaten, &item, nullptr)))
            items.push_back(item);
    }
    // A name that could not be parsed is missing from items, and then no data object is made.
    // Otherwise a test for two files could run with one and seem to pass or fail for the wrong
    // reason.
    if (items.size() == names.size())
        parent->GetUIObjectOf(
            nullptr, static_cast<UINT>(items.size()),
            const_cast<LPCITEMIDLIST*>(reinterpret_cast<LPITEMIDLIST*>(items.data())),
            IID_IDataObject, nullptr, result.PutVoid());
    // Runs whether or not the data object was made, as the lists returned by ParseDisplayName
    // belong to this function.
    for (LPITEMIDLIST item : items)
        ShellFree(item);
    return result;
}

// Takes the route that begins with a data object. The record must come out as it does when the
// same file is classified by name.
TEST_F(ClassifyTest, OneSelectedItemThroughTheShellsDataObject) {
    WriteText(dir_.File("one.txt"), "x");
    ComPtr<IDataObject> data = ShellSelection(dir_.Path(), {"one.txt"});
    ASSERT_TRUE(data);
    EXPECT_TRUE(ClassifySelection(*ctx_, data.Get()));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::FileType);
    EXPECT_STREQ(ctx_->object.extension, ".txt");
    EXPECT_STRCASEEQ(ctx_->object.parsingPath, dir_.File("one.txt").c_str());
}

// Either file would be offered on its own; it is the count of two that refuses them. A missing
// data object is refused as well.
TEST_F(ClassifyTest, TwoSelectedItemsAreNotOffered) {
    WriteText(dir_.File("a.txt"), "x");
    WriteText(dir_.File("b.txt"), "x");
    ComPtr<IDataObject> data = ShellSelection(dir_.Path(), {"a.txt", "b.txt"});
    ASSERT_TRUE(data);
    EXPECT_FALSE(ClassifySelection(*ctx_, data.Get()));
    EXPECT_EQ(ctx_->object.kind, ObjectKind::None);
    EXPECT_FALSE(ClassifySelection(*ctx_, nullptr));
}

// Builds the array as a count, the offsets and then the lists, with four bytes for each number.
// Offsets count from the start of the array, so with two of them the tail begins at 4 + 8 = 12.
// The count is given separately so that it can disagree with the offsets.
std::vector<unsigned char> IdListArray(uint32_t count, std::vector<uint32_t> offsets,
                                       std::vector<unsigned char> tail) {
    std::vector<unsigned char> b(4 + 4 * offsets.size());
    std::memcpy(b.data(), &count, 4);
    std::memcpy(b.data() + 4, offsets.data(), 4 * offsets.size());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

TEST_F(ClassifyTest, MalformedIdListArraysAreRefused) {
    // A root item for the Recycle Bin, after an empty parent.
    std::vector<unsigned char> bin = {0,    0,    20,   0,    0x1F, 0x50, 0x40, 0xF0,
                                      0x5F, 0x64, 0x81, 0x50, 0x1B, 0x10, 0x9F, 0x08,
                                      0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E, 0,    0};
    // The tail has an empty parent at 12 and a 20-byte item at 14, which ends at 34 before its end
    // mark. Without its last 6 bytes the array stops at 30, inside the item. Offset 12 for the
    // item points at the empty parent, and 4000 lies far beyond the 36 bytes there are.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        bool offered;
    } cases[] = {
        {"well formed", IdListArray(1, {12, 14}, bin), true},
        {"count 2", IdListArray(2, {12, 14}, bin), false},
        {"count 0", IdListArray(0, {12, 14}, bin), false},
        {"offset past the end", IdListArray(1, {12, 4000}, bin), false},
        {"item cut off",
         IdListArray(1, {12, 14}, std::vector<unsigned char>(bin.begin(), bin.end() - 6)), false},
        {"empty item", IdListArray(1, {12, 12}, bin), false},
        {"header only", std::vector<unsigned char>(8, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedDataObject data(c.bytes);
        EXPECT_EQ(ClassifySelection(*ctx_, &data), c.offered);
        // For the refused rows only the answer is checked, not what the record holds afterwards.
        if (c.offered) {
            EXPECT_EQ(ctx_->object.specialRow, kRowRecycleBin);
        }
    }
}

// The order of the arguments matters: first the folder, then the item that may lie in it. The
// second check swaps them and must fail.
TEST_F(ClassifyTest, IsInsideByBytesOrByTheShell) {
    std::string sub = dir_.File("Sub");
    ASSERT_TRUE(::CreateDirectoryA(sub.c_str(), nullptr));
    std::string file = sub + "\\inner.txt";
    WriteText(file, "x");
    ListPtr parent(ItemListFromName(dir_.Path().c_str()));
    ListPtr inner(ItemListFromName(file.c_str()));
    ListPtr other(ItemListFromName("C:\\"));
    ASSERT_TRUE(parent.list && inner.list && other.list);
    EXPECT_TRUE(IsInside(parent.list, inner.list));
    EXPECT_FALSE(IsInside(inner.list, parent.list));
    EXPECT_FALSE(IsInside(parent.list, other.list));
    ListPtr desktop;
    ASSERT_HRESULT_SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop.list));
    // The desktop is the root of the shell's names, so a file anywhere below it counts as inside.
    EXPECT_TRUE(IsInside(desktop.list, inner.list));
    // The folder's list made after its contents changed still contains them,
    // though its time stamps differ in bytes.
    WriteText(sub + "\\later.txt", "x");
    ::Sleep(10);
    // Made after the list of the inner file, so the entry for Sub in the two lists may differ in
    // its bytes. A plain comparison of the leading bytes would then say no, and the shell has to
    // be asked.
    ListPtr subLater(ItemListFromName(sub.c_str()));
    ASSERT_TRUE(subLater.list);
    EXPECT_TRUE(IsInside(subLater.list, inner.list));
    // A folder that could not be found simply contains nothing.
    EXPECT_FALSE(IsInside(nullptr, inner.list));
}

// Failure is a null list, for an empty or null name as for a missing file. ClassifyItemList
// answers false to such a null list.
TEST_F(ClassifyTest, UnknownNamesGiveNoItemList) {
    EXPECT_TRUE(ItemListFromName(dir_.File("missing\\nothing.txt").c_str()) == nullptr);
    EXPECT_TRUE(ItemListFromName("") == nullptr);
    EXPECT_TRUE(ItemListFromName(nullptr) == nullptr);
    EXPECT_FALSE(ClassifyItemList(*ctx_, nullptr));
}

} // namespace
} // namespace pdl
