/*
 * Drives the icon writers for file types, programs and command files, then reads back the
 * registry, the ini file and the icon store to see what they left. Each test fills the shared
 * ctx_, marks a choice with Choose and calls an Apply function that must return 1. The context
 * goes from one Apply to the next with what the writer put in it, so the order of steps matters: a
 * custom icon first, then the way back. A custom icon is used through a copy in the store, which
 * must be gone after the restore.
 */
#include "config/icon_writers_win.h"

#include <cstring>

#include "config/handler_record.h"
#include "tests/config/writer_test_support_win.h"

namespace pdl::test {
namespace {

class FileTypeWriters : public WriterTest {
protected:
    // The keys are cleared before a test because several use the same names .pdq and pdqfile, and
    // FileTypeWithoutClassGetsOne needs an extension that has no class yet.
    void SetUp() override {
        WriterTest::SetUp();
        DeleteKeyTree(HKEY_CLASSES_ROOT, ".pdq");
        DeleteKeyTree(HKEY_CLASSES_ROOT, "pdqfile");
        ctx_ = AppearanceContext{};
        ctx_.object.kind = ObjectKind::FileType;
    }
    // Commits the choice in slot 0. customPath is written for a custom choice only and is not
    // cleared for the others, so a restore runs with the earlier path still in the context.
    void Choose(int choice) {
        ctx_.icons.choice[0] = choice;
        ctx_.icons.committed[0] = 1;
        if (choice == kChoiceCustom)
            std::strcpy(ctx_.icons.customPath[0], icon_.c_str());
    }
    AppearanceContext ctx_;
};

TEST_F(FileTypeWriters, FileTypeWithoutClassGetsOne) {
    std::strcpy(ctx_.object.extension, ".pdq");
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyFileTypeIcon(ctx_), 1);
    // Taken now, because the next Apply puts %1 in storedPath and the path of the copy would be
    // lost.
    const std::string copy = ctx_.icons.storedPath;
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".pdq", nullptr), "pdqfile");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "pdqfile\\DefaultIcon", nullptr), copy);
    // This key remembers the icon file the user picked, with index 0, while DefaultIcon above
    // names the copy.
    EXPECT_EQ(RegText(HKEY_CURRENT_USER,
                      "Software\\Quillory\\Pictora\\Deskline\\LastSelection\\File", ".pdq"),
              icon_ + ",0");

    // "Load Image from File": each file shows its own image; the copy goes.
    Choose(kChoiceOriginal);
    ASSERT_EQ(config::ApplyFileTypeIcon(ctx_), 1);
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "pdqfile\\DefaultIcon", nullptr), "%1");
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);
    EXPECT_STREQ(ctx_.icons.storedPath, "%1");
}

// The class's own icon is kept when it is first replaced, and the default choice
// brings it back.
TEST_F(FileTypeWriters, DefaultBringsBackTheClassIcon) {
    ::RegSetValueA(HKEY_CLASSES_ROOT, ".pdq", REG_SZ, "pdqfile", 7);
    ::RegSetValueA(HKEY_CLASSES_ROOT, "pdqfile\\DefaultIcon", REG_SZ, "shell32.dll,5", 13);
    std::strcpy(ctx_.object.extension, ".pdq");
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyFileTypeIcon(ctx_), 1);
    const std::string copy = ctx_.icons.storedPath;
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "pdqfile\\DefaultIcon", nullptr), copy);
    Choose(kChoiceOriginal);
    ASSERT_EQ(config::ApplyFileTypeIcon(ctx_), 1);
    // The original choice gives %1 even for a class that had an icon. The class's shell32.dll,5
    // must stay kept through this step, or the default choice below could not bring it back.
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "pdqfile\\DefaultIcon", nullptr), "%1");

    Choose(kChoiceDefault);
    ASSERT_EQ(config::ApplyFileTypeIcon(ctx_), 1);
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "pdqfile\\DefaultIcon", nullptr), "shell32.dll,5");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "pdqfile\\DefaultIcon", "OriginalIcon"), "<none>");
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FilesIn(StoreFolder(), "sysicon*").empty());

    // A class that had no icon of its own has none again.
    DeleteKeyTree(HKEY_CLASSES_ROOT, "pdqfile");
    ::RegSetValueA(HKEY_CLASSES_ROOT, "pdqfile", REG_SZ, "PDQ document", 12);
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyFileTypeIcon(ctx_), 1);
    Choose(kChoiceDefault);
    ASSERT_EQ(config::ApplyFileTypeIcon(ctx_), 1);
    // Only what the writer added goes: DefaultIcon has no value again, while the class's
    // description, set by the test, stays.
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "pdqfile\\DefaultIcon", nullptr), "<none>");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "pdqfile", nullptr), "PDQ document");
}

