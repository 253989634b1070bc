/*
 * Checks how icons and info tips of shell items such as My Computer and the Recycle Bin reach the
 * registry. Tests fill an AppearanceContext, choose an icon for a tab, call
 * config::ApplySpecialItemIcon and compare registry values and store files with what the context
 * now says. The key that receives an icon depends on the platform, so expectations go through
 * TargetKey or are limited to platforms where they hold. These tests write to the real registry of
 * the current user and, for some items, of the machine, so leftovers of one test can affect the
 * next.
 */
#include "config/icon_writers_win.h"

#include <cstring>

#include "common/record/platform.h"
#include "common/record/special_items.h"
#include "tests/config/writer_test_support_win.h"

namespace pdl::test {
namespace {

constexpr char kBin[] = "{645FF040-5081-101B-9F08-00AA002F954E}";
constexpr char kMyComputer[] = "{20D04FE0-3AEA-1069-A2D8-08002B30309D}";

std::string UserClasses(const char* cls) {
    return std::string("Software\\Classes\\CLSID\\") + cls + "\\DefaultIcon";
}
std::string UserExplorer(const char* cls) {
    return std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\") + cls +
           "\\DefaultIcon";
}

// The base SetUp must run first, as it creates icon_ and empties the store. The class keys of the
// bin and My Computer are then removed from both per-user places, so a value found later was
// written by the test itself. Tests that use other classes have to clear their own keys.
class SpecialItemWriter : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        for (const char* cls : {kBin, kMyComputer}) {
            DeleteKeyTree(HKEY_CURRENT_USER,
                          (std::string("Software\\Classes\\CLSID\\") + cls).c_str());
            DeleteKeyTree(
                HKEY_CURRENT_USER,
                (std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\") +
                 cls)
                    .c_str());
        }
    }
    // Resets the whole context, so Choose, binIsFull, animated and the tip fields must be set
    // after it. Only the bin's row turns on the two tabs, and binIsFull stays 0, which makes the
    // bin count as empty.
    void Fill(AppearanceContext& ctx, int row, const char* cls) {
        ctx = AppearanceContext{};
        ctx.object.kind = ObjectKind::SpecialItem;
        ctx.object.specialRow = row;
        ctx.object.hasClass = 1;
        std::strcpy(ctx.object.classIdText, cls);
        ctx.object.isRecycleBin = row == kRowRecycleBin;
        ctx.object.twoTabs = ctx.object.isRecycleBin;
    }
    // Tab 0 is the ordinary icon, or the bin's Empty icon; tab 1 is the bin's Full icon. The
    // committed flag marks the choice as pending until an apply succeeds.
    void Choose(AppearanceContext& ctx, int tab, int choice) {
        ctx.icons.choice[tab] = choice;
        ctx.icons.committed[tab] = 1;
        if (choice == kChoiceCustom)
            std::strcpy(ctx.icons.customPath[tab], icon_.c_str());
    }
    // Where this platform keeps a class icon written by the writer.
    std::string TargetKey(const char* cls, bool perUser) {
        const PlatformInfo& p = Platform();
        // This test has to come first: XP also has isNT and shell5 set, so a per-user icon would
        // otherwise be looked for under the Explorer's key, where XP gets only the mirror.
        if (p.isXPFamily)
            return UserClasses(cls);
        if (p.isNT && p.shell5 && perUser)
            return UserExplorer(cls);
        return UserClasses(cls);
    }
};

