// Group icons of real programs and libraries against an independent extractor,
// and the edge cases of the resource tree on small generated files.
#include "imaging/group_icon.h"

#include "tests/imaging/exe_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace pdl::imaging;
using pdl::test::ReadFileBytes;

namespace {

// The groups that wrestool lists, in directory order: its name and language, and
// the file it extracts the group to.
struct ToolGroup {
    // The text after --name= with its quotes removed; a numbered group is bare digits here, while
    // GroupIconName puts a # before them.
    std::string name;
    // The full path expected for the first listed language of the group, for example
    // dir/user32.dll_14_100_1033.ico. Nothing checks here that the file exists; the comparison
    // falls back to the alternative when it reads as empty.
    std::string file;
    std::string alternative; // wrestool leaves the language out of some names
};

// Collects what the command writes to standard output. The exit status is dropped, so a command
// that cannot start and one that prints nothing both give an empty string;
// ExpectGroupsMatchWrestool catches either by asserting that the group list is not empty.
std::string RunCapture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// The shell returns a nonzero status when it cannot find the command, so a missing tool and a
// failing one both count as absent. Callers turn that into a skip.
bool HaveWrestool() {
    return std::system("wrestool --version >/dev/null 2>&1") == 0;
}

// Lists the groups first and then extracts them all in one run, working out the output file names
// from the listing instead of searching the directory. Both paths go between single quotes in a
// shell command, so neither may contain a single quote itself.
std::vector<ToolGroup> ExtractWithWrestool(const std::string& path, const std::string& dir) {
    std::vector<ToolGroup> groups;
    const std::string list = RunCapture("wrestool -l -t14 '" + path + "' 2>/dev/null");
    // For a path without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path
    // becomes the base name.
    std::string base = path.substr(path.rfind('/') + 1);
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find('\n', pos);
        // A last line without a newline still has to be parsed; pos then ends up past the list and
        // stops the loop.
        if (end == std::string::npos)
            end = list.size();
        const std::string line = list.substr(pos, end - pos);
        pos = end + 1;
        const size_t n = line.find("--name=");
        const size_t l = line.find("--language=");
        if (n == std::string::npos)
            continue; // 16-bit files have no languages
        // The count is the distance to the next space less the 7 characters of --name=. In
        // "--type=14 --name=100 --language=1033" n is 10 and the space is at 20, so 20 - 10 - 7 =
        // 3 characters, "100". Without a space the count is huge and substr stops at the end of
        // the line.
        std::string name = line.substr(n + 7, line.find(' ', n) - n - 7);
        // Named groups come quoted: 'ZED' has 5 characters, and 3 from position 1 give ZED. The
        // size test keeps size - 2 from wrapping.
        if (name.size() >= 2 && name.front() == '\'')
            name = name.substr(1, name.size() - 2);
        // A line without a language gives an empty one, so the first path ends in "_.ico" and the
        // alternative has neither underscore nor language.
        const std::string lang =
            l == std::string::npos ? "" : line.substr(l + 11, line.find(' ', l) - l - 11);
        // Compares with the last kept group alone, so it relies on the languages of one group
        // being listed next to each other. The first language listed is the one kept, and the list
        // then has one element per group, which is what CountGroupIcons is compared with.
        if (!groups.empty() && groups.back().name == name)
            continue; // a further language of the same group
        groups.push_back({name, dir + "/" + base + "_14_" + name + "_" + lang + ".ico",
                          dir + "/" + base + "_14_" + name + ".ico"});
    }
    // The status is ignored here because a failed extraction shows up later, as an expected file
    // of length 0.
    std::system(("wrestool -x -t14 -o '" + dir + "' '" + path + "' >/dev/null 2>&1").c_str());
    return groups;
}

// wrestool may append a tail; the icon file proper is the directory plus images.
size_t IconFileLength(const std::vector<unsigned char>& ico) {
    // The image count is at offset 4, so fewer than 6 bytes cannot be read as a header. The 0
    // returned for them, and for a file that was not found, trips the caller's ASSERT_GT.
    if (ico.size() < 6)
        return 0;
    // The length is 6 bytes of header, 16 per entry and the sizes stored at offset 8 of the
    // entries. Two images of 744 and 296 bytes give 6 + 32 + 744 + 296 = 1078.
    const size_t count = ReadU16(ico.data() + 4);
    size_t total = 6 + 16 * count;
    // The second condition keeps the read of entry i inside a file whose count promises more
    // entries than it holds.
    for (size_t i = 0; i < count && 6 + 16 * i + 16 <= ico.size(); ++i)
        total += ReadU32(ico.data() + 6 + 16 * i + 8);
    return total;
}

