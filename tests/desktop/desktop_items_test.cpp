/*
 * Checks the desktop item helpers as plain functions, with no window or shell running. Hand-built
 * item ids go through the classifier, path strings through the icon file and shortcut helpers, and
 * numbers through the timing and mode functions. The timing cases also chain two calls: the drift
 * measured from one step is fed into the delay of the next.
 */
#include "desktop/desktop_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace pdl::desktop;

namespace {

// Builds a zero-filled item id: a little-endian 16-bit size, then the type byte. The size must be
// at least 3, or the header writes run past the buffer.
std::vector<unsigned char> Item(unsigned char type, size_t size) {
    std::vector<unsigned char> b(size, 0);
    b[0] = static_cast<unsigned char>(size);
    b[1] = static_cast<unsigned char>(size >> 8);
    b[2] = type;
    return b;
}

TEST(DesktopItems, ClassIdItemsOnlyFromTheSpecialTable) {
    // Recycle Bin {645FF040-5081-101B-9F08-00AA002F954E}
    auto bin = Item(0x1F, 20);
    // The first three fields of a class id are stored little-endian, so 645FF040 becomes 40 F0 5F
    // 64; the last eight bytes keep their written order.
    const unsigned char id[16] = {0x40, 0xF0, 0x5F, 0x64, 0x81, 0x50, 0x1B, 0x10,
                                  0x9F, 0x08, 0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E};
    std::memcpy(&bin[4], id, 16);
    DesktopItemClass c = ClassifyDesktopItem(bin.data(), bin.size(), true);
    EXPECT_TRUE(c.accepted);
    EXPECT_EQ(kRecycleBinRow, c.specialRow);
    // One flipped bit gives an id outside the table, so a class id type byte alone is not enough.
    bin[4] ^= 1;
    EXPECT_FALSE(ClassifyDesktopItem(bin.data(), bin.size(), true).accepted);
}

// A rejected item still reports a type, so callers have to test accepted and not the kind.
TEST(DesktopItems, TypeBytes) {
    const struct {
        unsigned char type;
        bool accepted;
        int kind;
    } cases[] = {{0x31, true, kItemFolder}, {0x39, true, kItemFolder}, {0x32, true, kItemFile},
                 {0x3A, true, kItemFile},   {0x2E, true, kItemFolder}, {0x41, false, 13},
                 {0x42, false, 14},         {0x46, false, 17},         {0x47, false, 16},
                 {0x4A, false, 77},         {0x23, false, kItemNone}};
    for (const auto& t : cases) {
        auto item = Item(t.type, 40);
        DesktopItemClass c = ClassifyDesktopItem(item.data(), item.size(), true);
        EXPECT_EQ(t.accepted, c.accepted) << int(t.type);
        EXPECT_EQ(t.kind, c.type) << int(t.type);
    }
}

TEST(DesktopItems, TruncatedItemIdsAreNotRead) {
    auto item = Item(0x1F, 20);
    EXPECT_FALSE(ClassifyDesktopItem(item.data(), 10, true).accepted); // size says 20, 10 given
    auto tiny = Item(0x1F, 8);
    // Here the stored size matches the buffer, but a 16-byte id at offset 4 needs 20 bytes.
    EXPECT_FALSE(ClassifyDesktopItem(tiny.data(), tiny.size(), true).accepted);
    EXPECT_FALSE(ClassifyDesktopItem(nullptr, 0, true).accepted);
}

TEST(DesktopItems, AnimatedIconFiles) {
    EXPECT_TRUE(IsAnimatedIconFile("C:\\x\\run.ani"));
    EXPECT_TRUE(IsAnimatedIconFile("C:\\x\\RUN.ANI,3"));
    EXPECT_TRUE(IsAnimatedIconFile("C:\\x\\run.ani,-101"));
    EXPECT_FALSE(IsAnimatedIconFile("C:\\x\\run.ico"));
    // The extension must belong to the file name; one on a folder does not count.
    EXPECT_FALSE(IsAnimatedIconFile("C:\\x.ani\\run"));
    EXPECT_FALSE(IsAnimatedIconFile(""));
    char file[260];
    // Only the last comma starts the icon index, so the one inside the folder name survives.
    IconFileOfLocation("C:\\a,b\\c.ani,2", file, sizeof file);
    EXPECT_STREQ("C:\\a,b\\c.ani", file);
    IconFileOfLocation("C:\\c.ani", file, sizeof file);
    EXPECT_STREQ("C:\\c.ani", file);
}

TEST(DesktopItems, ShortcutKindsAndFolderIconFiles) {
    EXPECT_EQ(1, ShortcutKind("a.LNK"));
    EXPECT_EQ(2, ShortcutKind("a.url"));
    EXPECT_EQ(3, ShortcutKind("a.scr"));
    EXPECT_EQ(4, ShortcutKind("a.scf"));
    EXPECT_EQ(0, ShortcutKind("lnk"));
    char out[260];
    EXPECT_TRUE(ResolveFolderIconFile("C:\\f", "i.ani", out, sizeof out));
    EXPECT_STREQ("C:\\f\\i.ani", out);
    EXPECT_TRUE(ResolveFolderIconFile("C:\\f", "D:\\i.ani", out, sizeof out));
    EXPECT_STREQ("D:\\i.ani", out);
    // A path starting with a backslash is taken as it stands, without the folder or its drive in
    // front.
    EXPECT_TRUE(ResolveFolderIconFile("C:\\f", "\\i.ani", out, sizeof out));
    EXPECT_STREQ("\\i.ani", out);
}

TEST(DesktopItems, StepDelaysAndModes) {
    const struct {
        uint32_t rate;
        int32_t correction;
        int32_t delay;
    } kDelays[] = {
        {10, 0, 160},
        {10, 10, 150},
        {10, 500, 160}, // negative: no correction
        {10, 160, 160}, // a whole step late: never a delay of 0
        {10, -2, 162},  // 2 ms early: the next step waits them out
        {0, 0, 16},     // a rate of 0 steps as one jiffy, not at the timer's floor
        {0, 6, 10},
        {0, 16, 16},
        {1, 0, 16},
    };
    for (const auto& c : kDelays)
        EXPECT_EQ(c.delay, StepDelayMs(c.rate, c.correction))
            << "rate " << c.rate << ", correction " << c.correction;
    // On time asks for the plain delay; late or early by a little, the next
    // delay makes up for it.
    const struct {
        // A step asked for 16 ms that took 19 is 3 late, so the next delay is 13; one that took 14
        // gives 18. At 40 ms it is 24 late, more than a whole step, and the plain 16 is used.
        int32_t elapsed, lastDelay, rate, delay;
    } kTicks[] = {{160, 160, 10, 160}, {16, 16, 1, 16}, {19, 16, 1, 13}, {14, 16, 1, 18},
                  {162, 162, 10, 160}, {40, 16, 1, 16}};
    for (const auto& t : kTicks)
        EXPECT_EQ(t.delay, StepDelayMs(t.rate, DriftCorrectionMs(t.elapsed, t.lastDelay)))
            << "elapsed " << t.elapsed << " after asking " << t.lastDelay;
    EXPECT_EQ(2, AniSupportMode(2));
    // Only the low byte selects the mode, here 3; the bits above it carry other settings. An
    // unknown mode such as 7 falls back to 1.
    EXPECT_EQ(3, AniSupportMode(0x1234503));
    EXPECT_EQ(1, AniSupportMode(7));
    EXPECT_EQ(1, StoredMode(9));
    EXPECT_EQ(0, StoredMode(0x10000));
}

TEST(DesktopItems, RotationTurnsAreNeverShorterThanThePanelsShortest) {
    const struct {
        uint32_t stored, turn;
    } kTurns[] = {
        {0, 5000},     // none stored: what the panel shows for it
        {1, 2000},     {10, 2000}, {1999, 2000},
        {2000, 2000},  {10000, 10000},
        {65535, 65535}, // the longest the field holds stays as it is
    };
    for (const auto& c : kTurns)
        EXPECT_EQ(c.turn, RotationTurnMs(c.stored)) << c.stored;
}

} // namespace
