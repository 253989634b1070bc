// Ini entries from a file's bytes read as the profile functions read them.
#include "common/base/ini_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pdl {
namespace {

struct Case {
    const char* what;
    const char* text;
    const char* section;
    const char* key;
    size_t cap;
    IniLookup result;
    const char* value;
};

TEST(IniTextTest, FindsValuesAsTheProfileFunctionsDo) {
    const Case cases[] = {
        {"plain", "[.ShellClassInfo]\r\nIconFile=a.ico\r\n", ".ShellClassInfo", "IconFile", 64,
         IniLookup::Found, "a.ico"},
        {"names without case", "[.shellclassinfo]\nICONFILE=a.ico\n", ".ShellClassInfo", "IconFile",
         64, IniLookup::Found, "a.ico"},
        {"blanks around names and value", "  [ Shell ]  \n\t IconFile \t=  b.dll,3  \n", "Shell",
         "IconFile", 64, IniLookup::Found, "b.dll,3"},
        {"one pair of quotes dropped", "[s]\nk=\"C:\\a b\\c.ico\"\n", "s", "k", 64,
         IniLookup::Found, "C:\\a b\\c.ico"},
        {"a lone quote stays", "[s]\nk=\"x\n", "s", "k", 64, IniLookup::Found, "\"x"},
        {"empty value", "[s]\nk=\n", "s", "k", 64, IniLookup::Found, ""},
        {"no newline at the end", "[s]\nk=v", "s", "k", 64, IniLookup::Found, "v"},
        {"old Mac line ends", "[s]\rk=v\r", "s", "k", 64, IniLookup::Found, "v"},
        {"first key of the name", "[s]\nk=1\nk=2\n", "s", "k", 64, IniLookup::Found, "1"},
        {"only the first section of the name", "[s]\na=1\n[t]\n[s]\nk=2\n", "s", "k", 64,
         IniLookup::Missing, ""},
        {"key of another section", "[t]\nk=1\n[s]\nj=2\n", "s", "k", 64, IniLookup::Missing, ""},
        {"key before any section", "k=1\n[s]\n", "s", "k", 64, IniLookup::Missing, ""},
        {"a line without = is no key", "[s]\nk\nk=3\n", "s", "k", 64, IniLookup::Found, "3"},
        {"a header without ] is no section", "[s\nk=1\n", "s", "k", 64, IniLookup::Missing, ""},
        {"value fits exactly", "[s]\nk=abc\n", "s", "k", 4, IniLookup::Found, "abc"},
        {"value one too long", "[s]\nk=abcd\n", "s", "k", 4, IniLookup::TooLong, ""},
        {"a prefix of the key is not the key", "[s]\nIconFileX=1\n", "s", "IconFile", 64,
         IniLookup::Missing, ""},
    };
    for (const Case& c : cases) {
        char out[64] = "junk";
        EXPECT_EQ(FindIniValue(c.text, std::strlen(c.text), c.section, c.key, out, c.cap), c.result)
            << c.what;
        EXPECT_STREQ(out, c.value) << c.what;
    }
}

TEST(IniTextTest, StopsAtTheGivenSizeAndAtZeroBytes) {
    const std::string text = std::string("[s]\nk=value\n", 12) + "[s]\nj=1\n";
    char out[16];
    // The size ends the text: "k=val" alone is seen.
    EXPECT_EQ(FindIniValue(text.data(), 9, "s", "k", out, sizeof out), IniLookup::Found);
    EXPECT_STREQ(out, "val");
    const std::string zeros("[s]\0k=1\0", 8);
    EXPECT_EQ(FindIniValue(zeros.data(), zeros.size(), "s", "k", out, sizeof out),
              IniLookup::Found);
    EXPECT_STREQ(out, "1");
}

// An entry added and taken away again leaves the user's bytes exactly as they
// were; a value set in place keeps the name as written and the line end.
TEST(IniTextTest, EditsKeepEveryOtherByte) {
    struct Edit {
        const char* what;
        const char* text;
        const char* key;
        const char* added; // the text with key=v added
    };
    const Edit cases[] = {
        {"after the last entry", "[Shell]\r\nCommand=2\r\n[Taskbar]\r\nCommand=x\r\n", "New",
         "[Shell]\r\nCommand=2\r\nNew=v\r\n[Taskbar]\r\nCommand=x\r\n"},
        {"no line end at the end", "[Shell]\r\nCommand=2", "New", "[Shell]\r\nCommand=2\r\nNew=v"},
        {"LF only, blank lines after", "; mine\n[Shell]\nCommand=2\n\n\n", "New",
         "; mine\n[Shell]\nCommand=2\nNew=v\n\n\n"},
        {"header alone without a line end", "[Shell]", "New", "[Shell]\r\nNew=v"},
        {"no such section", "[Other]\r\nk=1", "New", "[Other]\r\nk=1\r\n[Shell]\r\nNew=v\r\n"},
    };
    for (const Edit& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        SetIniRawValue(text, "Shell", c.key, "v");
        EXPECT_EQ(text, c.added);
        if (std::strcmp(c.what, "no such section") == 0)
            continue; // the section made for the entry stays
        ASSERT_TRUE(RemoveIniEntry(text, "shell", "NEW"));
        EXPECT_EQ(text, c.text);
        EXPECT_FALSE(RemoveIniEntry(text, "Shell", "New"));
    }

    // In place: spacing, case and the quotes of the user's value are its own.
    const std::string user = "[shell]\r\n  iconFILE =  Explorer.EXE , 3 \r\nCommand=2";
    std::string raw;
    ASSERT_TRUE(FindIniRawValue(user, "Shell", "IconFile", &raw));
    EXPECT_EQ(raw, "  Explorer.EXE , 3 ");
    std::string text = user;
    SetIniRawValue(text, "Shell", "IconFile", "C:\\copy.ico,0");
    EXPECT_EQ(text, "[shell]\r\n  iconFILE =C:\\copy.ico,0\r\nCommand=2");
    SetIniRawValue(text, "Shell", "IconFile", raw);
    EXPECT_EQ(text, user);
    // A value changed and changed back keeps the blanks around it.
    SetIniValue(text, "Shell", "IconFile", "C:\\copy.ico,0");
    EXPECT_EQ(text, "[shell]\r\n  iconFILE =  C:\\copy.ico,0 \r\nCommand=2");
    SetIniValue(text, "Shell", "IconFile", "Explorer.EXE , 3");
    EXPECT_EQ(text, user);
    // The last line, without a line end, goes with the line end before it.
    ASSERT_TRUE(RemoveIniEntry(text, "Shell", "Command"));
    EXPECT_EQ(text, "[shell]\r\n  iconFILE =  Explorer.EXE , 3 ");
    EXPECT_FALSE(FindIniRawValue("[Shell]\r\n[Other]\r\nIconFile=a", "Shell", "IconFile", &raw));
}

} // namespace
} // namespace pdl
