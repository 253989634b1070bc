/*
 * Checks config::ApplyIcon, which takes a record of any kind of object, at its two ends: choices
 * and icons it must refuse without a trace, and a registry change it must make and be able to
 * undo. The refusal tests walk tables of records, plant values or take a snapshot first, and
 * compare afterwards, so a writer that started its work and then backed out badly would show. The
 * last test follows one change into both registry views, finds it in the change journal and undoes
 * it there. Some keys used are machine-wide, so the tests need the right to write them.
 */
#include "config/icon_writers_win.h"

#include <cstring>

#include "common/base/registry_win.h"
#include "common/base/scoped_win.h"
#include "common/record/special_items.h"
#include "config/change_journal_win.h"
#include "tests/config/writer_test_support_win.h"

namespace pdl::test {
namespace {

constexpr char kMyComputer[] = "{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
constexpr char kBin[] = "{645FF040-5081-101B-9F08-00AA002F954E}";
constexpr char kShellIcons[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";
// The key belongs to drive letter C, so it matches the drive record below, whose path is "C:\".
constexpr char kDriveIcon[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\C\\DefaultIcon";

class ApplyIconTest : public WriterTest {};

// A record of `kind` for `path` with `choice` committed on `tab` (row and class id
// for the special items); the caller deletes it.
AppearanceContext* NewRecord(ObjectKind kind, int row, const char* cls, uint32_t typeFlags,
                             const std::string& path, int tab, int choice) {
    // Value-initialising zeroes the fields not set below, so the custom path is empty and the
    // custom index 0 until a test fills them in.
    auto* ctx = new AppearanceContext{};
    ctx->object.kind = kind;
    ctx->object.specialRow = row;
    ctx->object.typeFlags = typeFlags;
    std::strcpy(ctx->object.classIdText, cls);
    ctx->object.hasClass = cls[0] != '\0';
    ctx->object.isRecycleBin = row == kRowRecycleBin;
    std::strcpy(ctx->object.objectPath, path.c_str());
    ctx->icons.choice[tab] = choice;
    ctx->icons.committed[tab] = 1;
    return ctx;
}

// The dialog never offers these; a record that carries one anyway is refused
// before any writer runs, and what the writer would have changed stays.
TEST_F(ApplyIconTest, RefusesChoicesTheKindNeverOffers) {
    // Values under Shell Icons are named by a decimal icon index. This is the index of the row
    // that the object class case uses, so the planted value is the one its writer would touch.
    const std::string shellIconsName =
        std::to_string(SpecialItems().rows[kRowNetServer].classicShellIconsIndex);
    struct Case {
        const char* name;
        ObjectKind kind;
        int row;
        const char* cls;
        uint32_t typeFlags;
        int tab;
        int choice;
    };
    const Case cases[] = {
        {"special item original", ObjectKind::SpecialItem, kRowMyComputer, kMyComputer, 0, 0,
         kChoiceOriginal},
        {"full bin original", ObjectKind::SpecialItem, kRowRecycleBin, kBin, 0, 1,
         kChoiceOriginal},
        {"object class original", ObjectKind::ObjectClass, kRowNetServer, "", 0, 0,
         kChoiceOriginal},
        {"drive original", ObjectKind::Drive, -1, "", 0, 0, kChoiceOriginal},
        {"program default", ObjectKind::FileType, -1, "", kTypeApplication, 0, kChoiceDefault},
        {"folder without a choice", ObjectKind::Folder, -1, "", 0, 0, 0},
    };
    // What the writers would change: a user's values for each of the kinds.
    const std::string userClass =
        std::string("Software\\Classes\\CLSID\\") + kMyComputer + "\\DefaultIcon";
    const std::string userBin = std::string("Software\\Classes\\CLSID\\") + kBin + "\\DefaultIcon";
    ASSERT_EQ(::RegSetValueA(HKEY_LOCAL_MACHINE, kDriveIcon, REG_SZ, "C:\\mine.ico,1", 13),
              ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyA(HKEY_LOCAL_MACHINE, kShellIcons, &key), ERROR_SUCCESS);
    // RegSetValueExA counts the closing null, so the 13 characters of this text give 14.
    // RegSetValueA above is passed 13, the length without it.
    ASSERT_EQ(::RegSetValueExA(key, shellIconsName.c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>("C:\\mine.ico,2"), 14),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The drive needs a drive root to match the planted key. The other kinds get the temporary
        // folder, which is why a desktop.ini is looked for there after the loop.
        AppearanceContext* ctx =
            NewRecord(c.kind, c.row, c.cls, c.typeFlags,
                      c.kind == ObjectKind::Drive ? "C:\\" : temp_.Path(), c.tab, c.choice);
        ::SetLastError(0);
        EXPECT_EQ(config::ApplyIcon(*ctx), 0);
        // The last error is cleared before the call, so this code comes from the refusal and not
        // from something that ran earlier.
        EXPECT_EQ(::GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
        EXPECT_EQ(ctx->icons.committed[c.tab], 1);
        delete ctx;
    }
    // Nothing was planted for the two class keys, so a writer that ran would show as a new key;
    // the two planted values must instead be unchanged.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClass));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userBin));
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kDriveIcon, nullptr), "C:\\mine.ico,1");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kShellIcons, shellIconsName.c_str()), "C:\\mine.ico,2");
    EXPECT_EQ(Attributes(temp_.File("desktop.ini")), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FilesIn(StoreFolder(), "sysicon*").empty());
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kDriveIcon);
}

