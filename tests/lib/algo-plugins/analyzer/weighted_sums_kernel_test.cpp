// Tests of the weighted-sums kernels: the FMA and AVX2 builds give the baseline's bits.
#include "analyzer/weighted_sums_kernel.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using algos::common::GridTransform;
using algos::common::SumsInput;
using algos::common::WeightedSums;
using algos::common::WeightedSumsKernel;

std::vector<std::uint32_t> bits_of(const WeightedSums& sums) {
    const float values[] = {sums.w, sums.r, sums.b, sums.p, sums.pr, sums.pb, sums.pi};
    std::vector<std::uint32_t> bits(7);
    std::memcpy(bits.data(), values, sizeof values);
    return bits;
}

struct Build {
    const char* name;
    WeightedSumsKernel kernel;
};

// The builds besides the baseline that this processor runs.
std::vector<Build> other_builds() {
    std::vector<Build> builds;
#if defined(__x86_64__)
    if (algos::common::fma_kernels_supported()) {
        builds.push_back({"FMA", &algos::common::fma::weighted_sums});
    }
    if (algos::common::avx2_kernels_supported()) {
        builds.push_back({"AVX2", &algos::common::avx2::weighted_sums});
    }
#endif
    return builds;
}

// Every other build gives the baseline's sums, bit for bit; returns the baseline's.
WeightedSums expect_baseline_bits(const SumsInput& input, const std::string& what) {
    const WeightedSums baseline = algos::common::baseline::weighted_sums(input);
    for (const Build& build : other_builds()) {
        EXPECT_EQ(bits_of(build.kernel(input)), bits_of(baseline)) << build.name << " build, " << what;
    }
    return baseline;
}

// A random frame over a map of random likelihoods, about a third of its blocks off the map,
// with and without weight bytes, block counts that are and are not multiples of 8.
TEST(WeightedSumsKernel, EveryBuildGivesTheSameBits) {
    if (other_builds().empty()) {
        GTEST_SKIP() << "the processor runs only the baseline";
    }
    std::mt19937 random(20261223);
    std::uniform_real_distribution<float> likelihood(0.0f, 1.0f);
    std::uniform_int_distribution<std::uint32_t> chromaticity(0, 400);
    std::uniform_int_distribution<std::uint32_t> value(0, 2047);
    std::uniform_int_distribution<std::uint32_t> byte(0, 255);
    const std::size_t shape_r = 37;
    const std::size_t shape_b = 29;
    std::vector<float> cells(shape_r * shape_b);
    for (float& cell : cells) {
        cell = likelihood(random);
    }
    // The map covers chromaticities 60 to 260 along r and 40 to 240 along b.
    const GridTransform grid{
        36.0f / 200.0f, 0.5f - 36.0f * 60.0f / 200.0f, 28.0f / 200.0f, 0.5f - 28.0f * 40.0f / 200.0f, 37.0f, 29.0f};
    for (int frame = 0; frame < 20; ++frame) {
        const std::uint32_t block_count = 64 * 48 - static_cast<std::uint32_t>(frame % 8);
        std::vector<std::uint32_t> blocks;
        std::vector<std::uint8_t> weights;
        for (std::uint32_t k = 0; k < block_count; ++k) {
            blocks.insert(blocks.end(), {value(random), chromaticity(random), chromaticity(random), value(random)});
            weights.push_back(static_cast<std::uint8_t>(byte(random)));
        }
        for (const bool weighted : {false, true}) {
            const SumsInput input{blocks.data(), block_count, weighted ? weights.data() : nullptr,
                                  cells.data(),  shape_r,     grid};
            const WeightedSums baseline = expect_baseline_bits(
                input, "frame " + std::to_string(frame) + (weighted ? " with" : " without") + " weights");
            EXPECT_GT(baseline.p, 0.0f);
            EXPECT_LT(baseline.w, static_cast<float>(block_count) * 2047.0f * (weighted ? 255.0f : 1.0f));
        }
    }
}

// Small frames that reach each step of the cell lookup and of the conversions at its edges.
struct EdgeCase {
    const char* name;
    GridTransform grid;
    std::size_t shape_r;
    std::vector<float> cells;
    std::vector<std::array<std::uint32_t, 4>> blocks;  // intensity, r, b, pixel count
};

constexpr float subnormal = std::numeric_limits<float>::denorm_min();
constexpr float smallest_normal = std::numeric_limits<float>::min();
constexpr float float_infinity = std::numeric_limits<float>::infinity();
constexpr float float_nan = std::numeric_limits<float>::quiet_NaN();
constexpr std::uint32_t most = 0xffffffff;

// Likelihoods from 0 through subnormal and normal to 1, one per cell in turn; cell 0, where
// clamped coordinates land, is not 0.
std::vector<float> patterned_cells(std::size_t count) {
    const float likelihoods[] = {0.37f, 0.0f, subnormal, 1.0f, smallest_normal, 0.999999940f};
    std::vector<float> cells(count);
    for (std::size_t i = 0; i < count; ++i) {
        cells[i] = likelihoods[i % std::size(likelihoods)];
    }
    return cells;
}

