// Tests of reading a run's output lines into the records the report draws.
#include "report/output_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report_fixture.h"

namespace {

using nlohmann::json;
using report_test::ReportFolder;

TEST(OutputReader, ChromaticityOfAColourOnThe512Scale) {
    // Each component is divided by the sum of all three and scaled by 512: {0.5, 1, 0.5} gives 0.5
    // / 2 * 512 = 128 for both, and {0, 1, 3} gives b = 3 / 4 * 512 = 384.
    const struct {
        double r, g, b;
        double expected_r, expected_b;
    } cases[] = {{1, 1, 1, 512.0 / 3, 512.0 / 3}, {0.5, 1, 0.5, 128, 128}, {2, 1, 1, 256, 128}, {0, 1, 3, 0, 384}};
    for (const auto& c : cases) {
        const auto p = host::report::chromaticity_512(c.r, c.g, c.b);
        EXPECT_DOUBLE_EQ(p.r, c.expected_r);
        EXPECT_DOUBLE_EQ(p.b, c.expected_b);
    }
}

TEST(OutputReader, ReadsGainsEstimateLabelsEventsAndCarriesTheBalanceOn) {
    ReportFolder folder;
    // These coordinates are on the 512 scale already and are expected back unchanged, unlike the
    // truth and camera colours, which are converted from rgb.
    const json debug = {
        {"awb_r_coord", 120.5}, {"awb_b_coord", 160.25}, {"awb_gw_r_coord", 100}, {"awb_gw_b_coord", 90}};
    // The create line supplies the starting balance of 50 and 40. Cycle 0 mentions neither value,
    // and cycle 1 changes only the red one, so both ways of carrying a value on are covered.
    folder.write_lines("out.jsonl",
                       {{{"stage", "create"}, {"out", {{"awb.red_balance", 50}, {"awb.blue_balance", 40}}}},
                        {{"cycle", 0},
                         {"out", {{"awb.awb_gains", {{"r", 2.0}, {"g", 1.0}, {"b", 1.5}}}}},
                         {"debug", debug},
                         {"truth", {{"light", "D65"}, {"rgb", {0.5, 1, 0.5}}}},
                         {"meta", {{"scene", 7}, {"camera_rgb", {1, 1, 1}}, {"mode", "auto_outdoor"}}},
                         {"angular_error_deg", {{"awb.awb_gains", 1.25}}},
                         {"status", {{"DYNAMIC_TEXT/DYNAMIC_TEXT_IS1", "gains 2.00"}}}},
                        {{"cycle", 1},
                         {"out", {{"awb.red_balance", 60}}},
                         {"errors", {{{"block", "awb"}, {"operation", "run"}, {"error", "bad"}}}}},
                        {{"stage", "destroy"}}});
    const auto read = host::report::read_output_lines(folder.file("out.jsonl"), "");
    EXPECT_EQ(read.awb_block, "awb");
    // The create and destroy lines have no cycle number and give no record, although the create
    // line's balance still counts.
    ASSERT_EQ(read.cycles.size(), 2u);
    const auto& first = read.cycles[0];
    EXPECT_EQ(*first.gains, (std::array<double, 3>{2.0, 1.0, 1.5}));
    EXPECT_DOUBLE_EQ(first.estimate->r, 120.5);
    EXPECT_DOUBLE_EQ(first.estimate->b, 160.25);
    EXPECT_DOUBLE_EQ(first.grey_world->r, 100);
    // The label's rgb {0.5, 1, 0.5} has the sum 2, so r is 0.5 / 2 * 512 = 128.
    EXPECT_DOUBLE_EQ(first.truth->r, 128);
    EXPECT_DOUBLE_EQ(first.camera->b, 512.0 / 3);
    EXPECT_EQ(first.mode, "auto_outdoor");
    EXPECT_EQ(*first.error_deg, 1.25);
    EXPECT_EQ(*first.red_balance, 50);
    EXPECT_EQ(*first.blue_balance, 40);
    ASSERT_EQ(first.status_texts.size(), 1u);
    EXPECT_EQ(first.status_texts[0], "DYNAMIC_TEXT/DYNAMIC_TEXT_IS1: gains 2.00");
    const auto& second = read.cycles[1];
    // Gains, estimate and error belong to their own line. They stay empty when a line lacks them,
    // whereas the balance keeps its last value.
    EXPECT_FALSE(second.gains);
    EXPECT_FALSE(second.estimate);
    EXPECT_FALSE(second.error_deg);
    EXPECT_EQ(*second.red_balance, 60);
    EXPECT_EQ(*second.blue_balance, 40);
    ASSERT_EQ(second.errors.size(), 1u);
    EXPECT_EQ(second.errors[0], "awb run: bad");
}

// The full publication's map, light sources and blocks; "_shape_b" counts the cells along r.
TEST(OutputReader, ReadsTheFullPublicationOfARealRun) {
    ReportFolder folder;
    // Two frames of 4 x 3 blocks go through the real pipeline, so the keys read here are those the
    // block itself publishes.
    ASSERT_EQ(folder.run_frames({report_test::uniform_frame(159, 169), report_test::uniform_frame(150, 160, 1)}), 0);
    const auto read = host::report::read_output_lines(folder.file("out.jsonl"), "awb");
    // Two cycles share a single map: it is stored once, and map_at has one entry, for cycle 0.
    ASSERT_EQ(read.maps.size(), 1u);
    const auto& map = read.maps.front();
    EXPECT_EQ(map.names, "D55,D65,3000K,F11,F12");
    EXPECT_EQ(map.cells.size(), map.shape_r * map.shape_b);
    // The first cell centre is the smallest r of a source less twice the largest spread: 0.31 - 0.04.
    EXPECT_NEAR(map.column_r(0), 512 * 0.27, 1e-3);
    EXPECT_NEAR(map.row_b(0), 512 * 0.20, 1e-3);
    // Neighbouring columns are 0.01 apart in chromaticity, which is 5.12 on the 512 scale.
    EXPECT_NEAR(map.column_r(1) - map.column_r(0), 512 * 0.01, 1e-4);
    EXPECT_EQ(read.map_at.size(), 1u);
    EXPECT_EQ(read.map_at.begin()->first, 0u);
    ASSERT_EQ(read.debug_sources.size(), 5u);
    EXPECT_EQ(read.debug_sources[1].name, "D65");
    // Positions are scaled by 512 but the spread is not: D65 lies at r = 158.72 while its spread
    // stays 0.02. Code that draws a spread has to scale it first.
    EXPECT_NEAR(read.debug_sources[1].at.r, 512 * 0.31, 1e-3);
    EXPECT_NEAR(read.debug_sources[1].spread, 0.02, 1e-7);
    ASSERT_EQ(read.debug_blocks.at(0).size(), 12u);
    // Blocks at r = 159 lie only 0.28 from D65's 158.72, so the likelihood checked next has to be
    // above zero.
    EXPECT_EQ(read.debug_blocks.at(0)[5].at.r, 159);
    EXPECT_GT(*read.debug_blocks.at(0)[5].likelihood, 0.0);
    ASSERT_EQ(read.cycles.size(), 2u);
    EXPECT_TRUE(read.cycles[1].estimate);
}

// A published map whose shape does not match its cells (or overflows) is not drawn.
TEST(OutputReader, MapsWhoseShapeDoesNotFitTheirCellsAreNotDrawable) {
    // A 3 x 2 map needs exactly six cells. In 64-bit arithmetic 2^32 * 2^32 wraps to 0 and would
    // seem to match the empty cell list, so a plain product is not enough. A side of one cell is
    // refused even when the count fits, and so is a step of zero.
    const struct {
        std::size_t shape_r, shape_b, cells;
        double mul;
        bool drawable;
    } cases[] = {{3, 2, 6, 0.5, true},
                 {3, 2, 5, 0.5, false},
                 {std::size_t{1} << 32, std::size_t{1} << 32, 0, 0.5, false},
                 {1, 6, 6, 0.5, false},
                 {3, 2, 6, 0.0, false}};
    for (const auto& c : cases) {
        host::report::LikelihoodMap map;
        map.shape_r = c.shape_r;
        map.shape_b = c.shape_b;
        map.cells.assign(c.cells, 1.0f);
        map.mul_r = map.mul_b = c.mul;
        EXPECT_EQ(map.drawable(), c.drawable) << c.shape_r << " x " << c.shape_b << ", " << c.cells << " cells";
    }
}

TEST(OutputReader, NamesTheFileAndLineOfABadLine) {
    ReportFolder folder;
    // The second line is valid JSON but an array, so it gets past the parser and has to be refused
    // by the check for an object. The good line before it shows that lines are counted from one.
    folder.write("out.jsonl", "{\"stage\":\"create\"}\n[1, 2]\n");
    try {
        host::report::read_output_lines(folder.file("out.jsonl"), "");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), folder.file("out.jsonl") + ":2: expected a JSON object");
    }
    // A file that is missing is an error too, not a run without cycles.
    EXPECT_THROW(host::report::read_output_lines(folder.file("missing.jsonl"), ""), std::runtime_error);
}

}  // namespace