// Everything a writer may leave behind in the store and on the object: each
// file's name, attributes and bytes (counters, journal, copies).
std::string StoreAndObjectState(const std::string& store, const std::string& object) {
    std::string state;
    for (const std::string& name : FilesIn(store)) {
        const std::vector<unsigned char> bytes = ReadFileBytes(store + "\\" + name);
        state += name + ":" + std::to_string(Attributes(store + "\\" + name)) + ":" +
                 std::string(bytes.begin(), bytes.end()) + "\n";
    }
    // The object's own attributes are included because a folder writer sets bits on the folder
    // itself. A path that does not exist still gives a comparable number, INVALID_FILE_ATTRIBUTES
    // or 4294967295.
    state += "object:" + std::to_string(Attributes(object)) + "\n";
    for (const std::string& name : FilesIn(object)) {
        const std::vector<unsigned char> bytes = ReadFileBytes(object + "\\" + name);
        state += name + ":" + std::string(bytes.begin(), bytes.end()) + "\n";
    }
    return state;
}

// A custom icon the engine cannot take is refused before any writer begins its
// change: no copy number taken, no journal entry, no ini prepared, no attribute
// set, nothing in the store, for every kind of writer.
TEST_F(ApplyIconTest, RefusedIconLeavesNothingBehind) {
    // Bytes 2 and 3 of an icon file hold its type, low byte first: 1 is an icon, 2 a cursor. The
    // rest stays a well-formed file, so the type is what gets it refused.
    std::vector<unsigned char> cursor = SmallIcon();
    cursor[2] = 2; // a static cursor: a folder or a file type takes no cursor
    const std::string cur = temp_.File("arrow.cur");
    ASSERT_TRUE(WriteFileBytes(cur, cursor));
    const std::string text = temp_.File("notes.txt");
    ASSERT_TRUE(WriteFileBytes(text, std::vector<unsigned char>(64, 'x')));
    const std::string shortFile = temp_.File("short.ico");
    // The reserved word and the type are right for an icon, but the file ends after 4 bytes,
    // before the count that completes the 6-byte header.
    ASSERT_TRUE(WriteFileBytes(shortFile, {0, 0, 1, 0}));
    struct Input {
        const char* name;
        std::string path;
        int index;
    };
    const Input inputs[] = {
        {"a cursor", cur, 0},
        {"a text file", text, 0},
        {"a cut icon file", shortFile, 0},
        {"a missing file", temp_.File("gone.ico"), 0},
        {"no container named", "", 0},
    };
    struct Kind {
        const char* name;
        ObjectKind kind;
        int row;
        const char* cls;
        uint32_t typeFlags;
        const char* extension;
        const char* object; // in the temporary folder
        int tab;
    };
    // Eight kinds with five inputs make 40 refusals. An empty object name means the temporary
    // folder itself, and the full bin is the one kind that uses tab 1.
    const Kind kinds[] = {
        {"folder", ObjectKind::Folder, -1, "", 0, "", "Folder", 0},
        {"file type", ObjectKind::FileType, -1, "", 0, ".pdlrefused", "a.pdlrefused", 0},
        {"program", ObjectKind::FileType, -1, "", kTypeApplication, ".exe", "tool.exe", 0},
        {"command file", ObjectKind::FileType, -1, "", kTypeExplorerCommand, ".scf", "desk.scf", 0},
        {"shortcut", ObjectKind::Shortcut, -1, "", kTypeShortcut, ".lnk", "notes.lnk", 0},
        {"special item", ObjectKind::SpecialItem, kRowMyComputer, kMyComputer, 0, "", "", 0},
        {"full bin", ObjectKind::SpecialItem, kRowRecycleBin, kBin, 0, "", "", 1},
        {"drive", ObjectKind::Drive, -1, "", 0, "", "Drive", 0},
    };
    const std::string folder = temp_.File("Folder");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(temp_.File("Drive").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(temp_.File("desk.scf"),
                               {'[', 'S', 'h', 'e', 'l', 'l', ']', '\r', '\n', 'C', 'o', 'm', 'm',
                                'a', 'n', 'd', '=', '2', '\r', '\n'}));
    // These objects hold just a few bytes and are no working shortcut or program; that is enough,
    // since the icon has to be refused before the object is worked on.
    ASSERT_TRUE(WriteFileBytes(temp_.File("notes.lnk"), {'L', 0, 0, 0}));
    ASSERT_TRUE(WriteFileBytes(temp_.File("a.pdlrefused"), {'a'}));
    ASSERT_TRUE(WriteFileBytes(temp_.File("tool.exe"), {'M', 'Z'}));
    const std::string userClass =
        std::string("Software\\Classes\\CLSID\\") + kMyComputer + "\\DefaultIcon";
    const std::string userBin = std::string("Software\\Classes\\CLSID\\") + kBin + "\\DefaultIcon";
    for (const Kind& k : kinds) {
        for (const Input& in : inputs) {
            SCOPED_TRACE(std::string(k.name) + " given " + in.name);
            const std::string object = k.object[0] ? temp_.File(k.object) : temp_.Path();
            AppearanceContext* ctx =
                NewRecord(k.kind, k.row, k.cls, k.typeFlags, object, k.tab, kChoiceCustom);
            ctx->object.animationCapable = k.kind == ObjectKind::SpecialItem;
            std::strcpy(ctx->object.extension, k.extension);
            std::strcpy(ctx->icons.customPath[k.tab], in.path.c_str());
            ctx->icons.customIndex[k.tab] = in.index;
            // Taken again for every pair, so a change is reported under the kind and input that
            // caused it and does not spoil the later comparisons.
            const std::string before = StoreAndObjectState(StoreFolder(), object);
            // The snapshot reads files inside a folder, so for an object that is itself a file the
            // contents need a check of their own; here that is the icon line of desk.scf.
            const std::string scfBefore = ReadIni(temp_.File("desk.scf"), "Shell", "IconFile");
            EXPECT_EQ(config::ApplyIcon(*ctx), 0);
            EXPECT_EQ(ctx->icons.committed[k.tab], 1); // still pending
            EXPECT_EQ(StoreAndObjectState(StoreFolder(), object), before);
            EXPECT_EQ(ReadIni(temp_.File("desk.scf"), "Shell", "IconFile"), scfBefore);
            // An exact comparison, not a mask: a system, hidden or read-only bit set on the folder
            // fails it.
            EXPECT_EQ(Attributes(folder), DWORD(FILE_ATTRIBUTE_DIRECTORY));
            EXPECT_FALSE(FileExists(temp_.File("Folder\\desktop.ini")));
            delete ctx;
        }
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClass));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userBin));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Quillory\\Pictora\\Deskline\\LastSelection"));
    EXPECT_TRUE(FilesIn(StoreFolder(), "sysicon*").empty());
    EXPECT_TRUE(FilesIn(folder, "*.ico").empty());
}

