/*
 * Applies icon choices to real folders through config::ApplyFolderIcon and checks what is left in
 * desktop.ini, the registry, the file attributes and the icon copies. A test describes the folder
 * in ctx_, marks a choice as pending with Choose, applies it and reads the results back. The
 * writer updates ctx_ as it goes, so a second apply in a test continues from the state the first
 * one left, and the order of the applies matters. No folder reader runs here: a test that starts
 * from an existing desktop.ini fills in the matching record fields by hand.
 */
#include "config/icon_writers_win.h"

#include <cstring>

#include "common/record/platform.h"
#include "tests/config/writer_test_support_win.h"

namespace pdl::test {
namespace {

class FolderWriter : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        folder_ = temp_.File("Holiday");
        ::CreateDirectoryA(folder_.c_str(), nullptr);
        ini_ = folder_ + "\\desktop.ini";
        ctx_ = AppearanceContext{};
        ctx_.object.kind = ObjectKind::Folder;
        ctx_.object.descriptionId = DescriptionId::Folder;
        std::strcpy(ctx_.object.objectPath, folder_.c_str());
    }
    // Puts a choice in slot 0 and marks it pending; the tests do this again before each further
    // apply. The custom index is not set, so it keeps the zero of the cleared record, and that is
    // why the tests expect ",0" after the icon's name.
    void Choose(int choice) {
        ctx_.icons.choice[0] = choice;
        ctx_.icons.committed[0] = 1;
        if (choice == kChoiceCustom)
            std::strcpy(ctx_.icons.customPath[0], icon_.c_str());
    }
    std::string IconEntry() {
        if (!Platform().isVista)
            return ReadIni(ini_, ".ShellClassInfo", "IconFile");
        std::string entry = ReadIni(ini_, ".ShellClassInfo", "IconResource");
        // Wine's folder settings call (which Vista's branch makes after writing the
        // entry) writes the entry again without its index; Windows keeps "name,index".
        if (UnderWine() && entry.find(',') == std::string::npos && entry != "<none>")
            entry += "," + expectedIndex_;
        return entry;
    }
    // The index IconEntry puts back under Wine. A test that expects another one sets it before
    // reading: with "3", an entry of "C:\icons\mine.ico" reads as "C:\icons\mine.ico,3", while "0"
    // would make the comparison fail.
    std::string expectedIndex_ = "0";
    std::string folder_, ini_;
    AppearanceContext ctx_;
};

TEST_F(FolderWriter, CustomThenOriginalRoundTrip) {
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    const std::vector<std::string> copies = FilesIn(folder_, "desktop*.ico");
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = folder_ + "\\" + copies[0];
    const DWORD want = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    // Masking first means all three bits must be set, while others, such as the archive bit, may
    // be set or not.
    EXPECT_EQ(Attributes(copy) & want, want);
    if (Platform().isVista) {
        EXPECT_EQ(IconEntry(), copies[0] + ",0");
    } else {
        EXPECT_EQ(IconEntry(), copies[0]);
        EXPECT_EQ(ReadIni(ini_, ".ShellClassInfo", "IconIndex"), "0");
    }
    EXPECT_EQ(ReadIni(ini_, ".ShellClassInfo", "ConfirmFileOp"), "0");
    // "%" records that the folder had no icon entry before, so a restore removes the entry instead
    // of writing one back.
    EXPECT_EQ(ReadIni(ini_, ".ShellClassInfo", "OriginalIcon"), "%");
    EXPECT_EQ(Attributes(ini_) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    // Explorer reads desktop.ini for folders marked system or read-only, so a folder with neither
    // mark would not show the icon.
    EXPECT_TRUE(Attributes(folder_) & FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER,
                      "Software\\Quillory\\Pictora\\Deskline\\LastSelection\\Folder", nullptr),
              icon_ + ",0");

    // A second apply continues from the record: a new copy, the old one gone.
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    const std::vector<std::string> second = FilesIn(folder_, "desktop*.ico");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], copies[0]);
    // The mark must survive the second apply. Had the first copy been recorded as the original
    // here, the restore would point the folder at a file that is already deleted.
    EXPECT_EQ(ReadIni(ini_, ".ShellClassInfo", "OriginalIcon"), "%");

    Choose(kChoiceOriginal);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    EXPECT_TRUE(FilesIn(folder_, "desktop*.ico").empty());
    EXPECT_EQ(Attributes(ini_), INVALID_FILE_ATTRIBUTES) << "an emptied desktop.ini is deleted";
    EXPECT_FALSE(Attributes(folder_) & FILE_ATTRIBUTE_SYSTEM);
}