TEST_F(FileTypeWriters, ProgramRecord) {
    const char* key = "Software\\Quillory\\Pictora\\Deskline\\HandlerData\\exe";
    std::strcpy(ctx_.object.extension, ".exe");
    ctx_.object.typeFlags = kTypeApplication;
    // The value name comes from this path: the file name without its extension, with the space
    // turned into an exclamation mark, so my tool.exe is found as my!tool under the exe key.
    std::strcpy(ctx_.object.objectPath, "C:\\Tools\\my tool.exe");
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyProgramIcon(ctx_), 1);
    unsigned char bytes[600];
    // size goes in as the room in the buffer and comes back as the length of the value, which
    // DecodeHandlerRecord is then given.
    DWORD size = sizeof bytes, type = 0;
    HKEY h;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &h), ERROR_SUCCESS);
    ASSERT_EQ(::RegQueryValueExA(h, "my!tool", nullptr, &type, bytes, &size), ERROR_SUCCESS);
    ::RegCloseKey(h);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    config::HandlerRecord record;
    ASSERT_TRUE(config::DecodeHandlerRecord(bytes, size, &record));
    EXPECT_STREQ(record.programPath, "C:\\Tools\\my tool.exe");
    const std::string copy = record.iconLocation;
    EXPECT_NE(copy.find("sysicon"), std::string::npos);
    EXPECT_NE(Attributes(copy), INVALID_FILE_ATTRIBUTES);

    // The original: the record goes, and the copy it named with it.
    Choose(kChoiceOriginal);
    ASSERT_EQ(config::ApplyProgramIcon(ctx_), 1);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "my!tool"), "<none>");
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileTypeWriters, CommandFileKeepsItsCommands) {
    const std::string scf = temp_.File("Show Desktop.scf");
    WriteFileBytes(scf, {});
    ::WritePrivateProfileStringA("Shell", "Command", "2", scf.c_str());
    ::WritePrivateProfileStringA("Shell", "IconFile", "explorer.exe,3", scf.c_str());
    ::WritePrivateProfileStringA("Taskbar", "Command", "ToggleDesktop", scf.c_str());
    std::strcpy(ctx_.object.objectPath, scf.c_str());
    std::strcpy(ctx_.object.extension, ".scf");
    ctx_.object.typeFlags = kTypeExplorerCommand;
    // These fields are filled by hand to match the IconFile line explorer.exe,3, because the test
    // calls the writer without first reading the file into the context.
    std::strcpy(ctx_.icons.entryPath, "explorer.exe");
    ctx_.icons.entryIndex = 3;
    ctx_.object.iniHasIcon = 1;

    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyCommandFileIcon(ctx_), 1);
    const std::string copy = ctx_.icons.entryPath;
    EXPECT_EQ(ReadIni(scf, "Shell", "IconFile"), copy + ",0");
    // The user's entry is kept here with its index 3, since IconFile now holds the copy with index
    // 0.
    EXPECT_EQ(ReadIni(scf, "Shell", "OriginalIcon"), "explorer.exe,3");
    EXPECT_EQ(ReadIni(scf, "Shell", "Command"), "2");
    EXPECT_EQ(ReadIni(scf, "Taskbar", "Command"), "ToggleDesktop");

    Choose(kChoiceOriginal);
    ASSERT_EQ(config::ApplyCommandFileIcon(ctx_), 1);
    EXPECT_EQ(ReadIni(scf, "Shell", "IconFile"), "explorer.exe,3");
    EXPECT_EQ(ReadIni(scf, "Shell", "OriginalIcon"), "<none>");
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadIni(scf, "Taskbar", "Command"), "ToggleDesktop");
}

