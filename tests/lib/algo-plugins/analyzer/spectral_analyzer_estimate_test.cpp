// Tests of the analyzer's per-frame estimate: weighting, map lookup, noise compensation, smoothing
// and the checks on malformed frames.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spectral_analyzer_test_block.h"

namespace {

using analyzer_test::feed;
using analyzer_test::LightSource;
using analyzer_test::make_analyzer;
using analyzer_test::StatBlock;
using analyzer_test::stats_of;
using analyzer_test::TestAnalyzer;

// The single-precision value of 512 / 3, the point that noise compensation leaves in place. It is
// not the starting estimate, which is 171 in these tests.
constexpr float grey = 170.66667f;

// The stride is not checked against the number of bytes, so the same helper builds the ill-fitting
// maps of the malformed cases.
weight_map weights_of(std::uint32_t stride, std::vector<std::uint8_t> bytes) {
    weight_map map;
    map.stride = stride;
    map.map = std::move(bytes);
    return map;
}

// Every list gets exactly one entry, the form the analyzer reads without a report. Tests for empty
// or longer lists alter a copy of the result.
sensor_raw_properties sensor(float slope, float noise_floor, std::int32_t white, float black) {
    sensor_raw_properties properties;
    properties.noise_slope = {slope};
    properties.noise_floor = {noise_floor};
    properties.white_level = {white};
    properties.black_level = {black};
    return properties;
}

// The compensation written out: relative noise at intensity `l`, divided by l (at least 1e-6).
float compensated(float mean, float l, const sensor_raw_properties& s, float factor) {
    // The results are compared with EXPECT_EQ, so the order of operations and the fused steps
    // matter here: an algebraically equal rewrite could differ in the last bit.
    const float range = static_cast<float>(s.white_level[0]) - s.black_level[0];
    const float variance = std::fmaf(range * l, s.noise_slope[0], s.noise_floor[0] * s.noise_floor[0]);
    const float noise = std::sqrt(variance) / s.noise_slope[0] / range;
    const float f = factor * noise / std::max(l, 1e-6f);
    // Computes mean + (mean - grey) * f with one rounding. A positive f moves the mean away from
    // grey, and a mean equal to grey stays put whatever the finite f.
    return std::fmaf(mean - grey, f, mean);
}

// Count-weighted mean of the r (or b) values with optional weight bytes, from integer sums.
float weighted_mean(const std::vector<StatBlock>& blocks, const std::vector<std::uint8_t>& bytes, bool of_r) {
    // Integer sums are exact, so rounding enters only at the final division and conversion. An
    // empty byte list stands for weight 1 throughout; otherwise one byte per block is needed, and
    // the total must not be zero.
    std::uint64_t weighted = 0;
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        // Widened to 64 bits before multiplying, so large counts and coordinates do not wrap.
        const std::uint64_t w = std::uint64_t{blocks[k].count} * (bytes.empty() ? 1u : bytes[k]);
        weighted += w * (of_r ? blocks[k].r : blocks[k].b);
        total += w;
    }
    return static_cast<float>(static_cast<double>(weighted) / static_cast<double>(total));
}

// The counts add up to 8, so the weighted r is (300 + 250 + 684) / 8 = 154.25 and the weighted b
// (600 + 120 + 684) / 8 = 175.5. The plain sums are 521 and 491, the numerators of the grey-world
// checks.
const std::vector<StatBlock> three_blocks{{500, 100, 200, 3}, {800, 250, 120, 1}, {100, 171, 171, 4}};

TEST(SpectralAnalyzerAnalysis, GreyWorldEstimateIsTheCountWeightedMean) {
    auto analyzer = make_analyzer({});
    feed(*analyzer, stats_of(3, 1, three_blocks), 0);
    EXPECT_EQ(analyzer->estimate().r_coord, weighted_mean(three_blocks, {}, true));
    EXPECT_EQ(analyzer->estimate().b_coord, weighted_mean(three_blocks, {}, false));
    // The grey-world pair ignores the counts: each block adds its value once, and the sum is
    // divided by the three blocks.
    EXPECT_EQ(analyzer->estimate().gw_r_coord, 521.0f / 3.0f);
    EXPECT_EQ(analyzer->estimate().gw_b_coord, 491.0f / 3.0f);
    EXPECT_FALSE(analyzer->progress().first_run);
}

TEST(SpectralAnalyzerAnalysis, WeightByteZeroRemovesTheBlockFromTheEstimateOnly) {
    auto analyzer = make_analyzer({});
    // With counts 3, 1 and 4 the effective weights become 3, 0 and 8, so r is (300 + 1368) / 11,
    // about 151.64. The grey-world pair below still includes the middle block.
    const std::vector<std::uint8_t> bytes{1, 0, 2};
    lumenta_test::push(*analyzer, "block_stat_w_map", weights_of(3, bytes));
    feed(*analyzer, stats_of(3, 1, three_blocks), 0);
    EXPECT_EQ(analyzer->estimate().r_coord, weighted_mean(three_blocks, bytes, true));
    EXPECT_EQ(analyzer->estimate().b_coord, weighted_mean(three_blocks, bytes, false));
    EXPECT_EQ(analyzer->estimate().gw_r_coord, 521.0f / 3.0f);
    EXPECT_EQ(analyzer->estimate().gw_b_coord, 491.0f / 3.0f);
    EXPECT_EQ(analyzer->progress().stat_width, 3u);
    EXPECT_EQ(analyzer->progress().stat_height, 1u);
}