// Compares count, names and icon bytes of a file's groups with the tool's, index by index, so both
// sides must use the same directory order. The ASSERT and GTEST_SKIP macros return from this
// helper alone; a caller with code after the call goes on running.
void ExpectGroupsMatchWrestool(const std::string& path) {
    if (!pdl::test::FileExists(path))
        GTEST_SKIP() << path << " is not installed";
    if (!HaveWrestool())
        GTEST_SKIP() << "wrestool (icoutils) is not installed";
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dirTemplate[] = "/tmp/pdl-wrestool-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::vector<ToolGroup> groups = ExtractWithWrestool(path, dir);
    ASSERT_FALSE(groups.empty());

    StdioSource source(path.c_str());
    ASSERT_TRUE(source.IsOpen());
    EXPECT_EQ(CountGroupIcons(source), static_cast<int>(groups.size()));
    for (size_t i = 0; i < groups.size(); ++i) {
        std::vector<unsigned char> expected = ReadFileBytes(groups[i].file);
        if (expected.empty())
            expected = ReadFileBytes(groups[i].alternative);
        const size_t length = IconFileLength(expected);
        ASSERT_GT(length, 0u) << groups[i].file;
        char name[64];
        // Names are cut to the buffer, so a group name longer than 63 characters would come back
        // shortened and not match the listed one.
        ASSERT_TRUE(GroupIconName(source, static_cast<int>(i), name, sizeof name));
        // A name made of digits alone is taken for a numeric id and compared as "#100"; any other
        // character makes it a string name, compared as it stands.
        const bool numbered = groups[i].name.find_first_not_of("0123456789") == std::string::npos;
        EXPECT_EQ(name, numbered ? "#" + groups[i].name : groups[i].name);
        IconFile ours;
        ASSERT_EQ(ExtractGroupIcon(source, static_cast<int>(i), ours), GroupResult::Ok)
            << "group " << groups[i].name;
        // Must come before the byte comparison, which takes exactly this many bytes from both
        // files. Whatever the tool appended after that length is left out.
        ASSERT_EQ(ours.Size(), length) << "group " << groups[i].name;
        EXPECT_EQ(std::vector<unsigned char>(ours.Data(), ours.Data() + ours.Size()),
                  std::vector<unsigned char>(expected.begin(), expected.begin() + length))
            << "group " << groups[i].name;
        EXPECT_TRUE(ValidateIconFile(ours.Data(), ours.Size()));
    }
    // The number of groups is the first index out of range, so this checks the boundary itself.
    IconFile beyond;
    EXPECT_EQ(ExtractGroupIcon(source, static_cast<int>(groups.size()), beyond),
              GroupResult::Failed);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The parameter is the path of an installed program or library. The fixture has no state, since
// each instance makes its own temporary directory and source.
class RealExecutables : public ::testing::TestWithParam<const char*> {};

TEST_P(RealExecutables, EveryGroupMatchesWrestool) {
    ExpectGroupsMatchWrestool(GetParam());
}

// The 16-bit display driver of a Wine prefix: one group of ten images, one a PNG.
TEST(RealExecutables16, DisplayDriverMatchesWrestool) {
    // Without the variable the path starts at the current directory, so the test finds the prefix
    // when it is run from the root of the source tree.
    const char* source = std::getenv("PDL_SOURCE_DIR");
    const std::string path = std::string(source ? source : ".") +
                             "/build/win32/wine/template/drive_c/windows/system32/display.drv";
    if (!pdl::test::FileExists(path))
        GTEST_SKIP() << "no Wine prefix of the Windows tree at " << path;
    ExpectGroupsMatchWrestool(path);
    // Opened again because the helper keeps its source to itself. These checks need no external
    // tool and also run when the helper skipped, as the skip ends the helper and not this test.
    StdioSource file(path.c_str());
    IconFile group;
    ASSERT_EQ(ExtractGroupIcon(file, 0, group), GroupResult::Ok);
    EXPECT_EQ(group.Count(), 10);
    int png = 0;
    for (size_t i = 0; i < group.Count(); ++i) {
        IconImage image;
        ASSERT_TRUE(GetIconImage(group.Data(), group.Size(), i, image));
        png += image.IsPng();
    }
    EXPECT_EQ(png, 1);
}

// These have to stay string literals: the paths below are formed by joining adjacent literals at
// compile time. RealCursorsMatchWrestool uses the first one too.
#define WINE32 "/usr/lib/i386-linux-gnu/wine/i386-windows/"
#define WINE64 "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/"
// Each path becomes a test of its own, so a file that is not installed skips one instance and
// leaves the others running.
INSTANTIATE_TEST_SUITE_P(Wine, RealExecutables,
                         ::testing::Values(WINE32 "shell32.dll", WINE64 "shell32.dll",
                                           WINE32 "comdlg32.dll", WINE64 "comdlg32.dll",
                                           WINE32 "user32.dll", WINE32 "comctl32.dll",
                                           WINE64 "regedit.exe", WINE32 "taskmgr.exe",
                                           WINE32 "winecfg.exe",
                                           "/usr/share/nsis/Stubs/bzip2-x86-ansi",
                                           "/usr/share/nsis/Stubs/bzip2-amd64-unicode",
                                           "/usr/share/nsis/Stubs/zlib-x86-ansi"));

} // namespace