// Values whose conversion to float rounds (to even at ties, up to 2^32) or crosses 2^31.
constexpr std::uint32_t unsigned_extremes[] = {0,          1,          16777217,   33554435,   0x7fffffff, 0x80000000,
                                               0x80000001, 0xffffff7f, 0xffffff80, 0xfffffe80, most};

std::vector<std::array<std::uint32_t, 4>> extreme_blocks() {
    std::vector<std::array<std::uint32_t, 4>> blocks;
    const std::size_t n = std::size(unsigned_extremes);
    for (std::size_t i = 0; i < 2 * n; ++i) {
        blocks.push_back({unsigned_extremes[(i + 2) % n], unsigned_extremes[i % n], unsigned_extremes[(i / 2 + 5) % n],
                          unsigned_extremes[(3 * i + 1) % n]});
    }
    return blocks;
}

// Counts of about 2^24, which reach 2^31 only times a weight byte of 128 or more, intensities
// from 2^31 - 1 up with small counts, then both at their extremes, all beside chromaticities
// far below 2^31; each group of 8 has one kind of large value.
std::vector<std::array<std::uint32_t, 4>> large_weight_blocks() {
    std::vector<std::array<std::uint32_t, 4>> blocks;
    for (std::uint32_t i = 0; i < 8; ++i) {
        blocks.push_back({i + 1, i, i % 6, 0x01000000 + i});
    }
    for (std::uint32_t i = 0; i < 8; ++i) {
        blocks.push_back({unsigned_extremes[4 + i % 7], i, i % 6, i + 1});
    }
    const std::size_t n = std::size(unsigned_extremes);
    for (std::size_t i = 0; i < n; ++i) {
        blocks.push_back({unsigned_extremes[i], static_cast<std::uint32_t>(i % 8), static_cast<std::uint32_t>(i % 6),
                          unsigned_extremes[(i + 4) % n]});
    }
    return blocks;
}

// mul * x + offs for x = 2579 and x = 2223 rounds differently fused and unfused: fused, the
// first lands on 11 and the second just below 20; unfused, on 10.99... and on 20.
constexpr float inside_mul = 0x1.0ea1a4p-7f;
constexpr float edge_mul = 0x1.bea2a6p-7f;
constexpr float rounding_offs = -10.3f;

std::vector<EdgeCase> edge_cases() {
    return {
        {"an integer grid: the last cell, one past it along each axis, coordinates beyond 2^31",
         {1.0f, 0.0f, 1.0f, 0.0f, 8.0f, 6.0f},
         8,
         patterned_cells(8 * 6),
         {{100, 0, 0, 10},
          {2047, 7, 5, 1},
          {5, 8, 0, 3},
          {6, 0, 6, 4},
          {7, 8, 6, 5},
          {8, 7, 6, 6},
          {9, 3, 2, 0},
          {10, most, 0, 7},
          {11, 0, most, 8},
          {12, 0x80000000, 1, 9},
          {0, 6, 4, most},
          {most, 1, 1, 2}}},
        {"intensities and weights beyond 2^31 beside small chromaticities",
         {1.0f, 0.0f, 1.0f, 0.0f, 8.0f, 6.0f},
         8,
         patterned_cells(8 * 6),
         large_weight_blocks()},
        {"fused rounding inside the map and at its edge",
         {inside_mul, rounding_offs, edge_mul, rounding_offs, 40.0f, 20.0f},
         40,
         patterned_cells(40 * 20),
         {{1, 2579, 2223, 3}, {2, 2579, 1500, 4}, {3, 1000, 2223, 5}, {4, 2578, 2222, 6}, {5, 2580, 2224, 7}}},
        {"unsigned values at their extremes, on a map that spans them",
         {0x1p-26f, 0.5f, 0x1p-26f, 0.5f, 65.0f, 65.0f},
         65,
         patterned_cells(65 * 65),
         extreme_blocks()},
        {"coordinates below the map and infinite or NaN transforms",
         {float_infinity, 0.5f, -float_infinity, 0.5f, 4.0f, 4.0f},
         4,
         patterned_cells(4 * 4),
         {{1, 0, 0, 1}, {2, 1, 0, 2}, {3, 0, 1, 3}, {4, most, most, 4}, {5, 0, 7, 5}}},
        {"offsets below zero and NaN",
         {0.01f, -5.0f, 1.0f, float_nan, 4.0f, 4.0f},
         4,
         patterned_cells(4 * 4),
         {{1, 0, 0, 1}, {2, 499, 3, 2}, {3, 500, 1, 3}, {4, 799, 2, 4}, {5, 900, 0, 5}, {6, most, 9, 6}}},
        {"grey world: one cell", {0.0f, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f}, 1, {0.75f}, extreme_blocks()},
        {"no map: every block off it",
         {-float_infinity, float_nan, -float_infinity, float_nan, 0.0f, 0.0f},
         0,
         {0.0f},
         {{1, 0, 0, 1}, {2, 100, 200, 2}, {3, most, most, most}}},
        // Only a block at chromaticity (0, 0) would reach the infinite likelihood, and none is
        // in the frame: lanes beyond its end must not take it (0 x infinity is NaN).
        {"an infinite likelihood in a cell that no block of the frame reaches",
         {1.0f, 0.0f, 1.0f, 0.0f, 2.0f, 2.0f},
         2,
         {float_infinity, 0.5f, 0.25f, 1.0f},
         {{1, 1, 0, 1},
          {2, 1, 1, 2},
          {3, 0, 1, 3},
          {4, 1, 0, 4},
          {5, 1, 1, 5},
          {6, 0, 1, 6},
          {7, 1, 1, 7},
          {8, 1, 0, 8},
          {9, 0, 1, 9},
          {10, 1, 1, 10}}},
        // The large likelihoods lie in column 1, which only blocks with positive values reach, so
        // that an infinite product never meets a 0 (no NaN).
        {"likelihoods near the largest float, products and sums that overflow to infinity",
         {1.0f, -1.0f, 1.0f, -1.0f, 2.0f, 2.0f},
         2,
         {subnormal, 3e38f, smallest_normal, std::numeric_limits<float>::max()},
         {{1, 2, 1, 1},
          {2, 2, 2, 1},
          {3, 1, 2, 1},
          {4, 2, 1, 2},
          {5, 0, 0, 7},
          {6, 2, 2, 3},
          {7, 2, 2, 0},
          {0, 0, 2, 1}}},
    };
}