struct PlacementCase {
    const char* label;
    std::uint32_t r;
    std::uint32_t b;
    bool on_map;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.label; }

class SpectralAnalyzerPlacement : public testing::TestWithParam<PlacementCase> {};

// On the 5 x 5 example map (r from 64 to 192, b from 128 to 256, 32 per cell).
TEST_P(SpectralAnalyzerPlacement, BlockCountsOnlyWhenItFallsOnTheMap) {
    const PlacementCase& c = GetParam();
    auto analyzer = make_analyzer({analyzer_test::example_source()});
    feed(*analyzer, stats_of(1, 1, {{1000, c.r, c.b, 1}}), 0);
    // The first run ends for blocks off the map too, although the estimate is not updated then.
    EXPECT_FALSE(analyzer->progress().first_run);
    if (c.on_map) {
        // r p / p with a small likelihood p may differ from r in the last place.
        EXPECT_FLOAT_EQ(analyzer->estimate().r_coord, static_cast<float>(c.r));
        EXPECT_FLOAT_EQ(analyzer->estimate().b_coord, static_cast<float>(c.b));
        EXPECT_EQ(analyzer->estimate().gw_r_coord, static_cast<float>(c.r));
    } else {
        // Off the map the estimate keeps its starting value. The grey-world pair becomes 0 / 1 =
        // 0, not nan, because the block is left out of the sum but still counted in the divisor.
        EXPECT_EQ(analyzer->estimate().r_coord, 171.0f);
        EXPECT_EQ(analyzer->estimate().b_coord, 171.0f);
        EXPECT_EQ(analyzer->estimate().gw_r_coord, 0.0f);
        EXPECT_EQ(analyzer->estimate().gw_b_coord, 0.0f);
    }
}

// The column is r / 32 - 1.5 and must be below 5: 207 gives 4.97 and stays, 208 gives exactly 5
// and is out. The row is b / 32 - 3.5, so 272 is the first b outside. Below the map there is no
// such cut: r = 0 gives column -1.5, which is clamped to the first column.
INSTANTIATE_TEST_SUITE_P(Blocks, SpectralAnalyzerPlacement,
                         testing::Values(PlacementCase{"centre", 128, 192, true},
                                         PlacementCase{"far_below_r_in_first_column", 0, 192, true},
                                         PlacementCase{"far_below_b_in_first_row", 128, 0, true},
                                         PlacementCase{"just_inside_last_column", 207, 192, true},
                                         PlacementCase{"half_a_step_beyond_r_hi", 208, 192, false},
                                         PlacementCase{"half_a_step_beyond_b_hi", 128, 272, false},
                                         PlacementCase{"largest_r", 4294967295u, 192, false}),
                         [](const testing::TestParamInfo<PlacementCase>& info) {
                             // The label becomes part of the test name, so labels must be unique
                             // and hold just letters, digits and underscores.
                             return std::string(info.param.label);
                         });

TEST(SpectralAnalyzerAnalysis, IndexBeyond32BitsSaturatesInsteadOfWrappingToTheFirstCell) {
    // A fine map: about 3.9 columns per 1/512 unit, so a large r lies beyond 2^32 columns.
    auto analyzer = make_analyzer({{0.3f, 0.3f, 0.001f, 1.0f, "narrow"}}, {{"wmap_delta", 0.0005}});
    // Guards the premise of a fine map; on a coarse one the large value could be rejected without
    // ever passing 32 bits.
    ASSERT_GT(analyzer->grid_transform().mul_r, 1.0f);
    // The value 4000000000 lands near column 1.56e10, beyond 2^32 = 4.29e9. Each block has one
    // huge coordinate and one at 153, close to the source at 0.3 * 512, so each axis has to reject
    // its block on its own.
    feed(*analyzer, stats_of(2, 1, {{1000, 4000000000u, 153, 1}, {1000, 153, 4000000000u, 1}}), 0);
    EXPECT_EQ(analyzer->estimate().r_coord, 171.0f);
    EXPECT_EQ(analyzer->estimate().gw_r_coord, 0.0f);
}