// Runs four applies on one context, in the order Empty custom, Full custom, Empty default, Full
// default. Each step relies on the registry values and stored copies left by the one before.
TEST_F(SpecialItemWriter, RecycleBinRoundTrip) {
    AppearanceContext ctx;
    Fill(ctx, kRowRecycleBin, kBin);
    const std::string key = TargetKey(kBin, true);

    Choose(ctx, 0, kChoiceCustom);
    ASSERT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    // Saved now because later applies may change storedPath, and the test must still be able to
    // find this first copy when it should be gone.
    const std::string copy = ctx.icons.storedPath;
    ASSERT_NE(copy.find("sysicon"), std::string::npos);
    // The bin is empty, so its default value follows the Empty icon.
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Empty"), copy + ",0");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, nullptr), copy + ",0");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER,
                      "Software\\Quillory\\Pictora\\Deskline\\LastSelection\\" + std::string(kBin),
                      nullptr),
              icon_ + ",0");
    // XP keeps a second copy of the value under the Explorer's key, and it must agree with the one
    // under the user's classes.
    if (Platform().isXPFamily)
        EXPECT_EQ(RegText(HKEY_CURRENT_USER, UserExplorer(kBin), "Empty"), copy + ",0");
    // A successful apply uses up the choice: the flag is cleared and the custom path emptied. This
    // is why Choose is called again before each further apply.
    EXPECT_EQ(ctx.icons.committed[0], 0);
    EXPECT_STREQ(ctx.icons.customPath[0], "");

    // The full icon is written without touching the default value of an empty bin.
    Choose(ctx, 1, kChoiceCustom);
    ASSERT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    // For the bin, storedPath belongs to the Empty icon and originalPath to the Full icon, so the
    // second copy's path is read from originalPath.
    const std::string fullCopy = ctx.icons.originalPath;
    ASSERT_NE(fullCopy, copy);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Full"), fullCopy + ",0");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, nullptr), copy + ",0");

    // Default for the empty icon: the stock number; the copy goes; Full stays.
    Choose(ctx, 0, kChoiceDefault);
    ASSERT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    const std::string stock = StockLibraryPath(Platform());
    const int empty = SpecialItems().binEmptyNumber;
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Empty"), stock + "," + std::to_string(empty));
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Full"), fullCopy + ",0");
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);

    Choose(ctx, 1, kChoiceDefault);
    ASSERT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Full"),
              stock + "," + std::to_string(SpecialItems().binFullNumber));
    EXPECT_EQ(Attributes(fullCopy), INVALID_FILE_ATTRIBUTES);
    // Both tabs are back on stock icons, so no copy has a user left and the store must hold none.
    EXPECT_TRUE(FilesIn(StoreFolder(), "sysicon*").empty());
}

TEST_F(SpecialItemWriter, FailedCopyChangesNothing) {
    AppearanceContext ctx;
    Fill(ctx, kRowMyComputer, kMyComputer);
    Choose(ctx, 0, kChoiceCustom);
    // Replaces the path that Choose has just set with a file that does not exist, so copying into
    // the store fails before there is anything to register.
    std::strcpy(ctx.icons.customPath[0], temp_.File("missing.ico").c_str());
    EXPECT_EQ(config::ApplySpecialItemIcon(ctx), 0);
    EXPECT_EQ(ctx.icons.committed[0], 1); // still pending
    // SetUp deleted this key, so finding it here would mean that the failed apply had created it.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, TargetKey(kMyComputer, true)));
}

TEST_F(SpecialItemWriter, AnimatedCursorIsWrittenAsThePathAlone) {
    AppearanceContext ctx;
    Fill(ctx, kRowMyComputer, kMyComputer);
    ctx.icons.animated[0] = 1;
    // WriteClassIcon reports success as 0, a Windows error code, unlike ApplySpecialItemIcon,
    // which returns 1. It is called directly with a ready path, so no .ani file has to exist.
    ASSERT_EQ(config::WriteClassIcon(ctx, kMyComputer, "C:\\x\\sysicon4.ani", "0", false, false),
              0);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, TargetKey(kMyComputer, true), nullptr),
              "C:\\x\\sysicon4.ani");

    // The bin's two icons always carry an index.
    Fill(ctx, kRowRecycleBin, kBin);
    // Set again because Fill has just cleared it. The bin must get ",0" in spite of the flag.
    ctx.icons.animated[0] = 1;
    ASSERT_EQ(config::WriteClassIcon(ctx, kBin, "C:\\x\\sysicon5.ani", "0", false, false), 0);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, TargetKey(kBin, true), "Empty"), "C:\\x\\sysicon5.ani,0");
}

