/*
 * Checks, on plain memory without a registry, the name and the bytes under which a program's icon
 * is stored. HandlerValueName turns a program path into a value name, and EncodeHandlerRecord and
 * DecodeHandlerRecord convert between two texts and a fixed 524-byte block. The tests concentrate
 * on the limits: names cut inside a double-byte character, texts that just fit or just do not, and
 * blocks of the wrong size.
 */
#include "config/handler_record.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

using namespace pdl::config;

// Lead bytes of Shift-JIS double-byte characters. The byte after one can be 0x5C, the same value
// as a backslash.
bool ShiftJisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

TEST(HandlerValueName, Rule) {
    struct Case {
        const char* path;
        bool ok;
        const char* name;
    } cases[] = {
        {"C:\\Program Files\\My Tool\\my tool.exe", true, "my!tool"},
        {"C:\\a\\b.c\\prog.exe", true, "prog"},
        {"prog.exe", true, "prog"},
        {"C:\\a\\  two  .exe", true, "!!two!!"},
        {"C:\\a\\prog.html", false, ""}, // fourth from the end is not "."
        {"C:\\a\\prog", false, ""},
        {"C:\\a\\.exe", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        char out[200];
        EXPECT_EQ(HandlerValueName(c.path, out, sizeof out, nullptr), c.ok) << c.path;
        // The buffer starts uninitialized, so this also requires a refused path to leave an empty
        // string.
        EXPECT_STREQ(out, c.name) << c.path;
    }
}

TEST(HandlerValueName, CutAt119WithoutSplittingDoubleByte) {
    std::string longName(150, 'a');
    char out[200];
    ASSERT_TRUE(HandlerValueName(("C:\\" + longName + ".exe").c_str(), out, sizeof out, nullptr));
    EXPECT_EQ(std::strlen(out), kHandlerValueNameChars);

    // 118 single bytes and then a double-byte character: it does not fit whole.
    std::string mixed = std::string(118, 'b') + "\x95\x5C" + "c";
    // The double-byte character would take bytes 119 and 120, one past the limit of 119, so it is
    // dropped whole and 118 bytes remain.
    ASSERT_TRUE(HandlerValueName(("C:\\" + mixed + ".exe").c_str(), out, sizeof out, ShiftJisLead));
    EXPECT_EQ(std::string(out), std::string(118, 'b'));

    // A trail byte that looks like "\" does not end the folder part.
    ASSERT_TRUE(HandlerValueName("C:\\d\\\x95\x5Cx y.exe", out, sizeof out, ShiftJisLead));
    EXPECT_STREQ(out, "\x95\x5Cx!y");

    char small[4];
    // A small output buffer shortens the name and still counts as success: four bytes hold "abc"
    // and the terminator.
    ASSERT_TRUE(HandlerValueName("C:\\abcdef.exe", small, sizeof small, nullptr));
    EXPECT_STREQ(small, "abc");
}

TEST(HandlerRecord, RoundTripAndLayout) {
    unsigned char bytes[kHandlerRecordSize];
    // A non-zero fill makes any byte the encoder leaves unwritten show up in the checks below.
    std::memset(bytes, 0xCC, sizeof bytes);
    ASSERT_TRUE(EncodeHandlerRecord("C:\\p\\a.exe", "C:\\store\\sysicon3.ico", bytes));
    // The first four bytes hold the record's size, low byte first: 0x020C is 524, which is 4 plus
    // two fields of 260.
    EXPECT_EQ(bytes[0], 0x0C);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_STREQ(reinterpret_cast<char*>(bytes + 4), "C:\\p\\a.exe");
    EXPECT_STREQ(reinterpret_cast<char*>(bytes + 264), "C:\\store\\sysicon3.ico");
    EXPECT_EQ(bytes[263], 0); // zero-padded, no leftovers
    EXPECT_EQ(bytes[523], 0);

    HandlerRecord r;
    ASSERT_TRUE(DecodeHandlerRecord(bytes, sizeof bytes, &r));
    EXPECT_STREQ(r.programPath, "C:\\p\\a.exe");
    EXPECT_STREQ(r.iconLocation, "C:\\store\\sysicon3.ico");
}

TEST(HandlerRecord, RejectsWhatDoesNotFit) {
    unsigned char bytes[kHandlerRecordSize] = {};
    std::string tooLong(260, 'x');
    EXPECT_FALSE(EncodeHandlerRecord(tooLong.c_str(), "i", bytes));
    EXPECT_FALSE(EncodeHandlerRecord("p", tooLong.c_str(), bytes));
    // 259 characters and the terminator just fill a field. This call also leaves a valid header in
    // the block, so the two refusals below are due to the length alone.
    EXPECT_TRUE(EncodeHandlerRecord(std::string(259, 'x').c_str(), "i", bytes));

    HandlerRecord r;
    EXPECT_FALSE(DecodeHandlerRecord(bytes, 523, &r));
    EXPECT_FALSE(DecodeHandlerRecord(bytes, 525, &r));
    // The block has the right length, but its header says 0x020B, or 523.
    unsigned char wrongSize[kHandlerRecordSize] = {0x0B, 0x02};
    EXPECT_FALSE(DecodeHandlerRecord(wrongSize, sizeof wrongSize, &r));

    // No terminator anywhere: the texts still end inside their fields.
    unsigned char full[kHandlerRecordSize];
    std::memset(full, 'z', sizeof full);
    full[0] = 0x0C;
    full[1] = 0x02;
    full[2] = full[3] = 0;
    ASSERT_TRUE(DecodeHandlerRecord(full, sizeof full, &r));
    // The last byte of each 260-byte field is given up for a terminator.
    EXPECT_EQ(std::strlen(r.programPath), 259u);
    EXPECT_EQ(std::strlen(r.iconLocation), 259u);
}

} // namespace
