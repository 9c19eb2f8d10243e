// Tests of the analyzer's debug-data publication.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "lumenta_algo_tools/debug_data.h"
#include "spectral_analyzer_test_block.h"

namespace {

using analyzer_test::feed;
using analyzer_test::LightSource;
using analyzer_test::make_analyzer;
using analyzer_test::StatBlock;
using analyzer_test::stats_of;
using Changes = std::vector<std::pair<std::string, DebugValue>>;

// Drives an analyzer through feed and reads back what it published under its name in the
// process-wide DebugDataInternal instance. With imagetool_debug on, analysed frames 1, 31 and 61
// publish the full set of keys and the frames between them just the four coordinates. As the store
// is shared, each test that reads it gives its analyzer a name of its own and calls take_changes
// before the step under test to drop older entries. The suffix lists are compared as whole
// vectors, so the order of the keys counts too.
const std::vector<std::string> full_suffixes{
    "_shape_b", "_shape_r",   "_wmap",   "_wmap_count", "_bs_count", "_bs_wb_r",  "_bs_wb_b", "_names",
    "_wb_r_list", "_wb_b_list", "_weight", "_std",       "_offs_r",   "_mul_r",    "_offs_b",  "_mul_b",
    "_bs_width", "_bs_height", "_b_coord", "_r_coord",   "_gw_b_coord", "_gw_r_coord"};
const std::vector<std::string> coordinate_suffixes{"_b_coord", "_r_coord", "_gw_b_coord", "_gw_r_coord"};

Changes take_changes() { return DebugDataInternal::get_instance().take_changes(); }

// Matches the name at position 0 only and strips it, keeping order and duplicates. An analyzer
// whose name begins with another one's would be picked up as well, so names must not be prefixes
// of each other.
std::vector<std::string> keys_of(const Changes& changes, const std::string& name) {
    std::vector<std::string> keys;
    for (const auto& change : changes) {
        if (change.first.rfind(name, 0) == 0) {
            keys.push_back(change.first.substr(name.size()));
        }
    }
    return keys;
}

// T must be the exact type held in the variant, since std::get throws on another one; the calls
// below thereby check the published types too. A missing key fails the test without stopping it
// and yields an empty value.
template <typename T>
T value_of(const Changes& changes, const std::string& key) {
    for (const auto& change : changes) {
        if (change.first == key) {
            return std::get<T>(change.second);
        }
    }
    ADD_FAILURE() << "not published: " << key;
    return T{};
}

// Two sources along r: 8 cells along r, 5 along b; the first source sits on cell (2, 2).
std::vector<LightSource> wide_sources() {
    return {analyzer_test::example_source(), {0.4f, 0.375f, 0.0625f, 1.0f, "A"}};
}

TEST(SpectralAnalyzerDebug, FullPublicationOnAnalysedFrames1And31And61) {
    const std::string name = "spectral_debug_pacing";
    // One run per second matches the frames' spacing of 1000000 us, so the first feed of each
    // round is analysed and the second, 1000 us later, is not.
    auto analyzer = make_analyzer({}, {{"imagetool_debug", true}, {"max_runs_per_second", 1.0}}, name);
    take_changes();
    int full = 0;
    for (int frame = 1; frame <= 61; ++frame) {
        const std::int64_t time_us = std::int64_t{frame} * 1000000;
        feed(*analyzer, stats_of(1, 1, {{100, 150, 200, 1}}), time_us);
        feed(*analyzer, stats_of(1, 1, {{100, 150, 200, 1}}), time_us + 1000);  // rate-limited: nothing
        const std::vector<std::string> keys = keys_of(take_changes(), name);
        const bool expect_full = frame == 1 || frame == 31 || frame == 61;
        EXPECT_EQ(keys, expect_full ? full_suffixes : coordinate_suffixes) << "frame " << frame;
        full += keys.size() == full_suffixes.size() ? 1 : 0;
    }
    EXPECT_EQ(full, 3);
    // 61 = 2 x 30 + 1, so the counter has begun its third round. Of the 122 frames fed, the 61
    // rate-limited ones did not advance it.
    EXPECT_EQ(analyzer->progress().debug_counter, 1);
}

TEST(SpectralAnalyzerDebug, FullPublicationCarriesMapGridAndPerBlockValues) {
    const std::string name = "spectral_debug_values";
    auto analyzer = make_analyzer(wide_sources(), {{"imagetool_debug", true}}, name);
    ASSERT_EQ(analyzer->likelihood_map().shape_r, 8u);
    ASSERT_EQ(analyzer->likelihood_map().shape_b, 5u);
    // Cells are stored row by row along r, so cell (2, 2) is at 2 x 8 + 2 = 18. The map peaks
    // there because the first source sits on it.
    ASSERT_EQ(analyzer->likelihood_map().wmap[2 * 8 + 2], 1.0f);
    weight_map weights;
    weights.stride = 4;
    weights.map = {2, 0, 3, 1};
    // The weights, one byte for each of the four blocks, have to be in place before the frame is
    // fed, since they scale its counts.
    lumenta_test::push(*analyzer, "block_stat_w_map", weights);
    take_changes();
    // On cell (2, 2) with byte 2; same cell with byte 0; off the map; on cell (2, 2) with byte 1.
    feed(*analyzer, stats_of(4, 1, {{100, 128, 192, 5}, {100, 128, 192, 7}, {100, 600, 192, 9}, {100, 128, 190, 4}}),
         0);
    const Changes changes = take_changes();
    // The two shape keys are crosswise to the map's members: "_shape_b" carries shape_r (8) and
    // "_shape_r" carries shape_b (5).
    EXPECT_EQ(value_of<int>(changes, name + "_shape_b"), 8);
    EXPECT_EQ(value_of<int>(changes, name + "_shape_r"), 5);
    EXPECT_EQ(value_of<std::vector<float>>(changes, name + "_wmap"), analyzer->likelihood_map().wmap);
    std::vector<float> counts(40, 0.0f);
    counts[18] = 14.0f;  // 5 x 2 + 7 x 0 + 4 x 1
    EXPECT_EQ(value_of<std::vector<float>>(changes, name + "_wmap_count"), counts);
    // Each entry is the block's count times its weight byte, 5 x 2 = 10 for the first. The third
    // block has byte 3 and count 9 but adds nothing, as it is off the map.
    EXPECT_EQ(value_of<std::vector<float>>(changes, name + "_bs_count"), (std::vector<float>{10.0f, 0.0f, 0.0f, 4.0f}));
    // The raw coordinates are listed for every block, also for those that counted for nothing,
    // such as the 600 that is off the map.
    EXPECT_EQ(value_of<std::vector<int>>(changes, name + "_bs_wb_r"), (std::vector<int>{128, 128, 600, 128}));
    EXPECT_EQ(value_of<std::vector<int>>(changes, name + "_bs_wb_b"), (std::vector<int>{192, 192, 192, 190}));
    EXPECT_EQ(value_of<std::string>(changes, name + "_names"), "D65,A");
    EXPECT_EQ(value_of<std::vector<float>>(changes, name + "_wb_r_list"), (std::vector<float>{0.25f, 0.4f}));
    EXPECT_EQ(value_of<std::vector<float>>(changes, name + "_wb_b_list"), (std::vector<float>{0.375f, 0.375f}));
    EXPECT_EQ(value_of<std::vector<float>>(changes, name + "_weight"), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(value_of<std::vector<float>>(changes, name + "_std"), (std::vector<float>{0.0625f, 0.0625f}));
    // The transform is compared with the analyzer's own, so this checks that it is passed on
    // unchanged, not how it is derived.
    const auto grid = analyzer->grid_transform();
    EXPECT_EQ(value_of<float>(changes, name + "_offs_r"), grid.offs_r);
    EXPECT_EQ(value_of<float>(changes, name + "_mul_r"), grid.mul_r);
    EXPECT_EQ(value_of<float>(changes, name + "_offs_b"), grid.offs_b);
    EXPECT_EQ(value_of<float>(changes, name + "_mul_b"), grid.mul_b);
    EXPECT_EQ(value_of<int>(changes, name + "_bs_width"), 4);
    EXPECT_EQ(value_of<int>(changes, name + "_bs_height"), 1);
    EXPECT_EQ(value_of<float>(changes, name + "_r_coord"), analyzer->estimate().r_coord);
    EXPECT_EQ(value_of<float>(changes, name + "_b_coord"), analyzer->estimate().b_coord);
    EXPECT_EQ(value_of<float>(changes, name + "_gw_r_coord"), analyzer->estimate().gw_r_coord);
    EXPECT_EQ(value_of<float>(changes, name + "_gw_b_coord"), analyzer->estimate().gw_b_coord);
}

TEST(SpectralAnalyzerDebug, PerBlockListsGrowForLargerFramesAndKeepTailsForSmallerOnes) {
    auto analyzer = make_analyzer({}, {{"imagetool_debug", true}}, "spectral_debug_lists");
    const auto frame_of = [](std::uint32_t blocks, std::uint32_t r) {
        return stats_of(blocks, 1, std::vector<StatBlock>(blocks, StatBlock{100, r, 100, 1}));
    };
    // No rate limit is set here, so frames 1 us apart are all analysed and the frame numbers below
    // count every feed.
    std::int64_t time_us = 0;
    feed(*analyzer, frame_of(2, 110), time_us++);
    EXPECT_EQ(analyzer->debug_lists().bs_wb_r, (std::vector<std::uint32_t>{110, 110}));
    // Frames 2 to 30 are not full ones. Their value 120 must not turn up in the lists checked
    // afterwards.
    for (int i = 0; i < 29; ++i) {
        feed(*analyzer, frame_of(2, 120), time_us++);
    }
    feed(*analyzer, frame_of(5, 130), time_us++);  // analysed frame 31
    EXPECT_EQ(analyzer->debug_lists().bs_wb_r, (std::vector<std::uint32_t>(5, 130)));
    EXPECT_EQ(analyzer->debug_lists().bs_count, (std::vector<float>(5, 1.0f)));
    // Without light sources the map is a single cell, which takes all five blocks. It holds 5 and
    // not 7, so the two blocks of frame 1 are no longer in it.
    EXPECT_EQ(analyzer->likelihood_map().wmap_count, (std::vector<float>{5.0f}));
    for (int i = 0; i < 29; ++i) {
        feed(*analyzer, frame_of(5, 120), time_us++);
    }
    feed(*analyzer, frame_of(2, 140), time_us++);  // analysed frame 61
    // The two blocks of this frame overwrite the front, while the other three entries are left
    // from frame 31. The length of the list is therefore no measure of the current frame's blocks.
    EXPECT_EQ(analyzer->debug_lists().bs_wb_r, (std::vector<std::uint32_t>{140, 140, 130, 130, 130}));
    EXPECT_EQ(analyzer->likelihood_map().wmap_count, (std::vector<float>{2.0f}));
}

// A refused configuration applies none of its keys, "imagetool_debug" included; the next
// accepted one sizes the count map to the map.
TEST(SpectralAnalyzerDebug, CountMapIsSizedWhenDebugIsTurnedOnAfterARefusedConfiguration) {
    auto analyzer = make_analyzer({analyzer_test::example_source()}, {}, "spectral_debug_refused");
    EXPECT_TRUE(analyzer->likelihood_map().wmap_count.empty());
    // The step of 0.0 is what gets refused. The valid debug switch beside it must fall with it,
    // which the still empty count map after the next frame confirms.
    EXPECT_THROW(analyzer->reconfigure(analyzer_test::config_with({{"imagetool_debug", true}, {"wmap_delta", 0.0}}),
                                       Lumenta::BlockConfiguration()),
                 std::invalid_argument);
    feed(*analyzer, stats_of(1, 1, {{100, 128, 192, 3}}), 0);
    EXPECT_TRUE(analyzer->likelihood_map().wmap_count.empty());
    analyzer->reconfigure(analyzer_test::config_with({{"imagetool_debug", true}}), Lumenta::BlockConfiguration());
    feed(*analyzer, stats_of(1, 1, {{100, 128, 192, 3}}), 1);
    // One source gives a map of 5 x 5 cells, and index 12 = 2 x 5 + 2 is the source's cell. Its
    // count of 3 comes from the last frame alone; the earlier frame of 3 was not counted.
    EXPECT_EQ(analyzer->likelihood_map().wmap_count.size(), 25u);
    EXPECT_EQ(analyzer->likelihood_map().wmap_count[12], 3.0f);
}

TEST(SpectralAnalyzerDebug, NothingIsPublishedWithoutTheSwitch) {
    const std::string name = "spectral_debug_off";
    auto analyzer = make_analyzer({}, {}, name);
    take_changes();
    feed(*analyzer, stats_of(1, 1, {{100, 150, 200, 1}}), 0);
    EXPECT_TRUE(keys_of(take_changes(), name).empty());
    // With the switch off not even the coordinates are published, and the per-block lists are
    // never filled.
    EXPECT_TRUE(analyzer->debug_lists().bs_count.empty());
}

}  // namespace
