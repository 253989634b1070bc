// The engine's Win32 layer under Wine: copying icons into files of their own,
// group icons of real libraries, the 16-bit route and the engine's messages.
#include "imaging/icon_engine_win.h"

#include "imaging/group_icon.h"
#include "imaging/icon_library.h"
#include "tests/imaging/exe_builder.h"
#include "common/base/text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

using namespace pdl::imaging;
using pdl::test::Bytes;
using pdl::test::ReadFileBytes;
using pdl::test::WriteFileBytes;

namespace {

// One message the engine asked to show. The text is held as a std::string, so it stays valid after
// the pointer handed to Record has gone.
struct Shown {
    UINT id;
    std::string text;
    UINT flags;
    HWND owner;
};
// Global because the observer is a plain function with no context argument. SetUp empties it
// before each test, and tests that check several calls clear it between them.
std::vector<Shown> g_shown;

// Stands in as the message observer and answers IDOK, the result a box with just an OK button
// gives.
int Record(HWND owner, UINT id, const char* text, UINT flags) {
    g_shown.push_back({id, text, flags, owner});
    return IDOK;
}

// GetSystemDirectoryA gives the folder without a trailing backslash, so the separator is added
// here.
std::string SystemFile(const char* name) {
    char dir[MAX_PATH];
    GetSystemDirectoryA(dir, sizeof dir);
    return std::string(dir) + "\\" + name;
}

// Gives each test a zeroed context, the recording observer and a temporary folder. Tests work
// through Copy, Write and UseExtractorOf; whatever these leave in the context, a listing or an
// extractor, is given back by TearDown.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_shown.clear();
        SetEngineMessageObserver(Record);
        // The zeros matter to TearDown: a null extractor means there is nothing to release, and a
        // zeroed listing is what ReleaseIconListing16 gets from tests that list nothing.
        memset(&ctx_, 0, sizeof ctx_);
        // A made-up handle that belongs to no window of the test. It is there to be compared with
        // the owner that Record receives, so a test that opens a real box needs a real window
        // instead.
        ctx_.dialog.owner = reinterpret_cast<HWND>(0x1234);
        ctx_.dialog.displayIconSize = 32;
    }
    void TearDown() override {
        // Runs for tests that listed nothing and for one that has already released its listing, so
        // the release must accept an empty listing.
        ReleaseIconListing16(ctx_.picker.listing16);
        if (ctx_.object.desktopIconExtractor)
            ctx_.object.desktopIconExtractor->Release();
        // Comes last so that a message raised while the listing or the extractor is released still
        // reaches Record.
        SetEngineMessageObserver(nullptr);
    }
    // Uses EXPECT because a fatal gtest assertion cannot stand in a function that returns a value;
    // a failed write is reported and the test goes on.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
    // The destination goes in and comes out: the engine may change the ending of the name in the
    // buffer, for example from .ico to .ani, and the caller needs the name that was really used.
    bool Copy(const std::string& source, std::string& destination, int index = 0,
              bool hidden = false) {
        char buf[MAX_PATH];
        // Copies at most MAX_PATH - 1 characters and ends the buffer with a zero, so a longer path
        // would be cut, not overrun the buffer.
        lstrcpynA(buf, destination.c_str(), sizeof buf);
        const bool ok = CopyIconToFile(ctx_, source.c_str(), buf, index, hidden);
        destination = buf;
        return ok;
    }
    // The shell's icon extractor for a file, as the context-menu code obtains it.
    void UseExtractorOf(const std::string& path) {
        // The way to the extractor has four steps: the desktop folder parses the path into an item
        // list, the item list leads to the parent folder, and the parent hands out the extractor
        // for its child. A fatal assertion here leaves just this helper, not the calling test.
        IShellFolder* desktop = nullptr;
        ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        LPITEMIDLIST pidl = nullptr;
        ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, wide, nullptr, &pidl, nullptr), S_OK);
        IShellFolder* parent = nullptr;
        LPCITEMIDLIST child = nullptr;
        // The child returned here points into pidl and is not a copy, so pidl has to live until
        // GetUIObjectOf has been called.
        ASSERT_EQ(SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child),
                  S_OK);
        void* extractor = nullptr;
        // EXPECT and not ASSERT, so the releases below still run when the shell has no extractor;
        // the context then gets a null pointer.
        EXPECT_EQ(parent->GetUIObjectOf(nullptr, 1, &child, IID_IExtractIconA, nullptr, &extractor),
                  S_OK);
        // The reference passes to the context and is released in TearDown, so it must not be
        // released here.
        ctx_.object.desktopIconExtractor = static_cast<IExtractIconA*>(extractor);
        parent->Release();
        CoTaskMemFree(pidl);
        desktop->Release();
    }

    pdl::AppearanceContext ctx_;
    pdl::test::TempDir dir_;
};

