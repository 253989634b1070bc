// Item ids laid out as the Windows shell lays them out.
#include "shellext/item_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pdl {
namespace {

using Bytes = std::vector<unsigned char>;

// The size field is little-endian and counts its own two bytes: RootItem's 20 bytes give 0x14,
// 0x00. Call this after the last byte is added, because anything appended later falls outside the
// stored size. The item must already hold the two placeholder bytes.
void PutSize(Bytes& item) {
    item[0] = static_cast<unsigned char>(item.size() & 0xFF);
    item[1] = static_cast<unsigned char>(item.size() >> 8);
}

// The class identifier in its in-memory order: the first three fields are little-endian, so
// 645FF040 begins with 0x40. Tests can therefore compare it with memcmp.
const unsigned char kRecycleBin[16] = {0x40, 0xF0, 0x5F, 0x64, 0x81, 0x50, 0x1B, 0x10,
                                       0x9F, 0x08, 0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E};

// Root item: size, 0x1F, sort order byte, class identifier.
Bytes RootItem() {
    Bytes b = {0, 0, 0x1F, 0x50};
    b.insert(b.end(), kRecycleBin, kRecycleBin + 16);
    PutSize(b);
    return b;
}

// File-system item: type, 0, file size, DOS date and time, attributes, 8.3 name.
Bytes FileSystemItem(unsigned char type, const char* name) {
    Bytes b = {0, 0, type, 0, 0x10, 0, 0, 0, 0x21, 0x3B, 0x00, 0x60, 0x20, 0x00};
    b.insert(b.end(), name, name + std::strlen(name) + 1);
    // Pads to an even size: "TEMP" gives 14 + 5 = 19 bytes and gets one more, while "WINDOWS"
    // gives 22 and gets none.
    if (b.size() % 2)
        b.push_back(0);
    PutSize(b);
    return b;
}

// Extension item: the class identifier at the end, on Shell5 followed by two bytes.
Bytes JunctionItem(unsigned char type, bool shell5) {
    // The "TOOLS" item is 20 bytes long, so the class starts at offset 20. The total is 36 bytes,
    // or 38 on Shell5.
    Bytes b = FileSystemItem(type, "TOOLS");
    b.insert(b.end(), kRecycleBin, kRecycleBin + 16);
    if (shell5) {
        b.push_back(0x14);
        b.push_back(0x00);
    }
    // FileSystemItem already stored a size of 20; it is written again so that the class lies
    // inside the item.
    PutSize(b);
    return b;
}

// Type, one flag byte, the name with its terminator, then one more zero. Unlike file-system items
// these are not padded to even, so "WORKGROUP" makes 15 bytes.
Bytes NetworkItem(unsigned char type, const char* name) {
    Bytes b = {0, 0, type, 0x02};
    b.insert(b.end(), name, name + std::strlen(name) + 1);
    b.push_back(0);
    PutSize(b);
    return b;
}

// The root path starts right after the type byte, at offset 3, and zeros fill the item up to 25
// bytes.
Bytes DriveItem() {
    Bytes b = {0, 0, 0x2F, 'C', ':', '\\'};
    b.resize(25, 0);
    PutSize(b);
    return b;
}

TEST(ParseItemId, DescribesEachKnownTypeByte) {
    const struct {
        const char* name;
        Bytes item;
        bool shell5;
        bool recognised;
        DescriptionId id;
        bool hasClass;
    } cases[] = {
        {"root item", RootItem(), true, true, DescriptionId::RootRegItem, true},
        {"folder", FileSystemItem(0x31, "WINDOWS"), true, true, DescriptionId::Folder, false},
        {"file", FileSystemItem(0x32, "WIN.INI"), true, true, DescriptionId::File, false},
        {"extension item, Shell5", JunctionItem(0x2E, true), true, true, DescriptionId::Folder,
         true},
        {"junction folder, Shell5", JunctionItem(0xB1, true), true, true, DescriptionId::Folder,
         true},
        {"junction folder, older shell", JunctionItem(0xB1, false), false, true,
         DescriptionId::Folder, true},
        {"domain", NetworkItem(0x41, "WORKGROUP"), false, true, DescriptionId::NetDomain, false},
        {"server", NetworkItem(0x42, "\\\\SERVER"), false, true, DescriptionId::NetServer, false},
        {"provider", NetworkItem(0x46, "Microsoft Network"), false, true,
         DescriptionId::OtherNetObject, false},
        {"entire network", NetworkItem(0x47, "Entire Network"), false, true,
         DescriptionId::EntireNetwork, false},
        {"NDS tree", NetworkItem(0x4A, "TREE"), false, true, DescriptionId::NdsTree, false},
        {"share: asks the shell", NetworkItem(0xC3, "\\\\SERVER\\SHARE"), false, false,
         DescriptionId::None, false},
        {"drive: asks the shell", DriveItem(), false, false, DescriptionId::None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemDescription d = ParseItemId(c.item.data(), c.item.size(), c.shell5);
        EXPECT_EQ(d.recognised, c.recognised);
        EXPECT_EQ(d.id, c.id);
        EXPECT_EQ(d.hasClassId, c.hasClass);
        // Where no class is expected, the contents of classId are left unchecked.
        if (c.hasClass) {
            EXPECT_EQ(std::memcmp(&d.classId, kRecycleBin, 16), 0);
        }
    }
}

// The item is 38 bytes with its class at 20 to 35. An older item ends with its class, and the last
// 16 bytes here are 22 to 37. The parser still reports a class, so a wrong shell5 flag gives a
// wrong identifier and not a failure.
TEST(ParseItemId, ReadsTheClassFromWhereTheShellPutsIt) {
    // The same Shell5 item read with the older rule takes the wrong 16 bytes.
    Bytes item = JunctionItem(0x2E, true);
    ItemDescription older = ParseItemId(item.data(), item.size(), false);
    ASSERT_TRUE(older.hasClassId);
    EXPECT_NE(std::memcmp(&older.classId, kRecycleBin, 16), 0);
}

// At 20 bytes, counting back 18 as for a longer Shell5 item would start the class at offset 2, on
// the type byte. The class is at offset 4 under both rules.
TEST(ParseItemId, ShortExtensionItemKeepsItsClassAfterTheSortByte) {
    // My Computer's Control Panel item: size, 0x2E, sort byte, class; nothing after.
    Bytes item = RootItem();
    item[2] = 0x2E;
    for (bool shell5 : {false, true}) {
        ItemDescription d = ParseItemId(item.data(), item.size(), shell5);
        ASSERT_TRUE(d.hasClassId) << shell5;
        EXPECT_EQ(std::memcmp(&d.classId, kRecycleBin, 16), 0) << shell5;
    }
}

TEST(ParseItemId, TruncatedOrHostileItemsAreNotRecognised) {
    Bytes root = RootItem();
    // The size field says 20 but only 19 bytes are given, so the item runs past its buffer.
    EXPECT_FALSE(ParseItemId(root.data(), 19, true).recognised);
    EXPECT_FALSE(ParseItemId(root.data(), 2, true).recognised);
    EXPECT_FALSE(ParseItemId(nullptr, 20, true).recognised);
    // A size field shorter than the buffer bounds the item.
    Bytes small = root;
    // The high byte is already 0, so the item claims 10 bytes. Its class would need 20, and the
    // bytes beyond the tenth must not be used although the buffer has them.
    small[0] = 10;
    EXPECT_FALSE(ParseItemId(small.data(), small.size(), true).recognised);
    // A junction item too short for its class identifier.
    Bytes junction = {6, 0, 0xB1, 0, 0, 0};
    EXPECT_FALSE(ParseItemId(junction.data(), junction.size(), true).recognised);
    // The type byte is at offset 2, so two bytes are too few to hold it and the result is 0.
    EXPECT_EQ(ItemTypeByte(junction.data(), 2), 0);
    EXPECT_EQ(ItemTypeByte(junction.data(), junction.size()), 0xB1);
}

// Joins the items and closes them with a zero size field, two bytes long. Lengths elsewhere in
// these tests leave that terminator out, hence the "- 2" where one is taken from a whole list.
Bytes List(std::initializer_list<Bytes> items) {
    Bytes out;
    for (const Bytes& i : items)
        out.insert(out.end(), i.begin(), i.end());
    out.push_back(0);
    out.push_back(0);
    return out;
}

TEST(ItemLists, LengthIsBoundedByTheBuffer) {
    Bytes folder = FileSystemItem(0x31, "WINDOWS");
    Bytes file = FileSystemItem(0x32, "WIN.INI");
    Bytes list = List({folder, file});
    size_t length = 0;
    ASSERT_TRUE(ItemListLength(list.data(), list.size(), &length));
    EXPECT_EQ(length, folder.size() + file.size());
    // Cut before the terminator, an item that claims more than is there, and a
    // zero-progress size are all refused.
    EXPECT_FALSE(ItemListLength(list.data(), list.size() - 1, &length));
    Bytes claims = list;
    claims[0] = 0xFF;
    claims[1] = 0x7F;
    EXPECT_FALSE(ItemListLength(claims.data(), claims.size(), &length));
    Bytes stuck = {1, 0, 0, 0};
    EXPECT_FALSE(ItemListLength(stuck.data(), stuck.size(), &length));
    Bytes empty = {0, 0};
    // A lone terminator is a valid list of length 0, so success alone does not mean there is an
    // item.
    ASSERT_TRUE(ItemListLength(empty.data(), empty.size(), &length));
    EXPECT_EQ(length, 0u);
}

TEST(ItemLists, LastItemAndPrefix) {
    Bytes drive = DriveItem();
    Bytes folder = FileSystemItem(0x31, "WINDOWS");
    Bytes file = FileSystemItem(0x32, "WIN.INI");
    Bytes full = List({RootItem(), drive, folder, file});
    size_t length = 0;
    ASSERT_TRUE(ItemListLength(full.data(), full.size(), &length));
    size_t offset = 0, size = 0;
    ASSERT_TRUE(LastItemOffset(full.data(), length, &offset, &size));
    EXPECT_EQ(size, file.size());
    // The items take 20 + 25 + 22 + 22 = 89 bytes, which puts the last one at offset 67.
    EXPECT_EQ(offset, length - file.size());
    EXPECT_FALSE(LastItemOffset(full.data(), 0, &offset, &size));

    Bytes parent = List({RootItem(), drive});
    // With the terminator kept, its zeros would be compared with the size field of the folder item
    // and the prefix would not match.
    size_t parentLength = parent.size() - 2;
    EXPECT_TRUE(ListStartsWith(parent.data(), parentLength, full.data(), length));
    EXPECT_TRUE(ListStartsWith(nullptr, 0, full.data(), length)); // the desktop
    EXPECT_FALSE(ListStartsWith(full.data(), length, parent.data(), parentLength));
    Bytes other = List({RootItem(), FileSystemItem(0x31, "TEMP")});
    // This list is shorter than the full one and shares its root item, so the difference has to be
    // found in the second item.
    EXPECT_FALSE(ListStartsWith(other.data(), other.size() - 2, full.data(), length));
}

// Lays out the count, the offsets and then the lists. Offsets are measured from the start of the
// whole block. The count is passed separately from the offsets so that a test can make them
// disagree.
Bytes IdListArray(uint32_t count, std::vector<uint32_t> offsets, const Bytes& tail) {
    Bytes b(4 + 4 * offsets.size());
    std::memcpy(b.data(), &count, 4);
    std::memcpy(b.data() + 4, offsets.data(), 4 * offsets.size());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

TEST(IdListArray, OneItemAfterItsParent) {
    Bytes parent = List({RootItem()});
    Bytes item = List({FileSystemItem(0x32, "WIN.INI")});
    Bytes tail = parent;
    tail.insert(tail.end(), item.begin(), item.end());
    // The header is 4 + 2 * 4 = 12 bytes. The parent list takes 20 + 2, so the item list starts at
    // 34.
    const uint32_t first = 12, second = 12 + static_cast<uint32_t>(parent.size());
    Bytes good = IdListArray(1, {first, second}, tail);
    IdListArrayParts parts = {};
    ASSERT_TRUE(ParseSingleIdListArray(good.data(), good.size(), &parts));
    EXPECT_EQ(parts.parentOffset, first);
    EXPECT_EQ(parts.parentLength, parent.size() - 2);
    EXPECT_EQ(parts.itemOffset, second);
    EXPECT_EQ(parts.itemLength, item.size() - 2);

    const struct {
        const char* name;
        Bytes bytes;
    } bad[] = {
        {"two items", IdListArray(2, {first, second, second}, tail)},
        {"no items", IdListArray(0, {first, second}, tail)},
        {"offset past the end", IdListArray(1, {first, 4000}, tail)},
        {"offset at the end",
         IdListArray(1, {first, 12 + static_cast<uint32_t>(tail.size())}, tail)},
        {"item cut off", IdListArray(1, {first, second}, Bytes(tail.begin(), tail.end() - 6))},
        {"empty item", IdListArray(1, {first, second - 2}, tail)}, // the parent's terminator
        {"header only", Bytes(11, 0)},
    };
    // Each case spoils one thing in the good block. An offset of 58 equals the block's size, and
    // cutting 6 bytes removes the terminator and the item's last 4. The empty item is a
    // well-formed list, which ItemListLength accepts but this parser must refuse.
    for (const auto& c : bad)
        EXPECT_FALSE(ParseSingleIdListArray(c.bytes.data(), c.bytes.size(), &parts)) << c.name;
    EXPECT_FALSE(ParseSingleIdListArray(nullptr, 100, &parts));
}

} // namespace
} // namespace pdl