namespace {

using pdl::test::BuildNe;
using pdl::test::BuildPe;
using pdl::test::Bytes;
using pdl::test::GroupEntryItem;
using pdl::test::MakeBitmapImage;
using pdl::test::MakeGroupResource;
using pdl::test::MakePngImage;
using pdl::test::NeResourceItem;
using pdl::test::PeOptions;
using pdl::test::ResourceItem;

// Reads through a fresh source on each call, so nothing learned about the file carries over to the
// next. The index is zero-based, in directory order with named groups first.
GroupResult Extract(const Bytes& file, int index, IconFile& out) {
    MemorySource source(file.data(), file.size());
    return ExtractGroupIcon(source, index, out);
}

// The tests below rely on two different answers for "nothing here": 0 for an executable without
// groups, and -1 for data that is no executable.
int Count(const Bytes& file) {
    MemorySource source(file.data(), file.size());
    return CountGroupIcons(source);
}

// The library of the examples: a first group of 32x32x4, 16x16x4 and 32x32x8.
struct Library {
    // The image at index i is stored under icon id i + 1 in both kinds of file, and Entries names
    // the same ids. Keep the three in step when adding an image.
    Bytes images[3] = {MakeBitmapImage(32, 32, 4, 1), MakeBitmapImage(16, 16, 4, 2),
                       MakeBitmapImage(32, 32, 8, 3)};
    // Each row is width, height, bits per pixel, icon id and byte size. The size is taken from the
    // image itself, so the entries agree with the icon resources unless a test changes them.
    std::vector<GroupEntryItem> Entries() const {
        return {{32, 32, 4, 1, uint32_t(images[0].size())},
                {16, 16, 4, 2, uint32_t(images[1].size())},
                {32, 32, 8, 3, uint32_t(images[2].size())}};
    }
    // Gives group 100 with all three images, 101 with the second and 102 with the third, then the
    // icons. The order matters: the cascade limit test damages elements by position, 0 being group
    // 100 and 3 the first icon.
    std::vector<ResourceItem> Resources() const {
        std::vector<ResourceItem> r;
        r.push_back({14, "", 100, MakeGroupResource(Entries())});
        r.push_back({14, "", 101, MakeGroupResource({Entries()[1]})});
        r.push_back({14, "", 102, MakeGroupResource({Entries()[2]})});
        for (int i = 0; i < 3; ++i)
            r.push_back({3, "", uint16_t(i + 1), images[i]});
        return r;
    }
    // The second group takes icons 1 and 3 and leaves out 2, so a reader that matched images by
    // position instead of by id would return the wrong one.
    std::vector<NeResourceItem> NeResources() const {
        std::vector<NeResourceItem> r;
        r.push_back({14, 100, MakeGroupResource(Entries())});
        r.push_back({14, 101, MakeGroupResource({Entries()[0], Entries()[2]})});
        for (int i = 0; i < 3; ++i)
            r.push_back({3, uint16_t(i + 1), images[i]});
        return r;
    }
};

// Checks that the file holds exactly these images, in this order and packed without gaps. The
// expected offset starts after the directory, 6 + 3 * 16 = 54 for three images, and moves on by
// the size of each image.
void ExpectImages(const IconFile& file, const std::vector<Bytes>& images) {
    // Has to stop the helper on a mismatch, because the loop below indexes the file by the number
    // of expected images.
    ASSERT_EQ(file.Count(), images.size());
    ASSERT_TRUE(ValidateIconFile(file.Data(), file.Size()));
    size_t offset = 6 + 16 * images.size();
    for (size_t i = 0; i < images.size(); ++i) {
        IconImage image;
        ASSERT_TRUE(GetIconImage(file.Data(), file.Size(), i, image));
        EXPECT_EQ(image.entry.imageOffset, offset) << "image " << i;
        EXPECT_EQ(Bytes(image.data, image.data + image.size), images[i]) << "image " << i;
        offset += images[i].size();
    }
    // After the last image the running offset must equal the file size, so stray bytes at the end
    // fail too.
    EXPECT_EQ(file.Size(), offset);
}

// Runs the same three images through a 32-bit PE, a 64-bit PE and an NE file. The results must be
// alike although the containers store their resource tables in different ways.
TEST(GroupIconTest, ImagesFollowTheDirectoryInGroupOrder) {
    Library lib;
    for (bool is64 : {false, true}) {
        PeOptions options;
        options.is64 = is64; // a 64-bit file takes its resource address from +152
        const Bytes pe = BuildPe(lib.Resources(), options);
        EXPECT_EQ(Count(pe), 3);
        IconFile file;
        ASSERT_EQ(Extract(pe, 0, file), GroupResult::Ok);
        ExpectImages(file, {lib.images[0], lib.images[1], lib.images[2]});
        IconDirEntry first;
        ASSERT_TRUE(file.Entry(0, first));
        EXPECT_EQ(first.imageOffset, 54u);
        EXPECT_EQ(first.width, 32);
        EXPECT_EQ(first.bitCount, 4);
        // The IconFile still holds the three images of group 0; the result must replace them, not
        // add to them. Index 2 is group 102.
        ASSERT_EQ(Extract(pe, 2, file), GroupResult::Ok);
        ExpectImages(file, {lib.images[2]});
    }
    const Bytes ne = BuildNe(lib.NeResources());
    EXPECT_EQ(Count(ne), 2);
    IconFile file;
    ASSERT_EQ(Extract(ne, 0, file), GroupResult::Ok);
    ExpectImages(file, {lib.images[0], lib.images[1], lib.images[2]});
    ASSERT_EQ(Extract(ne, 1, file), GroupResult::Ok);
    ExpectImages(file, {lib.images[0], lib.images[2]});
}

TEST(GroupIconTest, NamedGroupsCountBeforeNumberedOnes) {
    Library lib;
    auto resources = lib.Resources();
    // Added last, yet it must be listed first. That moves group 100 from index 0 to index 1, which
    // both the names and the extractions below confirm.
    resources.push_back({14, "ZED", 0, MakeGroupResource({lib.Entries()[1]})});
    const Bytes pe = BuildPe(resources);
    MemorySource source(pe.data(), pe.size());
    char name[8];
    ASSERT_TRUE(GroupIconName(source, 0, name, sizeof name));
    EXPECT_STREQ(name, "ZED");
    ASSERT_TRUE(GroupIconName(source, 1, name, sizeof name));
    EXPECT_STREQ(name, "#100");
    // Three numbered groups and one named make four, so the valid indexes are 0 to 3.
    EXPECT_FALSE(GroupIconName(source, 4, name, sizeof name));
    // Three bytes leave room for two characters and the terminator. The call still reports success
    // when it cuts a name.
    ASSERT_TRUE(GroupIconName(source, 0, name, 3));
    EXPECT_STREQ(name, "ZE"); // cut to the buffer
    IconFile file;
    ASSERT_EQ(Extract(pe, 0, file), GroupResult::Ok);
    ExpectImages(file, {lib.images[1]});
    ASSERT_EQ(Extract(pe, 1, file), GroupResult::Ok);
    EXPECT_EQ(file.Count(), 3);
}

TEST(GroupIconTest, PngImagesPassUnchanged) {
    const Bytes png = MakePngImage();
    const Bytes bmp = MakeBitmapImage(16, 16, 32);
    // The PNG entry has 0 for width and height, the way a one-byte field of the icon format writes
    // 256. Its image must still be found by id and copied byte for byte.
    const auto group = MakeGroupResource(
        {{0, 0, 32, 1, uint32_t(png.size())}, {16, 16, 32, 2, uint32_t(bmp.size())}});
    IconFile file;
    ASSERT_EQ(Extract(BuildPe({{14, "", 1, group}, {3, "", 1, png}, {3, "", 2, bmp}}), 0, file),
              GroupResult::Ok);
    ExpectImages(file, {png, bmp});
    ASSERT_EQ(Extract(BuildNe({{14, 1, group}, {3, 1, png}, {3, 2, bmp}}), 0, file),
              GroupResult::Ok);
    ExpectImages(file, {png, bmp});
}

// The reader expects type, name and language levels to be directories and the level after them to
// be data. Each case breaks that at one level on the path of group 0, whose first entry uses the
// icon at resource index 3, and must give CascadeLimit instead of the plain Failed.
TEST(GroupIconTest, ResourceTreeOfAnotherShapeHitsTheCascadeLimit) {
    Library lib;
    struct Case {
        const char* what;
        int damaged; // resource index: 0 the group, 3 the first icon
        bool languageIsDirectory, nameIsData, typeIsData;
    } cases[] = {
        {"group language level is a directory", 0, true, false, false},
        {"group name level is data", 0, false, true, false},
        {"icon language level is a directory", 3, true, false, false},
        {"icon name level is data", 3, false, true, false},
        {"group type is data", -1, false, false, true},
    };
    for (const Case& c : cases) {
        auto resources = lib.Resources();
        // The case with -1 damages no single resource; its damage is set through the build options
        // below, and -1 must not be used as an index.
        if (c.damaged >= 0) {
            resources[c.damaged].languageIsDirectory = c.languageIsDirectory;
            resources[c.damaged].nameIsData = c.nameIsData;
        }
        PeOptions options;
        options.typeIsData = c.typeIsData;
        IconFile file;
        EXPECT_EQ(Extract(BuildPe(resources, options), 0, file), GroupResult::CascadeLimit)
            << c.what;
        EXPECT_TRUE(file.Empty()) << c.what;
    }
}

// Each row must end in Failed and not in CascadeLimit: the tree has a proper shape, or the data is
// no executable at all, and what is absent or unusable is the index, a type, the sizes or the
// images.
TEST(GroupIconTest, FailsCleanlyWithoutAGroupToBuild) {
    Library lib;
    const Bytes png = MakePngImage();
    const Bytes bmp = MakeBitmapImage(16, 16, 8);
    // One entry over the limit, as groups of kMaxGroupImages entries are accepted in a later test.
    // All of them name an icon that exists, so the count alone is the reason to refuse.
    std::vector<GroupEntryItem> tooMany(33, {16, 16, 8, 1, uint32_t(bmp.size())});
    // As long as the bitmap, so that the sizes in the group still fit and the content alone
    // decides.
    Bytes notImage(bmp.size(), 0x11);
    PeOptions noResources;
    noResources.noResources = true;
    struct Case {
        const char* what;
        Bytes file;
        int index;
    } cases[] = {
        {"index beyond the groups", BuildPe(lib.Resources()), 5},
        {"negative index", BuildPe(lib.Resources()), -1},
        {"no resources at all", BuildPe(lib.Resources(), noResources), 0},
        {"no group type", BuildPe({{3, "", 1, bmp}}), 0},
        {"no icon type",
         BuildPe({{14, "", 1, MakeGroupResource({{16, 16, 8, 1, uint32_t(bmp.size())}})}}), 0},
        {"sizes add up to 0",
         BuildPe({{14, "", 1, MakeGroupResource({{16, 16, 8, 1, 0}})}, {3, "", 1, bmp}}), 0},
        {"more than 32 entries",
         BuildPe({{14, "", 1, MakeGroupResource(tooMany)}, {3, "", 1, bmp}}), 0},
        {"image neither bitmap nor PNG",
         BuildPe({{14, "", 1, MakeGroupResource({{16, 16, 8, 1, uint32_t(bmp.size())}})},
                  {3, "", 1, notImage}}),
         0},
        {"every icon resource missing",
         BuildPe({{14, "", 1, MakeGroupResource({{16, 16, 8, 7, uint32_t(bmp.size())}})},
                  {3, "", 1, bmp}}),
         0},
        {"NE index beyond the groups", BuildNe(lib.NeResources()), 2},
        {"NE without groups", BuildNe({{3, 1, bmp}}), 0},
        {"NE image neither bitmap nor PNG",
         BuildNe({{14, 1, MakeGroupResource({{16, 16, 8, 1, uint32_t(notImage.size())}})},
                  {3, 1, notImage}}),
         0},
        {"NE group larger than the file",
         BuildNe({{14, 1, MakeGroupResource({{16, 16, 8, 1, 0x7FFFFFF0u}})}, {3, 1, bmp}}), 0},
        {"not an executable", Bytes(2048, 0), 0},
    };
    for (const Case& c : cases) {
        IconFile file;
        EXPECT_EQ(Extract(c.file, c.index, file), GroupResult::Failed) << c.what;
    }
    // An executable with icons but no groups is readable and counts 0; data that is no executable
    // gives -1. Callers can tell the two apart.
    EXPECT_EQ(Count(BuildNe({{3, 1, bmp}})), 0);
    EXPECT_EQ(Count(BuildPe({{3, "", 1, bmp}})), 0);
    EXPECT_EQ(Count(Bytes(2048, 0)), -1);
}

TEST(GroupIconTest, MissingOrOversizedIconResourcesKeepTheFileConsistent) {
    const Bytes small = MakeBitmapImage(16, 16, 4);
    const Bytes big = MakeBitmapImage(32, 32, 8);
    // Entry 1 names an icon that does not exist: it is dropped. Entry 2 says its
    // image is 10 bytes, but its resource is larger: the whole resource is kept.
    const auto group = MakeGroupResource(
        {{16, 16, 4, 1, uint32_t(small.size())}, {48, 48, 8, 9, 500}, {32, 32, 8, 2, 10}});
    IconFile file;
    ASSERT_EQ(Extract(BuildPe({{14, "", 1, group}, {3, "", 1, small}, {3, "", 2, big}}), 0, file),
              GroupResult::Ok);
    // The group lists three entries, but the directory must be written for the two that remain:
    // the first image then starts at 6 + 2 * 16 = 38, not at 54.
    ExpectImages(file, {small, big});
}

// Success is allowed, because a cut beyond everything that group 0 needs does no harm to it. What
// must not happen is an Ok with an icon file that does not validate.
TEST(GroupIconTest, EveryTruncationFailsCleanly) {
    Library lib;
    for (const Bytes& whole : {BuildPe(lib.Resources()), BuildNe(lib.NeResources())}) {
        // Starts with an empty file. As 7 is odd, the cuts shift through the different alignments
        // and fall inside fields as well as between them.
        for (size_t cut = 0; cut < whole.size(); cut += 7) {
            // A copy of just the first bytes, so that the source has no length to report beyond
            // the cut.
            Bytes part(whole.begin(), whole.begin() + cut);
            IconFile file;
            const GroupResult r = Extract(part, 0, file);
            if (r == GroupResult::Ok) {
                EXPECT_TRUE(ValidateIconFile(file.Data(), file.Size())) << cut;
            }
        }
    }
}

TEST(GroupIconTest, HostileDirectoriesFailWithoutReadingOutside) {
    Library lib;
    const Bytes pe = BuildPe(lib.Resources());
    // File offset of the resource root directory in the files BuildPe makes. The root has its
    // numbered count at +14, and its first entry starts at +16 with the target offset 4 bytes in.
    // The high bit of a target marks a subdirectory, so 0x80000000 means the directory at offset
    // 0, the root itself.
    const size_t base = 0x400;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        // Chooses a 2-byte write, which leaves the field after it as it was.
        bool is16;
    } cases[] = {
        {"root counts at their maximum", base + 12, 0xFFFF, false},
        {"root numbered count huge", base + 14, 0xFFFF, true},
        {"group type directory outside the file", base + 16 + 4, 0xFFFFFFF0u, false},
        {"group type directory is the root", base + 16 + 4, 0x80000000u, false},
        {"resource address outside every section", 64 + 136, 0x7FFFFFFFu, false},
        {"header offset outside the file", 60, 0x7FFFFFF0u, false},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so one damage does not add to another.
        Bytes bad = pe;
        if (c.is16)
            pdl::test::Put16(bad, c.at, c.value);
        else
            pdl::test::Put32(bad, c.at, c.value);
        IconFile file;
        const GroupResult r = Extract(bad, 0, file);
        // Which error comes back depends on where the walk stops, so both kinds are accepted here,
        // but the output must stay empty.
        EXPECT_NE(r, GroupResult::Ok) << c.what;
        EXPECT_TRUE(file.Empty()) << c.what;
    }
    // A section count far beyond the table still finds the first section.
    Bytes manySections = pe;
    pdl::test::Put16(manySections, 64 + 6, 0xFFFF);
    IconFile found;
    EXPECT_EQ(Extract(manySections, 0, found), GroupResult::Ok);