// The whole estimate written out for the example map (column r / 32 - 1.5, row b / 32 - 3.5),
// single-precision sums with fused multiply-adds in block order.
float reference_estimate(const std::vector<StatBlock>& blocks, const std::vector<std::uint8_t>& bytes,
                         const std::vector<float>& map, const sensor_raw_properties& s, float factor, bool of_r) {
    // Needs one byte per block, unlike weighted_mean(), and at least one block on the map with a
    // likelihood above zero, or the divisions by sum_p give nan.
    float sum_p = 0, sum_pc = 0, sum_pi = 0;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const float column = std::fmaf(static_cast<float>(blocks[k].r), 0.03125f, -1.5f);
        const float row = std::fmaf(static_cast<float>(blocks[k].b), 0.03125f, -3.5f);
        // Tested as float before the conversion to an index, so a value far off the map never
        // reaches the cast. The upper edges are exclusive.
        if (column >= 5.0f || row >= 5.0f) {
            continue;
        }
        // Clamping to zero comes before the cast because converting a negative float below -1 to
        // an unsigned type is undefined. Cells lie row after row, 5 per row: r = 128, b = 192
        // gives column 2.5 and row 2.5, hence cell 2 * 5 + 2 = 12.
        const std::size_t cell =
            static_cast<std::size_t>(std::max(row, 0.0f)) * 5 + static_cast<std::size_t>(std::max(column, 0.0f));
        // The product of count and byte is formed in integers and is exact as a float here, since
        // 3000 * 255 = 765000 lies below 2^24.
        const float p = static_cast<float>(blocks[k].count * bytes[k]) * map[cell];
        sum_p += p;
        sum_pc = std::fmaf(static_cast<float>(of_r ? blocks[k].r : blocks[k].b), p, sum_pc);
        sum_pi = std::fmaf(static_cast<float>(blocks[k].intensity), p, sum_pi);
    }
    // The weighted mean intensity as a fraction of 2047, capped at 1 because rounding could lift
    // it slightly above.
    const float l = std::min(1.0f, sum_pi / (sum_p * 2047.0f));
    return compensated(sum_pc / sum_p, l, s, factor);
}

TEST(SpectralAnalyzerAnalysis, EstimateOnTheExampleMapMatchesANaiveReferenceBitForBit) {
    auto analyzer = make_analyzer({analyzer_test::example_source()}, {{"noise_compensation_factor", 30.0}});
    const sensor_raw_properties s = sensor(0.75f, 40.0f, 4095, 256.0f);
    lumenta_test::push(*analyzer, "sensor_raw_properties", s);
    // Frames of three blocks on the map from a fixed pseudo-random sequence; few blocks per
    // frame keep the sums small enough for every rounding step to show.
    std::uint32_t seed = 12345;
    // The unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on
    // every platform. The low eight bits are dropped because they repeat with short periods in
    // such generators.
    const auto next = [&seed](std::uint32_t limit) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % limit;
    };
    for (int frame = 0; frame < 200; ++frame) {
        std::vector<std::uint8_t> bytes;
        std::vector<StatBlock> blocks;
        for (int k = 0; k < 3; ++k) {
            bytes.push_back(static_cast<std::uint8_t>(1 + next(255)));
            // Values in a braced list are evaluated from left to right, so the draws happen in a
            // fixed order. The ranges keep every block on the map: r is at most 199, below 208,
            // and b at most 259, below 272. Count and weight byte start at 1, so no block drops
            // out.
            blocks.push_back({next(2048), 50 + next(150), 120 + next(140), 1 + next(3000)});
        }
        lumenta_test::push(*analyzer, "block_stat_w_map", weights_of(3, bytes));
        feed(*analyzer, stats_of(3, 1, blocks), frame);
        // Comparing bit patterns shows a difference in the last place and even tells 0 from -0. No
        // half-time is configured, so each frame's estimate is expected to equal that frame's
        // result with no blend of earlier ones.
        ASSERT_EQ(analyzer_test::bits(analyzer->estimate().r_coord),
                  analyzer_test::bits(reference_estimate(blocks, bytes, analyzer->likelihood_map().wmap, s, 30.0f, true)))
            << "frame " << frame;
        ASSERT_EQ(analyzer_test::bits(analyzer->estimate().b_coord),
                  analyzer_test::bits(reference_estimate(blocks, bytes, analyzer->likelihood_map().wmap, s, 30.0f, false)))
            << "frame " << frame;
    }
}

TEST(SpectralAnalyzerAnalysis, GreyWorldCoordinatesDivideByAllBlocks) {
    auto analyzer = make_analyzer({analyzer_test::example_source()});
    // The second block sits at column 5 and is off the map. The estimate sees the first block
    // alone, while the grey-world pair divides 128 and 192 by both blocks and gives 64 and 96.
    feed(*analyzer, stats_of(2, 1, {{1000, 128, 192, 1}, {1000, 208, 192, 1}}), 0);
    EXPECT_EQ(analyzer->estimate().r_coord, 128.0f);
    EXPECT_EQ(analyzer->estimate().gw_r_coord, 64.0f);
    EXPECT_EQ(analyzer->estimate().gw_b_coord, 96.0f);
}

