/*
 * Tests ReadAnimatedCursor on animated cursor files built in memory and on two real ones. Load
 * wraps the bytes in a MemorySource and passes a sink that records each frame's size, depth and
 * first color byte, so no bitmaps or window system are needed. The tests then compare the timing
 * tables in AniAnimation with what reached the sink. Two numberings meet here: sink slots and
 * currentFrame count from 1, while steps, frameRecords and frameRecord count from 0. Failed loads
 * must leave the animation empty.
 */
#include "imaging/ani_reader.h"

#include "tests/imaging/exe_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>

using namespace pdl::imaging;
using namespace pdl::test;

namespace {

// Plain values copied out of an AniFrameImage, so a record stays readable after the load has
// ended.
struct BuiltFrame {
    int width, height, depth;
    int32_t headerHeight;
    uint32_t headerImageSize;
    uint8_t firstColor;
};

// Records what the reader hands over instead of making bitmaps.
class RecordingSink : public AniFrameSink {
public:
    bool Reserve(uint32_t frames) override {
        reserved = frames;
        return true;
    }
    bool BuildFrame(uint32_t slot, const AniFrameImage& image) override {
        // Offsets 8 and 20 of a BITMAPINFOHEADER hold the height and the image byte count. The
        // height is signed in that format, hence the cast.
        frames[slot] = {image.width,
                        image.height,
                        image.depth,
                        static_cast<int32_t>(ReadU32(image.header + 8)),
                        ReadU32(image.header + 20),
                        image.color[0]};
        return true;
    }
    uint32_t reserved = 0;
    // Indexing a slot that was never built inserts a zeroed record, so check size() before reading
    // slots where the count matters.
    std::map<uint32_t, BuiltFrame> frames;
};

// Without a sink the records go to a local one and are dropped, which suits tests that look only
// at the tables or the result.
bool Load(const Bytes& file, AniAnimation& out, RecordingSink* sink = nullptr) {
    RecordingSink local;
    MemorySource source(file.data(), file.size());
    return ReadAnimatedCursor(source, sink ? *sink : local, out);
}

// The fill value marks an image, so that a test can tell from firstColor which one was read.
Bytes Icon(int size, int bits, uint8_t fill = 0x40) {
    return AniChunk("icon", MakeIconFile({MakeBitmapImage(size, size, bits, fill)}));
}

Bytes Frames(const std::vector<Bytes>& icons) {
    return AniList("fram", icons);
}

TEST(AniReaderTest, DefaultSequencePlaysFramesInOrderAtTheDefaultRate) {
    AniAnimation ani;
    RecordingSink sink;
    ASSERT_TRUE(Load(
        AniFile({AniHeader(3, 3, 7), Frames({Icon(32, 4, 1), Icon(32, 4, 2), Icon(32, 4, 3)})}),
        ani, &sink));
    EXPECT_EQ(ani.frameWidth, 32);
    EXPECT_EQ(ani.frameHeight, 32);
    // The counts are asserted because the loop below indexes the tables by them.
    ASSERT_EQ(ani.frameCount, 3u);
    ASSERT_EQ(ani.stepCount, 3u);
    for (uint32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(ani.steps[s].rate, 7u);
        // With no sequence chunk, step s shows record s, and each record is used once.
        EXPECT_EQ(ani.steps[s].frameRecord, int32_t(s));
        EXPECT_EQ(ani.frameRecords[s].useCount, 1u);
    }
    EXPECT_EQ(ani.currentFrame, 1u);
    ASSERT_EQ(sink.frames.size(), 3u);
    // The header now describes the color bitmap alone.
    EXPECT_EQ(sink.frames[1].headerHeight, 32);
    // A row of 32 pixels at 4 bits is 16 bytes, and there are 32 rows: 512 bytes, without the
    // mask.
    EXPECT_EQ(sink.frames[1].headerImageSize, 16u * 32);
    EXPECT_EQ(sink.frames[3].firstColor, 3);
}

TEST(AniReaderTest, RateAndSequenceChunksReplaceTheDefaults) {
    AniAnimation ani;
    // Four steps play three frames, so the two counts are independent. The rate chunk carries a
    // fifth number, 99, which has no step and must be ignored.
    const Bytes file = AniFile({AniHeader(3, 4, 7), AniChunk("rate", AniNumbers({1, 2, 3, 4, 99})),
                                AniChunk("seq ", AniNumbers({0, 1, 0, 2})),
                                Frames({Icon(32, 8), Icon(32, 8), Icon(32, 8)})});
    ASSERT_TRUE(Load(file, ani));
    const uint32_t rates[] = {1, 2, 3, 4};
    const int32_t frames[] = {0, 1, 0, 2};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(ani.steps[s].rate, rates[s]);
        EXPECT_EQ(ani.steps[s].frameRecord, frames[s]);
    }
    // Frame 0 appears in steps 0 and 2 of the sequence 0, 1, 0, 2, so its use count is 2.
    EXPECT_EQ(ani.frameRecords[0].useCount, 2u);
    EXPECT_EQ(ani.frameRecords[1].useCount, 1u);
}