    // NE: a resource table longer than the file, and an alignment shift of 31.
    Bytes ne = BuildNe(lib.NeResources());
    Bytes longTable = ne;
    pdl::test::Put16(longTable, 64 + 38, 0xFFFF);
    Bytes hugeShift = ne;
    // With a shift of 31 one unit is 2147483648 bytes, so any offset other than 0 lies far outside
    // this small file.
    pdl::test::Put16(hugeShift, 64 + 64, 31);
    Bytes backwards = ne;
    // The field at +38 marks the end of the resource table, which starts 64 bytes into the header.
    // An end of 10 lies before the start, and a length taken as their unsigned difference would
    // wrap to a huge value.
    pdl::test::Put16(backwards, 64 + 38, 10);
    for (const Bytes& bad : {longTable, hugeShift, backwards}) {
        IconFile file;
        EXPECT_EQ(Extract(bad, 0, file), GroupResult::Failed);
    }
}

// Counts what the readers take from a file.
class CountingSource : public ByteSource {
public:
    explicit CountingSource(const Bytes& b) : inner_(b.data(), b.size()) {}
    size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
        // Counts the bytes delivered, not those asked for, so a read across the end adds just what
        // was there. Calls to Size are not counted.
        const size_t got = inner_.ReadAt(offset, buffer, size);
        bytesRead += got;
        return got;
    }
    uint64_t Size() override { return inner_.Size(); }
    // Keeps adding up and is not reset, so a test needs a new source for each measurement,
    // including what a reader takes while it is being built.
    uint64_t bytesRead = 0;