TEST(SpectralAnalyzerAnalysis, WeightZeroSourceLeavesTheEstimate) {
    LightSource source = analyzer_test::example_source();
    source.weight = 0.0f;
    auto analyzer = make_analyzer({source});
    // The block lies on the map and therefore enters the grey-world sum, 128 / 1. Its likelihood
    // is zero, so the estimate has no weight to divide by and keeps 171.
    feed(*analyzer, stats_of(1, 1, {{1000, 128, 192, 1}}), 0);
    EXPECT_EQ(analyzer->estimate().r_coord, 171.0f);
    EXPECT_EQ(analyzer->estimate().gw_r_coord, 128.0f);
    EXPECT_FALSE(analyzer->progress().first_run);
}

TEST(SpectralAnalyzerAnalysis, NoBlocksGiveNanGreyWorldAndKeepTheEstimate) {
    auto analyzer = make_analyzer({});
    // A grid 0 wide matches an empty block list, so the frame is well formed and gets analysed: 0
    // / 0 gives nan for the grey-world pair and the first run ends.
    feed(*analyzer, stats_of(0, 4, {}), 0);
    EXPECT_TRUE(std::isnan(analyzer->estimate().gw_r_coord));
    EXPECT_TRUE(std::isnan(analyzer->estimate().gw_b_coord));
    EXPECT_EQ(analyzer->estimate().r_coord, 171.0f);
    EXPECT_FALSE(analyzer->progress().first_run);
}

TEST(SpectralAnalyzerAnalysis, EmptyStatisticsWithAGridAreAFrameWithoutBlocks) {
    auto analyzer = make_analyzer({});
    // The grid claims four blocks but the list is empty. Unlike a partly filled list, this is
    // analysed as a frame without blocks, though with a warning.
    block_stat empty = stats_of(2, 2, {});
    lumenta_test::LogCapture log;
    for (int i = 0; i < 256; ++i) {
        feed(*analyzer, empty, i);
    }
    EXPECT_TRUE(std::isnan(analyzer->estimate().gw_r_coord));
    EXPECT_EQ(analyzer->estimate().r_coord, 171.0f);
    EXPECT_FALSE(analyzer->progress().first_run);
    const std::vector<Lumenta::LogLine> lines = log.take();
    // One line for 256 frames: repeated reports of the same condition are held back.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, "Block statistics empty, size: 0");
}

// Mean r exactly 512/3 (blocks 170, 171, 171) and mean b 100, at intensity `intensity`.
std::vector<StatBlock> grey_r_blocks(std::uint32_t intensity) {
    return {{intensity, 170, 100, 1}, {intensity, 171, 100, 1}, {intensity, 171, 100, 1}};
}

TEST(SpectralAnalyzerAnalysis, NoiseCompensationPivotsAtNeutralGrey) {
    auto analyzer = make_analyzer({}, {{"noise_compensation_factor", 3.0}});
    const sensor_raw_properties s = sensor(2.0f, 30.0f, 1023, 64.0f);
    lumenta_test::push(*analyzer, "sensor_raw_properties", s);
    feed(*analyzer, stats_of(3, 1, grey_r_blocks(300)), 0);
    const float l = 300.0f / 2047.0f;
    // Precondition of the next check: with the mean equal to the pivot, mean - grey is exactly
    // zero and no compensation strength can move r.
    ASSERT_EQ(512.0f / 3.0f, grey);
    EXPECT_EQ(analyzer->estimate().r_coord, grey);
    // The range is 1023 - 64 = 959 and l about 0.1466, so the variance is about 281 + 900 = 1181
    // and the relative noise about 0.0179. Times 3 and over l this gives f near 0.367, and b falls
    // from 100 to about 74.1.
    EXPECT_EQ(analyzer->estimate().b_coord, compensated(100.0f, l, s, 3.0f));
    EXPECT_LT(analyzer->estimate().b_coord, 99.0f);  // pushed away from grey
}

TEST(SpectralAnalyzerAnalysis, ZeroIntensityDividesTheNoiseByOneMillionth) {
    auto analyzer = make_analyzer({}, {{"noise_compensation_factor", 1e-4}});
    const sensor_raw_properties s = sensor(1.0f, 2.0f, 1064, 64.0f);
    lumenta_test::push(*analyzer, "sensor_raw_properties", s);
    // With intensity 0 the fraction l is 0, and the lower bound of 1e-6 is what keeps the division
    // finite. The tiny factor brings f back to a readable size.
    feed(*analyzer, stats_of(3, 1, grey_r_blocks(0)), 0);
    const float expected = compensated(100.0f, 0.0f, s, 1e-4f);
    EXPECT_TRUE(std::isfinite(analyzer->estimate().b_coord));
    EXPECT_EQ(analyzer->estimate().b_coord, expected);
    // noise 2 / 1000 over 1e-6 gives f = 0.2: b = 100 - 70.67 * 0.2
    EXPECT_NEAR(analyzer->estimate().b_coord, 100.0f - (grey - 100.0f) * 0.2f, 1e-3);
}

