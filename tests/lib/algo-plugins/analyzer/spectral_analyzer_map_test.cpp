// Tests of the analyzer's configuration, light-source likelihood map and grid transform.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "spectral_analyzer_test_block.h"

namespace {

using analyzer_test::LightSource;
using analyzer_test::make_analyzer;
using analyzer_test::TestAnalyzer;

// The squared distance as written out: v = 2 (r + b) - 1/3 with the 1/3 taken off in double.
float reference_distance(float r1, float b1, float r2, float b2) {
    const float du = (r1 - b1) - (r2 - b2);
    // The 1/3 cancels in v1 - v2 on paper, but rounding each v to float after the subtraction can
    // change the last bits. It stays in because the results are compared bit for bit.
    const auto v = [](float r, float b) {
        const float twice_sum = 2.0f * (r + b);
        return static_cast<float>(static_cast<double>(twice_sum) - 1.0 / 3.0);
    };
    const float dv = v(r1, b1) - v(r2, b2);
    // fmaf adds the exact du * du to the already rounded dv * dv and rounds once. Writing du * du
    // + dv * dv could differ in the last bit and break the bit comparisons.
    return std::fmaf(du, du, dv * dv);
}

// Expected result of a map rebuild. The cells lie row by row, b selecting the row and r the
// column, so cell (x, y) is at y * shape_r + x. The bounds are the low and high r, then the low
// and high b.
struct ReferenceMap {
    std::size_t shape_r;
    std::size_t shape_b;
    std::array<float, 4> bounds;
    std::vector<float> cells;
};

// Naive map: every cell holds the largest likelihood of any source at its centre.
ReferenceMap reference_map(const std::vector<LightSource>& sources, float delta) {
    float margin = -std::numeric_limits<float>::infinity();
    // The extents start from the first source, so the list must not be empty. The map without
    // sources has fixed values and is tested on its own.
    float r_min = sources[0].r, r_max = sources[0].r, b_min = sources[0].b, b_max = sources[0].b;
    for (const LightSource& s : sources) {
        // One margin serves all four sides: the largest std_dev * weight of any source, not that
        // of the source nearest the edge. A source of weight 0 adds no margin.
        margin = std::max(margin, s.std_dev * s.weight);
        r_min = std::min(r_min, s.r);
        r_max = std::max(r_max, s.r);
        b_min = std::min(b_min, s.b);
        b_max = std::max(b_max, s.b);
    }
    const float r_lo = r_min - 2.0f * margin;
    const float b_lo = b_min - 2.0f * margin;
    ReferenceMap map;
    // Both ends of the range are grid points, hence the + 1. For the example source r runs from
    // 0.125 to 0.375, so a step of 0.0625 gives ceil(4) + 1 = 5 columns.
    map.shape_r = static_cast<std::size_t>(std::ceil((r_max + 2.0f * margin - r_lo) / delta) + 1.0f);
    map.shape_b = static_cast<std::size_t>(std::ceil((b_max + 2.0f * margin - b_lo) / delta) + 1.0f);
    for (std::size_t y = 0; y < map.shape_b; ++y) {
        for (std::size_t x = 0; x < map.shape_r; ++x) {
            // The position is computed afresh from the index with a single rounding. Adding delta
            // repeatedly would build up error and lose the bit-for-bit match.
            const float r = std::fmaf(static_cast<float>(x), delta, r_lo);
            const float b = std::fmaf(static_cast<float>(y), delta, b_lo);
            // Starting at 0 means that a source of weight 0 leaves the cell at 0.
            float best = 0.0f;
            for (const LightSource& s : sources) {
                const float spread = s.std_dev * s.std_dev;
                // A Gaussian of the uv distance with the weight as its peak: exp(-d / (2
                // std_dev^2)), where spread + spread is the doubled variance.
                best = std::max(best, s.weight * std::exp(-reference_distance(r, b, s.r, s.b) / (spread + spread)));
            }
            map.cells.push_back(best);
        }
    }
    // The upper bound is the last grid point, which can lie beyond r_max + 2 margin because the
    // shape is rounded up. In the two_apart case the range ends at 0.525, but 14 columns of
    // 0.03125 from 0.125 end at 0.53125.
    const float r_hi = r_lo + static_cast<float>(map.shape_r - 1) * delta;
    const float b_hi = b_lo + static_cast<float>(map.shape_b - 1) * delta;
    // Cells are placed in fractions of the channel sum, while the bounds are stored on the scale
    // where that sum is 512; 0.125 becomes 64.
    map.bounds = {512.0f * r_lo, 512.0f * r_hi, 512.0f * b_lo, 512.0f * b_hi};
    return map;
}

// Stricter than comparing floats, which would take 0.0f and -0.0f as equal. The size check must
// come first, as it keeps the loop inside both vectors. A failed ASSERT leaves this helper only,
// so the calling test carries on.
void expect_same_bits(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        ASSERT_EQ(analyzer_test::bits(actual[k]), analyzer_test::bits(expected[k]))
            << "cell " << k << ": " << actual[k] << " vs " << expected[k];
    }
}