private:
    MemorySource inner_;
};

TEST(GroupIconTest, EntriesNamingOneImageReadItOnceAndStayBounded) {
    // 32 entries naming one image: the image is read once; the icon file holds
    // it 32 times, which is fine while that is small and refused when large.
    struct Case {
        const char* what;
        Bytes image;
        bool fits;
    } cases[] = {
        {"small image", MakeBitmapImage(32, 32, 8, 7), true},
        {"image of 1 MB", MakeBitmapImage(512, 512, 32, 7), false},
    };
    for (const Case& c : cases) {
        // All entries name icon 1 and give its true size, so the sum of the sizes is
        // kMaxGroupImages times one image.
        std::vector<GroupEntryItem> entries(kMaxGroupImages,
                                            {32, 32, 8, 1, uint32_t(c.image.size())});
        const std::vector<ResourceItem> res = {{14, "", 1, MakeGroupResource(entries)},
                                               {3, "", 1, c.image}};
        // (16-bit files give each icon resource to one entry only.)
        const Bytes file = BuildPe(res);
        CountingSource source(file);
        IconFile out;
        const GroupResult r = ExtractGroupIcon(source, 0, out);
        // Allows two images and 8 KB for headers and directories. Reading the image once per entry
        // would go well past it: the small image has 1024 bytes of pixels alone, 32 times that is
        // 32768, while 1024 in the formula gives 10240.
        EXPECT_LT(source.bytesRead, 2 * c.image.size() + 8192) << c.what;
        if (!c.fits) {
            EXPECT_EQ(r, GroupResult::Failed) << c.what;
            EXPECT_TRUE(out.Empty()) << c.what;
            continue;
        }
        ASSERT_EQ(r, GroupResult::Ok) << c.what;
        ExpectImages(out, std::vector<Bytes>(kMaxGroupImages, c.image));
    }
    // The bound itself: just below it a group is made, just above it refused.
    const size_t header = kIconHeaderSize + 2 * kIconEntrySize;
    for (const size_t total : {kMaxGroupFileSize, kMaxGroupFileSize + 1}) {
        Bytes a = MakeBitmapImage(16, 16, 4, 1);
        Bytes b = MakeBitmapImage(16, 16, 4, 2);
        // Padded with zeros so that directory and both images add up to exactly the wanted total.
        // The group entry below is made from the padded size, so the declared and real sizes still
        // agree.
        a.resize(total - header - b.size(), 0);
        const std::vector<GroupEntryItem> entries = {{16, 16, 4, 1, uint32_t(a.size())},
                                                     {16, 16, 4, 2, uint32_t(b.size())}};
        IconFile out;
        EXPECT_EQ(
            Extract(
                BuildPe({{14, "", 1, MakeGroupResource(entries)}, {3, "", 1, a}, {3, "", 2, b}}), 0,
                out),
            total <= kMaxGroupFileSize ? GroupResult::Ok : GroupResult::Failed)
            << total;
        if (total <= kMaxGroupFileSize) {
            EXPECT_EQ(out.Size(), total);
        }
    }
}