TEST(SpectralAnalyzerAnalysis, NoCompensationWithoutFactorOrSensorProperties) {
    auto without_factor = make_analyzer({});
    lumenta_test::push(*without_factor, "sensor_raw_properties", sensor(2.0f, 30.0f, 1023, 64.0f));
    auto without_sensor = make_analyzer({}, {{"noise_compensation_factor", 3.0}});
    // Each analyzer lacks one of the two inputs, the sensor properties or the factor, and either
    // gap leaves the mean b at exactly 100.
    for (TestAnalyzer* analyzer : {without_factor.get(), without_sensor.get()}) {
        feed(*analyzer, stats_of(3, 1, grey_r_blocks(300)), 0);
        EXPECT_EQ(analyzer->estimate().b_coord, 100.0f);
    }
}

TEST(SpectralAnalyzerAnalysis, ListOfTwoSensorValuesIsReportedAndItsFirstEntryUsed) {
    auto analyzer = make_analyzer({}, {{"noise_compensation_factor", 3.0}});
    sensor_raw_properties s = sensor(2.0f, 30.0f, 1023, 64.0f);
    sensor_raw_properties two = s;
    // The second entry, 50, would give a clearly different result, so the comparison with the
    // single-entry properties shows which one is used.
    two.noise_slope = {2.0f, 50.0f};
    lumenta_test::push(*analyzer, "sensor_raw_properties", two);
    testing::internal::CaptureStderr();
    feed(*analyzer, stats_of(3, 1, grey_r_blocks(300)), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The list is reported each time it is read, and one frame reads it twice. Changing how often
    // the analyzer reads the slope changes this text.
    EXPECT_EQ(err, "read_scalar: reading container of size 2\nread_scalar: reading container of size 2\n");
    EXPECT_EQ(analyzer->estimate().b_coord, compensated(100.0f, 300.0f / 2047.0f, s, 3.0f));
}

TEST(SpectralAnalyzerAnalysis, EmptySensorListLeavesRunAndChangesNothing) {
    auto analyzer = make_analyzer({analyzer_test::example_source()});
    feed(*analyzer, stats_of(1, 1, {{1000, 150, 200, 1}}), 0);
    sensor_raw_properties s = sensor(2.0f, 30.0f, 1023, 64.0f);
    // No compensation factor is set here, yet the empty list still throws: the sensor properties
    // are read as soon as a block on the map contributes.
    s.black_level.clear();
    lumenta_test::push(*analyzer, "sensor_raw_properties", s);
    // Taken after an analysed frame, so the comparison covers a state that differs from the
    // starting one. It requires that the exception leaves before anything is stored.
    const analyzer_test::AnalyzerState before = analyzer_test::state_of(*analyzer);
    // The inputs are pushed one by one instead of through feed(), so that EXPECT_THROW wraps the
    // run alone.
    lumenta_test::push(*analyzer, "frame_time_in", frame_timestamp{1000000, 1});
    lumenta_test::push(*analyzer, "stat_in", stats_of(1, 1, {{1000, 128, 192, 1}}));
    EXPECT_THROW(lumenta_test::run(*analyzer), std::out_of_range);
    EXPECT_TRUE(analyzer_test::state_of(*analyzer) == before);
    // Without a block on the map the sensor properties are not read.
    EXPECT_NO_THROW(feed(*analyzer, stats_of(1, 1, {{1000, 300, 192, 1}}), 2000000));
}

// Each empty list fails with the port and the field named, whichever of them it is.
TEST(SpectralAnalyzerAnalysis, EmptySensorListIsNamedInTheError) {
    using Field = std::vector<float> sensor_raw_properties::*;
    // Pointers to members let one loop empty each float list in turn. white_level holds integers,
    // does not fit this type and is handled separately.
    const std::vector<std::pair<const char*, Field>> float_fields = {{"black_level", &sensor_raw_properties::black_level},
                                                                     {"noise_slope", &sensor_raw_properties::noise_slope},
                                                                     {"noise_floor", &sensor_raw_properties::noise_floor}};
    std::vector<std::pair<std::string, sensor_raw_properties>> cases;
    sensor_raw_properties no_white = sensor(2.0f, 30.0f, 1023, 64.0f);
    no_white.white_level.clear();
    cases.emplace_back("white_level", no_white);
    for (const auto& [field, member] : float_fields) {
        // Starts from complete properties each time, so exactly one list is empty and the error
        // can name just that one.
        sensor_raw_properties emptied = sensor(2.0f, 30.0f, 1023, 64.0f);
        (emptied.*member).clear();
        cases.emplace_back(field, emptied);
    }
    for (const auto& [field, properties] : cases) {
        auto analyzer = make_analyzer({analyzer_test::example_source()}, {{"noise_compensation_factor", 1.0}});
        lumenta_test::push(*analyzer, "sensor_raw_properties", properties);
        try {
            feed(*analyzer, stats_of(1, 1, {{1000, 128, 192, 1}}), 0);
            // Reached only if the frame did not throw; without it, a silently accepted empty list
            // would pass the test.
            ADD_FAILURE() << field << " accepted";
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(std::string(error.what()), "sensor_raw_properties: " + field + " is empty");
        }
    }
}

struct NonFiniteCase {
    const char* label;
    sensor_raw_properties sensor;
};

void PrintTo(const NonFiniteCase& c, std::ostream* out) { *out << c.label; }

class SpectralAnalyzerNonFinite : public testing::TestWithParam<NonFiniteCase> {};

TEST_P(SpectralAnalyzerNonFinite, EstimateStaysFiniteAndTheFrameIsReported) {
    auto analyzer = make_analyzer({}, {{"noise_compensation_factor", 1.0}});
    // This frame runs before the sensor properties arrive, so it is not compensated and leaves the
    // finite estimate 150 and 200 that must survive.
    feed(*analyzer, stats_of(1, 1, {{500, 150, 200, 1}}), 0);
    lumenta_test::push(*analyzer, "sensor_raw_properties", GetParam().sensor);
    lumenta_test::LogCapture log;
    for (int i = 1; i <= 256; ++i) {
        feed(*analyzer, stats_of(1, 1, {{500, 120, 220, 1}}), i * 1000000);
    }
    EXPECT_EQ(analyzer->estimate().r_coord, 150.0f);
    EXPECT_EQ(analyzer->estimate().b_coord, 200.0f);
    // The grey-world pair still follows the new frames; the finite check holds back just the
    // compensated estimate.
    EXPECT_EQ(analyzer->estimate().gw_r_coord, 120.0f);
    const std::vector<Lumenta::LogLine> lines = log.take();
    // 256 frames fail in the same way, but one warning is expected.
    EXPECT_EQ(analyzer_test::count_lines(lines, "not finite"), 1);
}

// Zero slope and zero range both divide a positive noise by zero and give infinity. A slope of -2
// with no noise floor makes the variance negative, and its square root is nan.
INSTANTIATE_TEST_SUITE_P(Sensors, SpectralAnalyzerNonFinite,
                         testing::Values(NonFiniteCase{"zero_slope", sensor(0.0f, 3.0f, 1023, 64.0f)},
                                         NonFiniteCase{"zero_range", sensor(2.0f, 3.0f, 64, 64.0f)},
                                         NonFiniteCase{"negative_variance", sensor(-2.0f, 0.0f, 1023, 64.0f)}),
                         [](const testing::TestParamInfo<NonFiniteCase>& info) {
                             return std::string(info.param.label);
                         });

// The map is cut to the 2 x 2 grid of the test. A map of exactly 4 bytes is taken as it is;
// otherwise row y starts at y * stride and gives its first two bytes.
struct CropCase {
    const char* label;
    weight_map map;
    std::vector<std::uint8_t> expected;  // one byte per block
};

void PrintTo(const CropCase& c, std::ostream* out) { *out << c.label; }

class SpectralAnalyzerCrop : public testing::TestWithParam<CropCase> {};

TEST_P(SpectralAnalyzerCrop, WeightMapIsFittedToTheGrid) {
    const CropCase& c = GetParam();
    const std::vector<StatBlock> blocks{{100, 100, 150, 1}, {100, 120, 160, 2}, {100, 200, 170, 3}, {100, 240, 90, 4}};
    // For rows_at_stride the bytes 1, 2, 5, 6 times the counts 1 to 4 give weights 1, 4, 15 and
    // 24, so r is 9340 / 44, about 212.3. Different counts and colours make a misplaced byte show
    // in the estimate.
    auto analyzer = make_analyzer({});
    lumenta_test::push(*analyzer, "block_stat_w_map", c.map);
    feed(*analyzer, stats_of(2, 2, blocks), 0);
    EXPECT_EQ(analyzer->crop_weight_map(), c.expected);
    EXPECT_EQ(analyzer->estimate().r_coord, weighted_mean(blocks, c.expected, true));
    EXPECT_EQ(analyzer->estimate().b_coord, weighted_mean(blocks, c.expected, false));
}

// With stride 4 the second row needs bytes 4 and 5 only, so 6 bytes suffice and the padding after
// the last row may be absent. With stride 1 the rows share a byte: they start at 0 and 1 and give
// 1, 2 and 2, 3.
INSTANTIATE_TEST_SUITE_P(
    Maps, SpectralAnalyzerCrop,
    testing::Values(CropCase{"exact_size_ignores_stride", weights_of(7, {1, 2, 3, 4}), {1, 2, 3, 4}},
                    CropCase{"rows_at_stride", weights_of(3, {1, 2, 9, 5, 6, 9}), {1, 2, 5, 6}},
                    CropCase{"padded_last_row", weights_of(4, {7, 1, 0, 0, 2, 3, 0, 0}), {7, 1, 2, 3}},
                    CropCase{"short_last_row", weights_of(4, {7, 1, 0, 0, 2, 3}), {7, 1, 2, 3}},
                    CropCase{"overlapping_rows", weights_of(1, {1, 2, 3, 4, 5}), {1, 2, 2, 3}}),
    [](const testing::TestParamInfo<CropCase>& info) { return std::string(info.param.label); });

TEST(SpectralAnalyzerAnalysis, RateLimitedFrameChangesNothingAndKeepsStatTriggered) {
    // Debug mode adds a counter that moves with each analysed frame, so a refused frame that was
    // partly processed would show in the state comparison.
    auto analyzer = make_analyzer({}, {{"max_runs_per_second", 1.0}, {"imagetool_debug", true}});
    feed(*analyzer, stats_of(1, 1, {{100, 150, 200, 1}}), 0);
    Lumenta::InPortProvider* stat_port = analyzer->get_inport("stat_in");
    EXPECT_FALSE(stat_port->is_triggered());
    const analyzer_test::AnalyzerState before = analyzer_test::state_of(*analyzer);
    // Half a second after the last analysed frame, with one second required.
    feed(*analyzer, stats_of(1, 1, {{100, 120, 100, 1}}), 500000);
    EXPECT_TRUE(analyzer_test::state_of(*analyzer) == before);
    // The statistics stay pending on the port, so a refused frame does not use them up.
    EXPECT_TRUE(stat_port->is_triggered());
    // Exactly one second after the last analysed frame is enough. The refused frame at 500000 does
    // not restart the interval, or this one would be refused as well.
    feed(*analyzer, stats_of(1, 1, {{100, 120, 100, 1}}), 1000000);
    EXPECT_EQ(analyzer->estimate().r_coord, 120.0f);
    EXPECT_FALSE(stat_port->is_triggered());
}

TEST(SpectralAnalyzerAnalysis, NothingHappensWithoutNewTimeOrStatistics) {
    // The debug counter advances with every analysed frame.
    auto analyzer = make_analyzer({}, {{"imagetool_debug", true}});
    // Statistics alone do not start an analysis: the port stays triggered and the first run is not
    // over.
    lumenta_test::push(*analyzer, "stat_in", stats_of(1, 1, {{100, 150, 200, 1}}));
    lumenta_test::run(*analyzer);  // no time stamp
    EXPECT_TRUE(analyzer->progress().first_run);
    EXPECT_EQ(analyzer->progress().debug_counter, 0);
    EXPECT_TRUE(analyzer->get_inport("stat_in")->is_triggered());
    feed(*analyzer, stats_of(1, 1, {{100, 150, 200, 1}}), 0);
    EXPECT_EQ(analyzer->progress().debug_counter, 1);
    const analyzer_test::AnalyzerState before = analyzer_test::state_of(*analyzer);
    // The opposite case: the time is new, but the earlier frame has already taken the statistics.
    lumenta_test::push(*analyzer, "frame_time_in", frame_timestamp{1000000, 0});
    lumenta_test::run(*analyzer);  // statistics already taken
    EXPECT_TRUE(analyzer_test::state_of(*analyzer) == before);
}

// The blend (1 - alpha) old + alpha new, alpha * new in single precision, the rest in double.
float blended(float old_value, float new_value, float alpha) {
    // The mixed precision is deliberate in the expected value: moving alpha * new_value into
    // double could change the last bit and break the exact comparisons.
    return static_cast<float>((1.0 - alpha) * static_cast<double>(old_value) +
                              static_cast<double>(alpha * new_value));
}

TEST(SpectralAnalyzerAnalysis, LaterFramesBlendWithTheTimerWeight) {
    // Grey-world frames match with q = 1, which the curve turns into a half-time of 2 s.
    auto analyzer = make_analyzer({}, {{"average_weight_map", {0.0, 2.0}}, {"half_time_map", {0.0, 4.0}}});
    feed(*analyzer, stats_of(1, 1, {{100, 150, 201, 1}}), 0);
    EXPECT_EQ(analyzer->estimate().r_coord, 150.0f);
    feed(*analyzer, stats_of(1, 1, {{100, 97, 301, 1}}), 1000000);
    // One second is half of the two-second half-time, so alpha = 1 - 2^-0.5, about 0.293. r moves
    // from 150 to about 134.5 and b from 201 to about 230.3.
    const auto alpha = static_cast<float>(1.0 - std::exp2(-0.5));
    EXPECT_EQ(analyzer->estimate().r_coord, blended(150.0f, 97.0f, alpha));
    EXPECT_EQ(analyzer->estimate().b_coord, blended(201.0f, 301.0f, alpha));
}

TEST(SpectralAnalyzerAnalysis, FirstRunEndsWithTheFirstAnalysedFrameEvenWithoutAnUpdate) {
    auto analyzer = make_analyzer({analyzer_test::example_source()}, {{"half_time_map", {1.0}}});
    // The preset differs from 171, so the next frame shows whether it was kept or overwritten.
    analyzer->seed_estimate(140.0f, analyzer->estimate().b_coord);  // as a derived block may preset it
    feed(*analyzer, stats_of(1, 1, {{100, 300, 192, 1}}), 0);  // off the map
    EXPECT_FALSE(analyzer->progress().first_run);
    EXPECT_EQ(analyzer->estimate().r_coord, 140.0f);
    feed(*analyzer, stats_of(1, 1, {{100, 128, 192, 1}}), 1000000);
    // One second at a half-time of one second gives alpha 0.5, so r = (140 + 128) / 2 = 134. Had
    // the first run not ended with the frame off the map, r would have jumped straight to 128.
    EXPECT_EQ(analyzer->estimate().r_coord, blended(140.0f, 128.0f, 0.5f));
}

// An absent map means that no weight map is pushed at all, which leaves the statistics as the sole
// cause of the rejection.
struct MalformedCase {
    const char* label;
    block_stat stats;
    std::optional<weight_map> map;
    const char* reported;  // text of the warning
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.label; }

class SpectralAnalyzerMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(SpectralAnalyzerMalformed, FrameIsSkippedAndReportedOncePer256) {
    const MalformedCase& c = GetParam();
    auto analyzer = make_analyzer({}, {{"imagetool_debug", true}});
    // A good frame first, so that the state to be preserved is not the starting one.
    feed(*analyzer, stats_of(1, 1, {{100, 150, 200, 1}}), 0);
    if (c.map) {
        lumenta_test::push(*analyzer, "block_stat_w_map", *c.map);
    }
    // Taken after the map is pushed, so the comparison covers the malformed frames alone.
    const analyzer_test::AnalyzerState before = analyzer_test::state_of(*analyzer);
    lumenta_test::LogCapture log;
    // The test name's limit in practice: 256 equal faults in a row must produce exactly one log
    // line.
    for (int i = 1; i <= 256; ++i) {
        feed(*analyzer, c.stats, i);
    }
    EXPECT_TRUE(analyzer_test::state_of(*analyzer) == before);
    const std::vector<Lumenta::LogLine> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_NE(lines[0].text.find(c.reported), std::string::npos) << lines[0].text;
}

// Changes the stated size and leaves the data alone, so the header promises more than is there.
// The argument is a copy, so the caller's statistics are untouched.
block_stat claiming(block_stat stats, std::uint32_t size) {
    stats.blocks.size = size;
    return stats;
}

// Changes the stated grid without adding blocks.
block_stat with_grid(block_stat stats, std::uint32_t width, std::uint32_t height) {
    stats.width = width;
    stats.height = height;
    return stats;
}

// The mean r is 540 / 4 = 135, the value expected once a well-formed frame follows.
const std::vector<StatBlock> four_blocks{{100, 120, 160, 1}, {100, 130, 150, 1}, {100, 140, 140, 1}, {100, 150, 130, 1}};

// The first map has 3 bytes for 4 blocks. The second has 5, but its second row would need bytes 4
// and 5, six in all. Three blocks hold 12 values where the 2 x 2 grid needs 16; claiming 16 then
// agrees with the grid but not with the data.
INSTANTIATE_TEST_SUITE_P(
    Frames, SpectralAnalyzerMalformed,
    testing::Values(
        MalformedCase{"weight_map_too_small", stats_of(2, 2, four_blocks), weights_of(2, {1, 1, 1}), "weight map holds"},
        MalformedCase{"weight_rows_beyond_map", stats_of(2, 2, four_blocks), weights_of(4, {1, 1, 0, 0, 1}), "stride"},
        MalformedCase{"size_not_the_grid", stats_of(2, 2, {four_blocks.begin(), four_blocks.end() - 1}), std::nullopt,
                      "does not match"},
        MalformedCase{"size_beyond_data", claiming(stats_of(2, 2, {four_blocks.begin(), four_blocks.end() - 1}), 16),
                      std::nullopt, "size claims"},
        // 4 x 13325 x 80581 wraps to 4 in 32 bits: one block would pass a 32-bit check.
        MalformedCase{"grid_wrapping_32_bits", with_grid(stats_of(1, 1, {{100, 150, 150, 1}}), 13325, 80581),
                      std::nullopt, "does not match"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.label); });

TEST(SpectralAnalyzerAnalysis, WellFormedFrameAfterMalformedOnesIsAnalysed) {
    auto analyzer = make_analyzer({});
    lumenta_test::push(*analyzer, "block_stat_w_map", weights_of(2, {1, 1, 1}));
    feed(*analyzer, stats_of(2, 2, four_blocks), 0);
    // A rejected frame does not end the first run, so the next good frame still sets the estimate
    // outright.
    EXPECT_TRUE(analyzer->progress().first_run);
    // Replaces the short map by one that fits; the rejection leaves no lasting effect on the
    // frames after it.
    lumenta_test::push(*analyzer, "block_stat_w_map", weights_of(2, {1, 1, 1, 1}));
    feed(*analyzer, stats_of(2, 2, four_blocks), 1);
    EXPECT_EQ(analyzer->estimate().r_coord, 135.0f);
}

}  // namespace
