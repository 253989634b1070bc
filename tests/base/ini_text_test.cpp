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

} // namespace
} // namespace pdl
