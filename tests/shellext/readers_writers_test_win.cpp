// What a writer stores, the readers read back as the object's current, stored and
// previous facts, so that the next change continues from there.
#include "shellext/readers_win.h"

#include "common/base/text.h"
#include "config/icon_writers_win.h"
#include "config/writer_messages_win.h"
#include "common/record/class_id.h"
#include "shellext/classify_win.h"
#include "common/record/platform.h"
#include "common/record/special_items.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdlib>
#include <string>

namespace pdl {
namespace {

// The tests pick their custom icons from this library by index. The readers' answers are compared
// with it ignoring case, so the spelling here need not match theirs.
constexpr char kLibrary[] = "C:\\windows\\system32\\shell32.dll";

// Stands in for the writers' message display: a message they raise fails the test with its text,
// and the IDOK answer lets the writer carry on without waiting for a user.
int RecordMessage(HWND, UINT textId, const char* text, const char*, UINT) {
    ADD_FAILURE() << "unexpected message " << textId << ": " << text;
    return IDOK;
}

// A drive or object class as classification would describe it.
using Describe = void (*)(AppearanceContext& ctx);

// Each test alternates Read and Apply on one context. Apply works on what the last Read left in
// ctx_, and the next Read must find the result again from what was stored, so a test that skips
// the reading in between would not check the readers at all.
class ReadersWritersTest : public ::testing::Test {
protected:
    // Earlier runs in this prefix leave nothing behind that a reading would see.
    static void Clean() {
        test::DeleteKeyTree(HKEY_CURRENT_USER,
                            "Software\\Classes\\Applications\\Explorer.exe\\Drives\\Q");
        // DriveRoundTrip expects both drive keys to be absent at its end, so both are cleared,
        // whichever of them the writer uses on this platform.
        test::DeleteKeyTree(
            HKEY_LOCAL_MACHINE,
            "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\Q");
        test::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Quillory\\Pictora\\Deskline");
    }
    void SetUp() override {
        // Cleaning comes first as well as in TearDown, because a run that was cut short never
        // reached its own TearDown.
        Clean();
        ::CoInitialize(nullptr);
        DetectPlatform();
        config::SetWriterMessageSink(RecordMessage);
        // The context is allocated zeroed from the C heap and given back through
        // FreeAppearanceCopy in TearDown, so it must not become a new/delete object.
        ctx_ = static_cast<AppearanceContext*>(std::calloc(1, sizeof(AppearanceContext)));
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        Clean();
        FreeAppearanceCopy(ctx_);
        // The sink is global to the writers, so it is taken out again rather than left for later
        // tests.
        config::SetWriterMessageSink(nullptr);
        ::CoUninitialize();
    }
    // A fresh reading, as the next Appearance dialog would make it.
    void Read(Describe describe) {
        // The order matters: the reset drops the previous reading, describe then fills in the
        // object, and PrepareAppearance reads on the basis of both. Describing before the reset
        // would lose the description.
        ResetAppearanceContext(*ctx_);
        describe(*ctx_);
        ctx_->object.itemIdList = ItemListFromName("C:\\");
        ASSERT_NE(ctx_->object.itemIdList, nullptr);
        ASSERT_EQ(PrepareAppearance(*ctx_, nullptr, &where_), S_OK);
    }
    // Changes icon slot 0 only, marking it committed and slot 1 not. Without a custom path the
    // index is ignored and the custom fields stay as Read left them. The assertion ends only this
    // helper, which is why callers wrap it, like Read, in ASSERT_NO_FATAL_FAILURE.
    void Apply(int choice, const char* custom = nullptr, int index = 0) {
        ctx_->icons.choice[0] = choice;
        ctx_->icons.committed[0] = 1;
        ctx_->icons.committed[1] = 0;
        if (custom) {
            CopyText(ctx_->icons.customPath[0], sizeof ctx_->icons.customPath[0], custom);
            ctx_->icons.customIndex[0] = index;
        }
        ASSERT_NE(config::ApplyIcon(*ctx_), 0);
    }
    AppearanceContext& ctx() { return *ctx_; }

