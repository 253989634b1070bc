/*
 * Covers the text helpers around icon locations: joining path and index, recognizing the names of
 * icon copies, taking the program out of a command line and forming an info tip. They work on
 * strings alone, so the tests need neither files nor registry. Besides the usual forms, the cases
 * fix what happens with buffers that are too small and with empty input.
 */
#include "config/icon_location.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace pdl::config;

TEST(FormatIconLocation, Forms) {
    char out[32];
    EXPECT_TRUE(FormatIconLocation(out, sizeof out, "C:\\a.ico", -3));
    EXPECT_STREQ(out, "C:\\a.ico,-3");
    EXPECT_TRUE(FormatIconLocationText(out, sizeof out, "C:\\a.ico", "0"));
    EXPECT_STREQ(out, "C:\\a.ico,0");
    char small[8];
    // "C:\long.ico,0" needs 14 bytes with its terminator, and the buffer has 8.
    EXPECT_FALSE(FormatIconLocation(small, sizeof small, "C:\\long.ico", 0));
    EXPECT_STREQ(small, ""); // never a cut path
}

// The part after the last "\" or "/" has to be the prefix, then digits, then a non-empty
// extension, in either case of letters. "desktop.ini" has no digits, "desktop1." has no extension,
// and in "my sysicon1.ico" the prefix is not at the start.
TEST(IsPrivateCopy, OnlyOurFileNames) {
    struct Case {
        const char* path;
        const char* prefix;
        bool mine;
    } cases[] = {
        {"C:\\Data\\Pictora Deskline\\Installed System Icons\\sysicon12.ico", "sysicon", true},
        {"%LOCALAPPDATA%\\x\\SYSICON3.ANI", "sysicon", true},
        {"desktop7.ico", "desktop", true},
        {"D:\\Photos\\desktop0.ico", "desktop", true},
        {"C:\\pcdrive3.ico", "pcdrive", true},
        {"C:\\Users\\me\\desktop\\holiday.ico", "desktop", false},
        {"C:\\icons\\sysicons\\a.ico", "sysicon", false},
        {"desktop.ini", "desktop", false},
        {"desktop12", "desktop", false},
        {"desktop1.", "desktop", false},
        {"C:\\shell32.dll", "sysicon", false},
        {"C:\\my sysicon1.ico", "sysicon", false},
        {"", "sysicon", false},
        {"file:///C:/x/desktop4.ico", "desktop", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPrivateCopy(c.path, c.prefix, nullptr), c.mine) << c.path;
}

} // namespace

namespace {

TEST(CommandProgram, FirstWord) {
    struct Case {
        const char* command;
        const char* program;
    } cases[] = {
        {"\"C:\\Program Files\\Outlook\\OUTLOOK.EXE\" /recycle",
         "c:\\program files\\outlook\\outlook.exe"},
        {"C:\\WINDOWS\\explorer.exe /e,::{x}", "c:\\windows\\explorer.exe"},
        {"  rundll32.exe shell32.dll", "rundll32.exe"},
        {"\"unterminated", "unterminated"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[80];
        // Success means that a program was found, so an empty command returns false along with its
        // empty text.
        EXPECT_EQ(pdl::config::CommandProgram(c.command, out, sizeof out), c.program[0] != '\0');
        EXPECT_STREQ(out, c.program);
    }
    char small[4];
    // A program that does not fit is a failure, not a shortened name.
    EXPECT_FALSE(pdl::config::CommandProgram("explorer.exe", small, sizeof small));
}

TEST(FormatInfoTip, Forms) {
    char out[64];
    pdl::config::FormatInfoTip(out, sizeof out, "shell32.dll", -22913, "x");
    EXPECT_STREQ(out, "@shell32.dll,-22913");
    // Both signs give the same text, because a resource id is written as a negative number in the
    // "@file,-id" form.
    pdl::config::FormatInfoTip(out, sizeof out, "shell32.dll", 22913, "x");
    EXPECT_STREQ(out, "@shell32.dll,-22913");
    // Without a file name the number is ignored and the plain text is used.
    pdl::config::FormatInfoTip(out, sizeof out, "", 5, "plain text");
    EXPECT_STREQ(out, "plain text");
}

} // namespace
