/*
 * Checks the conversions between a ClassId, its braced text and its 16 raw bytes, along with the
 * null and prefix tests. Text goes through ParseClassId and comes back through FormatClassId in
 * upper case, whatever case it had before.
 */
#include "common/record/class_id.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pdl {
namespace {

TEST(ClassIdText, RoundTripsInUpperCase) {
    ClassId id;
    ASSERT_TRUE(ParseClassId("{645ff040-5081-101b-9f08-00aa002f954e}", &id));
    EXPECT_EQ(id.data1, 0x645FF040u);
    EXPECT_EQ(id.data2, 0x5081);
    EXPECT_EQ(id.data3, 0x101B);
    // data4 holds the last two groups byte by byte, so index 0 is 9F and index 7 is the closing
    // 4E.
    EXPECT_EQ(id.data4[0], 0x9F);
    EXPECT_EQ(id.data4[7], 0x4E);
    char text[kClassIdTextCap];
    ASSERT_TRUE(FormatClassId(id, text, sizeof text));
    EXPECT_STREQ(text, "{645FF040-5081-101B-9F08-00AA002F954E}");
}

// Each text breaks one thing: a brace, a hyphen, a hex digit or the length.
TEST(ClassIdText, RejectsMalformedText) {
    const char* bad[] = {"",
                         "645FF040-5081-101B-9F08-00AA002F954E",
                         "{645FF040-5081-101B-9F08-00AA002F954E",
                         "{645FF040-5081-101B-9F0800AA002F954E}",
                         "{645FF04G-5081-101B-9F08-00AA002F954E}",
                         "{645FF040-5081-101B-9F08-00AA002F954E}x",
                         "{645FF040-5081-101B-9F08-00AA002F95}"};
    for (const char* text : bad) {
        ClassId id;
        EXPECT_FALSE(ParseClassId(text, &id)) << text;
    }
    EXPECT_FALSE(ParseClassId(nullptr, nullptr));
}

// The text needs 38 characters and a terminator. A buffer that is too small must be emptied, not
// left holding "x" or a cut class id.
TEST(ClassIdText, SmallBufferGivesEmptyText) {
    ClassId id = {};
    char text[20] = "x";
    EXPECT_FALSE(FormatClassId(id, text, sizeof text));
    EXPECT_STREQ(text, "");
}

// Only the first three fields are byte-swapped: 40 F0 5F 64 reads as 0x645FF040, while the last
// eight bytes keep their order.
TEST(ClassIdBytes, ReadsLittleEndianFields) {
    const unsigned char bytes[16] = {0x40, 0xF0, 0x5F, 0x64, 0x81, 0x50, 0x1B, 0x10,
                                     0x9F, 0x08, 0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E};
    ClassId expected;
    ASSERT_TRUE(ParseClassId("{645FF040-5081-101B-9F08-00AA002F954E}", &expected));
    EXPECT_TRUE(EqualClassIds(ClassIdFromBytes(bytes), expected));
    // The in-memory layout is the same bytes (what a GUID copy relies on).
    EXPECT_EQ(std::memcmp(&expected, bytes, 16), 0);
}

TEST(ClassIdPrefix, OnlyTheFirstFourBytesCount) {
    ClassId id = {};
    EXPECT_TRUE(IsNullClassId(id));
    EXPECT_FALSE(HasClassIdPrefix(id));
    id.data4[7] = 1;
    EXPECT_FALSE(IsNullClassId(id));
    EXPECT_FALSE(HasClassIdPrefix(id));
    // Only the top byte of data1 is set, so a test of its low bits would miss it.
    id.data1 = 0x01000000;
    EXPECT_TRUE(HasClassIdPrefix(id));
}

} // namespace
} // namespace pdl
