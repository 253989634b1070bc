#include "config/icon_store_win.h"

#include <shlobj.h>

#include <cstring>

#include "imaging/icon_engine_win.h"
#include "tests/config/writer_test_support_win.h"

namespace pdl::test {
namespace {

using config::CopyMode;

class IconStore : public WriterTest {
protected:
    std::string Ini() const { return StoreFolder() + "\\pctdline.ini"; }
    void SetCounter(const char* section, const char* key, int n) {
        ::CreateDirectoryA(StoreFolder().c_str(), nullptr);
        ::WritePrivateProfileStringA(section, key, std::to_string(n).c_str(), Ini().c_str());
    }
    std::string Reserve(CopyMode mode, const std::string& folder = "") {
        char out[MAX_PATH];
        if (!config::ReserveCopyName(mode, folder.c_str(), out, sizeof out))
            return "<none>";
        return out;
    }
};

TEST_F(IconStore, SystemNumbering) {
    // A fresh store: the first name is 0 and the counter moves to 1.
    EXPECT_EQ(Reserve(CopyMode::System), StoreFolder() + "\\sysicon0.ico");
    EXPECT_EQ(ReadIni(Ini(), "sysicon", "LastSystemSuffix"), "1");

    // A number taken by a file of another extension is skipped.
    SetCounter("sysicon", "LastSystemSuffix", 5);
    WriteSmallIcon(StoreFolder() + "\\sysicon5.ani");
    EXPECT_EQ(Reserve(CopyMode::System), StoreFolder() + "\\sysicon6.ico");
    EXPECT_EQ(ReadIni(Ini(), "sysicon", "LastSystemSuffix"), "7");

    // Past 999 the search restarts once at 1.
    SetCounter("sysicon", "LastSystemSuffix", 999);
    WriteSmallIcon(StoreFolder() + "\\sysicon999.ico");
    EXPECT_EQ(Reserve(CopyMode::System), StoreFolder() + "\\sysicon1.ico");
    EXPECT_EQ(ReadIni(Ini(), "sysicon", "LastSystemSuffix"), "2");
}

TEST_F(IconStore, FolderCopiesShareOneCounter) {
    const std::string a = temp_.File("A"), b = temp_.File("B");
    ::CreateDirectoryA(a.c_str(), nullptr);
    ::CreateDirectoryA(b.c_str(), nullptr);
    SetCounter("desktop", "LastFolderSuffix", 7);
    EXPECT_EQ(Reserve(CopyMode::Folder, a), a + "\\desktop7.ico");
    EXPECT_EQ(Reserve(CopyMode::Folder, b), b + "\\desktop8.ico");
    EXPECT_EQ(ReadIni(Ini(), "desktop", "LastFolderSuffix"), "9");
    // The system counter is untouched.
    EXPECT_EQ(ReadIni(Ini(), "sysicon", "LastSystemSuffix"), "<none>");
}

TEST_F(IconStore, MachineStore) {
    char folder[MAX_PATH];
    ASSERT_TRUE(config::MachineStoreFolder(folder, sizeof folder));
    char out[MAX_PATH];
    ASSERT_TRUE(config::ReserveMachineCopyName(out, sizeof out));
    EXPECT_EQ(std::string(out).rfind(std::string(folder) + "\\machicon", 0), 0u) << out;
    EXPECT_NE(ReadIni(std::string(folder) + "\\pctdline.ini", "machicon", "LastMachineSuffix"),
              "<none>");
}

TEST_F(IconStore, InstalledCopiesAndTheirAttributes) {
    AppearanceContext ctx{};
    const std::string folder = temp_.File("F");
    ::CreateDirectoryA(folder.c_str(), nullptr);
    std::strcpy(ctx.object.objectPath, folder.c_str());

    char copy[MAX_PATH];
    ASSERT_TRUE(
        config::InstallIconCopy(ctx, CopyMode::System, icon_.c_str(), 0, copy, sizeof copy));
    EXPECT_EQ(ReadFileBytes(copy), SmallIcon());
    EXPECT_EQ(Attributes(copy) &
                  (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN),
              DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));

    char inFolder[MAX_PATH];
    ASSERT_TRUE(config::InstallIconCopy(ctx, CopyMode::Folder, icon_.c_str(), 0, inFolder,
                                        sizeof inFolder));
    EXPECT_EQ(std::string(inFolder), folder + "\\desktop0.ico");
    EXPECT_TRUE(Attributes(inFolder) & FILE_ATTRIBUTE_HIDDEN);

    // Deleting clears the read-only mark first; a missing file is no failure.
    EXPECT_TRUE(config::DeleteIconCopy(copy));
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(config::DeleteIconCopy(copy));

