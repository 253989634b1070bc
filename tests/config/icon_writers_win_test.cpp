/*
 * Checks that ApplyIcon turns down icon choices that do not fit the kind of object, and that a
 * refusal changes nothing on the machine. The test first plants machine-wide registry values that
 * a writer would overwrite, then runs each combination from one table through a context of its
 * own. The registry, the temporary folder and the store folder are examined once, after the last
 * case, so a change made by an earlier case still shows.
 */
#include "config/icon_writers_win.h"

#include <cstring>

#include "common/record/special_items.h"
#include "tests/config/writer_test_support_win.h"

namespace pdl::test {
namespace {

constexpr char kMyComputer[] = "{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
constexpr char kBin[] = "{645FF040-5081-101B-9F08-00AA002F954E}";
constexpr char kShellIcons[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";
constexpr char kDriveIcon[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\C\\DefaultIcon";

class ApplyIconTest : public WriterTest {};

// The dialog never offers these; a record that carries one anyway is refused
// before any writer runs, and what the writer would have changed stays.
TEST_F(ApplyIconTest, RefusesChoicesTheKindNeverOffers) {
    // The value name under Shell Icons is the index held in the net server row of the special
    // items table, so the test follows that table instead of repeating the number.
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
    // RegSetValueA writes the unnamed value of the key, and its size of 13 leaves out the
    // terminator. The RegSetValueExA call below has to count it, hence 14 for a text of the same
    // length.
    ASSERT_EQ(::RegSetValueA(HKEY_LOCAL_MACHINE, kDriveIcon, REG_SZ, "C:\\mine.ico,1", 13),
              ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyA(HKEY_LOCAL_MACHINE, kShellIcons, &key), ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(key, shellIconsName.c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>("C:\\mine.ico,2"), 14),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* ctx = new AppearanceContext{};
        ctx->object.kind = c.kind;
        ctx->object.specialRow = c.row;
        ctx->object.typeFlags = c.typeFlags;
        std::strcpy(ctx->object.classIdText, c.cls);
        ctx->object.hasClass = c.cls[0] != '\0';
        ctx->object.isRecycleBin = c.row == kRowRecycleBin;
        std::strcpy(ctx->object.objectPath, c.kind == ObjectKind::Drive ? "C:\\" : temp_.Path().c_str());
        ctx->icons.choice[c.tab] = c.choice;
        // Gives the slot a known value, so the check after the call shows that a refusal leaves it
        // as it was.
        ctx->icons.committed[c.tab] = 1;
        ::SetLastError(0);
        EXPECT_EQ(config::ApplyIcon(*ctx), 0);
        // The last error was cleared just before the call, so this code was set during it and is
        // not left over from the previous case, which expects the same one.
        EXPECT_EQ(::GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
        EXPECT_EQ(ctx->icons.committed[c.tab], 1);
        delete ctx;
    }
    // The two user keys were not planted, so they must still be missing here, while the two
    // machine values must read back exactly as written above.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClass));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userBin));
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kDriveIcon, nullptr), "C:\\mine.ico,1");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kShellIcons, shellIconsName.c_str()), "C:\\mine.ico,2");
    EXPECT_EQ(Attributes(temp_.File("desktop.ini")), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FilesIn(StoreFolder(), "sysicon*").empty());
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kDriveIcon);
}

} // namespace
} // namespace pdl::test