    AppearanceContext* ctx_ = nullptr;
    ReaderLocations where_ = {};
};

// The text may occur anywhere in the path, not just at the start of the file name, and its case
// counts. The file must exist too, so a stored path whose copy is gone does not pass.
bool IsCopy(const char* path, const char* prefix) {
    std::string p = path;
    return p.find(prefix) != std::string::npos && test::FileExists(p);
}
bool IsStoreCopy(const char* path) {
    return IsCopy(path, "sysicon");
}

// Describes the drive by its root path. The letter must agree with the keys that Clean removes and
// that DriveRoundTrip opens.
void FixedDriveQ(AppearanceContext& ctx) {
    ctx.object.kind = ObjectKind::Drive;
    ctx.object.descriptionId = DescriptionId::FixedDrive;
    CopyText(ctx.object.objectPath, sizeof ctx.object.objectPath, "Q:\\");
    CopyText(ctx.object.parsingPath, sizeof ctx.object.parsingPath, "Q:\\");
}

// Goes from no icon to index 5, then index 7, then back to the default, with a fresh reading after
// each step.
TEST_F(ReadersWritersTest, DriveRoundTrip) {
    ASSERT_NO_FATAL_FAILURE(Read(FixedDriveQ));
    EXPECT_STREQ(ctx().icons.currentPath[0], "");
    EXPECT_EQ(ctx().object.driveHasCustomIcon, 0);

    ASSERT_NO_FATAL_FAILURE(Apply(kChoiceCustom, kLibrary, 5));
    ASSERT_NO_FATAL_FAILURE(Read(FixedDriveQ));
    EXPECT_TRUE(IsStoreCopy(ctx().icons.storedPath)) << ctx().icons.storedPath;
    EXPECT_STREQ(ctx().icons.currentPath[0], ctx().icons.storedPath);
    EXPECT_EQ(ctx().object.driveHasCustomIcon, 1);
    // The current icon is the copy, while the previous one names the source the user chose: the
    // library with index 5.
    EXPECT_TRUE(EqualsNoCase(ctx().icons.previousPath, kLibrary)) << ctx().icons.previousPath;
    EXPECT_EQ(ctx().icons.previousIndex, 5);
    // Kept as a string of its own, since the next Read resets the context that holds the path.
    const std::string first = ctx().icons.storedPath;

    // The second change drops the first copy: the reader handed it back as stored.
    ASSERT_NO_FATAL_FAILURE(Apply(kChoiceCustom, kLibrary, 7));
    ASSERT_NO_FATAL_FAILURE(Read(FixedDriveQ));
    EXPECT_TRUE(IsStoreCopy(ctx().icons.storedPath));
    EXPECT_FALSE(test::FileExists(first));
    const std::string second = ctx().icons.storedPath;

    // The default takes away the key where the icon was written: on NT with the
    // version 5 shell the user's own classes, which Wine does not show merged
    // under HKEY_CLASSES_ROOT.
    ASSERT_NO_FATAL_FAILURE(Apply(kChoiceDefault));
    ASSERT_NO_FATAL_FAILURE(Read(FixedDriveQ));
    EXPECT_STREQ(ctx().icons.currentPath[0], "");
    EXPECT_EQ(ctx().object.driveHasCustomIcon, 0);
    EXPECT_FALSE(test::FileExists(second));
    HKEY left = nullptr;
    // A key that cannot be opened is the expected result; the handle is closed only if the open
    // succeeded against expectation.
    EXPECT_NE(::RegOpenKeyExA(HKEY_CURRENT_USER,
                              "Software\\Classes\\Applications\\Explorer.exe\\Drives\\Q", 0,
                              KEY_READ, &left),
              ERROR_SUCCESS);
    if (left)
        ::RegCloseKey(left);
    EXPECT_NE(::RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                              "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                              "DriveIcons\\Q",
                              0, KEY_READ, &left),
              ERROR_SUCCESS);
    if (left)
        ::RegCloseKey(left);
}

// An object class is identified by its row in the special items table, so no path is set here,
// unlike for drives and folders.
void NetworkServers(AppearanceContext& ctx) {
    ctx.object.kind = ObjectKind::ObjectClass;
    ctx.object.descriptionId = DescriptionId::NetServer;
    ctx.object.specialRow = kRowNetServer;
    ctx.object.needsCacheRefresh = 0;
}

TEST_F(ReadersWritersTest, ObjectClassRoundTrip) {
    if (Platform().isVista)
        GTEST_SKIP() << "network classes are not offered on Vista";
    const SpecialItemRow& row = SpecialItems().rows[kRowNetServer];
    // The icon is stored under a value named by the decimal index: a row with index 9 would use
    // the value "9".
    const std::string value = std::to_string(row.classicShellIconsIndex);
    const char* shellIcons = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";
    HKEY key = nullptr;
    // A value left from before would show up as the current icon in the first reading. If the key
    // does not open, there is nothing to delete and the test goes on.
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, shellIcons, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        ::RegDeleteValueA(key, value.c_str());
        ::RegCloseKey(key);
    }
    ASSERT_NO_FATAL_FAILURE(Read(NetworkServers));
    EXPECT_STREQ(ctx().icons.currentPath[0], "");
    EXPECT_EQ(ctx().icons.customIcon[0], nullptr);
    // With nothing stored, the default is shell32 at the same index that names the registry value.
    EXPECT_TRUE(EqualsNoCase(where_.defaultPath[0], Platform().shell32Path));
    EXPECT_EQ(where_.defaultIndex[0], row.classicShellIconsIndex);