// Each edge case with every count of its first blocks (so every remainder of 8), with and
// without weight bytes (0, 1, 255 among them).
TEST(WeightedSumsKernel, EveryBuildGivesTheSameBitsAtTheEdges) {
    if (other_builds().empty()) {
        GTEST_SKIP() << "the processor runs only the baseline";
    }
    const std::uint8_t weight_bytes[] = {255, 0, 1, 128, 37, 255, 2};
    for (const EdgeCase& edge : edge_cases()) {
        std::vector<std::uint32_t> blocks;
        std::vector<std::uint8_t> weights;
        for (const auto& block : edge.blocks) {
            blocks.insert(blocks.end(), block.begin(), block.end());
            weights.push_back(weight_bytes[weights.size() % std::size(weight_bytes)]);
        }
        for (std::uint32_t count = 0; count <= edge.blocks.size(); ++count) {
            for (const bool weighted : {false, true}) {
                const SumsInput input{blocks.data(),     count,        weighted ? weights.data() : nullptr,
                                      edge.cells.data(), edge.shape_r, edge.grid};
                const WeightedSums sums =
                    expect_baseline_bits(input, std::string(edge.name) + ", " + std::to_string(count) + " blocks" +
                                                    (weighted ? " with" : " without") + " weights");
                EXPECT_FALSE(std::isnan(sums.p) || std::isnan(sums.pr) || std::isnan(sums.pb) || std::isnan(sums.pi))
                    << edge.name;
            }
        }
    }
}

// The fixture of fused rounding shows what it claims: a lane that multiplied and added in two
// roundings would put these blocks in other cells, or off the map.
TEST(WeightedSumsKernel, RoundingFixtureSeparatesFusedFromUnfused) {
    volatile float inside_product = 2579.0f * inside_mul;
    volatile float edge_product = 2223.0f * edge_mul;
    EXPECT_EQ(std::trunc(std::fmaf(2579.0f, inside_mul, rounding_offs)), 11.0f);
    EXPECT_EQ(std::trunc(inside_product + rounding_offs), 10.0f);
    EXPECT_LT(std::fmaf(2223.0f, edge_mul, rounding_offs), 20.0f);
    EXPECT_EQ(edge_product + rounding_offs, 20.0f);
}

// LUMENTA_BASELINE_KERNELS, as CI sets it for its second run of the suite, selects the baseline;
// otherwise the widest build the processor runs is chosen.
TEST(WeightedSumsKernel, EnvironmentForcesTheBaseline) {
    const char* forced = std::getenv("LUMENTA_BASELINE_KERNELS");
    const bool baseline_forced = forced != nullptr && std::strcmp(forced, "") != 0 && std::strcmp(forced, "0") != 0;
#if defined(__x86_64__)
    WeightedSumsKernel expected = &algos::common::baseline::weighted_sums;
    if (!baseline_forced && algos::common::avx2_kernels_supported()) {
        expected = &algos::common::avx2::weighted_sums;
    } else if (!baseline_forced && algos::common::fma_kernels_supported()) {
        expected = &algos::common::fma::weighted_sums;
    }
    EXPECT_EQ(algos::common::selected_weighted_sums_kernel(), expected);
#else
    EXPECT_FALSE(algos::common::fma_kernels_supported());
    EXPECT_FALSE(algos::common::avx2_kernels_supported());
    EXPECT_EQ(algos::common::selected_weighted_sums_kernel(), &algos::common::baseline::weighted_sums);
#endif
}

}  // namespace
