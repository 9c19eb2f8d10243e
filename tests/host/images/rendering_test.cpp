// Tests of rendering images: gains from a white, demosaicing, colour matrix, thumbnails, panels.
#include "images/rendering.h"

#include <gtest/gtest.h>

#include <cmath>

#include "run/srgb_curve.h"

namespace {

using host::images::RawImage;
using host::images::RgbPicture;

// A flat mosaic of `cfa` whose normalised levels are `rgb`, black 100, white 4100.
RawImage flat_mosaic(unsigned width, unsigned height, const std::array<int, 4>& cfa, const std::array<double, 3>& rgb) {
    RawImage image;
    image.file = "flat";
    image.layout = host::images::Layout::bayer;
    image.width = width;
    image.height = height;
    image.cfa = cfa;
    image.black = {100, 100, 100, 100};
    image.white = 4100;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const int channel = cfa[(y % 2) * 2 + x % 2];
            image.values.push_back(std::uint16_t(std::lround(100 + 4000 * rgb[std::size_t(channel)])));
        }
    }
    return image;
}

void expect_all_pixels(const RgbPicture& picture, int code, const char* what) {
    for (std::size_t k = 0; k < picture.pixels.size(); ++k) {
        ASSERT_NEAR(int(picture.pixels[k]), code, 1) << what << ", byte " << k;
    }
}

TEST(Rendering, GainsForAWhiteMakeItNeutralWithTheSmallestGainOne) {
    const auto gains = host::images::gains_for_white({0.5, 1.0, 0.8});
    EXPECT_DOUBLE_EQ(gains[0], 2.0);
    EXPECT_DOUBLE_EQ(gains[1], 1.0);
    EXPECT_DOUBLE_EQ(gains[2], 1.25);
    const auto blue_light = host::images::gains_for_white({0.5, 1.0, 1.6});
    EXPECT_DOUBLE_EQ(blue_light[2], 1.0);
    EXPECT_DOUBLE_EQ(blue_light[0], 3.2);
    EXPECT_DOUBLE_EQ(blue_light[1], 1.6);
}

TEST(Rendering, AFlatGreyUnderALightRendersNeutralForEveryPatternUpToTheBorders) {
    const std::array<double, 3> white{0.5, 1.0, 0.8};
    const std::array<double, 3> grey{0.2 * 0.5, 0.2, 0.2 * 0.8};
    const int code = int(std::lround(255.0 * host::srgb_encode(0.2)));
    using host::images::blue;
    using host::images::green;
    using host::images::red;
    const std::array<int, 4> patterns[] = {{red, green, green, blue}, {blue, green, green, red},
                                           {green, red, blue, green}, {green, blue, red, green}};
    for (const auto& cfa : patterns) {
        const RawImage image = flat_mosaic(9, 7, cfa, grey);
        const RgbPicture picture = host::images::render_picture(image, host::images::gains_for_white(white));
        EXPECT_EQ(picture.width, 9u);
        EXPECT_EQ(picture.height, 7u);
        expect_all_pixels(picture, code, "without a matrix");
    }
    // A matrix whose rows add to 1 keeps a neutral colour neutral.
    RawImage image = flat_mosaic(8, 6, patterns[0], grey);
    image.camera_to_srgb = std::array<float, 9>{1.6f, -0.4f, -0.2f, -0.2f, 1.5f, -0.3f, 0.0f, -0.5f, 1.5f};
    expect_all_pixels(host::images::render_picture(image, host::images::gains_for_white(white)), code,
                      "with a matrix");
}

TEST(Rendering, DemosaicsAnEdgeBilinearly) {
    // Left half of the pixels dark, right half bright, a grey mosaic: at the column next to
    // the edge the missing channels are means of both sides.
    RawImage image = flat_mosaic(8, 4, {host::images::red, host::images::green, host::images::green,
                                        host::images::blue},
                                 {0.1, 0.1, 0.1});
    for (unsigned y = 0; y < 4; ++y) {
        for (unsigned x = 4; x < 8; ++x) {
            image.values[y * 8 + x] = 100 + 3200;  // 0.8
        }
    }
    const RgbPicture picture = host::images::render_picture(image, {1.0, 1.0, 1.0});
    const auto code = [](double linear) { return int(std::lround(255.0 * host::srgb_encode(linear))); };
    // Pixel (3, 1) is a blue pixel (row 1, odd column) of the dark side; its red comes from
    // its four diagonal neighbours, two of them (column 4) bright: (0.1 + 0.1 + 0.8 + 0.8) / 4.
    const std::size_t k = 3 * (1 * 8 + 3);
    EXPECT_NEAR(picture.pixels[k], code(0.45), 1);
    EXPECT_NEAR(picture.pixels[k + 2], code(0.1), 1);
    // Its green: left, right (bright), up and down: (0.1 + 0.8 + 0.1 + 0.1) / 4.
    EXPECT_NEAR(picture.pixels[k + 1], code(0.275), 1);
}

TEST(Rendering, ThumbnailFitsTheSideAndPanelsSitSideBySide) {
    const RawImage image = flat_mosaic(200, 120, {host::images::red, host::images::green, host::images::green,
                                                  host::images::blue},
                                       {0.3, 0.3, 0.3});
    const RgbPicture thumbnail = host::images::render_thumbnail(image, {1.0, 1.0, 1.0}, 32);
    EXPECT_EQ(thumbnail.width, 25u);  // 100 x 60 samples, squares of 4
    EXPECT_EQ(thumbnail.height, 15u);
    expect_all_pixels(thumbnail, int(std::lround(255.0 * host::srgb_encode(0.3))), "thumbnail");

    const RgbPicture small{2, 1, {10, 10, 10, 20, 20, 20}};
    const RgbPicture tall{1, 2, {30, 30, 30, 40, 40, 40}};
    const RgbPicture joined = host::images::side_by_side({small, tall}, 1);
    EXPECT_EQ(joined.width, 4u);
    EXPECT_EQ(joined.height, 2u);
    const std::vector<std::uint8_t> expected{10, 10, 10, 20, 20, 20, 128, 128, 128, 30, 30, 30,
                                             128, 128, 128, 128, 128, 128, 128, 128, 128, 40, 40, 40};
    EXPECT_EQ(joined.pixels, expected);
}

}  // namespace
