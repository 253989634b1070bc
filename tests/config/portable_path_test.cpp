// Object paths written from a special folder's name on, and read back on
// another machine: the deepest folder wins, and nothing that no object here can
// have comes back out.
#include "config/portable_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdl::config {
namespace {

// Stands in for a Japanese code page: a byte from 0x81 to 0x9F or 0xE0 to 0xFC begins a two-byte
// character, so the byte after it belongs to the character even when it equals a backslash.
bool ShiftJisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The folders nest, PROGRAMS in STARTMENU in USERPROFILE and all of them in SYSTEMROOT, and
// USERPROFILE comes first, so taking the first match would name the wrong one. SYSTEMROOT already
// ends in a backslash, and the empty FAVORITES must match no path at all.
const std::vector<PortableRoot> kHere = {
    {"USERPROFILE", "C:\\Documents and Settings\\ann"},
    {"DESKTOP", "C:\\Documents and Settings\\ann\\Desktop"},
    {"STARTMENU", "C:\\Documents and Settings\\ann\\Start Menu"},
    {"PROGRAMS", "C:\\Documents and Settings\\ann\\Start Menu\\Programs"},
    {"WINDOWS", "C:\\WINDOWS"},
    {"SYSTEMROOT", "C:\\"},
    {"FAVORITES", ""},
};
// The other machine has no SYSTEMROOT, and its WINDOWS ends in a backslash that must be neither
// doubled before a rest nor kept when the folder stands alone.
const std::vector<PortableRoot> kThere = {
    {"USERPROFILE", "D:\\Users\\bob"},
    {"DESKTOP", "D:\\Users\\bob\\Desktop"},
    {"STARTMENU", "D:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {"PROGRAMS", "D:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {"WINDOWS", "D:\\Windows\\"},
};

TEST(PortablePathTest, NamesTheDeepestSpecialFolder) {
    struct Case {
        const char* path;
        const char* portable;
    };
    // Case is ignored when matching. Desktopper begins with the letters of DESKTOP's folder, but a
    // match has to end at a separator, so that path falls back to USERPROFILE.
    const Case cases[] = {
        {"C:\\Documents and Settings\\ann\\Desktop\\Work", "%DESKTOP%\\Work"},
        {"c:\\documents and settings\\ANN\\desktop", "%DESKTOP%"},
        {"C:\\Documents and Settings\\ann\\Start Menu\\Programs\\Games\\x.lnk",
         "%PROGRAMS%\\Games\\x.lnk"},
        {"C:\\Documents and Settings\\ann\\Start Menu\\y.lnk", "%STARTMENU%\\y.lnk"},
        {"C:\\Documents and Settings\\ann\\Desktopper\\z", "%USERPROFILE%\\Desktopper\\z"},
        {"C:\\WINDOWS\\notepad.exe", "%WINDOWS%\\notepad.exe"},
        {"C:\\Games\\run.exe", "%SYSTEMROOT%\\Games\\run.exe"},
        {"E:\\Art", "E:\\Art"},
        {"\\\\server\\share\\icons", "\\\\server\\share\\icons"},
    };
    for (const Case& c : cases) {
        std::string portable;
        ASSERT_TRUE(MakePortablePath(c.path, kHere, nullptr, &portable)) << c.path;
        EXPECT_EQ(portable, c.portable) << c.path;
    }
    std::string out;
    EXPECT_FALSE(MakePortablePath("relative\\path", kHere, nullptr, &out));
    EXPECT_FALSE(MakePortablePath("C:\\a\\..\\b", kHere, nullptr, &out));
}

TEST(PortablePathTest, ComesBackUnderThisMachinesFolders) {
    struct Case {
        const char* portable;
        PortablePath result;
        const char* path;
    };
    // A well-formed name missing from the list gives UnknownRoot, while a malformed name or rest
    // gives Invalid, so a caller can tell another machine's folder from a bad path.
    const Case cases[] = {
        {"%DESKTOP%\\Work", PortablePath::Ok, "D:\\Users\\bob\\Desktop\\Work"},
        {"%desktop%", PortablePath::Ok, "D:\\Users\\bob\\Desktop"},
        {"%WINDOWS%\\notepad.exe", PortablePath::Ok, "D:\\Windows\\notepad.exe"},
        {"%WINDOWS%", PortablePath::Ok, "D:\\Windows"},
        {"E:\\Art", PortablePath::Ok, "E:\\Art"},
        {"%SYSTEMROOT%\\Games", PortablePath::UnknownRoot, ""}, // no such folder here
        {"%NEWFOLDER9%\\x", PortablePath::UnknownRoot, ""},
        {"%DESK TOP%\\x", PortablePath::Invalid, ""},
        {"%DESKTOP%Work", PortablePath::Invalid, ""},
        {"%DESKTOP", PortablePath::Invalid, ""},
        {"%%\\x", PortablePath::Invalid, ""},
        {"%DESKTOP%\\..\\..\\Windows", PortablePath::Invalid, ""},
        {"%DESKTOP%\\.\\x", PortablePath::Invalid, ""},
        {"%DESKTOP%\\a\\\\b", PortablePath::Invalid, ""},
        {"%DESKTOP%\\a\\", PortablePath::Invalid, ""},
        {"%DESKTOP%\\a:b", PortablePath::Invalid, ""},
        {"%DESKTOP%\\a*b", PortablePath::Invalid, ""},
        {"%DESKTOP%\\a/b", PortablePath::Invalid, ""},
        {"%DESKTOP%\\a\tb", PortablePath::Invalid, ""},
        {"relative", PortablePath::Invalid, ""},
        {"", PortablePath::Invalid, ""},
        {"1:\\x", PortablePath::Invalid, ""},
    };
    for (const Case& c : cases) {
        // Starting from junk shows that a refused path also empties the output.
        std::string path = "junk";
        EXPECT_EQ(ExpandPortablePath(c.portable, kThere, nullptr, &path), c.result) << c.portable;
        EXPECT_EQ(path, c.path) << c.portable;
    }
    std::string path;
    // The text is 250 characters long, but with the 20 of the desktop folder in place of the name
    // it grows to 261, over the 260 of MAX_PATH.
    EXPECT_EQ(ExpandPortablePath("%DESKTOP%\\" + std::string(240, 'x'), kThere, nullptr, &path),
              PortablePath::Invalid)
        << "longer than a path may be here";
}

TEST(PortablePathTest, StepsOverDoubleByteCharacters) {
    // 0x95 0x5C is one Shift-JIS character whose second byte is a backslash.
    const std::string folder = "C:\\\x95\x5C";
    // The folder's last byte is 0x5C, so a trim of the trailing backslash that looks at that byte
    // alone would cut the character in half.
    const std::vector<PortableRoot> roots = {{"DESKTOP", folder}};
    std::string portable;
    ASSERT_TRUE(MakePortablePath(folder + "\\x", roots, ShiftJisLead, &portable));
    EXPECT_EQ(portable, "%DESKTOP%\\x");
    // Read single-byte, the same bytes end in a backslash: an empty part.
    std::string path;
    EXPECT_EQ(ExpandPortablePath("C:\\\x95\x5C", {}, nullptr, &path), PortablePath::Invalid);
    EXPECT_EQ(ExpandPortablePath("C:\\\x95\x5C", {}, ShiftJisLead, &path), PortablePath::Ok);
    EXPECT_EQ(ExpandPortablePath("C:\\\x95", {}, ShiftJisLead, &path), PortablePath::Invalid)
        << "a cut double-byte character";
}

} // namespace
} // namespace pdl::config