TEST_F(FolderWriter, KeepsEverythingElseInDesktopIni) {
    WriteFileBytes(ini_, {});
    ::WritePrivateProfileStringA(".ShellClassInfo", "InfoTip", "Summer 2006", ini_.c_str());
    ::WritePrivateProfileStringA("ViewState", "Mode", "4", ini_.c_str());
    ::SetFileAttributesA(ini_.c_str(),
                         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    std::strcpy(ctx_.tip.infoTip, "Summer 2006");
    std::strcpy(ctx_.tip.storedTip, "Summer 2006");

    Choose(kChoiceCustom);
    // The ini is read-only at this point, so success also shows that the writer can change a file
    // with that mark.
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    Choose(kChoiceDefault);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    EXPECT_EQ(IconEntry(), "<none>");
    EXPECT_EQ(ReadIni(ini_, ".ShellClassInfo", "InfoTip"), "Summer 2006");
    EXPECT_EQ(ReadIni(ini_, "ViewState", "Mode"), "4");
    EXPECT_EQ(ReadIni(ini_, ".ShellClassInfo", "ConfirmFileOp"), "<none>");
    EXPECT_TRUE(FilesIn(folder_, "desktop*.ico").empty());
}

TEST_F(FolderWriter, OriginalEntryComesBack) {
    // The folder had its own icon entry before.
    WriteFileBytes(ini_, {});
    if (Platform().isVista)
        ::WritePrivateProfileStringA(".ShellClassInfo", "IconResource", "C:\\icons\\mine.ico,3",
                                     ini_.c_str());
    else {
        ::WritePrivateProfileStringA(".ShellClassInfo", "IconFile", "C:\\icons\\mine.ico",
                                     ini_.c_str());
        ::WritePrivateProfileStringA(".ShellClassInfo", "IconIndex", "3", ini_.c_str());
    }
    // These three lines repeat what the ini says, as no reader fills the record. Path and index
    // are separate fields even where the ini joins them in one value.
    std::strcpy(ctx_.icons.entryPath, "C:\\icons\\mine.ico");
    ctx_.icons.entryIndex = 3;
    ctx_.object.iniHasIcon = 1;

    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    EXPECT_EQ(ReadIni(ini_, ".ShellClassInfo", "OriginalIcon"), "C:\\icons\\mine.ico,3");

    Choose(kChoiceOriginal);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    // Must come before IconEntry is called, or under Wine ",0" would be added to the restored
    // path.
    expectedIndex_ = "3";
    EXPECT_EQ(IconEntry(), Platform().isVista ? "C:\\icons\\mine.ico,3" : "C:\\icons\\mine.ico");
    EXPECT_EQ(ReadIni(ini_, ".ShellClassInfo", "OriginalIcon"), "<none>");
    EXPECT_TRUE(FilesIn(folder_, "desktop*.ico").empty());
}

// A copy-like file in the folder is deleted only when desktop.ini records the
// original this system kept, and never when it is that original.
TEST_F(FolderWriter, DeletesOnlyTheFolderCopyItMade) {
    // A case gives the state of the ini and whether the file it names should be gone after a
    // custom icon is applied. The name alone does not decide: pcfolder5.ico goes and pcfolder6.ico
    // stays, because just the first has a recorded original.
    struct Case {
        const char* name;
        const char* entry;    // desktop.ini's entry, as written
        const char* original; // "OriginalIcon", or null for none
        bool deleted;
    } cases[] = {
        {"the user's own file", "desktop1.ico", nullptr, false},
        {"our copy", "desktop2.ico", "%", true},
        {"our copy over the user's", "desktop3.ico", "desktop1.ico,0", true},
        {"the recorded original", "desktop4.ico", "desktop4.ico,0", false},
        {"an old version's copy", "pcfolder5.ico", "%", true},
        {"the user's file named like an old copy", "pcfolder6.ico", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // googletest calls SetUp once per test, so the loop calls it again to start each case with
        // a cleared record.
        SetUp();
        const std::string file = folder_ + "\\" + c.entry;
        WriteSmallIcon(file);
        // Both forms of the entry are written, so a case works whichever one the running system
        // reads.
        WriteFileBytes(ini_, {});
        ::WritePrivateProfileStringA(".ShellClassInfo", "IconFile", c.entry, ini_.c_str());
        ::WritePrivateProfileStringA(".ShellClassInfo", "IconIndex", "0", ini_.c_str());
        ::WritePrivateProfileStringA(".ShellClassInfo", "IconResource",
                                     (std::string(c.entry) + ",0").c_str(), ini_.c_str());
        if (c.original)
            ::WritePrivateProfileStringA(".ShellClassInfo", "OriginalIcon", c.original,
                                         ini_.c_str());
        // The record as the folder reader leaves it.
        std::strcpy(ctx_.icons.entryPath, file.c_str());
        ctx_.object.iniHasIcon = 1;
        ctx_.object.iniHasOriginal = c.original ? 1 : 0;
        if (c.original) {
            // Cuts the index off at the last comma: "desktop1.ico,0" gives "desktop1.ico". "%" has
            // no comma, so rfind returns npos and substr keeps the whole text.
            const std::string original = c.original;
            std::strcpy(ctx_.icons.originalPath, original.substr(0, original.rfind(',')).c_str());
        } else {
            std::strcpy(ctx_.icons.originalPath, file.c_str());
        }
        Choose(kChoiceCustom);
        ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
        EXPECT_EQ(Attributes(file) == INVALID_FILE_ATTRIBUTES, c.deleted);
        // The user's entry is recorded as the ini had it, relative and with its index, for example
        // "desktop1.ico,0", although the record holds the full path.
        if (!c.original)
            EXPECT_EQ(ReadIni(ini_, ".ShellClassInfo", "OriginalIcon"),
                      std::string(c.entry) + ",0");
    }
}

// A desktop.ini that cannot be written (held open by another program) is a failure:
// nothing names the new copy, so it goes, and the record is as before.
TEST_F(FolderWriter, UnwritableIniIsAFailure) {
    WriteFileBytes(ini_, {'[', 'a', ']', '\r', '\n'});
    // A share mode of 0 makes other opens of the file fail until this handle is closed, even opens
    // for reading.
    HANDLE lock = ::CreateFileA(ini_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    Choose(kChoiceCustom);
    // The result is kept and checked after the handle is closed, because the read of the ini at
    // the end needs the file unlocked.
    const int result = config::ApplyFolderIcon(ctx_);
    ::CloseHandle(lock);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ctx_.icons.committed[0], 1);
    EXPECT_STREQ(ctx_.icons.entryPath, "");
    EXPECT_TRUE(FilesIn(folder_, "desktop*.ico").empty());
    EXPECT_EQ(IconEntry(), "<none>");
}

// A folder with a class of its own keeps its icon in the class's DefaultIcon.
TEST_F(FolderWriter, ClassLevelIcon) {
    const char* cls = "{0E270DAA-1BE6-48F2-AC49-1B0F2E1F6C02}";
    const std::string user = std::string("Software\\Classes\\CLSID\\") + cls;
    const std::string root = std::string("CLSID\\") + cls + "\\DefaultIcon";
    DeleteKeyTree(HKEY_CURRENT_USER, user.c_str());
    DeleteKeyTree(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + cls).c_str());
    std::strcpy(ctx_.object.classIdText, cls);
    ctx_.object.hasFolderClass = 1;
    ctx_.object.iconIsClassLevel = 1;
    // The class's former icon is given in the record alone, as the keys have just been deleted.
    // The saved original and the restored DefaultIcon expected below both come from these two
    // fields.
    std::strcpy(ctx_.icons.originalPath, "C:\\icons\\class.ico");
    ctx_.icons.originalIndex = 2;

    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    const std::string copy = ctx_.icons.storedPath;
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, user + "\\DefaultIcon", nullptr), copy + ",0");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, user, "OriginalIcon"), "C:\\icons\\class.ico,2");
    EXPECT_EQ(ctx_.object.originalRecorded, 1);
    // Older systems read the class from the machine's classes as well.
    const bool perUserOnly = Platform().isNT && Platform().shell5;
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, root, nullptr), perUserOnly ? "<none>" : copy + ",0");
    EXPECT_EQ(Attributes(ini_), INVALID_FILE_ATTRIBUTES) << "desktop.ini is not touched";

    Choose(kChoiceOriginal);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, user + "\\DefaultIcon", nullptr),
              "C:\\icons\\class.ico,2");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, user, "OriginalIcon"), "<none>");
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);

    // Unlike the original, which writes a value back, the default removes the DefaultIcon key
    // itself.
    Choose(kChoiceDefault);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user + "\\DefaultIcon"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, root));
}

