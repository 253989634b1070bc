#include "common/base/text.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

TEST(CopyText, CutsAndTerminates) {
    char buf[4];
    // Three characters and the terminator fill the four bytes exactly.
    EXPECT_TRUE(pdl::CopyText(buf, sizeof buf, "abc"));
    EXPECT_STREQ(buf, "abc");
    EXPECT_FALSE(pdl::CopyText(buf, sizeof buf, "abcd"));
    EXPECT_STREQ(buf, "abc");
    // The buffer is already full, so appending fails and leaves the text alone.
    EXPECT_FALSE(pdl::AppendText(buf, sizeof buf, "x"));
    EXPECT_STREQ(buf, "abc");
}

TEST(FormatText, ReportsTruncation) {
    char buf[6];
    EXPECT_TRUE(pdl::FormatText(buf, sizeof buf, "%s,%d", "a", 12));
    EXPECT_STREQ(buf, "a,12");
    // "abc,123" needs eight bytes; six hold five characters and the terminator.
    EXPECT_FALSE(pdl::FormatText(buf, sizeof buf, "%s,%d", "abc", 123));
    EXPECT_EQ(std::strlen(buf), 5u);
}

bool ShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

TEST(FindLastChar, StepsOverDoubleByteCharacters) {
    // 0x95 0x5C is one double-byte character whose trail byte is '\'.
    const char path[] = "C:\\dir\\\x95\x5C.ico";
    const char* single = pdl::FindLastChar(path, '\\', nullptr);
    const char* multi = pdl::FindLastChar(path, '\\', ShiftJisLead);
    // The bytewise search stops at index 8, the trail byte; the lead-byte test skips it and finds
    // the real separator at 6.
    EXPECT_EQ(single - path, 8);
    EXPECT_EQ(multi - path, 6);
    EXPECT_EQ(pdl::FindFirstChar("\x95\x5C\\", '\\', ShiftJisLead) - "\x95\x5C\\", 2);
}

TEST(CompareNoCase, AsciiOnly) {
    EXPECT_TRUE(pdl::EqualsNoCase("FILE.LNK", "file.lnk"));
    EXPECT_TRUE(pdl::EndsWithNoCase("C:\\a\\b.URL", ".url"));
    // The text is shorter than the suffix.
    EXPECT_FALSE(pdl::EndsWithNoCase("rl", ".url"));
}

// ASCII letters only: the code page's own letters and double-byte characters
// (a trail byte may fall in A-Z only in code pages this test does not use) stay.
TEST(TextTest, AsciiCaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(pdl::AsciiLower(std::string("C:\\Pictora\\DESKTOP0.ICO")), "c:\\pictora\\desktop0.ico");
    EXPECT_EQ(pdl::AsciiLower(std::string("\xC4\xD6\xDC@[`{")), "\xC4\xD6\xDC@[`{");
    EXPECT_EQ(pdl::AsciiUpper('z'), 'Z');
    EXPECT_EQ(pdl::AsciiUpper('\xE4'), '\xE4');
    EXPECT_EQ(pdl::AsciiLower('\xC4'), '\xC4');
}

} // namespace