// This kind of object has no class key. Its icon is a value under the machine's Shell Icons key,
// named by the item's classicShellIconsIndex in decimal.
TEST_F(SpecialItemWriter, ObjectClassUsesShellIcons) {
    const char* kShellIcons = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";
    AppearanceContext ctx{};
    ctx.object.kind = ObjectKind::ObjectClass;
    ctx.object.specialRow = kRowNetServer;
    const std::string name =
        std::to_string(SpecialItems().rows[kRowNetServer].classicShellIconsIndex);
    Choose(ctx, 0, kChoiceCustom);
    ASSERT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kShellIcons, name.c_str()),
              std::string(ctx.icons.storedPath) + ",0");
    // The last choice is recorded under the same number, in a Shell Icons key of its own, and
    // holds the picked file instead of the copy.
    EXPECT_EQ(RegText(HKEY_CURRENT_USER,
                      "Software\\Quillory\\Pictora\\Deskline\\LastSelection\\Shell Icons",
                      name.c_str()),
              icon_ + ",0");
    const std::string copy = ctx.icons.storedPath;

    Choose(ctx, 0, kChoiceDefault);
    ASSERT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    // The default is expressed by removing the value, not by writing a stock location, so RegText
    // reports it as absent.
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kShellIcons, name.c_str()), "<none>");
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SpecialItemWriter, InfoTipKeepsTheOriginal) {
    const std::string clsKey = std::string("CLSID\\") + kMyComputer;
    AppearanceContext ctx;
    Fill(ctx, kRowMyComputer, kMyComputer);
    // Describes a tip that comes from a string resource. Module and id must be saved as one text,
    // "@" + module + ",-" + id, so that id 22913 ends up as "...shell32.dll,-22913" with the
    // environment variable left unexpanded.
    std::strcpy(ctx.tip.originalTipModule, "%SystemRoot%\\system32\\shell32.dll");
    ctx.tip.originalTipId = 22913;
    ctx.tip.originalTipExists = 1;
    std::strcpy(ctx.tip.infoTip, "My own tip");
    // No icon has been chosen, so this apply has only the tip to write, and that alone must
    // succeed.
    ASSERT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey, "InfoTip"), "My own tip");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey, "OriginalInfoTip"),
              "@%SystemRoot%\\system32\\shell32.dll,-22913");
    EXPECT_STREQ(ctx.tip.storedTip, "My own tip");

    // The restore flag wins over the text: "x" must not be written. InfoTip gets the resource
    // reference back, and the saved OriginalInfoTip disappears because it is no longer needed.
    ctx.tip.restoreOriginalTip = 1;
    std::strcpy(ctx.tip.infoTip, "x");
    ASSERT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey, "InfoTip"),
              "@%SystemRoot%\\system32\\shell32.dll,-22913");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey, "OriginalInfoTip"), "<none>");
}

// On Vista both Control Panel views show the icon of one more class, which gets
// the same location.
TEST_F(SpecialItemWriter, VistaControlPanelAlsoWritesTheOtherView) {
    if (!Platform().isVista)
        GTEST_SKIP() << "only Vista shows the Control Panel through the extra class";
    const char* panel = "{21EC2020-3AEA-1069-A2DD-08002B30309D}";
    const char* other = "{5399E694-6CE5-4D6C-8FCE-1D8870FDCBA0}";
    // The fixture clears only the bin and My Computer. Without this line an old value of the
    // second class could make the test pass.
    DeleteKeyTree(HKEY_CURRENT_USER, UserExplorer(other).c_str());
    AppearanceContext ctx;
    Fill(ctx, kRowControlPanel, panel);
    Choose(ctx, 0, kChoiceCustom);
    ASSERT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    const std::string value = std::string(ctx.icons.storedPath) + ",0";
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, UserExplorer(panel), nullptr), value);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, UserExplorer(other), nullptr), value);
    DeleteKeyTree(HKEY_CURRENT_USER, UserExplorer(panel).c_str());
    DeleteKeyTree(HKEY_CURRENT_USER, UserExplorer(other).c_str());
}

// A full bin shows its Full icon: writing Full sets the default value too, and
// writing Empty leaves it.
TEST_F(SpecialItemWriter, FullBinDefaultValueFollowsFull) {
    AppearanceContext ctx;
    Fill(ctx, kRowRecycleBin, kBin);
    // Has to follow Fill, which resets it to 0.
    ctx.object.binIsFull = 1;
    const std::string key = TargetKey(kBin, true);
    Choose(ctx, 0, kChoiceCustom);
    ASSERT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Empty"), std::string(ctx.icons.storedPath) + ",0");
    // Writing Empty creates the key but must leave its default value unset, since a full bin
    // should not start showing the Empty icon.
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, nullptr), "<none>");
    Choose(ctx, 1, kChoiceCustom);
    ASSERT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, "Full"), std::string(ctx.icons.originalPath) + ",0");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, key, nullptr), std::string(ctx.icons.originalPath) + ",0");
}

