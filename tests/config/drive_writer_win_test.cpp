/*
 * Runs ApplyDriveIcon for drive C: on the real registry and a real autorun.inf, then reads back
 * what it left there. SetUp clears both places and prepares ctx_, Choose sets what the user
 * picked, and the call reads its input from ctx_ and writes results such as storedPath back into
 * it. A custom icon goes to the per-user key on NT with shell5 and to the per-machine key
 * elsewhere, so the expectations branch on the same condition. An icon entry the user already had
 * must be parked in OriginalIcon and come back when the default is chosen.
 */
#include "config/icon_writers_win.h"

#include <cstring>

#include "common/record/platform.h"
#include "tests/config/writer_test_support_win.h"

namespace pdl::test {
namespace {

// Relative to HKEY_LOCAL_MACHINE. The icon is the default value of the DefaultIcon subkey, while
// OriginalIcon is a named value on this key itself.
constexpr char kMachineKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\C";
// Relative to HKEY_CURRENT_USER, with the same layout as the machine key.
constexpr char kUserKey[] = "Software\\Classes\\Applications\\Explorer.exe\\Drives\\C";

// Drive C: of the test's own Wine prefix: its root is a folder of the prefix, so
// autorun.inf can be written there (letters made with DefineDosDevice are not seen
// by Wine's file system).
class DriveWriter : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        root_ = "C:";
        // An autorun.inf left from before may carry attributes, and DeleteFileA refuses a
        // read-only file, so they are reset first. Both calls simply fail when there is no file,
        // which is fine here.
        autorun_ = root_ + "\\autorun.inf";
        ::SetFileAttributesA(autorun_.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(autorun_.c_str());
        // Cleared up front so that entries from an earlier test or run cannot pass for something
        // the writer did.
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kMachineKey);
        DeleteKeyTree(HKEY_CURRENT_USER, kUserKey);
        ctx_ = AppearanceContext{};
        ctx_.object.kind = ObjectKind::Drive;
        ctx_.object.descriptionId = DescriptionId::FixedDrive;
        std::strcpy(ctx_.object.objectPath, "C:\\");
    }
    void TearDown() override {
        ::SetFileAttributesA(autorun_.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(autorun_.c_str());
        WriterTest::TearDown();
    }
    // Marks slot 0 as chosen and committed. The custom path is set only for a custom choice, and a
    // later default choice leaves the old path standing in ctx_.
    void Choose(int choice) {
        ctx_.icons.choice[0] = choice;
        ctx_.icons.committed[0] = 1;
        if (choice == kChoiceCustom)
            std::strcpy(ctx_.icons.customPath[0], icon_.c_str());
    }
    std::string root_, autorun_;
    AppearanceContext ctx_;
};

TEST_F(DriveWriter, CustomThenDefaultRoundTrip) {
    const bool perUser = Platform().isNT && Platform().shell5;
    // A per-machine entry from before gives way on systems with per-user drive
    // icons; it is the user's own, so the default brings it back.
    ASSERT_EQ(::RegSetValueA(HKEY_LOCAL_MACHINE,
                             (std::string(kMachineKey) + "\\DefaultIcon").c_str(), REG_SZ,
                             "C:\\old.ico,0", 12),
              ERROR_SUCCESS);
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyDriveIcon(ctx_), 1);
    // Copied out now because the default choice below runs on the same ctx_, and the test needs
    // this path afterwards to see that the stored file is gone.
    const std::string copy = ctx_.icons.storedPath;
    ASSERT_NE(copy.find("sysicon"), std::string::npos);
    // With per-user icons the new entry lands under HKEY_CURRENT_USER, yet the machine entry must
    // also go, its text parked as OriginalIcon on the machine key it came from. Otherwise the
    // machine entry itself is overwritten.
    if (perUser) {
        EXPECT_EQ(RegText(HKEY_CURRENT_USER, std::string(kUserKey) + "\\DefaultIcon", nullptr),
                  copy + ",0");
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kMachineKey) + "\\DefaultIcon"));
        EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kMachineKey, "OriginalIcon"), "C:\\old.ico,0");
    } else {
        EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, std::string(kMachineKey) + "\\DefaultIcon", nullptr),
                  copy + ",0");
    }
    // The last selection remembers the file the user picked, not the copy made in the store.
    EXPECT_EQ(RegText(HKEY_CURRENT_USER,
                      "Software\\Quillory\\Pictora\\Deskline\\LastSelection\\Drive", "C"),
              icon_ + ",0");
    EXPECT_EQ(ctx_.object.driveHasCustomIcon, 1);

    Choose(kChoiceDefault);
    ASSERT_EQ(config::ApplyDriveIcon(ctx_), 1);
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, std::string(kMachineKey) + "\\DefaultIcon", nullptr),
              "C:\\old.ico,0");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kMachineKey, "OriginalIcon"), "<none>");
    // The whole letter key has to go, not just its DefaultIcon, as nothing else was stored in it.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserKey));
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ctx_.object.driveHasCustomIcon, 0);

    // Nothing left to remove is no error.
    Choose(kChoiceDefault);
    EXPECT_EQ(config::ApplyDriveIcon(ctx_), 1);
}