TEST(GroupIconTest, ReaderReadsTheDirectoriesOnceForAllGroups) {
    // Many groups of many entries: listing every group through one reader reads
    // the resource directories once, so the bytes read grow with the groups'
    // own data, not with groups times directories.
    const int kGroups = 300, kIcons = 300;
    std::vector<ResourceItem> res;
    const Bytes image = MakeBitmapImage(16, 16, 1, 3);
    // Group g names icon 1 + g % 300. With as many icons as groups, each group gets an icon id of
    // its own, 1 to 300.
    for (int g = 0; g < kGroups; ++g)
        res.push_back(
            {14, "", uint16_t(g + 1),
             MakeGroupResource({{16, 16, 1, uint16_t(1 + g % kIcons), uint32_t(image.size())}})});
    for (int i = 0; i < kIcons; ++i)
        res.push_back({3, "", uint16_t(i + 1), image});
    const Bytes file = BuildPe(res);
    // Counts 16 bytes for a directory and 8 for an entry: 3 * (16 + 8 * 600) = 14448. It serves as
    // the allowance for one reading and, divided by 3, as the least cost per group of reading them
    // again.
    const uint64_t directories = 3 * (16 + 8 * uint64_t(kGroups + kIcons));

    CountingSource source(file);
    GroupIconReader reader(source);
    ASSERT_EQ(reader.Count(), kGroups);
    IconFile out, expect;
    for (int g = 0; g < kGroups; ++g) {
        ASSERT_EQ(reader.Extract(g, out), GroupResult::Ok) << g;
        // Goes through a source of its own inside Extract, so the reference result adds nothing to
        // the bytes counted for the reader.
        ASSERT_EQ(Extract(file, g, expect), GroupResult::Ok) << g;
        // Equal sizes are needed before the comparison, which would otherwise run past the shorter
        // file.
        ASSERT_EQ(out.Size(), expect.Size()) << g;
        EXPECT_EQ(0, std::memcmp(out.Data(), expect.Data(), out.Size())) << g;
        char name[16];
        ASSERT_TRUE(reader.Name(g, name, sizeof name));
        EXPECT_EQ(std::string(name), "#" + std::to_string(g + 1));
    }
    // Per group: its language level, data entry and group (under 600 bytes),
    // the image's language level and data entry, and the image itself.
    const uint64_t perGroup = 600 + 64 + image.size();
    EXPECT_LT(source.bytesRead, 4096 + directories + kGroups * perGroup);

    // The same through the one-call functions reads the directories each time.
    CountingSource again(file);
    for (int g = 0; g < kGroups; ++g)
        ASSERT_EQ(ExtractGroupIcon(again, g, out), GroupResult::Ok);
    // At least 4816 bytes per group, 1444800 in all. Without this check the bound above could pass
    // merely because the directories are too small to matter.
    EXPECT_GT(again.bytesRead, kGroups * directories / 3);
}

TEST(GroupIconTest, Pe32PlusOfAnotherMachineIsReadAsSixtyFourBit) {
    Library lib;
    PeOptions options;
    options.is64 = true;
    // The resources must still be found with this value in the machine field, so the choice of the
    // 64-bit layout cannot hang on one particular machine.
    options.machine = 0xAA64;
    IconFile file;
    ASSERT_EQ(Extract(BuildPe(lib.Resources(), options), 0, file), GroupResult::Ok);
    EXPECT_EQ(file.Count(), 3);
}