// A class icon is several values (the bin's default value and state, the copy
// under the Explorer's key on XP, the second Control Panel class on Vista). When
// a later one cannot be written, every earlier one is put back: the old copy
// stays in use and nothing names the new copy, which is deleted.
TEST_F(SpecialItemWriter, FailedSecondWriteTakesTheFirstBack) {
    const PlatformInfo& p = Platform();
    // Both ways of blocking a write used below depend on how the NT registry treats keys, so the
    // test has no means of forcing the failure elsewhere.
    if (!p.isNT)
        GTEST_SKIP() << "needs a key write that fails; the 9x registry has no volatile keys and "
                        "deletes keys with their subkeys";
    constexpr char kDesktop[] = "{00021400-0000-0000-C000-000000000046}";
    constexpr char kPanel[] = "{21EC2020-3AEA-1069-A2DD-08002B30309D}";
    constexpr char kOtherPanel[] = "{5399E694-6CE5-4D6C-8FCE-1D8870FDCBA0}";
    // VolatileParent makes creating the second key fail. SubkeyUnderTarget is for the Desktop,
    // where the later step is deleting the Explorer's key rather than writing it.
    enum class Block { VolatileParent, SubkeyUnderTarget };
    struct Case {
        const char* name;
        int row;
        const char* cls;
        std::string userKey;    // where the user's own value stands before
        std::string blockedKey; // the write after it that fails
        Block block;
        bool applies;
    };
    // Each row pairs a first write that succeeds with a later step that is made to fail. The last
    // field limits a row to platforms where both steps take place: on XP the two mirror rows run,
    // and on Vista the Desktop and Control Panel rows.
    const std::vector<Case> cases = {
        {"XP mirror of My Computer", kRowMyComputer, kMyComputer, UserClasses(kMyComputer),
         UserExplorer(kMyComputer), Block::VolatileParent, p.isXPFamily},
        {"XP mirror of the Recycle Bin", kRowRecycleBin, kBin, UserClasses(kBin),
         UserExplorer(kBin), Block::VolatileParent, p.isXPFamily},
        {"Explorer key of the Desktop that cannot go", kRowDesktop, kDesktop,
         UserClasses(kDesktop), UserExplorer(kDesktop), Block::SubkeyUnderTarget,
         !p.isXPFamily && p.shell5},
        {"second Control Panel class", kRowControlPanel, kPanel, UserExplorer(kPanel),
         UserExplorer(kOtherPanel), Block::VolatileParent, p.isVista},
    };
    int ran = 0;
    for (const Case& c : cases) {
        if (!c.applies)
            continue;
        SCOPED_TRACE(c.name);
        ++ran;
        // Cuts off "\DefaultIcon", which leaves the class key. That is the level at which the
        // volatile key has to stand.
        const std::string blockedParent = c.blockedKey.substr(0, c.blockedKey.rfind('\\'));
        // The class key must be gone first, because RegCreateKeyEx ignores the volatile option
        // when it merely opens an existing key.
        DeleteKeyTree(HKEY_CURRENT_USER, blockedParent.c_str());
        DeleteKeyTree(HKEY_CURRENT_USER, c.userKey.c_str());
        // Gives the user an earlier icon to lose. The length 13 counts the characters of
        // C:\mine.ico,3 without the terminator.
        ASSERT_EQ(::RegSetValueA(HKEY_CURRENT_USER, c.userKey.c_str(), REG_SZ, "C:\\mine.ico,3",
                                 13),
                  ERROR_SUCCESS);
        HKEY made = nullptr;
        if (c.block == Block::VolatileParent) {
            // A key that is not volatile cannot be made below a volatile one.
            ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, blockedParent.c_str(), 0, nullptr,
                                        REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &made,
                                        nullptr),
                      ERROR_SUCCESS);
        } else {
            // The NT registry does not delete a key that has subkeys.
            ASSERT_EQ(::RegCreateKeyA(HKEY_CURRENT_USER, (c.blockedKey + "\\Keep").c_str(), &made),
                      ERROR_SUCCESS);
        }
        ::RegCloseKey(made);

        AppearanceContext ctx;
        Fill(ctx, c.row, c.cls);
        Choose(ctx, 0, kChoiceCustom);
        EXPECT_EQ(config::ApplySpecialItemIcon(ctx), 0);
        EXPECT_EQ(ctx.icons.committed[0], 1); // still pending
        // The earlier text must be back exactly, index included; removing the new value would not
        // be enough.
        EXPECT_EQ(RegText(HKEY_CURRENT_USER, c.userKey, nullptr), "C:\\mine.ico,3");
        // The bin's icon also writes a named value. There was none before, so taking it back means
        // that it is absent again.
        if (c.row == kRowRecycleBin)
            EXPECT_EQ(RegText(HKEY_CURRENT_USER, c.userKey, "Empty"), "<none>");
        // Not checked for the other kind of block, where the test itself created the key by adding
        // a subkey to it.
        if (c.block == Block::VolatileParent)
            EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, c.blockedKey));
        EXPECT_TRUE(FilesIn(StoreFolder(), "sysicon*").empty());
        // The last choice may be recorded only once every write has succeeded.
        EXPECT_EQ(RegText(HKEY_CURRENT_USER,
                          std::string("Software\\Quillory\\Pictora\\Deskline\\LastSelection\\") +
                              c.cls,
                          nullptr),
                  "<none>");
        // The checks above are EXPECTs, so this cleanup also runs after a mismatch and the next
        // row starts without the blocking keys.
        DeleteKeyTree(HKEY_CURRENT_USER, blockedParent.c_str());
        DeleteKeyTree(HKEY_CURRENT_USER, c.userKey.c_str());
    }
    // Skips instead of passing when no row applied, so a run that checked nothing is not counted
    // as a success.
    if (!ran)
        GTEST_SKIP() << "no class icon of this platform is written in two places";
}