TEST(AniReaderTest, StepsOfFramesNeverSuppliedShowNone) {
    AniAnimation ani;
    ASSERT_TRUE(Load(AniFile({AniHeader(3, 3, 5), AniChunk("seq ", AniNumbers({0, 2, 1})),
                              Frames({Icon(16, 4), Icon(16, 4)})}),
                     ani));
    // The header promises three frames and two arrive, so the count drops to 2. Step 1 asks for
    // frame 2, which never came, and gets -1; step 2 asks for frame 1 and keeps it.
    EXPECT_EQ(ani.frameCount, 2u);
    EXPECT_EQ(ani.steps[1].frameRecord, -1);
    EXPECT_EQ(ani.steps[2].frameRecord, 1);
}

TEST(AniReaderTest, FrameIconWithSeveralImagesUsesTheOneOfTheFrameSize) {
    AniAnimation ani;
    RecordingSink sink;
    const Bytes twoSizes = AniChunk(
        "icon", MakeIconFile({MakeBitmapImage(16, 16, 4, 0x11), MakeBitmapImage(32, 32, 8, 0x22)}));
    // The first frame sets the size to 32 x 32. The second icon lists its 16 x 16 image first, so
    // taking the first entry blindly would give depth 4 and color 0x11.
    ASSERT_TRUE(Load(AniFile({AniHeader(2, 2, 5), Frames({Icon(32, 4), twoSizes})}), ani, &sink));
    EXPECT_EQ(sink.frames[2].depth, 8);
    EXPECT_EQ(sink.frames[2].firstColor, 0x22);
    EXPECT_EQ(sink.frames[2].width, 32);
}

TEST(AniReaderTest, ShortDirectoryByteCountIsReadFromTheFrameSize) {
    // Writers that miscount leave a byte count below what the image needs; the
    // image itself lies whole inside the chunk, so the frame is read from it.
    Bytes one = MakeIconFile({MakeBitmapImage(32, 32, 4, 0x33)});
    // An icon file has a 6-byte header and then 16-byte entries, with the byte count at offset 8
    // of an entry. The value 40 is far below the 512 bytes that the color rows alone take.
    Put32(one, 6 + 8, 40);
    Bytes two = MakeIconFile({MakeBitmapImage(16, 16, 4, 0x11), MakeBitmapImage(32, 32, 8, 0x22)});
    // Skips the first entry to reach the second one's byte count, at 6 + 16 + 8 = 30. The color
    // rows of 32 x 32 at 8 bits need 1024 bytes, not 100.
    Put32(two, 6 + 16 + 8, 100);
    struct Case {
        const char* name;
        Bytes icon;
        int depth;
        uint8_t firstColor;
    } cases[] = {{"one image", one, 4, 0x33}, {"the second of two images", two, 8, 0x22}};
    for (const Case& c : cases) {
        AniAnimation ani;
        RecordingSink sink;
        // After a first frame of 32 x 32, which sets the frame size.
        ASSERT_TRUE(
            Load(AniFile({AniHeader(2, 2, 5), Frames({Icon(32, 1), AniChunk("icon", c.icon)})}),
                 ani, &sink))
            << c.name;
        EXPECT_EQ(sink.frames[2].depth, c.depth) << c.name;
        EXPECT_EQ(sink.frames[2].firstColor, c.firstColor) << c.name;
        EXPECT_EQ(sink.frames[2].headerHeight, 32) << c.name;
    }
    // Short and cut: the frame size's bitmaps are not all in the chunk.
    Bytes cut = one;
    // The directory still says 40 bytes, so that count cannot reveal the loss; only the size
    // worked out from the frame can.
    cut.resize(cut.size() - 10);
    AniAnimation ani;
    EXPECT_FALSE(Load(AniFile({AniHeader(1, 1, 5), Frames({AniChunk("icon", cut)})}), ani));
}

