/*
 * Exercises icon files at three levels: recognising one from its first bytes, mapping bit counts
 * to colour classes, and assembling, validating and taking apart whole files. The tests mostly
 * build their own bytes. The rejection test assembles one valid file, then damages a fresh copy
 * for each case, so a refusal has a single cause. The last test runs the same calls over icon
 * files installed on the machine, and fails if too few of them are found.
 */
#include "imaging/icon_file.h"

#include <gtest/gtest.h>
#include <vector>

using namespace pdl::imaging;

namespace {

// Writes a field only when the buffer has room for all of it, so sizes below 6 can be asked for
// without writing past the end. The remaining bytes stay zero.
std::vector<uint8_t> Head(uint16_t reserved, uint16_t type, uint16_t count, size_t size) {
    std::vector<uint8_t> b(size, 0);
    if (size >= 2)
        WriteU16(b.data(), reserved);
    if (size >= 4)
        WriteU16(b.data() + 2, type);
    if (size >= 6)
        WriteU16(b.data() + 4, count);
    return b;
}

TEST(IconFileTest, IconFileTestNeedsTwentyTwoBytesReservedZeroAndTypeOne) {
    // 22 bytes are the 6-byte header plus one 16-byte directory entry. The 21-byte and 6-byte
    // cases have correct fields, so only their length can make them fail.
    struct Case {
        uint16_t reserved, type;
        size_t size;
        bool expected;
    } cases[] = {
        {0, 1, 22, true},  {0, 1, 21, false}, {0, 1, 518, true}, {1, 1, 22, false},
        {0, 2, 22, false}, {0, 0, 22, false}, {0, 1, 6, false},
    };
    for (const Case& c : cases) {
        auto b = Head(c.reserved, c.type, 1, c.size);
        EXPECT_EQ(IsIconFileHead(b.data(), b.size()), c.expected)
            << "reserved " << c.reserved << " type " << c.type << " size " << c.size;
    }
    // The size claims 100 bytes, so the refusal has to come from the null pointer itself.
    EXPECT_FALSE(IsIconFileHead(nullptr, 100));
}

TEST(IconFileTest, ColorClassFromBitCountAndBack) {
    struct Case {
        uint32_t bits;
        ColorClass cls;
        int depth;
    } cases[] = {
        {1, ColorClass::Colors2, 1},      {4, ColorClass::Colors16, 4},
        {8, ColorClass::Colors256, 8},    {32, ColorClass::Colors2048, 32},
        {0, ColorClass::Colors1024, 24},  {16, ColorClass::Colors1024, 24},
        {24, ColorClass::Colors1024, 24}, {33, ColorClass::Colors1024, 24},
        {2, ColorClass::Colors1024, 24},  {64, ColorClass::Colors1024, 24},
    };
    // The round trip does not always give back the bit count. 1, 4, 8 and 32 return unchanged, but
    // the other counts tried share Colors1024, so 16 comes back as 24, and so does 0.
    for (const Case& c : cases) {
        EXPECT_EQ(ColorClassFromBitCount(c.bits), c.cls) << c.bits;
        EXPECT_EQ(DepthFromColorClass(ColorClassFromBitCount(c.bits)), c.depth) << c.bits;
    }
}

TEST(IconFileTest, AssembledFileHasOffsetsAfterDirectoryWithoutPadding) {
    // The sizes 43, 45 and 9 are odd on purpose: rounding an image up to an even or four-byte
    // boundary would move the next offset. The fill bytes differ so that swapped images are
    // noticed.
    std::vector<uint8_t> a(40 + 3, 0xA1), b(40 + 5, 0xB2), c(8 + 1, 0xC3);
    IconImage images[3];
    images[0].entry.width = 32;
    images[0].data = a.data();
    images[0].size = a.size();
    images[1].entry.width = 16;
    images[1].data = b.data();
    images[1].size = b.size();
    images[2].entry.width = 0;
    images[2].data = c.data();
    images[2].size = c.size();
    IconFile file;
    ASSERT_TRUE(AssembleIconFile(images, 3, file));
    // 54 is the 6-byte header plus three 16-byte entries. The images then start at 54, 97 and 142,
    // and the file ends at 151.
    ASSERT_EQ(file.Size(), 54 + a.size() + b.size() + c.size());
    EXPECT_TRUE(ValidateIconFile(file.Data(), file.Size()));
    EXPECT_EQ(file.Count(), 3);
    const uint32_t offsets[] = {54, uint32_t(54 + a.size()), uint32_t(54 + a.size() + b.size())};
    for (size_t i = 0; i < 3; ++i) {
        IconDirEntry e;
        ASSERT_TRUE(file.Entry(i, e));
        EXPECT_EQ(e.imageOffset, offsets[i]);
        EXPECT_EQ(e.bytesInImage, images[i].size);
        IconImage back;
        ASSERT_TRUE(GetIconImage(file.Data(), file.Size(), i, back));
        EXPECT_EQ(back.data[0], images[i].data[0]);
    }
}

TEST(IconFileTest, ValidationRejectsEntriesOutsideTheBlock) {
    std::vector<uint8_t> img(44, 1);
    IconImage one;
    one.data = img.data();
    one.size = img.size();
    IconFile file;
    ASSERT_TRUE(AssembleIconFile(&one, 1, file));
    std::vector<uint8_t> bytes(file.Data(), file.Data() + file.Size());
    EXPECT_TRUE(ValidateIconFile(bytes.data(), bytes.size()));
    EXPECT_FALSE(ValidateIconFile(bytes.data(), bytes.size() - 1)); // image cut short

    auto huge = bytes;
    // Byte 12 of an entry holds the image offset. In 32 bits, 0xFFFFFFF0 + 44 wraps to 28, which
    // would look as if it lay inside the 66-byte file.
    WriteU32(huge.data() + 6 + 12, 0xFFFFFFF0u); // offset + size overflows 32 bits
    EXPECT_FALSE(ValidateIconFile(huge.data(), huge.size()));
    IconImage out;
    // Called directly on the damaged bytes, so the bounds check must also hold for callers that
    // did not validate first.
    EXPECT_FALSE(GetIconImage(huge.data(), huge.size(), 0, out));

    auto many = bytes;
    // 500 entries would need 6 + 500 * 16 = 8006 bytes for the directory alone.
    WriteU16(many.data() + 4, 500); // more entries than the block holds
    EXPECT_FALSE(ValidateIconFile(many.data(), many.size()));

    auto cursor = bytes;
    WriteU16(cursor.data() + 2, 2);
    EXPECT_FALSE(ValidateIconFile(cursor.data(), cursor.size()));
    // Type 2 marks a cursor, which passes only when the third argument allows it.
    EXPECT_TRUE(ValidateIconFile(cursor.data(), cursor.size(), true));
}

} // namespace

