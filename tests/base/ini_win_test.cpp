// The one ini reader: a value that fills the buffer is not the stored value.
#include "common/base/ini_win.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

TEST(IniWin, ValueThatFillsTheBufferCountsAsCut) {
    pdl::test::TempDir dir;
    const std::string ini = dir.File("desktop.ini");
    WriteFile(ini, "[s]\r\nshort=abc\r\nlong=abcdefgh\r\n");
    struct Case {
        const char* key;
        size_t cap;
        bool ok;
        const char* text;
    } cases[] = {
        {"short", 8, true, "abc"},
        {"short", 5, true, "abc"},
        // The profile call cannot tell a value that just fits from a cut one:
        // both fill the buffer, so both count as cut (the fallback, never "ab").
        {"short", 4, false, "fb"},
        {"short", 3, false, "fb"},
        {"long", 8, false, "fb"},
        {"missing", 8, true, "fb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " cap " + std::to_string(c.cap));
        char out[16];
        EXPECT_EQ(pdl::ReadIniText(ini.c_str(), "s", c.key, "fb", out, c.cap), c.ok);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(IniWin, ProbeTellsMissingReadableAndOversized) {
    pdl::test::TempDir dir;
    const std::string small = dir.File("small.ini");
    const std::string large = dir.File("large.ini");
    WriteFile(small, "[s]\r\nk=v\r\n");
    WriteFile(large, std::string((1 << 20) + 1, ';'));
    EXPECT_EQ(pdl::ProbeIniFile(dir.File("none.ini").c_str()), pdl::IniFile::Missing);
    EXPECT_EQ(pdl::ProbeIniFile(small.c_str()), pdl::IniFile::Readable);
    EXPECT_EQ(pdl::ProbeIniFile(large.c_str()), pdl::IniFile::Oversized);
}

} // namespace