// A class write that fails leaves the class naming the copy in use: the writer
// reports the failure and keeps that copy (here the DefaultIcon key cannot be
// deleted, as it has a subkey).
TEST_F(FolderWriter, FailedClassWriteKeepsTheCopyInUse) {
    if (!Platform().isNT)
        GTEST_SKIP() << "the 9x family's RegDeleteKey deletes a key with its subkeys";
    const char* cls = "{0E270DAA-1BE6-48F2-AC49-1B0F2E1F6C03}";
    const std::string user = std::string("Software\\Classes\\CLSID\\") + cls;
    DeleteKeyTree(HKEY_CURRENT_USER, user.c_str());
    DeleteKeyTree(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + cls).c_str());
    std::strcpy(ctx_.object.classIdText, cls);
    ctx_.object.hasFolderClass = 1;
    ctx_.object.iconIsClassLevel = 1;

    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    const std::string copy = ctx_.icons.storedPath;
    ASSERT_NE(Attributes(copy), INVALID_FILE_ATTRIBUTES);
    // The subkey's existence is what counts, so its handle can be closed at once: on NT,
    // RegDeleteKey refuses a key that has subkeys.
    HKEY blocker = nullptr;
    ASSERT_EQ(
        ::RegCreateKeyA(HKEY_CURRENT_USER, (user + "\\DefaultIcon\\Blocker").c_str(), &blocker),
        ERROR_SUCCESS);
    ::RegCloseKey(blocker);

    Choose(kChoiceDefault);
    // The key cannot be deleted, so the whole apply must fail. Were the copy deleted before the
    // key, or in spite of the failure, the class would name a missing file.
    EXPECT_EQ(config::ApplyFolderIcon(ctx_), 0);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, user + "\\DefaultIcon", nullptr), copy + ",0");
    EXPECT_NE(Attributes(copy), INVALID_FILE_ATTRIBUTES) << "the class still names it";
    EXPECT_EQ(ctx_.icons.committed[0], 1) << "the choice stays pending";
    DeleteKeyTree(HKEY_CURRENT_USER, user.c_str());
}

