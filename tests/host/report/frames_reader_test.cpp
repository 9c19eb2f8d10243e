// Tests of reading controls, reconfigurations and chosen statistics from frame lines.
#include "report/frames_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report_fixture.h"

namespace {

using nlohmann::json;

// Each frame sets a different control, so each map ends up with one entry, keyed by the frame's
// position counted from zero.
TEST(FramesReader, ReadsControlsReconfigurationsAndOnlyTheWantedStatistics) {
    report_test::ReportFolder folder;
    json first = report_test::uniform_frame(150, 160, 0, 2, 1);
    first["in"]["awb.ZENTA_WhiteBalance"] = "auto_indoor";
    json second = report_test::uniform_frame(151, 161, 1, 2, 1);
    second["in"]["awb.ZENTA_RedBalance"] = 60;
    second["reconfigure"] = {{"awb", {{"noise_compensation_factor", 0.1}}}};
    json third = report_test::uniform_frame(152, 162, 2, 2, 1);
    third["in"]["awb.ZENTA_BlueBalance"] = 45;
    third["in"]["other.ZENTA_WhiteBalance"] = "manual";  // another block's control
    folder.write("frames.jsonl", first.dump() + "\n\n" + second.dump() + "\n" + third.dump() + "\n" +
                                     report_test::uniform_frame(153, 163, 3, 2, 1).dump() + "\n");
    // The set {1, 3} limits only the statistics that are kept. Controls are gathered from every
    // frame: the mode set in cycle 0 and the blue balance of cycle 2 are still expected.
    const auto read = host::report::read_frame_lines(folder.file("frames.jsonl"), "awb", {1, 3});
    EXPECT_EQ(read.mode_from, (std::map<std::uint64_t, std::string>{{0, "auto_indoor"}}));
    EXPECT_EQ(read.red_balance_from, (std::map<std::uint64_t, double>{{1, 60}}));
    EXPECT_EQ(read.blue_balance_from, (std::map<std::uint64_t, double>{{2, 45}}));
    EXPECT_EQ(read.reconfigured, (std::set<std::uint64_t>{1}));
    ASSERT_EQ(read.statistics.size(), 2u);  // the blank line is no cycle: cycle 3 is the fourth frame
    const auto dots = host::report::block_dots(read.statistics.at(3));
    ASSERT_EQ(dots.size(), 2u);
    // The frames' r runs 150, 151, 152, 153, so 153 proves that these are the statistics of the
    // fourth frame.
    EXPECT_EQ(dots[1].at.r, 153);
    EXPECT_EQ(dots[1].at.b, 163);
    EXPECT_EQ(dots[1].count, 1024);
    // Frame lines carry no likelihood, so the optional value stays empty instead of becoming zero.
    EXPECT_FALSE(dots[1].likelihood);
}

TEST(FramesReader, BlockDotsSkipAnIncompleteTailAndNonNumbers) {
    // Blocks are groups of four, with r, b and the pixel count in second to fourth place. Of these
    // ten values only 1, 100, 110, 1024 is usable: the next group has text as its r, and 3, 130
    // breaks off.
    const json statistics = {{"blocks", {1, 100, 110, 1024, 2, "x", 120, 4, 3, 130}}, {"width", 3}, {"height", 1}};
    const auto dots = host::report::block_dots(statistics);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].at.b, 110);
    EXPECT_TRUE(host::report::block_dots(json{{"blocks", "none"}}).empty());
}

TEST(FramesReader, NamesTheLineItCannotParse) {
    report_test::ReportFolder folder;
    folder.write("frames.jsonl", "{}\n{\"in\": {\"awb.ZENTA_WhiteBalance\": \n");
    try {
        host::report::read_frame_lines(folder.file("frames.jsonl"), "awb", {});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // message begins with file and line.
        EXPECT_EQ(std::string(error.what()).rfind(folder.file("frames.jsonl") + ":2: ", 0), 0u) << error.what();
    }
}

}  // namespace