// The user's command file comes back byte for byte: the text kept as its
// original is the user's own (not the path the reader resolved it to), and a
// restore of a file that was never changed writes nothing.
TEST_F(FileTypeWriters, CommandFileGivenBackByteForByte) {
    struct Case {
        const char* what;
        const char* text;
        const char* entryPath; // as the reader resolves the user's IconFile
        int entryIndex;
        // After the default took the line away, it comes back in its place with
        // the user's value under the name as this system writes it (null: same).
        const char* afterDefault = nullptr;
    };
    // Where there is an icon entry, entryPath differs from the IconFile text, so a writer that
    // kept the resolved path would fail. In the first case the value comes back with its two
    // leading spaces and its trailing one, though the name is now spelled IconFile.
    const Case cases[] = {
        {"odd spacing and case, no last line end",
         "[shell]\r\n  iconFILE =  Explorer.EXE , 3 \r\ncommand=2", "C:\\windows\\explorer.exe", 3,
         "[shell]\r\nIconFile=  Explorer.EXE , 3 \r\ncommand=2"},
        {"plain entry last, no line end", "[Shell]\r\nCommand=2\r\nIconFile=explorer.exe,3",
         "C:\\windows\\explorer.exe", 3},
        {"LF lines, a comment, a second section",
         "; mine\n[Shell]\nCommand=2\nIconFile=%SystemRoot%\\system32\\SHELL32.dll,-34\n\n[Taskbar]\nCommand=ToggleDesktop\n",
         "C:\\windows\\system32\\shell32.dll", -34},
        {"no icon entry", "[Shell]\r\nCommand=2\r\n[Taskbar]\r\nCommand=ToggleDesktop", "", 0},
    };
    const std::string scf = temp_.File("Show Desktop.scf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> user(c.text, c.text + std::strlen(c.text));
        // Every road ends with the original choice, so second adds a step only when it is custom.
        // Custom twice is thus three calls, and the second must not keep the first copy as the
        // user's original.
        struct Road {
            const char* what;
            int first; // 0: none
            int second;
        };
        const Road roads[] = {
            {"restore of a file never changed", 0, kChoiceOriginal},
            {"custom, then the original", kChoiceCustom, kChoiceOriginal},
            {"default, then the original", kChoiceDefault, kChoiceOriginal},
            {"custom twice, then the original", kChoiceCustom, kChoiceCustom},
        };
        for (const Road& r : roads) {
            SCOPED_TRACE(r.what);
            // File and context start anew for each of the 16 runs, four texts by four roads, since
            // the run before may have changed both.
            ASSERT_TRUE(WriteFileBytes(scf, user));
            ctx_ = AppearanceContext{};
            ctx_.object.kind = ObjectKind::FileType;
            std::strcpy(ctx_.object.objectPath, scf.c_str());
            std::strcpy(ctx_.object.extension, ".scf");
            ctx_.object.typeFlags = kTypeExplorerCommand;
            std::strcpy(ctx_.icons.entryPath, c.entryPath);
            ctx_.icons.entryIndex = c.entryIndex;
            ctx_.object.iniHasIcon = c.entryPath[0] ? 1 : 0;
            // With no OriginalIcon the reader takes what it shows as the original.
            std::strcpy(ctx_.icons.originalPath, c.entryPath);
            ctx_.icons.originalIndex = c.entryIndex;
            if (r.first) {
                Choose(r.first);
                ASSERT_EQ(config::ApplyCommandFileIcon(ctx_), 1);
                // Without this check a writer that did nothing would pass. It is made for custom
                // only, because the default has nothing to take away from the text that has no
                // icon entry.
                if (r.first == kChoiceCustom)
                    EXPECT_NE(ReadFileBytes(scf), user);
            }
            if (r.second == kChoiceCustom) {
                Choose(kChoiceCustom);
                ASSERT_EQ(config::ApplyCommandFileIcon(ctx_), 1);
            }
            Choose(kChoiceOriginal);
            ASSERT_EQ(config::ApplyCommandFileIcon(ctx_), 1);
            const std::vector<unsigned char> after = ReadFileBytes(scf);
            // Only the road through the default may differ from the user's text, and only for the
            // case that gives an afterDefault; otherwise the match is byte for byte.
            EXPECT_EQ(std::string(after.begin(), after.end()),
                      r.first == kChoiceDefault && c.afterDefault ? c.afterDefault : c.text);
            EXPECT_TRUE(FilesIn(StoreFolder(), "sysicon*").empty()); // each copy went
        }
    }
}

} // namespace
} // namespace pdl::test