// Pins what exists before any configuration: the ports with their datatypes, an empty map and the
// starting estimate. Port order matters here, because the expected names are matched by index.
TEST(SpectralAnalyzerMap, ConstructorCreatesTheFourInPortsAndNoMap) {
    TestAnalyzer analyzer("analyzer", Lumenta::BlockConfiguration());
    const std::vector<Lumenta::PortInfo> ports = analyzer.get_inports_info();
    ASSERT_EQ(ports.size(), 4u);
    const std::array<std::array<const char*, 2>, 4> expected{{
        {"stat_in", "/prefix/well-known.aua10iuuu(iiuu)/block_stat"},
        {"block_stat_w_map", "/prefix/well-known.uuivy/weight_map"},
        {"sensor_raw_properties", "/prefix/well-known.vfvfvivfvfvfvfvf/sensor_raw_properties"},
        {"frame_time_in", "/prefix/well-known.xi/frame_timestamp"},
    }};
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(ports[i].name, expected[i][0]);
        EXPECT_EQ(ports[i].datatype, expected[i][1]);
        // Only stat_in, at index 0, must keep its trigger after a run; the three other ports clear
        // theirs.
        EXPECT_EQ(analyzer.get_inport(ports[i].name)->clears_trigger_after_run(), i != 0) << ports[i].name;
    }
    EXPECT_TRUE(analyzer.get_outport_names().empty());
    EXPECT_EQ(analyzer.likelihood_map().shape_r, 0u);
    EXPECT_EQ(analyzer.likelihood_map().shape_b, 0u);
    EXPECT_TRUE(analyzer.likelihood_map().wmap.empty());
    // The estimate starts near the neutral point 512 / 3 = 170.67, where all three gains are 1.
    EXPECT_EQ(analyzer.estimate().r_coord, 171.0f);
    EXPECT_EQ(analyzer.estimate().b_coord, 171.0f);
    EXPECT_TRUE(analyzer.progress().first_run);
}

TEST(SpectralAnalyzerMap, DistanceIsTheSquaredDistanceInTheUvPlane) {
    const std::array<std::array<float, 4>, 5> points{{
        {0.25f, 0.375f, 0.25f, 0.375f},
        {0.3125f, 0.375f, 0.25f, 0.375f},
        {0.1f, 0.2f, 0.45f, 0.3f},
        {0.333f, 0.333f, 0.2f, 0.5f},
        {0.0f, 0.0f, 1.0f, 1.0f},
    }};
    for (const auto& p : points) {
        const float d = TestAnalyzer::chromaticity_distance(p[0], p[1], p[2], p[3]);
        // The bit comparison pins the rounding steps, while the check in double below confirms the
        // formula itself, so an error shared with the reference would still show.
        EXPECT_EQ(analyzer_test::bits(d), analyzer_test::bits(reference_distance(p[0], p[1], p[2], p[3])));
        const double du = (double{p[0]} - p[1]) - (double{p[2]} - p[3]);
        const double dv = 2.0 * (double{p[0]} + p[1]) - 2.0 * (double{p[2]} + p[3]);
        // The 1.0 in the tolerance keeps it above zero for the identical points of the first row.
        // For the second row du = 0.0625 and dv = 0.125, so d is about 0.0195.
        EXPECT_NEAR(d, du * du + dv * dv, 1e-6 * (1.0 + du * du + dv * dv));
        // Swapping the points only flips the signs of du and dv, and squaring removes them, so
        // exact equality holds.
        EXPECT_EQ(d, TestAnalyzer::chromaticity_distance(p[2], p[3], p[0], p[1]));
    }
}

