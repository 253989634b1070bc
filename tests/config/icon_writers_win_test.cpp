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
constexpr char kDriveIcon[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\C\\DefaultIcon";

class ApplyIconTest : public WriterTest {};

// The dialog never offers these; a record that carries one anyway is refused
// before any writer runs, and what the writer would have changed stays.
TEST_F(ApplyIconTest, RefusesChoicesTheKindNeverOffers) {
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
        ctx->icons.committed[c.tab] = 1;
        ::SetLastError(0);
        EXPECT_EQ(config::ApplyIcon(*ctx), 0);
        EXPECT_EQ(::GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
        EXPECT_EQ(ctx->icons.committed[c.tab], 1);
        delete ctx;
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClass));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userBin));
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kDriveIcon, nullptr), "C:\\mine.ico,1");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kShellIcons, shellIconsName.c_str()), "C:\\mine.ico,2");
    EXPECT_EQ(Attributes(temp_.File("desktop.ini")), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FilesIn(StoreFolder(), "sysicon*").empty());
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kDriveIcon);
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
    if (twoViews) {
        ScopedKey own;
        ASSERT_EQ(CreateRegKey(HKEY_LOCAL_MACHINE, kShellIcons, KEY_SET_VALUE, own.Put(),
                               RegView::Wow64),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExA(own.Get(), name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>("C:\\old32.ico,0"), 16),
                  ERROR_SUCCESS);
    }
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
    EXPECT_EQ(config::UndoEntry(entries.back(), &notes), config::UndoOutcome::Done);
    for (const std::string& n : notes)
        ADD_FAILURE() << n;
    EXPECT_EQ(ViewText(name.c_str(), RegView::Shell), shellBefore);
    EXPECT_EQ(ViewText(name.c_str(), RegView::Wow64), wowBefore);
    if (twoViews) {
        ScopedKey own;
        if (OpenRegKey(HKEY_LOCAL_MACHINE, kShellIcons, KEY_SET_VALUE, own.Put(), RegView::Wow64) ==
            ERROR_SUCCESS)
            ::RegDeleteValueA(own.Get(), name.c_str());
    }
}

} // namespace
} // namespace pdl::test
