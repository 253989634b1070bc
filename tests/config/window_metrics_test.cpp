// The icon metrics read back from what the system keeps in the registry.
#include "config/window_metrics.h"

#include <gtest/gtest.h>

#include <vector>

namespace pdl::config {
namespace {

TEST(WindowMetricsTest, SpacingInPixelsOrTwips) {
    struct Case {
        const char* text;
        int dpi;
        bool ok;
        int pixels;
    };
    // A minus sign marks twips, 1440 to the inch, so the dpi counts: 1125 * 96 / 1440 is 75, and
    // at 120 dpi 93.75 rounds to 94. Without the sign the number is already pixels. Empty text,
    // trailing letters, twips with a dpi of 0 and an oversized number fail.
    const Case cases[] = {
        {"75", 96, true, 75},   {"-1125", 96, true, 75}, {"-1125", 120, true, 94},
        {"-1", 96, true, 0},    {"0", 96, true, 0},      {"", 96, false, 0},
        {"75px", 96, false, 0}, {"-1125", 0, false, 0},  {"-99999999999", 96, false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -7, so a success that leaves the output unwritten fails the comparison
        // below.
        int pixels = -7;
        EXPECT_EQ(SpacingPixels(c.text, c.dpi, &pixels), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(pixels, c.pixels) << c.text;
        }
    }
}

TEST(WindowMetricsTest, FontOfEitherFamily) {
    std::vector<uint8_t> wide(92, 0);
    wide[0] = 0xF3; // height -13
    wide[1] = wide[2] = wide[3] = 0xFF;
    wide[16] = 0x90; // weight 400
    wide[17] = 0x01;
    const char16_t face[] = u"DejaVu Sans";
    // Only low bytes are written: the zero fill supplies the high bytes and the terminator, which
    // is enough for an ASCII face.
    for (size_t i = 0; face[i]; ++i)
        wide[28 + 2 * i] = static_cast<uint8_t>(face[i]);
    StoredFont font;
    ASSERT_TRUE(DecodeStoredFont(wide.data(), wide.size(), &font));
    EXPECT_TRUE(font.wide);
    EXPECT_EQ(font.wideFace, u"DejaVu Sans");
    EXPECT_EQ(font.head[0], 0xF3);
    EXPECT_EQ(font.head[17], 0x01);

    std::vector<uint8_t> ansi(60, 0);
    ansi[28] = 'A';
    ansi[29] = 'r';
    // The font object is reused, so decoding must clear the flag the wide record left true.
    ASSERT_TRUE(DecodeStoredFont(ansi.data(), ansi.size(), &font));
    EXPECT_FALSE(font.wide);
    EXPECT_EQ(font.ansiFace, "Ar");
    // A face that fills its field has no terminator: it ends with the field.
    std::vector<uint8_t> full(60, 'x');
    ASSERT_TRUE(DecodeStoredFont(full.data(), full.size(), &font));
    EXPECT_EQ(font.ansiFace.size(), 32u);

    EXPECT_FALSE(DecodeStoredFont(ansi.data(), 59, &font));
    EXPECT_FALSE(DecodeStoredFont(std::vector<uint8_t>(60, 0).data(), 60, &font)) << "no face";
}

} // namespace
} // namespace pdl::config