// Builds a file of zeros with the three header words set: reserved, type and an image count of 1.
// There is no picture behind it, so it suits tests of header checks and whole-file copying, not of
// loading.
Bytes IconFileOfSize(size_t size, uint16_t reserved, uint16_t type) {
    Bytes b(size, 0);
    pdl::test::Put16(b, 0, reserved);
    pdl::test::Put16(b, 2, type);
    pdl::test::Put16(b, 4, 1);
    // Pins the length to the size asked for, because the 21- and 22-byte cases depend on the exact
    // byte count.
    b.resize(size);
    return b;
}

// Runs a table of small sources through Copy. A success must give a byte-for-byte copy with the
// right ending and attributes; a failure must leave no file, and a message just where the table
// names one.
TEST_F(EngineTest, IconFilesAreCopiedWholeAndOtherFilesReportedAsNoContainer) {
    // 24 bytes with RIFF at offset 0 and the form type ACON at offset 8. That is longer than the
    // 22-byte minimum, so where it is refused the cause is its kind and not its length.
    const Bytes riff = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O', 'N',
                        0,   0,   0,   0,   0, 0, 0, 0, 0,   0,   0,   0};
    // The sizes 21 and 22 sit on either side of the smallest icon file: a 6-byte header and one
    // 16-byte entry. The file that is too short fails silently, while wrong header words bring
    // message 2053. Each destination starts out as .ico, and destinationEnd is the ending expected
    // afterwards.
    struct Case {
        const char* what;
        Bytes source;
        bool animationCapable;
        bool ok;
        UINT message; // 0: none
        const char* destinationEnd;
    } cases[] = {
        {"22-byte icon file", IconFileOfSize(22, 0, 1), false, true, 0, ".ico"},
        {"21-byte file", IconFileOfSize(21, 0, 1), false, false, 0, ".ico"},
        {"reserved field not 0", IconFileOfSize(600, 1, 1), false, false, 2053, ".ico"},
        {"cursor file", IconFileOfSize(600, 0, 2), false, false, 2053, ".ico"},
        {"animated cursor where one may stand", riff, true, true, 0, ".ani"},
        {"animated cursor where none may stand", riff, false, false, 2053, ".ico"},
        {"icon file where an animated cursor may stand", IconFileOfSize(40, 0, 1), true, true, 0,
         ".ico"},
    };
    int n = 0;
    for (const Case& c : cases) {
        g_shown.clear();
        ctx_.object.animationCapable = c.animationCapable;
        // 7 is neither of the values checked below, so finding 0 or 1 proves that the call set the
        // flag itself, on failure too.
        ctx_.icons.animated[0] = 7;
        const std::string source = Write("source" + std::to_string(n) + ".bin", c.source);
        // Source and copy share the number, which goes up here after its second use. Each case
        // needs a new destination because an earlier copy is read-only and could refuse to be
        // replaced.
        std::string destination = dir_.File("copy" + std::to_string(n++) + ".ico");
        EXPECT_EQ(Copy(source, destination), c.ok) << c.what;
        EXPECT_TRUE(pdl::EndsWithNoCase(destination.c_str(), c.destinationEnd))
            << c.what << ": " << destination;
        // The flag becomes 1 for the animated cursor that was accepted and 0 in the other cases,
        // including the animated cursor that was refused.
        EXPECT_EQ(ctx_.icons.animated[0], std::string(c.destinationEnd) == ".ani" ? 1 : 0) << c.what;
        if (c.ok) {
            EXPECT_EQ(ReadFileBytes(destination), c.source) << c.what;
            // The mask includes the hidden bit, so the comparison shows both that read-only and
            // system are set and that hidden is not.
            const DWORD attributes = GetFileAttributesA(destination.c_str());
            EXPECT_EQ(attributes &
                          (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN),
                      DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM))
                << c.what;
        } else {
            EXPECT_EQ(GetFileAttributesA(destination.c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
        }
        if (c.message) {
            // Fatal, because the lines below read g_shown[0], which does not exist if nothing was
            // recorded.
            ASSERT_EQ(g_shown.size(), 1u) << c.what;
            EXPECT_EQ(g_shown[0].id, c.message);
            EXPECT_EQ(g_shown[0].text, "The file is not a valid icon file container.");
            // MB_ICONMASK leaves just the icon bits of the flags, so the buttons are not part of
            // this check.
            EXPECT_EQ(g_shown[0].flags & MB_ICONMASK, UINT(MB_ICONSTOP));
            EXPECT_EQ(g_shown[0].owner, ctx_.dialog.owner);
        } else {
            EXPECT_TRUE(g_shown.empty()) << c.what;
        }
    }
}