// A channel folder's icon is the "file://" entry of its "Channel" section; without
// an icon entry of its own its copy goes into the store.
TEST_F(FolderWriter, ChannelFolder) {
    WriteFileBytes(ini_, {});
    ::WritePrivateProfileStringA("Channel", "CDFURL", "http://example.com/c.cdf", ini_.c_str());
    ctx_.object.channelFolder = 1;
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    const std::string copy = ctx_.icons.entryPath;
    // rfind with a start of 0 can match at the beginning only, so a result of 0 means that the
    // path starts with the store's copy name.
    EXPECT_EQ(copy.rfind(StoreFolder() + "\\sysicon", 0), 0u) << copy;
    EXPECT_EQ(ReadIni(ini_, "Channel", "Icon"), "file://" + copy);
    EXPECT_EQ(ReadIni(ini_, ".ShellClassInfo", "OriginalIcon"), "file://%");
    EXPECT_EQ(ReadIni(ini_, ".ShellClassInfo", "ConfirmFileOp"), "<none>");
    EXPECT_TRUE(FilesIn(folder_, "desktop*.ico").empty());

    Choose(kChoiceOriginal);
    ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
    EXPECT_EQ(ReadIni(ini_, "Channel", "Icon"), "<none>");
    EXPECT_EQ(ReadIni(ini_, "Channel", "CDFURL"), "http://example.com/c.cdf");
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);
}