// The file source's read-ahead blocks give exactly the file's bytes wherever a
// read falls: inside a block, across its end, larger than a block, at the last
// byte and past it, with reads jumping back and forth as the readers' do.
TEST(StdioSourceTest, ReadsGiveTheFileBytesAtAnyOffset) {
    // The extra 77 bytes make the size no multiple of a power-of-two block, so the last block is a
    // partial one.
    std::vector<unsigned char> bytes(200 * 1024 + 77);
    // A fixed seed gives the same file contents on each run, so a failure can be repeated.
    std::mt19937 random(5);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    const std::string path = pdl::test::BinaryPath(
        "stdio_source_" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".bin");
    ASSERT_TRUE(pdl::test::WriteFileBytes(path, bytes));
    {
        // The inner block ends the life of the source before the file is removed.
        StdioSource file(path.c_str());
        MemorySource memory(bytes.data(), bytes.size());
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.Size(), bytes.size());
        const uint64_t size = bytes.size();
        // Fixed reads at the edges: 16 bytes set 8 to each side of 32 KB, 20 bytes starting 6
        // before 64 KB, 100 bytes where 10 are left, starts at and beyond the end, and a read of
        // no bytes. The memory source gives the expected answer for each.
        struct Read {
            uint64_t offset;
            size_t size;
        } reads[] = {{0, 16},        {32 * 1024 - 8, 16}, {size - 1, 1}, {size - 10, 100},
                     {size, 4},      {size + 5, 4},       {0, 40000},    {100, 200000},
                     {65536, 32768}, {65530, 20},         {1000, 0},     {150000, 16384}};
        // Must hold the largest read made below, 200000 bytes; 256 KB is 262144.
        std::vector<unsigned char> got(256 * 1024), want(256 * 1024);
        auto check = [&](uint64_t offset, size_t n) {
            // Overwrites what an earlier read left behind, so a read that reports bytes without
            // storing them cannot pass on old data.
            std::memset(got.data(), 0xCC, n);
            const size_t a = file.ReadAt(offset, got.data(), n);
            const size_t b = memory.ReadAt(offset, want.data(), n);
            ASSERT_EQ(a, b) << offset << "+" << n;
            ASSERT_EQ(0, std::memcmp(got.data(), want.data(), a)) << offset << "+" << n;
        };
        for (const Read& r : reads)
            check(r.offset, r.size);
        // Offsets reach up to 63 bytes past the end. About a third of the reads go up to 49999
        // bytes and the others stay under 600, so small and large ones follow each other at
        // unrelated places.
        for (int i = 0; i < 3000; ++i) // directory entry here, image there
            check(random() % (size + 64), random() % 3 == 0 ? random() % 50000 : random() % 600);
    }
    std::remove(path.c_str());
}

} // namespace

namespace {

using pdl::test::MakeCursorResource;
using pdl::test::MakeGroupCursorResource;

// A file with both kinds: one group icon, and two group cursors of their own
// images whose ids are those of the icons.
struct CursorLibrary {
    Bytes icon = MakeBitmapImage(32, 32, 4, 1);
    Bytes arrow32 = MakeBitmapImage(32, 32, 1, 2);
    Bytes arrow64 = MakeBitmapImage(64, 64, 32, 3);
    // The sizes include the 4 bytes of hot spot that come before the image in a cursor resource;
    // an icon entry has no such addition.
    std::vector<GroupEntryItem> CursorEntries() const {
        return {{32, 32, 1, 1, uint32_t(arrow32.size() + 4)},
                {64, 64, 32, 2, uint32_t(arrow64.size() + 4)}};
    }
    // Icon 1 and cursor 1 share an id under different types, 3 and 1, so a lookup that ignored the
    // type would return the wrong image. BUSY holds the second cursor alone, which tells it apart
    // from group 200.
    std::vector<ResourceItem> Resources() const {
        return {{14, "", 100, MakeGroupResource({{32, 32, 4, 1, uint32_t(icon.size())}})},
                {3, "", 1, icon},
                {12, "", 200, MakeGroupCursorResource(CursorEntries())},
                {12, "BUSY", 0, MakeGroupCursorResource({CursorEntries()[1]})},
                {1, "", 1, MakeCursorResource(3, 5, arrow32)},
                {1, "", 2, MakeCursorResource(31, 30, arrow64)}};
    }
    // Has no counterpart to BUSY, since an NeResourceItem is given a numeric id and no name. The
    // tests therefore expect one group cursor here and two in the PE file.
    std::vector<NeResourceItem> NeResources() const {
        return {{14, 100, MakeGroupResource({{32, 32, 4, 1, uint32_t(icon.size())}})},
                {3, 1, icon},
                {12, 200, MakeGroupCursorResource(CursorEntries())},
                {1, 1, MakeCursorResource(3, 5, arrow32)},
                {1, 2, MakeCursorResource(31, 30, arrow64)}};
    }
};

struct HotSpot {
    int width, height, x, y;
};

// The two lists run in parallel, so spots needs an element for each image. The file must be
// recognised as a cursor and not as an icon, and its images must come without the hot spot bytes
// in front.
void ExpectCursor(const IconFile& file, const std::vector<Bytes>& images,
                  const std::vector<HotSpot>& spots) {
    ASSERT_TRUE(ValidateIconFile(file.Data(), file.Size(), true));
    EXPECT_TRUE(IsCursorFileHead(file.Data(), file.Size()));
    EXPECT_FALSE(IsIconFileHead(file.Data(), file.Size()));
    ASSERT_EQ(file.Count(), images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        IconImage image;
        ASSERT_TRUE(GetIconImage(file.Data(), file.Size(), i, image));
        EXPECT_EQ(Bytes(image.data, image.data + image.size), images[i]) << "image " << i;
        EXPECT_EQ(image.entry.width, spots[i].width) << "image " << i;
        EXPECT_EQ(image.entry.height, spots[i].height) << "image " << i; // not doubled
        // A cursor file keeps the hot spot in the two entry fields that an icon uses for planes
        // and bit count: x here and y in the next one.
        EXPECT_EQ(image.entry.planes, spots[i].x) << "image " << i;
        EXPECT_EQ(image.entry.bitCount, spots[i].y) << "image " << i;
    }
}

TEST(GroupCursorTest, GroupCursorsBecomeCursorFilesWithTheirHotSpots) {
    CursorLibrary lib;
    const std::vector<HotSpot> both = {{32, 32, 3, 5}, {64, 64, 31, 30}};
    for (bool is64 : {false, true}) {
        PeOptions options;
        options.is64 = is64;
        const Bytes pe = BuildPe(lib.Resources(), options);
        MemorySource source(pe.data(), pe.size());
        GroupIconReader cursors(source, GroupKind::Cursor);
        ASSERT_EQ(cursors.Count(), 2);
        char name[16];
        ASSERT_TRUE(cursors.Name(0, name, sizeof name));
        EXPECT_STREQ(name, "BUSY"); // named before numbered, as for icons
        IconFile file;
        // Index 1 is the numbered group 200 and index 0 is BUSY, although BUSY comes later in the
        // resource list.
        ASSERT_EQ(cursors.Extract(1, file), GroupResult::Ok);
        ExpectCursor(file, {lib.arrow32, lib.arrow64}, both);
        ASSERT_EQ(cursors.Extract(0, file), GroupResult::Ok);
        ExpectCursor(file, {lib.arrow64}, {both[1]});
        EXPECT_EQ(cursors.Extract(2, file), GroupResult::Failed);
        // The icon reader of the same file sees only the group icon.
        EXPECT_EQ(Count(pe), 1);
        ASSERT_EQ(Extract(pe, 0, file), GroupResult::Ok);
        ExpectImages(file, {lib.icon});
    }
    const Bytes ne = BuildNe(lib.NeResources());
    MemorySource source(ne.data(), ne.size());
    GroupIconReader cursors(source, GroupKind::Cursor);
    ASSERT_EQ(cursors.Count(), 1);
    IconFile file;
    ASSERT_EQ(cursors.Extract(0, file), GroupResult::Ok);
    ExpectCursor(file, {lib.arrow32, lib.arrow64}, both);
    EXPECT_EQ(Count(ne), 1);
}

// Covers a file that has icon groups but no cursor groups, resources with nothing after the 4 hot
// spot bytes, and an image that is no bitmap. The cuts afterwards follow the icon test: an Ok is
// accepted if the result validates as a cursor file.
TEST(GroupCursorTest, DamagedCursorsFailCleanly) {
    CursorLibrary lib;
    const Bytes image = MakeBitmapImage(16, 16, 1);
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"no group cursors", BuildPe({{14, "", 1, MakeGroupResource({{16, 16, 1, 1, 10}})}})},
        {"cursor resource of a hot spot alone",
         BuildPe({{12, "", 1, MakeGroupCursorResource({{16, 16, 1, 1, 4}})},
                  {1, "", 1, MakeCursorResource(1, 1, {})}})},
        {"image after the hot spot is no bitmap",
         BuildPe(
             {{12, "", 1, MakeGroupCursorResource({{16, 16, 1, 1, uint32_t(image.size() + 4)}})},
              {1, "", 1, Bytes(image.size() + 4, 0x11)}})},
        {"NE cursor resource of a hot spot alone",
         BuildNe({{12, 1, MakeGroupCursorResource({{16, 16, 1, 1, 4}})},
                  {1, 1, MakeCursorResource(1, 1, {})}})},
    };
    for (const Case& c : cases) {
        MemorySource source(c.file.data(), c.file.size());
        GroupIconReader cursors(source, GroupKind::Cursor);
        IconFile file;
        EXPECT_NE(cursors.Extract(0, file), GroupResult::Ok) << c.what;
        EXPECT_TRUE(file.Empty()) << c.what;
    }
    for (const Bytes& whole : {BuildPe(lib.Resources()), BuildNe(lib.NeResources())}) {
        for (size_t cut = 0; cut < whole.size(); cut += 5) {
            Bytes part(whole.begin(), whole.begin() + cut);
            MemorySource source(part.data(), part.size());
            GroupIconReader cursors(source, GroupKind::Cursor);
            IconFile file;
            if (cursors.Extract(0, file) == GroupResult::Ok) {
                EXPECT_TRUE(ValidateIconFile(file.Data(), file.Size(), true)) << cut;
            }
        }
    }
}