TEST(SpectralAnalyzerMap, ExampleSourceGivesTheFiveByFiveMap) {
    const auto analyzer = make_analyzer({analyzer_test::example_source()});
    EXPECT_EQ(analyzer->likelihood_map().shape_r, 5u);
    EXPECT_EQ(analyzer->likelihood_map().shape_b, 5u);
    // The source sits at r = 0.25, b = 0.375 with a margin of 0.0625. Two margins on each side
    // give r from 0.125 to 0.375 and b from 0.25 to 0.5, all times 512.
    EXPECT_EQ(analyzer->likelihood_map().map_bounds, (std::array<float, 4>{64.0f, 192.0f, 128.0f, 256.0f}));
    ASSERT_EQ(analyzer->likelihood_map().wmap.size(), 25u);
    EXPECT_EQ(analyzer->likelihood_map().wmap[2 * 5 + 2], 1.0f);
    // One column to the right of the centre du is 0.0625 and dv is 0.125, so d = 5 * 0.0625^2.
    // Divided by 2 * 0.0625^2 this gives the exponent 2.5.
    EXPECT_NEAR(analyzer->likelihood_map().wmap[2 * 5 + 3], std::exp(-2.5), 1e-6);
    const TestAnalyzer::GridTransform grid = analyzer->grid_transform();
    // The scale is (5 - 1) cells over 192 - 64 = 128 units. The offset puts the low bound at 0.5,
    // the middle of the first cell: 64 * 0.03125 - 1.5 = 0.5, and for b 128 * 0.03125 - 3.5 = 0.5.
    EXPECT_EQ(grid.mul_r, 0.03125f);
    EXPECT_EQ(grid.offs_r, -1.5f);
    EXPECT_EQ(grid.mul_b, 0.03125f);
    EXPECT_EQ(grid.offs_b, -3.5f);
}

struct MapCase {
    const char* label;
    std::vector<LightSource> sources;
    double delta;
};

void PrintTo(const MapCase& c, std::ostream* out) { *out << c.label; }

class SpectralAnalyzerMapCases : public testing::TestWithParam<MapCase> {};

TEST_P(SpectralAnalyzerMapCases, MatchesTheNaiveMapBitForBit) {
    const MapCase& c = GetParam();
    const auto analyzer = make_analyzer(c.sources, {{"wmap_delta", c.delta}});
    // The step is cast to float because the analyzer's configuration holds it as float. A step
    // such as 0.01 has no exact binary form, so using the double here would shift the cells.
    const ReferenceMap expected = reference_map(c.sources, static_cast<float>(c.delta));
    EXPECT_EQ(analyzer->likelihood_map().shape_r, expected.shape_r);
    EXPECT_EQ(analyzer->likelihood_map().shape_b, expected.shape_b);
    EXPECT_EQ(analyzer->likelihood_map().map_bounds, expected.bounds);
    expect_same_bits(analyzer->likelihood_map().wmap, expected.cells);
}

// Beyond the example, the cases mix sources of different spread and weight, use steps that are not
// powers of two, and include a weight of 2, which lifts the peak above 1.
INSTANTIATE_TEST_SUITE_P(
    Sources, SpectralAnalyzerMapCases,
    testing::Values(MapCase{"example", {analyzer_test::example_source()}, 0.0625},
                    MapCase{"two_apart", {{0.25f, 0.375f, 0.0625f, 1.0f, "a"}, {0.4f, 0.25f, 0.03f, 0.8f, "b"}}, 0.03125},
                    MapCase{"uneven_step",
                            {{0.30f, 0.30f, 0.02f, 1.0f, "D55"},
                             {0.28f, 0.33f, 0.02f, 0.7f, "D65"},
                             {0.42f, 0.20f, 0.03f, 1.0f, "A"}},
                            0.01},
                    MapCase{"overlapping", {{0.3f, 0.3f, 0.05f, 1.0f, "a"}, {0.32f, 0.31f, 0.01f, 2.0f, "b"}}, 0.005}),
    [](const testing::TestParamInfo<MapCase>& info) { return std::string(info.param.label); });

