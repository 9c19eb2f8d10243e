// Tests of the synthetic camera's tables: tuning sets built from the light table, chart layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "run/camera_model.h"

namespace {

using nlohmann::json;

// The check runs both ways: the count proves that no weighted table entry is left out, and looking
// each name up in the table proves that every listed light exists there with matching values.
TEST(SyntheticCameraModel, LightSetsHoldTheTableEntriesWithWeightInTheSet) {
    for (const host::LightSet set : {host::LightSet::indoor, host::LightSet::outdoor}) {
        const json subtree = json(host::awb_light_set(set));
        const json& names = subtree.at("illuminants");
        ASSERT_FALSE(names.empty());
        // These arrays run parallel to the names, so index i means the same light in each of them,
        // and the loop below relies on equal lengths.
        for (const char* key : {"std", "weight", "wb_r", "wb_b"}) {
            EXPECT_EQ(subtree.at(key).size(), names.size()) << key;
        }
        std::size_t expected_count = 0;
        for (const host::LightSource& light : host::light_sources()) {
            // A light may carry a weight in both sets and then counts in each; a weight of zero
            // keeps it out of that set.
            const double weight = set == host::LightSet::indoor ? light.indoor_weight : light.outdoor_weight;
            expected_count += weight > 0.0 ? 1 : 0;
        }
        EXPECT_EQ(names.size(), expected_count);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const host::LightSource& light = host::find_light_source(names[i].get<std::string>());
            const double sum = light.raw.r + light.raw.g + light.raw.b;
            // The stored values are shares of r + g + b, so raw (0.5, 1, 0.5) would give 0.25 for
            // both. The tolerance is half a unit of the fourth decimal, which admits values
            // rounded to four places.
            EXPECT_NEAR(subtree["wb_r"][i].get<double>(), light.raw.r / sum, 0.5e-4) << light.name;
            EXPECT_NEAR(subtree["wb_b"][i].get<double>(), light.raw.b / sum, 0.5e-4) << light.name;
            EXPECT_EQ(subtree["std"][i].get<double>(), light.spread) << light.name;
            EXPECT_GT(subtree["weight"][i].get<double>(), 0.0) << light.name;
        }
    }
}

TEST(SyntheticCameraModel, OutdoorSetHoldsTheFixedModeIlluminants) {
    const json names = json(host::awb_light_set(host::LightSet::outdoor)).at("illuminants");
    for (const char* required : {"D55", "D65", "3000K", "F11", "F12"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), required), names.end()) << required;
    }
}

TEST(SyntheticCameraModel, UnknownLightNamesTheKnownOnes) {
    try {
        host::find_light_source("D66");
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("\"D66\""), std::string::npos);
        // "D66" does not contain "D65", so a match here must come from the list of known names.
        EXPECT_NE(std::string(error.what()).find("D65"), std::string::npos);
    }
}

TEST(SyntheticCameraModel, NeutralPatchesAreGreyAndOrderedFromWhiteToBlack) {
    const std::vector<host::Surface>& patches = host::chart_patches();
    ASSERT_EQ(patches.size(), 24u);
    // With six patches to a row, indices 18 to 23 are the chart's fourth row.
    for (std::size_t i = 18; i < 24; ++i) {
        const host::Rgb& r = patches[i].reflectance;
        EXPECT_DOUBLE_EQ(r.r, r.g) << patches[i].name;
        EXPECT_DOUBLE_EQ(r.b, r.g) << patches[i].name;
        if (i > 18) {
            EXPECT_LT(r.g, patches[i - 1].reflectance.g) << patches[i].name;
        }
    }
    // 8-bit sRGB 243 decodes to a linear reflectance of about 0.896.
    EXPECT_NEAR(patches[18].reflectance.g, 0.896, 0.001);
}

struct ChartLayoutCase {
    unsigned width;
    unsigned height;
    unsigned patch_width;   // blocks per patch, across
    unsigned patch_height;  // blocks per patch, down
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; failures then show the grid size instead of raw bytes.
void PrintTo(const ChartLayoutCase& c, std::ostream* out) { *out << c.width << " x " << c.height; }

class ChartLayout : public testing::TestWithParam<ChartLayoutCase> {};

TEST_P(ChartLayout, EveryPatchCoversOneCentredRectangle) {
    const ChartLayoutCase c = GetParam();
    // Pairs sort by column and then row, so the first block of a set is the topmost one in the
    // patch's leftmost column.
    std::map<std::size_t, std::set<std::pair<unsigned, unsigned>>> blocks_of_patch;
    for (unsigned row = 0; row < c.height; ++row) {
        for (unsigned column = 0; column < c.width; ++column) {
            if (const auto patch = host::chart_patch_at(column, row, c.width, c.height)) {
                blocks_of_patch[*patch].insert({column, row});
            }
        }
    }
    ASSERT_EQ(blocks_of_patch.size(), 24u);
    // Integer division leaves an odd spare block on the right or at the bottom: 33 columns with
    // patches 2 wide leave 21, so 10 go left and 11 right.
    const unsigned left = (c.width - 6 * c.patch_width) / 2;
    const unsigned top = (c.height - 4 * c.patch_height) / 2;
    for (const auto& [patch, blocks] : blocks_of_patch) {
        EXPECT_EQ(blocks.size(), std::size_t(c.patch_width) * c.patch_height) << patch;
        // Patches count row by row: in the 32 x 24 grid, patch 8 starts at column 10 + 2 * 2 = 14
        // and row 8 + 1 * 2 = 10.
        const unsigned first_column = left + unsigned(patch % 6) * c.patch_width;
        const unsigned first_row = top + unsigned(patch / 6) * c.patch_height;
        EXPECT_EQ(*blocks.begin(), std::make_pair(first_column, first_row)) << patch;
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, ChartLayout,
                         testing::Values(ChartLayoutCase{32, 24, 2, 2}, ChartLayoutCase{16, 12, 1, 1},
                                         ChartLayoutCase{6, 4, 1, 1}, ChartLayoutCase{64, 48, 4, 4},
                                         ChartLayoutCase{33, 13, 2, 1}));

TEST(SyntheticCameraModel, GridSmallerThanTheChartHasNoChart) {
    // Each grid is one block short in one direction only, 5 columns for 6 patches or 3 rows for 4,
    // so either shortage alone must suppress the chart.
    for (const auto& [width, height] : {std::pair{5u, 24u}, std::pair{32u, 3u}}) {
        for (unsigned row = 0; row < height; ++row) {
            for (unsigned column = 0; column < width; ++column) {
                EXPECT_FALSE(host::chart_patch_at(column, row, width, height).has_value());
            }
        }
    }
}

}  // namespace