// Packaged icon files: entries with planes and bit count 0, a 256 x 256 PNG image.
TEST_F(EngineTest, PackagedIconFilesAreCopiedByteForByte) {
    for (const char* unixPath : {"/usr/lib/python3.11/idlelib/Icons/idle.ico",
                                 "/usr/share/nsis/Contrib/Graphics/Icons/nsis1-uninstall.ico",
                                 "/usr/share/nsis/Contrib/Graphics/Icons/modern-install.ico"}) {
        const std::string source = pdl::test::HostPath(unixPath);
        std::string destination = dir_.File("packaged.ico");
        // All passes use the same name, and the copy from the pass before is read-only and system.
        // The attributes have to be reset before DeleteFileA can remove it; on the first pass
        // there is no file and both calls simply fail.
        SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(destination.c_str());
        // The index 5 has no effect on a plain icon file: the file is copied whole, which the
        // comparison of all bytes shows.
        ASSERT_TRUE(Copy(source, destination, 5)) << unixPath;
        EXPECT_EQ(ReadFileBytes(destination), ReadFileBytes(source)) << unixPath;
        // Loading from the file gives an icon that the test owns, so it is destroyed below.
        HICON icon = static_cast<HICON>(
            LoadImageA(nullptr, destination.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
        EXPECT_NE(icon, nullptr) << unixPath;
        if (icon)
            DestroyIcon(icon);
    }
    EXPECT_TRUE(g_shown.empty());
}

// A source that cannot be opened makes the copy return false, but unlike a destination that cannot
// be created it is not reported to the user.
TEST_F(EngineTest, MissingSourceFailsWithoutAMessage) {
    std::string destination = dir_.File("x.ico");
    EXPECT_FALSE(Copy(dir_.File("absent.ico"), destination));
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(EngineTest, ReadOnlyDestinationCannotBeCreated) {
    const std::string source = Write("one.ico", IconFileOfSize(22, 0, 1));
    std::string destination = dir_.File("kept.ico");
    ASSERT_TRUE(Copy(source, destination));
    // Tries what the test relies on, that a read-only file refuses CREATE_ALWAYS. The probe passes
    // the attributes the file already has, since Windows also refuses CREATE_ALWAYS when an
    // existing system file is opened without its system attribute, and that would blur the answer.
    HANDLE probe = CreateFileA(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        PDL_SKIP_UNDER_WINE("this prefix lets read-only files be replaced (Wine run as root)");
    }
    // The first copy is read-only: copying over it fails until the caller removes it.
    g_shown.clear();
    EXPECT_FALSE(Copy(source, destination));
    // Just one message is expected: the failed creation must not be followed by a second one about
    // the container.
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].id, 2145u);
    EXPECT_EQ(g_shown[0].text,
              "Could not create supporting icon file:\r\n\r\n" + destination + ".");
    // MB_OK is 0, so this compares the whole flag word: message 2145 carries no icon, whereas 2053
    // carries the stop sign.
    EXPECT_EQ(g_shown[0].flags, UINT(MB_OK));
}

// A destination whose folder is missing cannot be created, whoever runs the test
// (a read-only file stops no root user; a missing folder stops everyone).
TEST_F(EngineTest, DestinationInAMissingFolderShows2145) {
    const std::string source = Write("one.ico", IconFileOfSize(22, 0, 1));
    // The message must be the same whether or not the copy was to be hidden.
    for (bool hidden : {false, true}) {
        g_shown.clear();
        std::string destination = dir_.File("no such folder\\sysicon4.ico");
        EXPECT_FALSE(Copy(source, destination, 0, hidden));
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].id, 2145u);
        EXPECT_EQ(g_shown[0].text,
                  "Could not create supporting icon file:\r\n\r\n" + destination + ".");
        EXPECT_EQ(g_shown[0].flags, UINT(MB_OK));
        // The same made-up handle that SetUp put in the context, so the message is owned by the
        // dialog's owner.
        EXPECT_EQ(g_shown[0].owner, reinterpret_cast<HWND>(0x1234));
        EXPECT_FALSE(pdl::test::FileExists(destination));
    }
    // The same for a group taken out of a program.
    g_shown.clear();
    std::string destination = dir_.File("missing\\shell.ico");
    // Index 3 is a group that exists in shell32.dll, as another test shows, so the failure comes
    // from the destination and not from the source.
    EXPECT_FALSE(Copy(SystemFile("shell32.dll"), destination, 3));
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].id, 2145u);
}