#include "tests/support/test_support.h"

#include <dirent.h>
#include <string>

namespace {

// Icon files that nobody here wrote: some entries carry planes and bit count 0,
// and one holds a 256 x 256 PNG image.
TEST(IconFileTest, PackagedIconFilesPassTheTestAndValidate) {
    std::vector<std::string> files = {"/usr/lib/python3.11/idlelib/Icons/idle.ico"};
    const char* nsis = "/usr/share/nsis/Contrib/Graphics/Icons";
    if (DIR* d = opendir(nsis)) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // The length test comes first because size() - 4 would wrap for shorter names and make
            // substr throw.
            if (name.size() > 4 && name.substr(name.size() - 4) == ".ico")
                files.push_back(std::string(nsis) + "/" + name);
        }
        closedir(d);
    }
    // If the directory cannot be opened, the list holds one path and the test stops here instead
    // of passing on almost nothing.
    ASSERT_GT(files.size(), 30u) << "tools/setup.sh installs nsis-common and idle-python3.11";
    int zeroBitCounts = 0, png256 = 0;
    for (const std::string& path : files) {
        const auto bytes = pdl::test::ReadFileBytes(path);
        ASSERT_FALSE(bytes.empty()) << path;
        EXPECT_TRUE(IsIconFileHead(
            bytes.data(), bytes.size() < kIconTestReadSize ? bytes.size() : kIconTestReadSize))
            << path;
        EXPECT_TRUE(ValidateIconFile(bytes.data(), bytes.size())) << path;
        for (size_t i = 0; i < ReadU16(bytes.data() + 4); ++i) {
            IconImage image;
            ASSERT_TRUE(GetIconImage(bytes.data(), bytes.size(), i, image)) << path;
            // The comparison adds 0 or 1. Both totals are checked after the loop, so the test also
            // proves that these unusual entries were really met.
            zeroBitCounts += image.entry.bitCount == 0;
            png256 += image.IsPng() && image.entry.width == 0;
        }
    }
    EXPECT_GT(zeroBitCounts, 0);
    EXPECT_GE(png256, 1);
}

} // namespace