// The weak source shares the position and spread of the strong one at half its weight, so it is
// lower in every cell and must leave no trace in either order. A sum would give 1.5 at the centre
// instead of 1. The bounds stay too, since the margin comes from the stronger source.
TEST(SpectralAnalyzerMap, CellsHoldTheLargestLikelihoodNotTheSum) {
    const LightSource strong = analyzer_test::example_source();
    LightSource weak = strong;
    weak.weight = 0.5f;
    weak.name = "weak";
    const auto single = make_analyzer({strong});
    const auto both = make_analyzer({strong, weak});
    const auto reversed = make_analyzer({weak, strong});
    expect_same_bits(both->likelihood_map().wmap, single->likelihood_map().wmap);
    expect_same_bits(reversed->likelihood_map().wmap, single->likelihood_map().wmap);
    EXPECT_EQ(both->likelihood_map().map_bounds, single->likelihood_map().map_bounds);
}

// With weight 0 the margin is 0 and the range shrinks to the source itself, giving ceil(0) + 1 = 1
// cell per axis. The grid scale is then 0 cells over a width of 0, which is NaN, and the offset
// derived from it is NaN too.
TEST(SpectralAnalyzerMap, WeightZeroSourceGivesOneCellOfZeroAndNanGrid) {
    LightSource source = analyzer_test::example_source();
    source.weight = 0.0f;
    const auto analyzer = make_analyzer({source});
    EXPECT_EQ(analyzer->likelihood_map().shape_r, 1u);
    EXPECT_EQ(analyzer->likelihood_map().shape_b, 1u);
    ASSERT_EQ(analyzer->likelihood_map().wmap.size(), 1u);
    EXPECT_EQ(analyzer->likelihood_map().wmap[0], 0.0f);
    EXPECT_EQ(analyzer->likelihood_map().map_bounds[0], analyzer->likelihood_map().map_bounds[1]);
    EXPECT_EQ(analyzer->likelihood_map().map_bounds[0], 128.0f);
    const TestAnalyzer::GridTransform grid = analyzer->grid_transform();
    EXPECT_TRUE(std::isnan(grid.mul_r) && std::isnan(grid.offs_r));
    EXPECT_TRUE(std::isnan(grid.mul_b) && std::isnan(grid.offs_b));
}

TEST(SpectralAnalyzerMap, NoSourcesGiveTheGreyWorldMapWhateverTheOtherListsHold) {
    auto analyzer = make_analyzer({analyzer_test::example_source()}, {{"imagetool_debug", true}});
    algos::common::LightSourceSet no_names = analyzer_test::set_of({analyzer_test::example_source()});
    // The names alone decide whether there are sources, so clearing them is enough to get the
    // grey-world map.
    no_names.illuminants.clear();  // the other lists keep their entry
    analyzer->set_light_sources(no_names);
    EXPECT_EQ(analyzer->likelihood_map().shape_r, 1u);
    EXPECT_EQ(analyzer->likelihood_map().shape_b, 1u);
    EXPECT_EQ(analyzer->likelihood_map().wmap, std::vector<float>{1.0f});
    EXPECT_EQ(analyzer->likelihood_map().wmap_count, std::vector<float>{0.0f});
    EXPECT_EQ(analyzer->likelihood_map().map_bounds, (std::array<float, 4>{0.0f, 1000.0f, 0.0f, 1000.0f}));
    const TestAnalyzer::GridTransform grid = analyzer->grid_transform();
    // One cell over a width of 1000 gives the scale 0 / 1000 = 0, so every finite coordinate lands
    // at 0.5, the middle of the single cell. The fixed non-zero width is what avoids the NaN of
    // the zero-weight map.
    EXPECT_EQ(grid.mul_r, 0.0f);
    EXPECT_EQ(grid.offs_r, 0.5f);
    EXPECT_EQ(grid.mul_b, 0.0f);
    EXPECT_EQ(grid.offs_b, 0.5f);
}

TEST(SpectralAnalyzerMap, GreyWorldMessageGoesOutOnceEvery256Rebuilds) {
    auto analyzer = make_analyzer({});
    // The capture starts after make_analyzer, so only the rebuilds in the loop are counted.
    lumenta_test::LogCapture log;
    for (int i = 0; i < 512; ++i) {
        analyzer->set_light_sources({});
    }
    const std::vector<Lumenta::LogLine> lines = log.take();
    // 512 rebuilds are two full periods of 256, so the count is 2 wherever in its period the
    // message counter stood at the start.
    EXPECT_EQ(analyzer_test::count_lines(lines, "No light sources specified, will run in \"grayworld\" mode."), 2);
    for (const Lumenta::LogLine& line : lines) {
        EXPECT_EQ(line.level, 2);
    }
}

