// Group icons of real programs and libraries against an independent extractor,
// and the edge cases of the resource tree on small generated files.
#include "imaging/group_icon.h"

#include "tests/imaging/exe_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace pdl::imaging;
using pdl::test::ReadFileBytes;

namespace {

// The groups that wrestool lists, in directory order: its name and language, and
// the file it extracts the group to.
struct ToolGroup {
    std::string name;
    std::string file;
    std::string alternative; // wrestool leaves the language out of some names
};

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

bool HaveWrestool() {
    return std::system("wrestool --version >/dev/null 2>&1") == 0;
}

std::vector<ToolGroup> ExtractWithWrestool(const std::string& path, const std::string& dir) {
    std::vector<ToolGroup> groups;
    const std::string list = RunCapture("wrestool -l -t14 '" + path + "' 2>/dev/null");
    std::string base = path.substr(path.rfind('/') + 1);
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find('\n', pos);
        if (end == std::string::npos)
            end = list.size();
        const std::string line = list.substr(pos, end - pos);
        pos = end + 1;
        const size_t n = line.find("--name=");
        const size_t l = line.find("--language=");
        if (n == std::string::npos || l == std::string::npos)
            continue;
        std::string name = line.substr(n + 7, line.find(' ', n) - n - 7);
        if (name.size() >= 2 && name.front() == '\'')
            name = name.substr(1, name.size() - 2);
        const std::string lang = line.substr(l + 11, line.find(' ', l) - l - 11);
        if (!groups.empty() && groups.back().name == name)
            continue; // a further language of the same group
        groups.push_back({name, dir + "/" + base + "_14_" + name + "_" + lang + ".ico",
                          dir + "/" + base + "_14_" + name + ".ico"});
    }
    std::system(("wrestool -x -t14 -o '" + dir + "' '" + path + "' >/dev/null 2>&1").c_str());
    return groups;
}

// wrestool may append a tail; the icon file proper is the directory plus images.
size_t IconFileLength(const std::vector<unsigned char>& ico) {
    if (ico.size() < 6)
        return 0;
    const size_t count = ReadU16(ico.data() + 4);
    size_t total = 6 + 16 * count;
    for (size_t i = 0; i < count && 6 + 16 * i + 16 <= ico.size(); ++i)
        total += ReadU32(ico.data() + 6 + 16 * i + 8);
    return total;
}

class RealExecutables : public ::testing::TestWithParam<const char*> {};

TEST_P(RealExecutables, EveryGroupMatchesWrestool) {
    const std::string path = GetParam();
    if (!pdl::test::FileExists(path))
        GTEST_SKIP() << path << " is not installed";
    if (!HaveWrestool())
        GTEST_SKIP() << "wrestool (icoutils) is not installed";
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
        IconFile ours;
        ASSERT_EQ(ExtractGroupIcon(source, static_cast<int>(i), ours), GroupResult::Ok)
            << "group " << groups[i].name;
        ASSERT_EQ(ours.Size(), length) << "group " << groups[i].name;
        EXPECT_EQ(std::vector<unsigned char>(ours.Data(), ours.Data() + ours.Size()),
                  std::vector<unsigned char>(expected.begin(), expected.begin() + length))
            << "group " << groups[i].name;
        EXPECT_TRUE(ValidateIconFile(ours.Data(), ours.Size()));
    }
    IconFile beyond;
    EXPECT_EQ(ExtractGroupIcon(source, static_cast<int>(groups.size()), beyond),
              GroupResult::Failed);
    std::system(("rm -rf '" + dir + "'").c_str());
}

#define WINE32 "/usr/lib/i386-linux-gnu/wine/i386-windows/"
#define WINE64 "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/"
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
