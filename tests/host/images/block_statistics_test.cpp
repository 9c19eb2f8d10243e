// Tests of block statistics of images: against the camera model's scene, exclusions, grids.
#include "images/block_statistics.h"

#include <gtest/gtest.h>

#include <string>

#include "block_harness.h"
#include "images/image_reader.h"
#include "run/srgb_curve.h"
#include "scene_image.h"

namespace {

using host::images::block_means;
using host::images::block_stat_values;
using host::images::read_image;
using host::images::StatisticsOptions;
using test_images::Dng;
using test_images::Scene;

// Rounding to the format's integers moves a value by at most 0.5; the single-precision sums
// add far less than the margin.
constexpr double format_rounding = 0.5 + 1e-3;

// Every block's values against the scene's signal as the file stores it.
template <typename Stored>
void expect_scene_statistics(const std::vector<std::uint32_t>& values, const Scene& scene, Stored as_stored,
                             double tolerance, const std::string& what) {
    // Four numbers per block. On a mismatch ASSERT_EQ leaves only this helper, before the loop can
    // index past the end; the calling test carries on.
    ASSERT_EQ(values.size(), std::size_t(4) * scene.grid_width * scene.grid_height) << what;
    for (unsigned row = 0; row < scene.grid_height; ++row) {
        for (unsigned column = 0; column < scene.grid_width; ++column) {
            // Blocks lie row by row: in a grid 16 wide, column 3 of row 2 starts at 4 x (2 x 16 +
            // 3) = 140.
            const std::size_t k = 4 * (std::size_t(row) * scene.grid_width + column);
            const auto exact = scene.exact_values(column, row, as_stored);
            const std::string where = what + ", block " + std::to_string(column) + "," + std::to_string(row);
            EXPECT_NEAR(values[k], exact[0], tolerance) << where;
            EXPECT_NEAR(values[k + 1], exact[1], tolerance) << where;
            EXPECT_NEAR(values[k + 2], exact[2], tolerance) << where;
            // The sample count gets no tolerance: one sample put into the wrong block fails here
            // even where the colours barely change.
            EXPECT_EQ(values[k + 3], scene.sample_count(column, row)) << where;
        }
    }
}

// Wraps values in an image without going through a file. The caller must supply one value per
// pixel for a mosaic and three for RGB, since nothing here checks the size; fields not set here,
// such as the white level, keep their defaults.
host::images::RawImage image_of(host::images::Layout layout, unsigned width, unsigned height,
                                std::vector<std::uint16_t> values) {
    host::images::RawImage image;
    image.file = "test image";
    image.layout = layout;
    image.width = width;
    image.height = height;
    image.values = std::move(values);
    return image;
}

// A dark level of 0 keeps the dark parts of the scene in the means, so that the counts can be
// compared with the scene's own.
StatisticsOptions grid_of(const Scene& scene) {
    StatisticsOptions options;
    options.grid_width = scene.grid_width;
    options.grid_height = scene.grid_height;
    options.dark = 0.0;
    return options;
}

// Sizes are in samples, one sample being a 2 x 2 quad of pixels. 64 x 48 samples over a 16 x 12
// grid give 4 x 4 per block, 67 x 49 leave a remainder both ways, and 33 x 25 over the same grid
// leave one sample per block.
struct MosaicCase {
    const char* cfa;
    unsigned sample_width;
    unsigned sample_height;
    unsigned grid_width;
    unsigned grid_height;
    bool extra_column;
    bool extra_row;
    const char* light;
};

// Every 2 x 2 pattern; grids that divide the samples and grids that do not; odd pixel sizes.
const MosaicCase mosaic_cases[] = {
    {"RGGB", 64, 48, 16, 12, false, false, "D65"},  {"BGGR", 67, 49, 16, 12, true, false, "3000K"},
    {"GRBG", 50, 37, 7, 5, false, true, "F11"},     {"GBRG", 45, 31, 9, 6, true, true, "2300K"},
    {"RGGB", 33, 25, 33, 25, true, true, "D75"},
};

// Takes each case through a whole round trip: render the scene, write the DNG, read it back,
// reduce it to block values and compare these with the scene.
TEST(BlockStatistics, OfADngEqualTheSceneStatisticsForEveryPatternAndGrid) {
    for (const MosaicCase& c : mosaic_cases) {
        Scene scene;
        scene.sample_width = c.sample_width;
        scene.sample_height = c.sample_height;
        scene.grid_width = c.grid_width;
        scene.grid_height = c.grid_height;
        scene.light = c.light;
        Dng dng;
        dng.cfa = c.cfa;
        // The four black levels differ, so subtracting one common level, or the right levels at
        // the wrong positions, shifts the colours.
        dng.black = {1020, 1024, 1028, 1032};
        dng.white = 16383;
        test_images::render_mosaic(scene, dng, c.extra_column, c.extra_row);
        lumenta_test::TempDir dir;
        const std::string file = (dir.path() / "scene.dng").string();
        test_images::write_dng(file, dng);

        const auto image = read_image(file);
        const std::string what = std::string(c.cfa) + " " + std::to_string(dng.width) + "x" +
                                 std::to_string(dng.height) + " pixels, grid " + std::to_string(c.grid_width) +
                                 "x" + std::to_string(c.grid_height);
        // The expected signal is put through the file's own rounding first, which leaves only the
        // rounding of the block values for the tolerance to cover.
        const auto stored = [&dng](const host::Rgb& signal) { return test_images::stored_in_mosaic(signal, dng); };
        expect_scene_statistics(block_stat_values(block_means(image, grid_of(scene))), scene, stored,
                                format_rounding, what);
    }
}

// One rendering is written as a 16-bit PNG and as a TIFF, and both must meet the same expectation;
// the file name in the message tells which one failed.
TEST(BlockStatistics, OfLinearRgbFilesEqualTheSceneStatistics) {
    Scene scene;
    scene.sample_width = 61;
    scene.sample_height = 47;
    scene.light = "F12";
    const auto rgb = test_images::render_rgb(scene);
    lumenta_test::TempDir dir;
    const std::string png = (dir.path() / "scene.png").string();
    const std::string tiff = (dir.path() / "scene.tif").string();
    test_images::write_png(png, scene.sample_width, scene.sample_height, 16, rgb);
    test_images::write_tiff16(tiff, scene.sample_width, scene.sample_height, rgb);
    for (const std::string& file : {png, tiff}) {
        expect_scene_statistics(block_stat_values(block_means(read_image(file), grid_of(scene))), scene,
                                test_images::stored_in_rgb16, format_rounding, file);
    }
}

TEST(BlockStatistics, OfAn8BitSrgbPngComeCloseAfterLinearisation) {
    Scene scene;
    scene.brightness = 0.6;
    std::vector<std::uint16_t> encoded;
    for (const std::uint16_t linear : test_images::render_rgb(scene)) {
        // Goes from linear 16-bit to a fraction, through the sRGB curve, to 8 bits: 65535 becomes
        // 1.0 and then 255. Reading has to undo the curve before averaging.
        encoded.push_back(std::uint16_t(std::lround(255.0 * host::srgb_encode(linear / 65535.0))));
    }
    lumenta_test::TempDir dir;
    const std::string file = (dir.path() / "scene.png").string();
    test_images::write_png(file, scene.sample_width, scene.sample_height, 8, encoded);
    // 8 bits leave steps of up to a few percent in dark colours: several units of 1/512.
    expect_scene_statistics(block_stat_values(block_means(read_image(file), grid_of(scene))), scene,
                            [](const host::Rgb& signal) { return signal; }, 12.0, file);
}

// A 2 x 1 grid over a 4 x 2 sample mosaic, RGGB, black 0, white 1000: the left block's samples
// one by one, the right block a flat grey.
struct ExclusionCase {
    const char* what;
    std::array<std::uint16_t, 4> first_quad;  // R, G1, G2, B of the left block's first sample
    // 4 when the first sample is used, 3 when it is left out.
    std::uint32_t left_count;
};

// One pixel at the saturation level drops its whole sample, here from 950 of 1000 on, while
// darkness drops a sample only if all four of its pixels are below the dark level.
TEST(BlockStatistics, LeaveOutSaturatedAndTooDarkSamples) {
    const ExclusionCase cases[] = {
        {"all usable", {400, 400, 400, 400}, 4},
        {"red at the saturation level", {950, 400, 400, 400}, 3},
        {"one green just below it", {400, 949, 400, 400}, 4},
        {"one green at it", {400, 400, 950, 400}, 3},
        {"every pixel below the dark level", {3, 3, 3, 3}, 3},
        {"the red at the dark level", {4, 3, 3, 3}, 4},
        {"one green at the dark level", {3, 3, 4, 3}, 4},
    };
    for (const ExclusionCase& c : cases) {
        auto image = image_of(host::images::Layout::bayer, 8, 4, std::vector<std::uint16_t>(32, 400));
        image.white = 1000;
        // The other three samples of the left block: red 300, greens 200, blue 100.
        for (unsigned y = 0; y < 4; ++y) {
            for (unsigned x = 0; x < 4; ++x) {
                // Position within the quad: 0 is red, 1 and 2 are green, 3 is blue. Pixel x = 3, y
                // = 2 has position 1 and gets 200.
                const unsigned position = (y % 2) * 2 + x % 2;
                image.values[y * 8 + x] = position == 0 ? 300 : position == 3 ? 100 : 200;
            }
        }
        // Overwrites the first quad, so it must follow the fill above. Position 2 is row 1, column
        // 0, which is index 8.
        for (unsigned position = 0; position < 4; ++position) {
            image.values[(position / 2) * 8 + position % 2] = c.first_quad[position];
        }
        StatisticsOptions options;
        options.grid_width = 2;
        options.grid_height = 1;
        // With white at 1000 this puts the dark level at 4, between the 3s and 4s of the cases.
        options.dark = 0.004;
        const auto means = block_means(image, options);
        EXPECT_EQ(means.count[0], c.left_count) << c.what;
        EXPECT_EQ(means.count[1], 4u) << c.what;
        // Switches the first sample's share on or off. With all usable, red is (0.9 + 0.4) / 4 =
        // 0.325; without the first sample it is 0.9 / 3 = 0.3. The divisor 2000 averages the two
        // greens and scales them by white.
        const double first_used = c.left_count == 4 ? 1.0 : 0.0;
        const double expected_r = (3 * 0.3 + first_used * c.first_quad[0] / 1000.0) / c.left_count;
        const double expected_g =
            (3 * 0.2 + first_used * (c.first_quad[1] + c.first_quad[2]) / 2000.0) / c.left_count;
        EXPECT_NEAR(means.mean[0][0], expected_r, 1e-6) << c.what;
        EXPECT_NEAR(means.mean[0][1], expected_g, 1e-6) << c.what;
        EXPECT_NEAR(means.mean[1][2], 0.4, 1e-6) << c.what;
    }
}

// All four pixels of the left block have a saturated red, so there is nothing to average and no
// sum to divide by; the result must be zeros, count included.
TEST(BlockStatistics, BlockWithoutUsableSamplesIsAllZero) {
    const auto image = image_of(host::images::Layout::rgb, 4, 2,
                                {65535, 10, 10, 65535, 10, 10, 9000, 8000, 7000, 9000, 8000, 7000,
                                 65535, 10, 10, 65535, 10, 10, 9000, 8000, 7000, 9000, 8000, 7000});
    StatisticsOptions options;
    options.grid_width = 2;
    options.grid_height = 1;
    const auto values = block_stat_values(block_means(image, options));
    const std::vector<std::uint32_t> left(values.begin(), values.begin() + 4);
    EXPECT_EQ(left, (std::vector<std::uint32_t>{0, 0, 0, 0}));
    // 9000/65535 x 2047 = 281.1; 512 x 9000/24000 = 192; 512 x 7000/24000 = 149.33.
    const std::vector<std::uint32_t> right(values.begin() + 4, values.end());
    EXPECT_EQ(right, (std::vector<std::uint32_t>{281, 192, 149, 4}));
}

// Feeds hand-made means straight to block_stat_values. The four results are the intensity, taken
// from the largest channel, the red and blue shares of the channel sum, and the count, passed
// through unchanged.
TEST(BlockStatistics, RoundHalfUp) {
    host::images::BlockMeans means;
    means.width = 1;
    means.height = 1;
    // r = 512 x 0.25 / 1 = 128 exactly; b = 512 x 0.3 / 1 = 153.6; intensity 2047 x 0.45 = 921.15.
    means.mean = {{0.25, 0.45, 0.3}};
    means.count = {10};
    EXPECT_EQ(block_stat_values(means), (std::vector<std::uint32_t>{921, 128, 154, 10}));
    // Exact halves: 512 x 257/1024 = 128.5 and 512 x 255/1024 = 127.5 round up, not to even.
    means.mean = {{257.0 / 1024.0, 0.5, 255.0 / 1024.0}};
    // The intensity is a half as well: 2047 x 0.5 = 1023.5 gives 1024. Only red tells the two
    // roundings apart, as 128.5 to even would be 128.
    EXPECT_EQ(block_stat_values(means), (std::vector<std::uint32_t>{1024, 129, 128, 10}));
}

TEST(BlockStatistics, RefuseAGridLargerThanTheSamples) {
    // Nine columns hold four whole quads, and the odd last column adds no sample.
    auto image = image_of(host::images::Layout::bayer, 9, 8, std::vector<std::uint16_t>(72, 100));
    image.file = "small.dng";
    StatisticsOptions options;
    options.grid_width = 5;  // 4 samples a row
    options.grid_height = 4;
    try {
        block_means(image, options);
        FAIL() << "a grid of 5 blocks over 4 samples was accepted";
    } catch (const std::runtime_error& error) {
        // Looks for the text anywhere in the message, which must name the file, the grid asked for
        // and the samples available.
        EXPECT_NE(std::string(error.what()).find("small.dng: a grid of 5 x 4 blocks is larger than the image's 4 x 4 "
                                                 "samples"),
                  std::string::npos)
            << error.what();
    }
    // The limit itself is accepted: 4 x 4 blocks over 4 x 4 samples, one sample each.
    options.grid_width = 4;
    EXPECT_EQ(block_means(image, options).count.size(), 16u);
}

}  // namespace