// The oldest shells: the class key of the machine, and defaults from the
// alternate modules (an empty module is the class's open command).
TEST_F(SpecialItemWriter, OldestShellDefaults) {
    // Starts from the real platform and switches off the flags of newer systems, which makes the
    // writer follow its oldest branch on a current machine. The override is global, so it must be
    // lifted again at the end of the test.
    PlatformInfo old = Platform();
    old.isNT = old.isWin2000OrLater = old.isXPFamily = old.isVista = false;
    old.shell471 = old.shell5 = false;
    OverridePlatformForTesting(&old);
    const char* ie = "{871C5380-42A0-1069-A2EA-08002B30309D}";
    // Internet Explorer's module is looked up in this command. From "C:\IE\IEXPLORE.EXE" -nohome
    // the quotes and the argument are dropped and the path is put in lower case, which gives
    // c:\ie\iexplore.exe before the icon number is added.
    const std::string open = std::string("CLSID\\") + ie + "\\Shell\\Open\\Command";
    ::RegSetValueA(HKEY_CLASSES_ROOT, open.c_str(), REG_SZ, "\"C:\\IE\\IEXPLORE.EXE\" -nohome", 30);
    AppearanceContext ctx;
    Fill(ctx, kRowInternetExplorer, ie);
    Choose(ctx, 0, kChoiceDefault);
    EXPECT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    const std::string rootKey = std::string("CLSID\\") + ie + "\\DefaultIcon";
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, rootKey, nullptr), "c:\\ie\\iexplore.exe,-32528");

    // My Computer has a module of its own, so the open command plays no part and the module name
    // is written without a folder.
    Fill(ctx, kRowMyComputer, kMyComputer);
    Choose(ctx, 0, kChoiceDefault);
    EXPECT_EQ(config::ApplySpecialItemIcon(ctx), 1);
    EXPECT_EQ(
        RegText(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kMyComputer + "\\DefaultIcon", nullptr),
        "explorer.exe,0");
    OverridePlatformForTesting(nullptr);
}

} // namespace
} // namespace pdl::test