TEST_F(DriveWriter, KeepsOtherDriveSettings) {
    // A drive label beside the icon stays, and with it the letter's key.
    ::RegSetValueA(HKEY_LOCAL_MACHINE, (std::string(kMachineKey) + "\\DefaultLabel").c_str(),
                   REG_SZ, "Backup", 6);
    // A path inside the store folder marks the entry as the program's own. Choosing the default
    // therefore deletes it, where an entry such as C:\old.ico,0 would be kept as the user's.
    const std::string ours = StoreFolder() + "\\sysicon9.ico,0";
    ::RegSetValueA(HKEY_LOCAL_MACHINE, (std::string(kMachineKey) + "\\DefaultIcon").c_str(), REG_SZ,
                   ours.c_str(), static_cast<DWORD>(ours.size()));
    Choose(kChoiceDefault);
    ASSERT_EQ(config::ApplyDriveIcon(ctx_), 1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kMachineKey) + "\\DefaultIcon"));
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, std::string(kMachineKey) + "\\DefaultLabel", nullptr),
              "Backup");
}

// A drive icon the user set (by hand or with another tool) is theirs: a custom
// icon keeps it as the letter's original, with its type and bytes, and the
// default gives it back exactly; a default over it alone changes nothing.
TEST_F(DriveWriter, KeepsTheUsersOwnDriveIcon) {
    const bool perUser = Platform().isNT && Platform().shell5;
    const std::string machine = std::string(kMachineKey) + "\\DefaultIcon";
    const std::string user = std::string(kUserKey) + "\\DefaultIcon";
    // Without a terminator, as some tools store strings.
    const std::string bytes = "%SystemRoot%\\mine.ico,4";
    // The value as the registry hands it out, type first.
    auto raw = [](HKEY root, const std::string& path) {
        HKEY key = nullptr;
        std::string out = "<none>";
        if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return out;
        DWORD type = 0;
        char data[64] = {};
        // Goes in as the room in the buffer and comes back as the stored byte count, which sets
        // the string's length without relying on a terminator.
        DWORD size = sizeof data;
        if (::RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data),
                               &size) == ERROR_SUCCESS)
            out = std::to_string(type) + ":" + std::string(data, size);
        ::RegCloseKey(key);
        return out;
    };
    struct Case {
        const char* name;
        HKEY root;
        std::string key;
        bool custom; // a custom icon first, then the default
        // False for the per-user rows on systems where drive icons are per machine; those rows are
        // skipped.
        bool applies;
    };
    const Case cases[] = {
        {"machine entry, custom then default", HKEY_LOCAL_MACHINE, machine, true, true},
        {"per-user entry, custom then default", HKEY_CURRENT_USER, user, true, perUser},
        {"machine entry, default alone", HKEY_LOCAL_MACHINE, machine, false, true},
        {"per-user entry, default alone", HKEY_CURRENT_USER, user, false, perUser},
    };
    for (const Case& c : cases) {
        if (!c.applies)
            continue;
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not once per row, so each row clears both keys itself.
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kMachineKey);
        DeleteKeyTree(HKEY_CURRENT_USER, kUserKey);
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyA(c.root, c.key.c_str(), &key), ERROR_SUCCESS);
        // The size leaves out the terminator on purpose; the value must come back without one.
        ASSERT_EQ(::RegSetValueExA(key, nullptr, 0, REG_EXPAND_SZ,
                                   reinterpret_cast<const BYTE*>(bytes.data()),
                                   static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        ::RegCloseKey(key);
        const std::string before = raw(c.root, c.key);
        ASSERT_EQ(before.substr(0, 2), std::to_string(REG_EXPAND_SZ) + ":");
        std::string copy;
        if (c.custom) {
            Choose(kChoiceCustom);
            ASSERT_EQ(config::ApplyDriveIcon(ctx_), 1);
            copy = ctx_.icons.storedPath;
            // The custom icon goes where the system keeps drive icons, whichever root held the
            // user's entry. In the machine row on a per-user system the two differ.
            const std::string target = perUser ? user : machine;
            EXPECT_EQ(RegText(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, target, nullptr),
                      copy + ",0");
        }
        Choose(kChoiceDefault);
        ASSERT_EQ(config::ApplyDriveIcon(ctx_), 1);
        EXPECT_EQ(raw(c.root, c.key), before);
        // OriginalIcon sits on the letter's key, one level above DefaultIcon and under the same
        // root as the entry it saved. It must be gone once the entry is back.
        const std::string letterKey = c.root == HKEY_LOCAL_MACHINE ? kMachineKey : kUserKey;
        EXPECT_EQ(RegText(c.root, letterKey, "OriginalIcon"), "<none>");
        if (c.custom)
            EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(DriveWriter, FixedDriveAutorunIconIsCleanedUp) {
    const std::string autorun = autorun_;
    // Starts from an empty file, then gives it one line that must survive and the Icon line that
    // must go.
    WriteFileBytes(autorun, {});
    ::WritePrivateProfileStringA("autorun", "open", "setup.exe", autorun.c_str());
    ::WritePrivateProfileStringA("autorun", "Icon", "disk.ico", autorun.c_str());
    // Tells the writer through the context that the ini file names an icon.
    ctx_.object.iniHasIcon = 1;
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyDriveIcon(ctx_), 1);
    EXPECT_EQ(ReadIni(autorun, "autorun", "Icon"), "<none>");
    EXPECT_EQ(ReadIni(autorun, "autorun", "open"), "setup.exe");
    // Masks out the two bits and compares with both, so hidden alone or system alone is not
    // enough.
    EXPECT_EQ(Attributes(autorun) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    // An ASSERT, because the checks below index the first message.
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].id, 2161u);
    EXPECT_EQ(ShownMessages()[0].caption, "Pictora");
    EXPECT_NE(ShownMessages()[0].text.find("Pictora has configured the icon"), std::string::npos);
}

} // namespace
} // namespace pdl::test
