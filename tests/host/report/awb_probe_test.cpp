// Tests of the probe that asks the real AWB block for its likelihood map and block likelihoods.
#include "report/awb_probe.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/output_reader.h"
#include "report_fixture.h"

namespace {

using nlohmann::json;
using report_test::ReportFolder;
using report_test::uniform_frame;

host::report::ProbeAnswer probe(const ReportFolder& folder, const host::report::ProbeRequest& request) {
    const host::PipelineLayout layout = host::read_pipeline_file(folder.file("pipeline.json"));
    const auto answers = host::report::probe_awb(layout, layout.blocks.front(), {request});
    EXPECT_EQ(answers.size(), 1u);
    return answers.front();
}

// The map the probe rebuilds equals, cell for cell, the one the block of a real run published.
TEST(AwbProbe, RebuiltMapEqualsTheMapTheBlockPublishedForEachSet) {
    const struct {
        const char* mode;
        std::size_t sources;
    } cases[] = {{"auto_outdoor", 5}, {"auto_indoor", 2}, {"", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ReportFolder folder;
        json frame = uniform_frame(170, 171);
        if (*c.mode != '\0') {
            frame["in"]["awb.ZENTA_WhiteBalance"] = c.mode;
        }
        ASSERT_EQ(folder.run_frames({frame}), 0);
        const auto published = host::report::read_output_lines(folder.file("out.jsonl"), "awb");
        ASSERT_EQ(published.maps.size(), 1u);
        const auto rebuilt = probe(folder, {c.mode, std::nullopt}).map;
        EXPECT_EQ(rebuilt.cells, published.maps.front().cells);
        EXPECT_EQ(rebuilt.shape_r, published.maps.front().shape_r);
        EXPECT_EQ(rebuilt.shape_b, published.maps.front().shape_b);
        EXPECT_EQ(rebuilt.mul_r, published.maps.front().mul_r);
        EXPECT_EQ(rebuilt.offs_b, published.maps.front().offs_b);
        EXPECT_EQ(std::count(rebuilt.names.begin(), rebuilt.names.end(), ',') + 1, static_cast<long>(c.sources));
        EXPECT_GT(*std::max_element(rebuilt.cells.begin(), rebuilt.cells.end()), 0.5f);
    }
}

// The probe works from the pipeline even when the run itself had its debug data off.
TEST(AwbProbe, RebuildsTheMapOfARunWithoutDebugData) {
    ReportFolder with_debug;
    ASSERT_EQ(with_debug.run_frames({uniform_frame(170, 171)}), 0);
    ReportFolder without_debug(false);
    ASSERT_EQ(without_debug.run_frames({uniform_frame(170, 171)}), 0);
    EXPECT_TRUE(host::report::read_output_lines(without_debug.file("out.jsonl"), "awb").maps.empty());
    EXPECT_EQ(probe(without_debug, {"", std::nullopt}).map.cells,
              host::report::read_output_lines(with_debug.file("out.jsonl"), "awb").maps.front().cells);
}

// A frame's blocks come back with the weighted count the block gave them: the pixel count on
// a light source's peak, nothing far off the map.
TEST(AwbProbe, GivesEachBlockOfAFrameItsWeightedCount) {
    ReportFolder folder;
    // Block 0 sits on D65 (0.31, 0.33 on the unit scale), block 1 far off the map.
    const json statistics = {{"blocks", {200, 159, 169, 1024, 200, 20, 20, 512}}, {"width", 2}, {"height", 1}};
    const auto answer = probe(folder, {"auto_outdoor", statistics});
    ASSERT_EQ(answer.blocks.size(), 2u);
    EXPECT_DOUBLE_EQ(answer.blocks[0].at.r, 159.0);
    EXPECT_DOUBLE_EQ(answer.blocks[0].at.b, 169.0);
    EXPECT_GT(*answer.blocks[0].likelihood, 0.5 * 1024);
    EXPECT_LE(*answer.blocks[0].likelihood, 1024.0);
    EXPECT_EQ(*answer.blocks[1].likelihood, 0.0);
}

TEST(AwbProbe, ReportsABlockThatCannotBeBuilt) {
    ReportFolder folder;
    host::PipelineLayout layout = host::read_pipeline_file(folder.file("pipeline.json"));
    layout.blocks.front().config.erase("wmap_delta");
    try {
        host::report::probe_awb(layout, layout.blocks.front(), {{"", std::nullopt}});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("could not be probed"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("wmap_delta"), std::string::npos) << error.what();
    }
}

}  // namespace
