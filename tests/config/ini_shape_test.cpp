/*
 * Feeds ini text to MeasureIni and checks through IniIsEmptyShell when the result counts as
 * nothing but one bare section header, for byte text and for UTF-16 text with its mark.
 */
#include "config/ini_shape.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace pdl::config;

// Passes the length explicitly, so the zero bytes inside wide text do not end it early.
IniShape Measure(const std::string& s) {
    return MeasureIni(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

TEST(MeasureIni, DecidesDeletion) {
    struct Case {
        const char* name;
        std::string text;
        bool deletable;
    } cases[] = {
        {"one empty section", "[.ShellClassInfo]\r\n", true},
        {"blank lines around", "\r\n  [.ShellClassInfo]  \r\n\r\n\t\r\n", true},
        {"no final newline", "[autorun]", true},
        {"an entry left", "[.ShellClassInfo]\r\nInfoTip=x\r\n", false},
        {"a user's comment", "[.ShellClassInfo]\r\n; keep me\r\n", false},
        {"two sections", "[.ShellClassInfo]\r\n[ViewState]\r\n", false},
        {"no section at all", "", false},
        {"unclosed header", "[.ShellClassInfo\r\n", false},
        {"text after header", "[a] b\r\n", false},
        {"utf-8 mark", "\xEF\xBB\xBF[autorun]\r\n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniIsEmptyShell(Measure(c.text)), c.deletable) << c.name;
}

TEST(MeasureIni, WideText) {
    // Builds little-endian UTF-16 by hand: the mark FF FE, then each ASCII character followed by a
    // zero byte. "[a]" becomes 2 + 6 = 8 bytes, and the extra "x" below makes 9, which leaves half
    // a character.
    auto wide = [](const std::string& s) {
        std::string w = "\xFF\xFE";
        for (char c : s) {
            w += c;
            w += '\0';
        }
        return w;
    };
    EXPECT_TRUE(IniIsEmptyShell(Measure(wide("[.ShellClassInfo]\r\n"))));
    EXPECT_FALSE(IniIsEmptyShell(Measure(wide("[.ShellClassInfo]\r\nIconFile=a\r\n"))));
    // An odd trailing byte is ignored, not read past the end.
    EXPECT_TRUE(IniIsEmptyShell(Measure(wide("[a]") + "x")));
    EXPECT_EQ(Measure(wide("[a]\r\n[b]")).sections, 2);
}

} // namespace
