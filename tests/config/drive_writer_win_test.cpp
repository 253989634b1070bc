#include "config/icon_writers_win.h"

#include <cstring>

#include "common/record/platform.h"
#include "tests/config/writer_test_support.h"

namespace pdl::test {
namespace {

constexpr char kMachineKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\C";
constexpr char kUserKey[] = "Software\\Classes\\Applications\\Explorer.exe\\Drives\\C";

// Drive C: of the test's own Wine prefix: its root is a folder of the prefix, so
// autorun.inf can be written there (letters made with DefineDosDevice are not seen
// by Wine's file system).
class DriveWriter : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        root_ = "C:";
        autorun_ = root_ + "\\autorun.inf";
        ::SetFileAttributesA(autorun_.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(autorun_.c_str());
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
    // A per-machine entry from before gives way on systems with per-user drive icons.
    ASSERT_EQ(::RegSetValueA(HKEY_LOCAL_MACHINE,
                             (std::string(kMachineKey) + "\\DefaultIcon").c_str(), REG_SZ,
                             "C:\\old.ico,0", 12),
              ERROR_SUCCESS);
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyDriveIcon(ctx_), 1);
    const std::string copy = ctx_.icons.storedPath;
    ASSERT_NE(copy.find("sysicon"), std::string::npos);
    if (perUser) {
        EXPECT_EQ(RegText(HKEY_CURRENT_USER, std::string(kUserKey) + "\\DefaultIcon", nullptr),
                  copy + ",0");
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kMachineKey));
    } else {
        EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, std::string(kMachineKey) + "\\DefaultIcon", nullptr),
                  copy + ",0");
    }
    EXPECT_EQ(RegText(HKEY_CURRENT_USER,
                      "Software\\Quillory\\Pictora\\Deskline\\LastSelection\\Drive", "C"),
              icon_ + ",0");
    EXPECT_EQ(ctx_.object.driveHasCustomIcon, 1);

    Choose(kChoiceDefault);
    ASSERT_EQ(config::ApplyDriveIcon(ctx_), 1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kMachineKey));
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
    ::RegSetValueA(HKEY_LOCAL_MACHINE, (std::string(kMachineKey) + "\\DefaultIcon").c_str(), REG_SZ,
                   "C:\\old.ico,0", 12);
    Choose(kChoiceDefault);
    ASSERT_EQ(config::ApplyDriveIcon(ctx_), 1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kMachineKey) + "\\DefaultIcon"));
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, std::string(kMachineKey) + "\\DefaultLabel", nullptr),
              "Backup");
}

TEST_F(DriveWriter, FixedDriveAutorunIconIsCleanedUp) {
    const std::string autorun = autorun_;
    WriteFileBytes(autorun, {});
    ::WritePrivateProfileStringA("autorun", "open", "setup.exe", autorun.c_str());
    ::WritePrivateProfileStringA("autorun", "Icon", "disk.ico", autorun.c_str());
    ctx_.object.iniHasIcon = 1;
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyDriveIcon(ctx_), 1);
    EXPECT_EQ(ReadIni(autorun, "autorun", "Icon"), "<none>");
    EXPECT_EQ(ReadIni(autorun, "autorun", "open"), "setup.exe");
    EXPECT_EQ(Attributes(autorun) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].id, 2161u);
    EXPECT_EQ(ShownMessages()[0].caption, "Pictora");
    EXPECT_NE(ShownMessages()[0].text.find("Pictora has configured the icon"), std::string::npos);
}

} // namespace
} // namespace pdl::test
