// Tests of the bitmap font and of titled pictures: glyph pixels where the font has them,
// clipping at the edges, and the title's band above the picture.
#include "images/bitmap_font.h"

#include <gtest/gtest.h>

namespace {

using host::images::RgbPicture;

RgbPicture blank(unsigned width, unsigned height, std::uint8_t grey) {
    return {width, height, std::vector<std::uint8_t>(std::size_t(3) * width * height, grey)};
}

bool dark(const RgbPicture& picture, unsigned x, unsigned y) { return picture.pixels[3 * (y * picture.width + x)] < 100; }

TEST(BitmapFont, DrawsTheGlyphsRowsScaledAndClipsAtTheEdges) {
    RgbPicture picture = blank(20, 16, 255);
    host::images::draw_text(picture, 0, 0, "A", 2, {0, 0, 0});
    // "A": top row .###. so columns 1 to 3 (pixels 2 to 7 at scale 2), the second row #...#.
    EXPECT_FALSE(dark(picture, 1, 0));
    EXPECT_TRUE(dark(picture, 2, 0));
    EXPECT_TRUE(dark(picture, 7, 1));
    EXPECT_FALSE(dark(picture, 8, 0));
    EXPECT_TRUE(dark(picture, 0, 2));
    EXPECT_FALSE(dark(picture, 4, 2));
    EXPECT_TRUE(dark(picture, 9, 3));
    EXPECT_EQ(host::images::text_width("AWB", 1), 17u);
    EXPECT_EQ(host::images::text_width("", 3), 0u);

    // Half outside on every side: what lies inside is drawn, nothing is written outside.
    RgbPicture small = blank(4, 4, 255);
    host::images::draw_text(small, -3, -3, "WW", 1, {0, 0, 0});
    host::images::draw_text(small, 2, 2, "\x01", 1, {0, 0, 0});  // no glyph: a hollow box
    EXPECT_EQ(small.pixels.size(), 48u);
    EXPECT_TRUE(dark(small, 2, 2));
    EXPECT_TRUE(dark(small, 3, 2));
}

TEST(BitmapFont, TitlesAPictureWithACentredBandAboveIt) {
    const RgbPicture picture = blank(40, 10, 128);
    const RgbPicture titled = host::images::with_title(picture, "truth");
    ASSERT_EQ(titled.width, 40u);
    ASSERT_EQ(titled.height, 10u + 7 + 6);
    std::size_t dark_pixels = 0;
    unsigned left = titled.width;
    unsigned right = 0;
    for (unsigned y = 0; y < 13; ++y) {
        for (unsigned x = 0; x < titled.width; ++x) {
            if (dark(titled, x, y)) {
                ++dark_pixels;
                left = std::min(left, x);
                right = std::max(right, x);
                EXPECT_TRUE(y >= 3 && y < 10) << x << "," << y;
            }
        }
    }
    EXPECT_GT(dark_pixels, 20u);
    // "truth" is 29 pixels wide: 5 or 6 pixels of band either side.
    EXPECT_LE(left, 7u);
    EXPECT_GE(right, 32u);
    EXPECT_EQ(titled.pixels[3 * 13 * 40], 128);  // the picture below the band, unchanged
    EXPECT_EQ(titled.pixels.back(), 128);

    // A title wider than the picture is cut to fit.
    const RgbPicture narrow = host::images::with_title(blank(12, 4, 128), "grey world");
    EXPECT_EQ(narrow.width, 12u);
}

}  // namespace