// The user's desktop.ini comes back byte for byte (spacing, case, a comment, no
// last line end), and a restore of a folder never changed changes nothing.
TEST_F(FolderWriter, UsersDesktopIniGivenBackByteForByte) {
    if (Platform().isVista)
        GTEST_SKIP() << "Wine's folder settings call, which the Vista branch makes, rewrites "
                        "desktop.ini in its own form";
    // A writer that rebuilt the file from parsed values would lose these details, so passing needs
    // the user's own text to be kept or left alone.
    const std::string user = "[.shellclassinfo]\r\n  iconFILE =  C:\\icons\\Mine.ICO \r\n"
                             " iconindex= 3\r\n; my folder\r\nInfoTip=Holiday pictures";
    for (const bool customFirst : {false, true}) {
        SCOPED_TRACE(customFirst ? "custom, then the original" : "never changed");
        // Works in the second pass because the first one ends by resetting the attributes; a
        // read-only ini could not be overwritten.
        ASSERT_TRUE(WriteFileBytes(ini_, std::vector<unsigned char>(user.begin(), user.end())));
        const DWORD iniBefore = Attributes(ini_), folderBefore = Attributes(folder_);
        // Both passes use the same folder without calling SetUp, so the record is rebuilt to drop
        // the state of the first.
        ctx_ = AppearanceContext{};
        ctx_.object.kind = ObjectKind::Folder;
        ctx_.object.descriptionId = DescriptionId::Folder;
        std::strcpy(ctx_.object.objectPath, folder_.c_str());
        std::strcpy(ctx_.icons.entryPath, "C:\\icons\\Mine.ICO");
        ctx_.icons.entryIndex = 3;
        ctx_.object.iniHasIcon = 1;
        if (customFirst) {
            Choose(kChoiceCustom);
            ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
            // Guards the test itself: if the custom icon had not changed the file, the comparison
            // after the restore would prove nothing.
            EXPECT_NE(ReadFileBytes(ini_), std::vector<unsigned char>(user.begin(), user.end()));
        }
        Choose(kChoiceOriginal);
        ASSERT_EQ(config::ApplyFolderIcon(ctx_), 1);
        const std::vector<unsigned char> after = ReadFileBytes(ini_);
        EXPECT_EQ(std::string(after.begin(), after.end()), user);
        EXPECT_TRUE(FilesIn(folder_, "desktop*.ico").empty());
        if (!customFirst) {
            EXPECT_EQ(Attributes(ini_), iniBefore);
            EXPECT_EQ(Attributes(folder_), folderBefore);
        }
        ::SetFileAttributesA(ini_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

} // namespace
} // namespace pdl::test