// A value the shell reads in its view on 64-bit Windows ("Shell Icons" of an object
// class) reaches the 32-bit programs' view too, and undo gives each view back what
// it held, here a value of the 32-bit view's own. On 32-bit Windows there is one
// view. Run also under WoW64 (the 64-bit tree runs this program in 64-bit prefixes).
std::string ViewText(const char* value, RegView view) {
    ScopedKey key;
    char text[MAX_PATH * 2] = {};
    DWORD size = sizeof text - 1;
    if (OpenRegKey(HKEY_LOCAL_MACHINE, kShellIcons, KEY_QUERY_VALUE, key.Put(), view) !=
            ERROR_SUCCESS ||
        ::RegQueryValueExA(key.Get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                           &size) != ERROR_SUCCESS)
        return "<none>";
    return text;
}

TEST_F(ApplyIconTest, ShellIconsInEachRegistryViewAndUndoneInEach) {
    const std::string name =
        std::to_string(SpecialItems().rows[kRowNetServer].classicShellIconsIndex);
    const bool twoViews = IsWindows64();
    // Gives the 32-bit view a value of its own, so that an undo which wrote the shell view's old
    // value into both would be caught.
    if (twoViews) {
        ScopedKey own;
        ASSERT_EQ(CreateRegKey(HKEY_LOCAL_MACHINE, kShellIcons, KEY_SET_VALUE, own.Put(),
                               RegView::Wow64),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExA(own.Get(), name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>("C:\\old32.ico,0"), 16),
                  ERROR_SUCCESS);
    }
    // Read rather than assumed, because this machine-wide key may already hold a value from
    // elsewhere, such as the one planted by the first refusal test.
    const std::string shellBefore = ViewText(name.c_str(), RegView::Shell);
    const std::string wowBefore = ViewText(name.c_str(), RegView::Wow64);

    auto* ctx = new AppearanceContext{};
    ctx->object.kind = ObjectKind::ObjectClass;
    ctx->object.specialRow = kRowNetServer;
    std::strcpy(ctx->object.objectPath, temp_.Path().c_str()); // an object that is there
    ctx->icons.choice[0] = kChoiceCustom;
    ctx->icons.committed[0] = 1;
    std::strcpy(ctx->icons.customPath[0], icon_.c_str());
    ASSERT_EQ(config::ApplyIcon(*ctx), 1);
    // Copied out before the record is deleted. The index is 0 because the copy holds the chosen
    // icon alone.
    const std::string written = std::string(ctx->icons.storedPath) + ",0";
    delete ctx;
    EXPECT_EQ(ViewText(name.c_str(), RegView::Shell), written);
    EXPECT_EQ(ViewText(name.c_str(), RegView::Wow64), written);

    config::JournalPart current;
    char path[MAX_PATH];
    ASSERT_TRUE(config::JournalPath(path, sizeof path));
    current.path = path;
    std::vector<config::journal::Entry> entries;
    size_t dropped = 0;
    ASSERT_TRUE(config::ReadJournalPart(current, &entries, &dropped));
    ASSERT_FALSE(entries.empty());
    std::vector<std::string> notes;
    // The last entry is taken as the newest one, the apply just made, so no other change may be
    // journalled between the two.
    EXPECT_EQ(config::UndoEntry(entries.back(), &notes), config::UndoOutcome::Done);
    // A note counts as a failure even when the outcome is Done, and its text is shown in the
    // test's output.
    for (const std::string& n : notes)
        ADD_FAILURE() << n;
    // Each view is compared with its own earlier value: on 64-bit Windows the second must be
    // "C:\old32.ico,0" again, whatever the first held.
    EXPECT_EQ(ViewText(name.c_str(), RegView::Shell), shellBefore);
    EXPECT_EQ(ViewText(name.c_str(), RegView::Wow64), wowBefore);
    // The undo has put the planted value back, so the test itself has to remove it from the 32-bit
    // view.
    if (twoViews) {
        ScopedKey own;
        if (OpenRegKey(HKEY_LOCAL_MACHINE, kShellIcons, KEY_SET_VALUE, own.Put(), RegView::Wow64) ==
            ERROR_SUCCESS)
            ::RegDeleteValueA(own.Get(), name.c_str());
    }
}

} // namespace
} // namespace pdl::test