    // A source that cannot be copied leaves an empty path; the number stays used.
    char failed[MAX_PATH] = "x";
    EXPECT_FALSE(config::InstallIconCopy(ctx, CopyMode::System, temp_.File("missing.ico").c_str(),
                                         0, failed, sizeof failed));
    EXPECT_STREQ(failed, "");
}

// Only a file named as a copy and lying in one of the places copies are made is
// ours; the name alone, or the place alone, never is.
TEST_F(IconStore, OwnCopiesByNameAndPlace) {
    char machine[MAX_PATH] = "";
    ASSERT_TRUE(config::MachineStoreFolder(machine, sizeof machine));
    const std::string store = StoreFolder();
    const std::string folder = temp_.File("Album");
    const std::string user = temp_.File("icons");
    struct Case {
        std::string path;
        std::string ownFolder; // empty: none
        bool ours;
    } cases[] = {
        {store + "\\sysicon3.ico", "", true},
        {store + "\\sysicon3.ani", "", true},
        {std::string(machine) + "\\machicon0.ico", "", true},
        {store + "\\mine.ico", "", false},          // the user's, in the store
        {user + "\\sysicon7.ico", "", false},       // the user's, named like ours
        {store + "\\..\\sysicon7.ico", "", false},  // beside the store, not in it
        {store + "\\sub\\sysicon7.ico", "", false}, // below it
        {folder + "\\desktop1.ico", "", false},     // no record says we wrote it
        {folder + "\\desktop1.ico", folder, true},  // the folder's own copy
        {folder + "\\desktop1.ico", folder + "\\", true},
        {folder + "\\holiday.ico", folder, false},
        {folder + "\\x\\desktop1.ico", folder, false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            config::IsOwnCopy(c.path.c_str(), c.ownFolder.empty() ? nullptr : c.ownFolder.c_str()),
            c.ours)
            << c.path << " in " << c.ownFolder;

    // Deleting refuses anything that is not ours and leaves it as it was.
    ::CreateDirectoryA(user.c_str(), nullptr);
    const std::string mine = WriteSmallIcon(user + "\\sysicon7.ico");
    EXPECT_FALSE(config::DeleteIconCopy(mine.c_str()));
    EXPECT_EQ(ReadFileBytes(mine), SmallIcon());
}

TEST_F(IconStore, ExpandsEnvironmentBeforeDeleting) {
    char copy[MAX_PATH];
    AppearanceContext ctx{};
    ASSERT_TRUE(
        config::InstallIconCopy(ctx, CopyMode::System, icon_.c_str(), 0, copy, sizeof copy));
    char local[MAX_PATH];
    ASSERT_TRUE(
        ::GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local) ||
        ::SetEnvironmentVariableA(
            "LOCALAPPDATA", StoreFolder().substr(0, StoreFolder().find("\\Pictora")).c_str()));
    ::GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local);
    std::string path = copy;
    ASSERT_EQ(path.rfind(local, 0), 0u) << path;
    EXPECT_TRUE(
        config::DeleteIconCopy(("%LOCALAPPDATA%" + path.substr(std::strlen(local))).c_str()));
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);
}

// The engine's own copier, where a copy cannot replace a read-only file (two
// processes that reserved the same number).
TEST_F(IconStore, ReadOnlyDestinationShows2145) {
    AppearanceContext probe{};
    char dest[MAX_PATH];
    std::strcpy(dest, temp_.File("probe.ico").c_str());
    const bool engineCopies = imaging::CopyIconToFile(probe, icon_.c_str(), dest, 0, false);
    ShownMessages().clear();
    if (!engineCopies)
        GTEST_SKIP() << "the engine's icon copier is not available in this build";
    const std::string taken = temp_.File("taken.ico");
    WriteSmallIcon(taken);
    ::SetFileAttributesA(taken.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    HANDLE probeWrite =
        ::CreateFileA(taken.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probeWrite != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probeWrite);
        PDL_SKIP_UNDER_WINE("this prefix lets read-only files be replaced (Wine run as root)");
    }
    std::strcpy(dest, taken.c_str());
    EXPECT_FALSE(imaging::CopyIconToFile(probe, icon_.c_str(), dest, 0, false));
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].id, 2145u);
    EXPECT_NE(ShownMessages()[0].text.find(taken), std::string::npos);
    EXPECT_EQ(ShownMessages()[0].caption, "Pictora");
}

} // namespace
} // namespace pdl::test

namespace pdl::test {
namespace {

// An animated cursor: copied whole as ".ani" for an object that can animate on the
// desktop; for any other object it is no icon container (message 2053).
TEST_F(IconStore, AnimatedCursorCopies) {
    const std::string ani = temp_.File("busy.ani");
    const std::string riff = std::string("RIFF\x10\0\0\0ACONanih", 16) + std::string(8, '\0');
    WriteFileBytes(ani, std::vector<unsigned char>(riff.begin(), riff.end()));

    AppearanceContext ctx{};
    ctx.object.animationCapable = 1;
    char copy[MAX_PATH];
    ASSERT_TRUE(config::InstallIconCopy(ctx, CopyMode::System, ani.c_str(), 0, copy, sizeof copy));
    EXPECT_EQ(std::string(copy), StoreFolder() + "\\sysicon0.ani");
    EXPECT_EQ(ctx.icons.animated[0], 1);
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(ani));

    ctx.object.animationCapable = 0;
    EXPECT_FALSE(config::InstallIconCopy(ctx, CopyMode::System, ani.c_str(), 0, copy, sizeof copy));
    EXPECT_EQ(ctx.icons.animated[0], 0);
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].id, 2053u);
    // A refused container takes no number.
    EXPECT_EQ(ReadIni(StoreFolder() + "\\pctdline.ini", "sysicon", "LastSystemSuffix"), "1");
}

} // namespace
} // namespace pdl::test