TEST(AniReaderTest, OddChunksArePaddedAndListsOfOtherKindsSkipped) {
    AniAnimation ani;
    const Bytes odd = AniChunk("junk", Bytes(5, 0xEE)); // one pad byte follows
    const Bytes info = AniList("INFO", {AniChunk("INAM", Bytes(7, 'n'))});
    // Nine raw bytes do not form a chunk, so this list must be stepped over by its size and not
    // parsed.
    const Bytes other = AniList("abcd", {Bytes(9, 1)});
    ASSERT_TRUE(Load(
        AniFile({info, odd, AniHeader(1, 1, 5), other, odd, Frames({odd, Icon(32, 1)})}), ani));
    // The junk chunk inside the frame list does not count as a frame.
    EXPECT_EQ(ani.frameCount, 1u);
}

TEST(AniReaderTest, DepthsFollowTheImagesBitCount) {
    // These are the accepted depths; 16 bits is among the failing cases further down.
    for (int bits : {1, 4, 8, 24, 32}) {
        AniAnimation ani;
        RecordingSink sink;
        ASSERT_TRUE(Load(AniFile({AniHeader(1, 1, 5), Frames({Icon(16, bits)})}), ani, &sink))
            << bits;
        EXPECT_EQ(sink.frames[1].depth, bits);
    }
}

TEST(AniReaderTest, InconsistentFilesFail) {
    const Bytes frame = Icon(32, 4);
    Bytes exact10240 = MakeIconFile({MakeBitmapImage(32, 32, 4)});
    // Zeros after the image bring the chunk to exactly 10240 bytes, the largest size accepted. One
    // more byte makes it fail.
    exact10240.resize(10240, 0);
    Bytes over10240 = exact10240;
    over10240.push_back(0);
    Bytes fiveImages =
        MakeIconFile({MakeBitmapImage(8, 8, 1), MakeBitmapImage(8, 8, 1), MakeBitmapImage(8, 8, 1),
                      MakeBitmapImage(8, 8, 1), MakeBitmapImage(32, 32, 1)});
    Bytes zeroImages = MakeIconFile({MakeBitmapImage(32, 32, 1)});
    // Offset 4 of an icon file holds its image count; the image and its entry stay in place.
    Put16(zeroImages, 4, 0);
    Bytes png = MakeIconFile({MakePngImage()});
    // Bytes 6 and 7 are the width and height of the first entry, so the directory announces an
    // ordinary 32 x 32 frame.
    png[6] = png[7] = 32;
    Bytes cut = MakeIconFile({MakeBitmapImage(32, 32, 4)});
    cut.resize(cut.size() - 10); // the image runs past its chunk
    // Each failing case departs from a loadable file in one respect. The step count 0x10000000 is
    // chosen for its product: at 16 bytes a step, as 40000 steps in 640 KB imply, it comes to
    // 2^32, which wraps to 0 in 32 bits.
    struct Case {
        const char* what;
        Bytes file;
        bool ok;
    } cases[] = {
        {"form type not ACON", AniFile({AniHeader(1, 1, 5), Frames({frame})}, "AVI "), false},
        {"frames stored as raw bitmaps", AniFile({AniHeader(1, 1, 5, 0), Frames({frame})}), false},
        {"no frames in the header", AniFile({AniHeader(0, 1, 5), Frames({frame})}), false},
        {"no steps in the header", AniFile({AniHeader(1, 0, 5), Frames({frame})}), false},
        {"frames before the header", AniFile({Frames({frame}), AniHeader(1, 1, 5)}), false},
        {"no header", AniFile({Frames({frame})}), false},
        {"no frames", AniFile({AniHeader(1, 1, 5)}), false},
        {"more frames than the header", AniFile({AniHeader(1, 2, 5), Frames({frame, frame})}),
         false},
        {"frame of another size", AniFile({AniHeader(2, 2, 5), Frames({frame, Icon(48, 4)})}),
         false},
        {"icon chunk of 10240 bytes",
         AniFile({AniHeader(1, 1, 5), Frames({AniChunk("icon", exact10240)})}), true},
        {"icon chunk of 10241 bytes",
         AniFile({AniHeader(1, 1, 5), Frames({AniChunk("icon", over10240)})}), false},
        {"five images", AniFile({AniHeader(1, 1, 5), Frames({AniChunk("icon", fiveImages)})}),
         false},
        {"zero images", AniFile({AniHeader(1, 1, 5), Frames({AniChunk("icon", zeroImages)})}),
         false},
        {"16 bits per pixel", AniFile({AniHeader(1, 1, 5), Frames({Icon(32, 16)})}), false},
        {"PNG frame", AniFile({AniHeader(1, 1, 5), Frames({AniChunk("icon", png)})}), false},
        {"image cut short", AniFile({AniHeader(1, 1, 5), Frames({AniChunk("icon", cut)})}), false},
        {"step 0 without a frame",
         AniFile({AniHeader(1, 1, 5), AniChunk("seq ", AniNumbers({3})), Frames({frame})}), false},
        {"steps beyond the memory limit", AniFile({AniHeader(1, 0x10000000, 5), Frames({frame})}),
         false},
        {"frames beyond the memory limit", AniFile({AniHeader(0xFFFFFFFF, 1, 5), Frames({frame})}),
         false},
        {"header chunk too short", AniFile({AniChunk("anih", Bytes(20, 1)), Frames({frame})}),
         false},
    };
    for (const Case& c : cases) {
        AniAnimation ani;
        EXPECT_EQ(Load(c.file, ani), c.ok) << c.what;
        if (!c.ok) {
            // Some cases fail only after the header or a frame has been read, so this also checks
            // that tables already set up are given back.
            EXPECT_EQ(ani.steps, nullptr) << c.what;
            EXPECT_EQ(ani.frameCount, 0u) << c.what;
        }
    }
}