TEST(SpectralAnalyzerMap, DebugCountMapFollowsTheMapOnlyWhileDebugIsOn) {
    auto analyzer = make_analyzer({analyzer_test::example_source()}, {{"imagetool_debug", true}});
    EXPECT_EQ(analyzer->likelihood_map().wmap_count, std::vector<float>(25, 0.0f));
    analyzer->reconfigure(analyzer_test::config_with({{"wmap_delta", 0.03125}}), Lumenta::BlockConfiguration());
    // Halving the step doubles the intervals per axis from 4 to 8, which gives 9 x 9 = 81 cells.
    // The count map keeps its 25 entries from the time debug was on, so its size may differ from
    // that of the map.
    EXPECT_EQ(analyzer->likelihood_map().wmap.size(), 81u);
    EXPECT_EQ(analyzer->likelihood_map().wmap_count.size(), 25u);
}

TEST(SpectralAnalyzerMap, ReconfigureKeepsTheEstimateAndAcceptsRepeatedKnots) {
    auto analyzer = make_analyzer({analyzer_test::example_source()});
    analyzer->seed_estimate(100.0f, 200.0f);
    // Knots must not decrease, but equal neighbours such as 0.1, 0.1 are allowed; the
    // unsorted_knots case below shows the refused order.
    analyzer->reconfigure(analyzer_test::config_with({{"average_weight_map", {0.1, 0.1, 0.5}},
                                                      {"half_time_map", {1.0, 2.0, 3.0}}}),
                          Lumenta::BlockConfiguration());
    EXPECT_EQ(analyzer->estimate().r_coord, 100.0f);
    EXPECT_EQ(analyzer->estimate().b_coord, 200.0f);
    // Reconfiguring does not count as a run: the seeded estimate stays, and first_run is cleared
    // only once a frame has been analysed.
    EXPECT_TRUE(analyzer->progress().first_run);
    EXPECT_EQ(analyzer->likelihood_map().wmap.size(), 25u);
}

// One configuration that must be refused: the keys to change, the sources to set beforehand, and a
// piece of the message that tells which check refused it.
struct RefusedCase {
    const char* label;
    nlohmann::json changes;
    std::vector<LightSource> sources;
    const char* named;  // text the error must hold
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.label; }

class SpectralAnalyzerRefusedConfig : public testing::TestWithParam<RefusedCase> {};

// A refused configuration leaves the previous map in place, consistent with its grid.
TEST_P(SpectralAnalyzerRefusedConfig, ThrowsInvalidArgumentNamingTheKeyAndKeepsTheMap) {
    const RefusedCase& c = GetParam();
    auto analyzer = make_analyzer({analyzer_test::example_source()});
    // The copies are taken before the sources are swapped, so the comparisons at the end cover the
    // swap as well as the refused reconfigure.
    const std::vector<float> old_map = analyzer->likelihood_map().wmap;
    const std::array<float, 4> old_bounds = analyzer->likelihood_map().map_bounds;
    analyzer->set_sources(c.sources);
    try {
        analyzer->reconfigure(analyzer_test::config_with(c.changes), Lumenta::BlockConfiguration());
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below does not catch it.
        FAIL() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
    }
    expect_same_bits(analyzer->likelihood_map().wmap, old_map);
    EXPECT_EQ(analyzer->likelihood_map().map_bounds, old_bounds);
    EXPECT_EQ(analyzer->likelihood_map().shape_r, 5u);
    EXPECT_EQ(analyzer->likelihood_map().shape_b, 5u);
}

LightSource with_lists(float r, float b) { return {r, b, 0.02f, 1.0f, "s"}; }

// Grid step 2^-12 and sources of weight 0 (no margin) spanning 2047 steps along r and b: a map
// of exactly 2048 x 2048 = 2^22 cells, whatever the number of sources.
constexpr double fine_step = 0.000244140625;
// Needs a count of at least 2: the last source marks the far corner and the others share the near
// one. With a single source there would be no span and the map would have one cell.
std::vector<LightSource> sources_on_the_fine_grid(std::size_t count) {
    std::vector<LightSource> sources(count, {0.25f, 0.25f, 0.02f, 0.0f, "s"});
    // Both corners and the step are exact binary fractions, so the division gives exactly 2047. A
    // rounding error upwards would make ceil add a column and a row and change the expected 2048.
    sources.back().r = sources.back().b = 0.749755859375f;  // 0.25 + 2047 x 2^-12
    return sources;
}