// The counterpart to the attribute check on ordinary copies, where the hidden bit has to be
// absent.
TEST_F(EngineTest, HiddenFlagAddsTheHiddenAttribute) {
    const std::string source = Write("one.ico", IconFileOfSize(22, 0, 1));
    std::string destination = dir_.File("hidden.ico");
    ASSERT_TRUE(Copy(source, destination, 0, true));
    EXPECT_TRUE(GetFileAttributesA(destination.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(EngineTest, ProgramGroupsBecomeIconFilesThatWindowsLoads) {
    const std::string shell32 = SystemFile("shell32.dll");
    // Group indexes count from 0. With 183 as the last group of this library, 184 below is the
    // first index beyond the end.
    for (int index : {0, 3, 183}) {
        std::string destination = dir_.File("shell" + std::to_string(index) + ".ico");
        ASSERT_TRUE(Copy(shell32, destination, index)) << index;
        const Bytes copy = ReadFileBytes(destination);
        // Checks the structure first, then lets LoadImageA decide whether the system can use the
        // file as well.
        ASSERT_TRUE(ValidateIconFile(copy.data(), copy.size())) << index;
        HICON icon = static_cast<HICON>(
            LoadImageA(nullptr, destination.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
        EXPECT_NE(icon, nullptr) << index;
        if (icon)
            DestroyIcon(icon);
    }
    std::string destination = dir_.File("beyond.ico");
    EXPECT_FALSE(Copy(shell32, destination, 184));
    ASSERT_EQ(g_shown.size(), 1u);
    // An index beyond the last group gives the same message as a file that is no icon container.
    EXPECT_EQ(g_shown[0].id, 2053u);
}

// Gathers resource names in the order in which the system lists them. A name may be a number
// packed into the pointer, which must not be read as a string; it is stored as text with a leading
// #, so the number 5 becomes #5.
BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
    auto* names = reinterpret_cast<std::vector<std::string>*>(param);
    names->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                          : name);
    // TRUE keeps the enumeration going; FALSE would end it after the first name.
    return TRUE;
}

// The 32 x 32 pixels of an icon, color and mask, as 32-bit rows.
std::vector<uint32_t> IconPixels(HICON icon) {
    std::vector<uint32_t> pixels;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return pixels;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    // A positive height means rows from the bottom up. The order does not matter here, since both
    // icons are read the same way.
    bmi.bmiHeader.biWidth = 32;
    bmi.bmiHeader.biHeight = 32;
    bmi.bmiHeader.biPlanes = 1;
    // At 32 bits GetDIBits needs no room for a color table behind the header, and the one-bit mask
    // also comes out as one value per pixel.
    bmi.bmiHeader.biBitCount = 32;
    HDC dc = GetDC(nullptr);
    // 2048 zeroed values: the first 1024 for the color bitmap, the other 1024 for the mask. A
    // monochrome icon has no color bitmap, and its first half stays zero.
    pixels.resize(2 * 32 * 32);
    if (info.hbmColor)
        GetDIBits(dc, info.hbmColor, 0, 32, pixels.data(), &bmi, DIB_RGB_COLORS);
    GetDIBits(dc, info.hbmMask, 0, 32, pixels.data() + 32 * 32, &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // GetIconInfo makes new bitmaps that belong to the caller, so both are deleted here. For a
    // monochrome icon the first handle is null and the call does nothing.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels;
}

// Windows' own loader, from the library's resources, draws the same icon as
// the icon file built from the same group.
TEST_F(EngineTest, IconFilesOfGroupsLoadLikeTheLibrarysOwnResources) {
    const std::string shell32 = SystemFile("shell32.dll");
    // Maps the library for its resources alone, without running its entry point.
    HMODULE module = LoadLibraryExA(shell32.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    std::vector<std::string> names;
    // 14 is the resource type of icon groups. The position in names is later used as the engine's
    // index, so both must count the groups in the same order.
    EnumResourceNamesA(module, MAKEINTRESOURCEA(14), CollectName,
                       reinterpret_cast<LONG_PTR>(&names));
    StdioSource source(shell32.c_str());
    // Fatal, because with different counts the same index could mean different groups in the two
    // lists.
    ASSERT_EQ(CountGroupIcons(source), static_cast<int>(names.size()));
    // Takes groups from the start, one from further in and the last one, whose index depends on
    // the count.
    for (size_t index : {size_t(0), size_t(1), size_t(2), size_t(50), names.size() - 1}) {
        std::string destination = dir_.File("g" + std::to_string(index) + ".ico");
        ASSERT_TRUE(Copy(shell32, destination, static_cast<int>(index)));
        // Undoes the form made by CollectName: #5 is cut to 5, turned into a number and packed
        // into a pointer again. Other names are passed as they are.
        const char* name = names[index][0] == '#'
                               ? MAKEINTRESOURCEA(std::stoi(names[index].substr(1)))
                               : names[index].c_str();
        HICON fromModule = static_cast<HICON>(LoadImageA(module, name, IMAGE_ICON, 32, 32, 0));
        HICON fromFile = static_cast<HICON>(
            LoadImageA(nullptr, destination.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
        ASSERT_NE(fromModule, nullptr) << names[index];
        ASSERT_NE(fromFile, nullptr) << names[index];
        // Compares color and mask together, so a difference in transparency is found even where
        // the colors agree.
        EXPECT_EQ(IconPixels(fromModule), IconPixels(fromFile)) << names[index];
        DestroyIcon(fromModule);
        DestroyIcon(fromFile);
    }
    FreeLibrary(module);
}

// The group tree cannot be followed, so the engine first reports the tree and then, having
// obtained no icon, the container. The order of the two records is part of the test.
TEST_F(EngineTest, DamagedResourceTreeShowsTheCascadeMessageThenNoContainer) {
    const Bytes image = pdl::test::MakeBitmapImage(16, 16, 4);
    // One group and one image, each with ID 1. The group's entry names image 1 and carries its
    // true size, so the tree is all that is wrong with the file.
    std::vector<pdl::test::ResourceItem> resources = {
        {14, "", 1, pdl::test::MakeGroupResource({{16, 16, 4, 1, uint32_t(image.size())}})},
        {3, "", 1, image}};
    // Set on the group and not on the image, so the walk to the group itself runs into the damage.
    resources[0].languageIsDirectory = true;
    const std::string source = Write("damaged.dll", pdl::test::BuildPe(resources));
    std::string destination = dir_.File("damaged.ico");
    EXPECT_FALSE(Copy(source, destination));
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].id, 2149u);
    EXPECT_EQ(g_shown[0].flags & MB_ICONMASK, UINT(MB_ICONSTOP));
    // Looks for one sentence, so the rest of the message may change without breaking the test.
    EXPECT_NE(g_shown[0].text.find("exceeds the cascade limits of this program."),
              std::string::npos);
    EXPECT_EQ(g_shown[1].id, 2053u);
}

// Takes group 1 once through a Windows handle and once through StdioSource, and expects the same
// icon file from both.
TEST_F(EngineTest, ExtractIconGroupMatchesTheCore) {
    const std::string shell32 = SystemFile("shell32.dll");
    IconFile viaHandle;
    HANDLE file = CreateFileA(shell32.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // ExtractIconGroup closes the handle, so the test must not use it afterwards; the CloseHandle
    // below is there to fail.
    ASSERT_TRUE(ExtractIconGroup(ctx_, file, 1, viaHandle));
    // The handle was taken over and closed.
    EXPECT_FALSE(CloseHandle(file));
    StdioSource source(shell32.c_str());
    IconFile viaCore;
    ASSERT_EQ(ExtractGroupIcon(source, 1, viaCore), GroupResult::Ok);
    // Fatal, because the memcmp below reads viaCore.Size() bytes from both buffers.
    ASSERT_EQ(viaHandle.Size(), viaCore.Size());
    EXPECT_EQ(memcmp(viaHandle.Data(), viaCore.Data(), viaCore.Size()), 0);
}

TEST_F(EngineTest, ExtractIconHandleAsksTheObjectsExtractor) {
    const std::string shell32 = SystemFile("shell32.dll");
    UseExtractorOf(shell32);
    ASSERT_NE(ctx_.object.desktopIconExtractor, nullptr);
    // This form takes the extractor and the icon size from the context, which is why
    // UseExtractorOf has to come first.
    HICON icon = ExtractIconHandle(ctx_, shell32.c_str(), 3);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    // A monochrome icon has no color bitmap, so its mask is measured instead.
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    // 32 is the displayIconSize that SetUp stored in the context.
    EXPECT_EQ(bm.bmWidth, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    // The form with explicit arguments gets no extractor here. It returns null, although the path
    // and index just worked with one.
    EXPECT_EQ(ExtractIconHandle(nullptr, shell32.c_str(), 3, 32), nullptr);
}

// A 16-bit icon library with two groups of three images each.
Bytes TwoGroupLibrary(std::vector<Bytes>& images) {
    // The first three images make up group 1 and the last three group 2. The final argument
    // differs in each call, and later checks compare whole images to tell which one was taken.
    images = {pdl::test::MakeBitmapImage(32, 32, 4, 1), pdl::test::MakeBitmapImage(16, 16, 4, 2),
              pdl::test::MakeBitmapImage(32, 32, 8, 3), pdl::test::MakeBitmapImage(48, 48, 8, 4),
              pdl::test::MakeBitmapImage(16, 16, 8, 5), pdl::test::MakeBitmapImage(32, 32, 1, 6)};
    // Builds a group entry from the image itself: b[4] and b[14] are the low bytes of the width
    // and bit count in its bitmap header. The width also serves as the height because all six
    // images are square. Image IDs start at 1, so entry(3) refers to ID 4.
    auto entry = [&](int i) {
        const Bytes& b = images[i];
        return pdl::test::GroupEntryItem{b[4], b[4], b[14], uint16_t(i + 1), uint32_t(b.size())};
    };
    std::vector<pdl::test::NeResourceItem> resources = {
        {14, 1, pdl::test::MakeGroupResource({entry(0), entry(1), entry(2)})},
        {14, 2, pdl::test::MakeGroupResource({entry(3), entry(4), entry(5)})}};
    // Stores the images under IDs 1 to 6, the same i + 1 that the group entries use; a different
    // numbering would leave the entries pointing at nothing.
    for (int i = 0; i < 6; ++i)
        resources.push_back({3, uint16_t(i + 1), images[i]});
    return pdl::test::BuildNe(resources);
}

TEST_F(EngineTest, SixteenBitLibraryIsListedAndItsGroupsAssembled) {
    std::vector<Bytes> images;
    const std::string library = Write("two.icl", TwoGroupLibrary(images));
    UseExtractorOf(library);
    // Returns the number of groups and fills the listing with its tables and a file of its own,
    // which the extraction below then works from.
    EXPECT_EQ(ListIconGroups16(ctx_.picker.listing16, library.c_str()), 2);
    auto* listing = static_cast<IconListing16*>(ctx_.picker.listing16.tables);
    ASSERT_NE(listing, nullptr);
    // Group records are counted per entry and not per group: 2 groups of 3 images give 6.
    EXPECT_EQ(listing->GroupRecordCount(), 6u);
    EXPECT_EQ(listing->ImageRecordCount(), 6u);
    ASSERT_TRUE(ctx_.picker.listing16.listingFile[0]);
    EXPECT_NE(GetFileAttributesA(ctx_.picker.listing16.listingFile), INVALID_FILE_ATTRIBUTES);

    // With a listing in the context the path is not used. Index 1 is the second group, so
    // images[3] to images[5] are expected in the file.
    HICON icon = ExtractIconHandle(ctx_, "ignored: the listing decides", 1);
    ASSERT_NE(icon, nullptr);
    DestroyIcon(icon);
    EXPECT_TRUE(pdl::EndsWithNoCase(ctx_.picker.listing16.extractionFile, "\\PDL-16Bit-Extract"));
    const Bytes extracted = ReadFileBytes(ctx_.picker.listing16.extractionFile);
    ASSERT_TRUE(ValidateIconFile(extracted.data(), extracted.size()));
    ASSERT_EQ(ReadU16(extracted.data() + 4), 3);
    // The first image starts after the 6-byte header and three 16-byte entries: 6 + 3 * 16 = 54.
    uint32_t offset = 54;
    for (int i = 0; i < 3; ++i) {
        // Entry i starts at 6 + 16 * i and keeps its image offset 12 bytes in, so for i = 1 it is
        // read at 34. Each offset must be the end of the image before, which leaves no gaps
        // between images.
        EXPECT_EQ(ReadU32(extracted.data() + 6 + 16 * i + 12), offset);
        EXPECT_EQ(
            Bytes(extracted.begin() + offset, extracted.begin() + offset + images[3 + i].size()),
            images[3 + i]);
        offset += uint32_t(images[3 + i].size());
    }

    // An ordinal without images writes an empty icon file and yields nothing.
    EXPECT_EQ(ExtractIcon16(ctx_.picker.listing16, ctx_.object.desktopIconExtractor, 32, 9),
              nullptr);
    // The extraction file has been written again, so this reads the new content and not the three
    // images from before.
    const Bytes empty = ReadFileBytes(ctx_.picker.listing16.extractionFile);
    // Just the header is left, with an image count of 0.
    ASSERT_EQ(empty.size(), 6u);
    EXPECT_EQ(ReadU16(empty.data() + 4), 0);

    // Copied before the release, so that the name is still at hand to check that the file is gone.
    const std::string listingFile = ctx_.picker.listing16.listingFile;
    // Drops the tables and deletes the listing file. TearDown releases the same listing once more.
    ReleaseIconListing16(ctx_.picker.listing16);
    EXPECT_EQ(ctx_.picker.listing16.tables, nullptr);
    EXPECT_EQ(GetFileAttributesA(listingFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(EngineTest, SixteenBitLibrariesAreCopiedByGroup) {
    std::vector<Bytes> images;
    const std::string library = Write("lib.icl", TwoGroupLibrary(images));
    std::string destination = dir_.File("second.ico");
    ASSERT_TRUE(Copy(library, destination, 1));
    const Bytes copy = ReadFileBytes(destination);
    ASSERT_TRUE(ValidateIconFile(copy.data(), copy.size()));
    EXPECT_EQ(ReadU16(copy.data() + 4), 3);
    // The third image of the second group must close the file, which shows both that index 1 took
    // the right group and that nothing follows the images.
    EXPECT_EQ(Bytes(copy.end() - images[5].size(), copy.end()), images[5]);
    // The display driver's one group holds a PNG image among its bitmaps.
    destination = dir_.File("display.ico");
    ASSERT_TRUE(Copy(SystemFile("display.drv"), destination, 0));
    HICON icon = static_cast<HICON>(
        LoadImageA(nullptr, destination.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
    EXPECT_NE(icon, nullptr);
    if (icon)
        DestroyIcon(icon);
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(EngineTest, ListingTellsSixteenBitFilesWithoutIconsFromOtherFiles) {
    const Bytes image = pdl::test::MakeBitmapImage(16, 16, 4);
    // Holds an image resource but no group, so it is a proper 16-bit file in which there is
    // nothing to list.
    const std::string noGroups = Write("plain.dll", pdl::test::BuildNe({{3, 1, image}}));
    // 0 means a 16-bit file without icon groups and -1 a file that is not 16-bit or cannot be
    // opened. Neither result shows a message.
    EXPECT_EQ(ListIconGroups16(ctx_.picker.listing16, noGroups.c_str()), 0);
    EXPECT_EQ(ctx_.picker.listing16.tables, nullptr);
    EXPECT_EQ(ListIconGroups16(ctx_.picker.listing16, SystemFile("shell32.dll").c_str()), -1);
    EXPECT_EQ(ListIconGroups16(ctx_.picker.listing16, dir_.File("absent.icl").c_str()), -1);
    EXPECT_EQ(ListIconGroups16(ctx_.picker.listing16, SystemFile("display.drv").c_str()), 1);
    auto* listing = static_cast<IconListing16*>(ctx_.picker.listing16.tables);
    ASSERT_NE(listing, nullptr);
    // One group with ten entries, since records count entries and not groups.
    EXPECT_EQ(listing->GroupRecordCount(), 10u);
    EXPECT_TRUE(g_shown.empty());
}

// The real box: captioned "Pictora", owned by the context's owner window.
DWORD WINAPI DismissPictoraBox(void* param) {
    // Points at a variable on the test's stack; the test waits for this thread before it reads the
    // result.
    auto* seen = static_cast<std::pair<HWND, std::string>*>(param);
    const DWORD start = GetTickCount();
    // Unsigned subtraction gives the right elapsed time even if the tick count wraps to 0 in
    // between.
    while (GetTickCount() - start < pdl::test::kHungMs) {
        // #32770 is the window class of standard dialogs, which message boxes use.
        HWND box = FindWindowA("#32770", "Pictora");
        if (box && IsWindowVisible(box)) { // shown once its texts are set
            char text[512] = "";
            // 0xFFFF is the control ID of the text in a message box.
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            seen->first = GetWindow(box, GW_OWNER);
            seen->second = text;
            // Does what a click on OK would do. It is posted and not sent, so this thread need not
            // wait for the box to handle it.
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(10);
    }
    // Reached when no box appeared in time. The pair then keeps its null window and empty text,
    // and the test's comparisons fail.
    return 1;
}

TEST_F(EngineTest, OutOfMemoryMessageBoxIsCaptionedPictoraAndOwned) {
    // With the observer removed the engine shows its real box.
    SetEngineMessageObserver(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PdlEngineTestOwner";
    RegisterClassA(&wc);
    // A real window, because a message box cannot be owned by the made-up handle in the context.
    // Without WS_VISIBLE it does not appear on the screen.
    HWND owner = CreateWindowA(wc.lpszClassName, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                               nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(owner, nullptr) << GetLastError();
    std::pair<HWND, std::string> seen{nullptr, ""};
    // Started before the box is opened, because ShowOutOfMemory returns after the box has been
    // closed and this thread is what closes it.
    HANDLE thread = CreateThread(nullptr, 0, DismissPictoraBox, &seen, 0, nullptr);
    ShowOutOfMemory(owner);
    // The thread must be done before seen is read and goes out of scope.
    WaitForSingleObject(thread, pdl::test::kHungMs);
    CloseHandle(thread);
    DestroyWindow(owner);
    EXPECT_EQ(seen.first, owner);
    EXPECT_EQ(seen.second, "Out of memory.  Could not complete the current operation.");
}

} // namespace