    ASSERT_NO_FATAL_FAILURE(Apply(kChoiceCustom, kLibrary, 5));
    ASSERT_NO_FATAL_FAILURE(Read(NetworkServers));
    EXPECT_TRUE(IsStoreCopy(ctx().icons.storedPath)) << ctx().icons.storedPath;
    EXPECT_STREQ(ctx().icons.currentPath[0], ctx().icons.storedPath);
    EXPECT_TRUE(EqualsNoCase(ctx().icons.previousPath, kLibrary)) << ctx().icons.previousPath;
    const std::string first = ctx().icons.storedPath;

    // A different index makes this a real second change, which must remove the copy made by the
    // first.
    ASSERT_NO_FATAL_FAILURE(Apply(kChoiceCustom, kLibrary, 6));
    ASSERT_NO_FATAL_FAILURE(Read(NetworkServers));
    EXPECT_FALSE(test::FileExists(first));
    const std::string second = ctx().icons.storedPath;

    ASSERT_NO_FATAL_FAILURE(Apply(kChoiceDefault));
    ASSERT_NO_FATAL_FAILURE(Read(NetworkServers));
    EXPECT_STREQ(ctx().icons.currentPath[0], "");
    EXPECT_FALSE(test::FileExists(second));
}

// A folder whose icon lives in its class's DefaultIcon.
constexpr char kFolderClass[] = "{5D1E9A2C-7B4F-4C1A-9E0D-3F6A8B2C1D47}";
// Describe is a plain function pointer and cannot capture, so the folder's path reaches
// ClassFolder through this global. It must be set before the first Read(ClassFolder).
std::string g_folder;

// The class is given both as text and parsed, and the two must name the same class. Setting
// hasClass is what sets this folder apart from an ordinary one.
void ClassFolder(AppearanceContext& ctx) {
    ctx.object.kind = ObjectKind::Folder;
    ctx.object.descriptionId = DescriptionId::Folder;
    ctx.object.hasClass = 1;
    CopyText(ctx.object.classIdText, sizeof ctx.object.classIdText, kFolderClass);
    ParseClassId(kFolderClass, &ctx.object.classId);
    CopyText(ctx.object.objectPath, sizeof ctx.object.objectPath, g_folder.c_str());
    CopyText(ctx.object.parsingPath, sizeof ctx.object.parsingPath, g_folder.c_str());
}