// The cursors of Wine's user32 against wrestool's: the same images and hot
// spots (wrestool halves the group's doubled height twice; sizes come from the
// images).
TEST(GroupCursorTest, RealCursorsMatchWrestool) {
    const std::string path = WINE32 "user32.dll";
    if (!pdl::test::FileExists(path))
        GTEST_SKIP() << path << " is not installed";
    if (!HaveWrestool())
        GTEST_SKIP() << "wrestool (icoutils) is not installed";
    char dirTemplate[] = "/tmp/pdl-wrestool-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    std::system(("wrestool -x -t12 -o '" + dir + "' '" + path + "' >/dev/null 2>&1").c_str());
    StdioSource source(path.c_str());
    GroupIconReader cursors(source, GroupKind::Cursor);
    // Keeps the loop below from passing without comparing anything, as a failed open or an empty
    // directory would give no groups.
    ASSERT_GT(cursors.Count(), 10);
    for (int g = 0; g < cursors.Count(); ++g) {
        char name[64];
        ASSERT_TRUE(cursors.Name(g, name, sizeof name));
        // Skips the # of the name, so #100 is looked up as user32.dll_12_100_0.cur. This expects
        // numbered groups with language 0, and a group of another form would fail on the size
        // check that follows.
        const Bytes theirs = ReadFileBytes(dir + "/user32.dll_12_" + (name + 1) + "_0.cur");
        // 22 bytes are the header and one entry, 6 + 16, enough for the count read at offset 4
        // below.
        ASSERT_GE(theirs.size(), 22u) << name;
        IconFile ours;
        ASSERT_EQ(cursors.Extract(g, ours), GroupResult::Ok) << name;
        ASSERT_EQ(ours.Count(), ReadU16(theirs.data() + 4)) << name;
        for (size_t i = 0; i < ours.Count(); ++i) {
            IconImage mine, other;
            ASSERT_TRUE(GetIconImage(ours.Data(), ours.Size(), i, mine));
            ASSERT_TRUE(GetIconImage(theirs.data(), theirs.size(), i, other));
            // wrestool's images run 4 bytes on (it counts the hot spot in them).
            ASSERT_EQ(other.size, mine.size + 4) << name << " image " << i;
            EXPECT_EQ(Bytes(mine.data, mine.data + mine.size),
                      Bytes(other.data, other.data + mine.size))
                << name << " image " << i;
            EXPECT_EQ(mine.entry.planes, other.entry.planes) << name << " hot spot x";
            EXPECT_EQ(mine.entry.bitCount, other.entry.bitCount) << name << " hot spot y";
            EXPECT_EQ(mine.entry.width, other.entry.width) << name;
            // The height in a cursor's bitmap header covers the colour rows and the mask rows
            // together, so 64 there means a cursor 32 high. The entry must hold the halved value.
            EXPECT_EQ(mine.entry.height, ReadU32(mine.data + 8) / 2) << name;
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
