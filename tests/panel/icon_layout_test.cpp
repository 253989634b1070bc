// The desktop layout value: bounded reading and the order items are put back in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/icon_layout.h"

namespace {

using namespace pdl::panel;
using Bytes = std::vector<uint8_t>;

struct Item {
    int32_t x, y;
    std::string id; // identifier bytes after its size word
};

void Put32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

Bytes Layout(const std::vector<Item>& items) {
    Bytes b(kLayoutHeaderSize, 0xA5);
    for (const Item& item : items) {
        Put32(b, item.x);
        Put32(b, item.y);
        const size_t cb = item.id.size() + 2;
        b.push_back(static_cast<uint8_t>(cb));
        b.push_back(static_cast<uint8_t>(cb >> 8));
        b.insert(b.end(), item.id.begin(), item.id.end());
    }
    return b;
}

std::string Moves(const std::vector<LayoutMove>& moves) {
    std::string out;
    for (const LayoutMove& m : moves)
        out += std::to_string(m.item) + "@" + std::to_string(m.x) + "," + std::to_string(m.y) + " ";
    return out;
}

TEST(IconLayoutTest, PutsItemsBackLeftColumnFirstTopToBottom) {
    const Bytes snapshot = Layout({{80, 10, "doc"}, {2, 90, "bin"}, {2, 10, "pc"}, {80, 5, "net"}});
    // The shell moved everything and keeps the items in another order.
    Bytes current = Layout({{500, 2, "net"}, {500, 2, "pc"}, {500, 2, "doc"}, {500, 2, "bin"}});
    const auto moves = RestoreLayout(snapshot, 4, current, 4);
    EXPECT_EQ(Moves(moves), "1@2,10 3@2,90 0@80,5 2@80,10 ");
    EXPECT_EQ(current, Layout({{80, 5, "net"}, {2, 10, "pc"}, {80, 10, "doc"}, {2, 90, "bin"}}));
}

TEST(IconLayoutTest, OnlyItemsStillAmongTheCurrentOnesMove) {
    const Bytes snapshot = Layout({{2, 10, "pc"}, {2, 90, "gone"}, {2, 170, "bin"}});
    Bytes current = Layout({{9, 9, "bin"}, {9, 9, "pc"}, {9, 9, "new"}});
    // Fewer current items than recorded, and a new one: it keeps the shell's place.
    EXPECT_EQ(Moves(RestoreLayout(snapshot, 3, current, 2)), "1@2,10 0@2,170 ");
    EXPECT_EQ(current, Layout({{2, 170, "bin"}, {2, 10, "pc"}, {9, 9, "new"}}));
    // Without the desktop list view (count -1) nothing is used.
    Bytes unchanged = current;
    EXPECT_TRUE(RestoreLayout(snapshot, -1, unchanged, 3).empty());
    EXPECT_EQ(unchanged, current);
}

TEST(IconLayoutTest, HostileValuesAreReadOnlyAsFarAsTheyHold) {
    Bytes value = Layout({{1, 2, "ab"}, {3, 4, "cd"}});
    EXPECT_EQ(ParseLayout(value, 10).size(), 2u);
    EXPECT_TRUE(ParseLayout(Bytes(10, 0), 10).empty()); // shorter than the header
    Bytes cut = value;
    cut.resize(cut.size() - 1); // the second identifier runs past the end
    EXPECT_EQ(ParseLayout(cut, 10).size(), 1u);
    Bytes huge = value;
    huge[kLayoutHeaderSize + 8] = 0xFF;
    huge[kLayoutHeaderSize + 9] = 0xFF;
    EXPECT_TRUE(ParseLayout(huge, 10).empty());
    Bytes zero = value;
    zero[kLayoutHeaderSize + 8] = 0;
    zero[kLayoutHeaderSize + 9] = 0;
    EXPECT_TRUE(ParseLayout(zero, 10).empty());
}

} // namespace
