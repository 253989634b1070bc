// Animated cursor frames as bitmaps under Wine.
#include "imaging/ani_icon_win.h"
#include "imaging/engine_heap_win.h"

#include "tests/imaging/exe_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pdl::imaging;
using namespace pdl::test;

namespace {

// A test writes a generated cursor file into dir_, puts its path in ctx_, calls LoadAnimatedIcon
// and reads the result through Icon(). GoogleTest builds a new fixture per test, so neither member
// carries over.
class AniIconTest : public ::testing::Test {
protected:
    // Zeroing gives empty paths, a null animation and tab 0, which is why tests that fill index 0
    // need not choose a tab.
    void SetUp() override { std::memset(&ctx_, 0, sizeof ctx_); }
    // Runs even after a failed ASSERT, so the bitmaps of a half-finished test are released too. In
    // the heap test it comes after the loop has already freed the context.
    void TearDown() override { FreeAnimatedIcon(ctx_); }
    // EXPECT is used because an ASSERT needs a function returning void. A failed write is
    // reported, but the path is still returned.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
    // Dereferences without a check, so call it only once a load has created the animation.
    AnimatedIcon& Icon() { return *static_cast<AnimatedIcon*>(ctx_.preview.animation); }
    pdl::AppearanceContext ctx_;
    TempDir dir_;
};

// Gives the header one step per frame and adds no rate or sequence chunk, so the defaults apply.
Bytes Frames(int size, int bits, int count) {
    std::vector<Bytes> icons;
    for (int i = 0; i < count; ++i)
        icons.push_back(AniChunk("icon", MakeIconFile({MakeBitmapImage(size, size, bits)})));
    return AniFile({AniHeader(count, count, 6), AniList("fram", icons)});
}

TEST_F(AniIconTest, FourBitFramesAreDeviceDependentWithMasks) {
    lstrcpyA(ctx_.icons.currentPath[0], Write("four.ani", Frames(32, 4, 3)).c_str());
    ASSERT_TRUE(LoadAnimatedIcon(ctx_));
    EXPECT_EQ(ctx_.icons.framesHaveAlpha, 0);
    AnimatedIcon& icon = Icon();
    EXPECT_EQ(icon.frameWidth, 32);
    EXPECT_EQ(icon.timing.frameCount, 3u);
    // currentFrame counts from 1 while the frames array counts from 0: frame 1 is frames[0].
    EXPECT_EQ(icon.currentFrame, 1u);
    EXPECT_EQ(icon.currentColor, icon.frames[0].color);
    for (uint32_t i = 0; i < 3; ++i) {
        DIBSECTION dib{};
        // A device-dependent bitmap answers only the BITMAP part.
        EXPECT_EQ(GetObjectA(icon.frames[i].color, sizeof dib, &dib), int(sizeof(BITMAP)));
        EXPECT_EQ(dib.dsBm.bmWidth, 32);
        ASSERT_EQ(GetObjectA(icon.frames[i].mask, sizeof dib, &dib), int(sizeof dib));
        EXPECT_EQ(dib.dsBmih.biBitCount, 1);
        EXPECT_EQ(dib.dsBmih.biWidth, 32);
        EXPECT_EQ(dib.dsBmih.biHeight, 32);
        // GetDIBColorTable reads the table of the bitmap selected into the DC, so the mask has to
        // be selected first.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, icon.frames[i].mask);
        RGBQUAD table[2]{};
        EXPECT_EQ(GetDIBColorTable(dc, 0, 2, table), 2u);
        // A zero sum means all three channels are 0, and an AND of 255 means all three are 255:
        // entry 0 is black and entry 1 white.
        EXPECT_EQ(table[0].rgbRed + table[0].rgbGreen + table[0].rgbBlue, 0);
        EXPECT_EQ(table[1].rgbRed & table[1].rgbGreen & table[1].rgbBlue, 255);
        // The mask is deselected before the DC goes, so that it can be deleted later.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
}

TEST_F(AniIconTest, ThirtyTwoBitFramesArePremultipliedDibSections) {
    // Every pixel of the generated image is 0x5A in each channel, alpha included.
    lstrcpyA(ctx_.icons.customPath[0], Write("alpha.ani", Frames(16, 32, 2)).c_str());
    ASSERT_TRUE(LoadAnimatedIcon(ctx_));
    EXPECT_EQ(ctx_.icons.framesHaveAlpha, 1);
    DIBSECTION dib{};
    ASSERT_EQ(GetObjectA(Icon().frames[1].color, sizeof dib, &dib), int(sizeof dib));
    EXPECT_EQ(dib.dsBmih.biBitCount, 32);
    const auto* px = static_cast<const uint8_t*>(dib.dsBm.bmBits);
    // The color is scaled by alpha with the fraction dropped: 90 * 90 / 255 = 31. Alpha, the
    // fourth byte, stays 90.
    EXPECT_EQ(px[0], 0x5A * 0x5A / 255);
    EXPECT_EQ(px[3], 0x5A);
}

TEST_F(AniIconTest, PathOfTheCurrentTabAndFailures) {
    // Both tabs get a path, with frames 16 and 32 wide, so the width shows which file was read.
    ctx_.dialog.currentTab = 1;
    lstrcpyA(ctx_.icons.currentPath[0], Write("zero.ani", Frames(16, 4, 1)).c_str());
    lstrcpyA(ctx_.icons.currentPath[1], Write("one.ani", Frames(32, 8, 2)).c_str());
    ASSERT_TRUE(LoadAnimatedIcon(ctx_));
    EXPECT_EQ(Icon().frameWidth, 32);

    // A file that can't be opened leaves the animation as it was.
    lstrcpyA(ctx_.icons.customPath[1], dir_.File("absent.ani").c_str());
    // currentPath[1] still names a good file, so the failure shows that a custom path goes first
    // and has no fallback.
    EXPECT_FALSE(LoadAnimatedIcon(ctx_));
    EXPECT_EQ(Icon().timing.frameCount, 2u);

    // A file that is read and found wrong leaves nothing.
    lstrcpyA(ctx_.icons.customPath[1], Write("bad.ani", Bytes(64, 'x')).c_str());
    EXPECT_FALSE(LoadAnimatedIcon(ctx_));
    // The animation block itself outlives the failed load, so Icon() can still be used; only its
    // contents are gone.
    EXPECT_EQ(Icon().timing.frameCount, 0u);
    EXPECT_EQ(Icon().frames, nullptr);
}

TEST_F(AniIconTest, RealAnimatedCursors) {
    for (const char* path : {"/usr/share/doc/wx3.2-examples/examples/samples/animate/hourglass.ani",
                             "/usr/share/doc/wx3.2-examples/examples/samples/image/horse3.ani"}) {
        // The second pass loads over the first cursor with no release in between.
        lstrcpyA(ctx_.icons.customPath[0], HostPath(path).c_str());
        ASSERT_TRUE(LoadAnimatedIcon(ctx_)) << path;
        EXPECT_EQ(Icon().frameWidth, 32) << path;
        EXPECT_NE(Icon().currentColor, nullptr);
        EXPECT_NE(Icon().currentMask, nullptr);
    }
}

// Blocks of a heap still in use.
int BusyBlocks(HANDLE heap) {
    int busy = 0;
    PROCESS_HEAP_ENTRY entry = {};
    // A zeroed entry starts the walk, and each call moves it to the next one. Free ranges and
    // regions are walked too, hence the test of the busy flag.
    while (::HeapWalk(heap, &entry))
        busy += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ? 1 : 0;
    return busy;
}

// On a module's own heap an animation's tables come from that heap, a load that
// does not fit fails cleanly, and releasing gives every block back.
TEST_F(AniIconTest, TablesLiveOnTheEngineHeap) {
    // The last two cases load the same file and differ only in heap size: 640 KB of tables cannot
    // fit in 128 KB but do fit in 1 MB.
    const struct {
        const char* name;
        SIZE_T maximum;
        Bytes file;
        bool loads;
    } cases[] = {
        {"fits", 1024 * 1024, Frames(32, 8, 3), true},
        {"no room for the reader", 8192, Frames(32, 8, 3), false},
        // 40000 steps take 640 KB of tables.
        {"no room for the steps", 128 * 1024,
         AniFile({AniHeader(1, 40000, 6),
                  AniList("fram", {AniChunk("icon", MakeIconFile({MakeBitmapImage(16, 16, 4)}))})}),
         false},
        {"many steps fit", 1024 * 1024,
         AniFile({AniHeader(1, 40000, 6),
                  AniList("fram", {AniChunk("icon", MakeIconFile({MakeBitmapImage(16, 16, 4)}))})}),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A nonzero maximum keeps the heap from growing, so an allocation beyond it fails.
        HANDLE heap = ::HeapCreate(0, 4096, c.maximum);
        ASSERT_NE(heap, nullptr);
        UseEngineHeap(heap);
        lstrcpyA(ctx_.icons.customPath[0], Write("heap.ani", c.file).c_str());
        EXPECT_EQ(LoadAnimatedIcon(ctx_), c.loads);
        if (c.loads) {
            // Given a block, HeapValidate checks that block within this heap, so a table allocated
            // elsewhere would not pass.
            EXPECT_TRUE(::HeapValidate(heap, 0, ctx_.preview.animation));
            EXPECT_TRUE(::HeapValidate(heap, 0, Icon().frames));
            EXPECT_TRUE(::HeapValidate(heap, 0, Icon().timing.steps));
            EXPECT_NE(Icon().currentColor, nullptr);
        } else if (ctx_.preview.animation) {
            EXPECT_EQ(Icon().frames, nullptr);
            EXPECT_EQ(Icon().timing.steps, nullptr);
        }
        // Release comes while the engine heap is still selected and alive, so the count that
        // follows shows what was left behind. The heap is deselected before it is destroyed, so
        // nothing later allocates from it.
        FreeAnimatedIcon(ctx_);
        EXPECT_EQ(BusyBlocks(heap), 0);
        UseEngineHeap(nullptr);
        ::HeapDestroy(heap);
    }
}

} // namespace