// Here the original is a third fact besides current and stored: it must stay at the class's own
// icon, index 3, while the custom icon changes to index 5 and is then withdrawn.
TEST_F(ReadersWritersTest, FolderClassRoundTrip) {
    // The same class seen from two roots: this path is relative to HKEY_CLASSES_ROOT, the next to
    // HKEY_CURRENT_USER.
    const std::string machineKey = std::string("CLSID\\") + kFolderClass;
    const std::string userKey = std::string("Software\\Classes\\CLSID\\") + kFolderClass;
    test::DeleteKeyTree(HKEY_CURRENT_USER, userKey.c_str());
    HKEY key = nullptr;
    // Creating the DefaultIcon key also creates the class key above it, so the class need not
    // exist beforehand.
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CLASSES_ROOT, (machineKey + "\\DefaultIcon").c_str(), 0,
                                nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The usual "path,index" form; the readers are expected to split it into originalPath and the
    // originalIndex 3.
    const std::string own = std::string(kLibrary) + ",3";
    ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(own.c_str()),
                     static_cast<DWORD>(own.size() + 1));
    ::RegCloseKey(key);
    // Must stay in scope to the end of the test, because the icon copy is placed in this folder.
    test::TempDir dir;
    g_folder = dir.Path();

    ASSERT_NO_FATAL_FAILURE(Read(ClassFolder));
    EXPECT_EQ(ctx().object.iconIsClassLevel, 1);
    // Never changed: the class's own icon is the original.
    EXPECT_TRUE(EqualsNoCase(ctx().icons.originalPath, kLibrary)) << ctx().icons.originalPath;
    EXPECT_EQ(ctx().icons.originalIndex, 3);
    EXPECT_STREQ(ctx().icons.currentPath[0], "");

    ASSERT_NO_FATAL_FAILURE(Apply(kChoiceCustom, kLibrary, 5));
    ASSERT_NO_FATAL_FAILURE(Read(ClassFolder));
    EXPECT_EQ(ctx().object.iconIsClassLevel, 1);
    // The copy sits in the folder, as for any folder.
    EXPECT_TRUE(IsCopy(ctx().icons.storedPath, "desktop")) << ctx().icons.storedPath;
    EXPECT_STREQ(ctx().icons.currentPath[0], ctx().icons.storedPath);
    // Only after a change is the original marked as recorded; it still reads as index 3, not the 5
    // just applied.
    EXPECT_EQ(ctx().object.originalRecorded, 1);
    EXPECT_TRUE(EqualsNoCase(ctx().icons.originalPath, kLibrary)) << ctx().icons.originalPath;
    EXPECT_EQ(ctx().icons.originalIndex, 3);
    EXPECT_NE(ctx().icons.defaultIcon[1], nullptr);
    const std::string copy = ctx().icons.storedPath;

    ASSERT_NO_FATAL_FAILURE(Apply(kChoiceOriginal));
    ASSERT_NO_FATAL_FAILURE(Read(ClassFolder));
    // Going back to the original clears the record, yet the reading still yields index 3, and the
    // copy is deleted.
    EXPECT_EQ(ctx().object.originalRecorded, 0);
    EXPECT_TRUE(EqualsNoCase(ctx().icons.originalPath, kLibrary)) << ctx().icons.originalPath;
    EXPECT_EQ(ctx().icons.originalIndex, 3);
    EXPECT_FALSE(test::FileExists(copy));

    // Clean does not cover this class's keys, so the test removes them under both roots itself.
    test::DeleteKeyTree(HKEY_CURRENT_USER, userKey.c_str());
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, machineKey.c_str());
}

} // namespace
} // namespace pdl