// 1e39 is a finite double but exceeds the largest float, about 3.4e38, so those cases test the
// value after conversion to float. In too_many_cells each axis spans 0.5 plus four margins of
// 0.02, which is 0.58, or about 58000 steps of 1e-5 and over 3e9 cells.
INSTANTIATE_TEST_SUITE_P(
    Keys, SpectralAnalyzerRefusedConfig,
    testing::Values(
        RefusedCase{"unsorted_knots", {{"average_weight_map", {0.5, 0.1}}, {"half_time_map", {1.0, 2.0}}},
                    {analyzer_test::example_source()}, "average_weight_map"},
        RefusedCase{"longer_half_times",
                    {{"average_weight_map", {0.0, 1.0}}, {"half_time_map", {1.0, 2.0, 3.0}}},
                    {analyzer_test::example_source()},
                    "average_weight_map holds 2 entries and half_time_map 3"},
        RefusedCase{"shorter_half_times", {{"average_weight_map", {0.0, 1.0}}, {"half_time_map", {1.0}}},
                    {analyzer_test::example_source()}, "average_weight_map holds 2 entries and half_time_map 1"},
        RefusedCase{"empty_half_time_curve",
                    {{"average_weight_map", nlohmann::json::array()}, {"half_time_map", nlohmann::json::array()}},
                    {analyzer_test::example_source()}, "average_weight_map and half_time_map are empty"},
        RefusedCase{"infinite_noise_factor", {{"noise_compensation_factor", 1e39}}, {analyzer_test::example_source()},
                    "noise_compensation_factor must be finite"},
        RefusedCase{"zero_step", {{"wmap_delta", 0.0}}, {analyzer_test::example_source()}, "wmap_delta"},
        RefusedCase{"negative_step", {{"wmap_delta", -0.01}}, {analyzer_test::example_source()}, "wmap_delta"},
        RefusedCase{"infinite_step", {{"wmap_delta", 1e39}}, {analyzer_test::example_source()}, "wmap_delta"},
        RefusedCase{"too_many_cells", {{"wmap_delta", 1e-5}}, {with_lists(0.1f, 0.1f), with_lists(0.6f, 0.6f)},
                    "2^24"},
        // Rebuild time grows with sources x cells: five sources on 2^22 cells exceed 2^24.
        RefusedCase{"too_many_sources_for_the_cells", {{"wmap_delta", fine_step}}, sources_on_the_fine_grid(5),
                    "2048 x 2048 cells for 5 light sources; at most 16777216 (2^24)"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });

// Together with the refusal of five sources on the same grid, this fixes the limit as inclusive:
// exactly 16777216 likelihoods are still accepted.
TEST(SpectralAnalyzerMap, MapOfTheLargestAllowedWorkIsBuilt) {
    // Four sources on 2^22 cells: 2^24 likelihoods, the most a rebuild may evaluate.
    auto analyzer = make_analyzer(sources_on_the_fine_grid(4), {{"wmap_delta", fine_step}});
    EXPECT_EQ(analyzer->likelihood_map().shape_r, 2048u);
    EXPECT_EQ(analyzer->likelihood_map().shape_b, 2048u);
    EXPECT_EQ(analyzer->likelihood_map().wmap.size(), std::size_t{1} << 22);
}

// Makes two refusals in a row on one analyzer, so the second also starts from a state that a
// refusal has left behind.
TEST(SpectralAnalyzerMap, RefusedKnotsAndStepAreNotApplied) {
    auto analyzer = make_analyzer({analyzer_test::example_source()},
                                  {{"average_weight_map", {0.0, 1.0}}, {"half_time_map", {2.0, 3.0}}});
    EXPECT_THROW(analyzer->reconfigure(analyzer_test::config_with({{"average_weight_map", {0.5, 0.1}},
                                                                   {"half_time_map", {1.0, 2.0}}}),
                                       Lumenta::BlockConfiguration()),
                 std::invalid_argument);
    EXPECT_EQ(analyzer->configuration().average_weight_map, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(analyzer->configuration().half_time_map, (std::vector<float>{2.0f, 3.0f}));
    EXPECT_THROW(analyzer->reconfigure(analyzer_test::config_with({{"wmap_delta", -1.0}}),
                                       Lumenta::BlockConfiguration()),
                 std::invalid_argument);
    // 0.0625 is the step from before both attempts; the refused -1.0 must not show up in the
    // stored configuration.
    EXPECT_EQ(analyzer->configuration().wmap_delta, 0.0625f);
}

// A refusal comes before anything is stored: every key keeps its previous value, also those
// read before the refused one.
TEST(SpectralAnalyzerMap, RefusedConfigurationKeepsEveryPreviousKey) {
    auto analyzer = make_analyzer({analyzer_test::example_source()},
                                  {{"average_weight_map", {0.0, 1.0}}, {"half_time_map", {2.0, 3.0}}});
    // Only the curve lengths clash, 3 knots against 2 half times. The other keys carry new values
    // that would be visible if they were stored before the curve is checked.
    const nlohmann::json refused = {{"wmap_delta", 0.03125},        {"noise_compensation_factor", 0.5},
                                    {"wb_stat_to_file", 1},         {"average_weight_map", {0.0, 0.5, 1.0}},
                                    {"half_time_map", {1.0, 2.0}}, {"imagetool_debug", true}};
    try {
        analyzer->reconfigure(analyzer_test::config_with(refused), Lumenta::BlockConfiguration());
        FAIL() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("average_weight_map holds 3 entries and half_time_map 2"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(analyzer->configuration().wmap_delta, 0.0625f);
    EXPECT_EQ(analyzer->configuration().average_weight_map, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(analyzer->configuration().half_time_map, (std::vector<float>{2.0f, 3.0f}));
    // The refused step of 0.03125 would have given 81 cells, so 25 shows that no rebuild took
    // place. The empty count map likewise shows that debug stayed off.
    EXPECT_EQ(analyzer->likelihood_map().wmap.size(), 25u);
    EXPECT_TRUE(analyzer->likelihood_map().wmap_count.empty());
    // The frames of the previous configuration go on being analysed.
    EXPECT_NO_THROW(analyzer_test::feed(*analyzer, analyzer_test::stats_of(1, 1, {{1000, 128, 192, 1}}), 0));
    // The cleared first_run proves that the frame was really analysed and not just accepted
    // without an exception.
    EXPECT_FALSE(analyzer->progress().first_run);
}

TEST(SpectralAnalyzerMap, LightSourceListShorterThanNamesIsRefusedNamingTheList) {
    const std::array<const char*, 4> lists{"wb_r_light", "wb_b_light", "std", "weight"};
    for (const char* list : lists) {
        // Each list gets a fresh analyzer, so a refusal in one round cannot affect the next.
        auto analyzer = make_analyzer({analyzer_test::example_source()});
        const std::vector<float> old_map = analyzer->likelihood_map().wmap;
        algos::common::LightSourceSet set = analyzer_test::set_of({analyzer_test::example_source(), with_lists(0.3f, 0.3f)});
        const std::string name = list;
        // This must be a reference, so that pop_back shortens the list inside set and not a copy.
        // The set names two sources, and the chosen list is left with one entry.
        std::vector<float>& shortened = name == "wb_r_light"   ? set.wb_r
                                        : name == "wb_b_light" ? set.wb_b
                                        : name == "std"        ? set.std_dev
                                                               : set.weight;
        shortened.pop_back();
        try {
            analyzer->set_light_sources(set);
            // ADD_FAILURE does not end the test, unlike FAIL, so the remaining lists are still
            // tried.
            ADD_FAILURE() << list << " accepted";
        } catch (const std::invalid_argument& error) {
            // The spaces around the name demand a separate word; without them a short name such as
            // std or weight could match inside a longer one.
            EXPECT_NE(std::string(error.what()).find(std::string(" ") + list + " "), std::string::npos)
                << error.what();
        }
        expect_same_bits(analyzer->likelihood_map().wmap, old_map);
        EXPECT_EQ(analyzer->likelihood_map().shape_r, 5u);
    }
}

// A missing key surfaces as std::out_of_range and not as the std::invalid_argument used for
// refused values. Neither type derives from the other, so callers that handle both must catch both
// or their base std::logic_error. The map survives this failure as well.
TEST(SpectralAnalyzerMap, MissingKeyFailsAsTheGetterReportsIt) {
    auto analyzer = make_analyzer({analyzer_test::example_source()});
    nlohmann::json tree = analyzer_test::base_config();
    tree.erase("half_time_map");
    EXPECT_THROW(analyzer->reconfigure(Lumenta::BlockConfiguration(tree), Lumenta::BlockConfiguration()),
                 std::out_of_range);
    EXPECT_EQ(analyzer->likelihood_map().wmap.size(), 25u);
}

}  // namespace