TEST(AniReaderTest, EveryTruncationEndsCleanly) {
    const Bytes whole = AniFile(
        {AniHeader(2, 3, 5), AniChunk("rate", AniNumbers({1, 2, 3})),
         Frames({Icon(32, 4), AniChunk("icon", MakeIconFile({MakeBitmapImage(16, 16, 4),
                                                             MakeBitmapImage(32, 32, 4)}))})});
    // Runs from an empty file to the complete one, both included. Each part is copied into its own
    // buffer, so the bytes beyond the cut are not there to be read.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        AniAnimation ani;
        Bytes part(whole.begin(), whole.begin() + cut);
        const bool ok = Load(part, ani);
        // Either result is accepted, since a cut may fall after a usable frame. A load that
        // succeeds must have at least one frame.
        if (ok) {
            EXPECT_GE(ani.frameCount, 1u);
        }
    }
}

TEST(AniReaderTest, RealAnimatedCursors) {
    struct Case {
        const char* path;
        // Zero frames means the counts are not compared for that file; the size and the agreement
        // with the sink still are.
        uint32_t frames, steps;
        int size;
    } cases[] = {
        // A LIST INFO before its header.
        {"/usr/share/doc/wx3.2-examples/examples/samples/animate/hourglass.ani", 0, 0, 32},
        // A RIFF size 8 bytes larger than the file.
        {"/usr/share/doc/wx3.2-examples/examples/samples/image/horse3.ani", 4, 4, 32},
    };
    for (const Case& c : cases) {
        const Bytes file = ReadFileBytes(c.path);
        // A missing file fails the test, but the loop goes on so that the other cursor is still
        // checked.
        if (file.empty()) {
            ADD_FAILURE() << c.path << " missing: tools/setup.sh installs wx3.2-examples";
            continue;
        }
        AniAnimation ani;
        RecordingSink sink;
        ASSERT_TRUE(Load(file, ani, &sink)) << c.path;
        EXPECT_EQ(ani.frameWidth, c.size);
        if (c.frames) {
            EXPECT_EQ(ani.frameCount, c.frames) << c.path;
            EXPECT_EQ(ani.stepCount, c.steps) << c.path;
        }
        // The map holds one entry per distinct slot, so equal sizes mean that each counted frame
        // reached the sink in a slot of its own.
        EXPECT_EQ(sink.frames.size(), ani.frameCount);
        // The current frame is the one step 0 shows, moved from counting from 0 to counting from
        // 1.
        EXPECT_EQ(ani.currentFrame, ani.steps[0].frameRecord + 1u);
    }
}

} // namespace
