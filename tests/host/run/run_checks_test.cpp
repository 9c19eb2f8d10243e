// Tests of the checks of a run through the host's command line: configuration keys a block
// never reads (warnings, or errors with --strict) and unknown values of documented string in-ports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../host_process.h"

namespace {

using host_test::awb_config;
using host_test::block;
using host_test::HostFolder;
using host_test::json_lines;
using nlohmann::json;

// The search goes on one character after the start of the last match, so overlapping matches count
// too: "aa" occurs twice in "aaa".
int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The pipeline file with the AWB block on line 4 of the file.
std::string awb_pipeline_text(const json& config) {
    return "{\n  \"blocks\": [\n    {\"name\": \"sensor\", \"type\": \"SensorOutputAdapter\", \"config\": {\"nbr_exposures\": 1}},\n"
           "    {\"name\": \"awb\", \"type\": \"AWB\", \"config\": " +
           config.dump() + "}\n  ]\n}\n";
}

// Covers a misspelt key, a key that differs only in its capital letter, and an unknown key one
// level down.
TEST(RunChecks, WarnsAboutConfigurationKeysABlockDoesNotReadWithTheNearestKnownKey) {
    HostFolder folder;
    json config = awb_config();
    config["half_time_mapp"] = {1.0, 2.0};
    config["Imagetool_debug"] = true;
    config["indoor"]["unknown_member"] = 1;  // inside a member the block reads whole: not reported
    folder.write("pipeline.json", awb_pipeline_text(config));
    folder.write("frames.jsonl", "{}\n");
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --pstore ps");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("warning: pipeline.json:4: awb: configuration key 'half_time_mapp' is not used "
                              "(did you mean 'half_time_map'?)\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("awb: configuration key 'Imagetool_debug' is not used (did you mean "
                              "'imagetool_debug'?)"),
              std::string::npos)
        << result.err;
    // Exactly two, which also shows that the unknown member inside "indoor" raised no warning.
    EXPECT_EQ(occurrences(result.err, "is not used"), 2) << result.err;
    // A warning does not change the run: the create line, one cycle and the destroy line are all
    // there.
    EXPECT_EQ(json_lines(result.out).size(), 3u);

    // Every key of a complete configuration is read: no warning.
    folder.write("pipeline.json", awb_pipeline_text(awb_config()));
    const auto clean = folder.run("run pipeline.json --frames frames.jsonl --pstore ps");
    // Compares all of standard error, so a warning about any key, or any other message, fails
    // here.
    EXPECT_EQ(clean.err, "");
}

// The same misspelt key as above, now stopping the run: it appears as an error of the create
// operation in the output and not as a warning on standard error.
TEST(RunChecks, StrictMakesAnUnreadKeyAnErrorOfTheBuild) {
    HostFolder folder;
    json config = awb_config();
    config["half_time_mapp"] = {1.0, 2.0};
    folder.write("pipeline.json", awb_pipeline_text(config));
    // Two frame lines, so that a run which went on after the error would show as extra output
    // lines.
    folder.write("frames.jsonl", "{}\n{}\n");
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --pstore ps --strict");
    EXPECT_EQ(result.exit_code, 1);
    const auto lines = json_lines(result.out);
    ASSERT_EQ(lines.size(), 2u);  // no cycle ran
    // Comparing the whole list also proves that there is no second error. The text carries no file
    // position, unlike the warning.
    EXPECT_EQ(lines[0]["errors"],
              json::array({{{"block", "awb"},
                            {"operation", "create"},
                            {"error", "awb: configuration key 'half_time_mapp' is not used (did you mean "
                                      "'half_time_map'?)"}}}));
    EXPECT_EQ(result.err.find("warning:"), std::string::npos) << result.err;
}

TEST(RunChecks, WarnsAboutUnreadKeysOfAReconfigureWithTheFrameLine) {
    HostFolder folder;
    folder.write("pipeline.json", awb_pipeline_text(awb_config()));
    json changed = awb_config();
    changed["noise_compensation_factr"] = 0.1;
    changed["imagetool_debug"] = false;  // a reconfigure gets no defaults
    folder.write_lines("frames.jsonl", {json::object(), {{"reconfigure", {{"awb", changed}}}}});
    const auto warned = folder.run("run pipeline.json --frames frames.jsonl --pstore ps");
    EXPECT_EQ(warned.exit_code, 0) << warned.err;
    EXPECT_NE(warned.err.find("warning: frames.jsonl:2: awb: configuration key 'noise_compensation_factr' is not "
                              "used (did you mean 'noise_compensation_factor'?)"),
              std::string::npos)
        << warned.err;
    const auto strict = folder.run("run pipeline.json --frames frames.jsonl --pstore ps --strict");
    EXPECT_EQ(strict.exit_code, 1);
    const auto lines = json_lines(strict.out);
    // The create line, two cycles and the destroy line: with --strict an unread key in a
    // reconfigure is an error of its cycle and does not cut the run short.
    ASSERT_EQ(lines.size(), 4u);
    // Index 2 is the second frame's cycle, since the create line comes first.
    ASSERT_EQ(lines[2]["errors"].size(), 1u);
    EXPECT_EQ(lines[2]["errors"][0]["operation"], "reconfigure");
}

json mode_frame(const std::string& mode) { return {{"in", {{"awb.ZENTA_WhiteBalance", mode}}}}; }

// The frames mix two known names with two unknown ones, one of them given twice. Auto_Outdoor
// differs from a known name only in its capitals, so it also shows that names are compared
// exactly.
TEST(RunChecks, WarnsOncePerUnknownModeNameAndLeavesWhatTheBlockDoesAlone) {
    HostFolder folder;
    folder.write("pipeline.json", awb_pipeline_text(awb_config()));
    folder.write_lines("frames.jsonl", {mode_frame("Auto_Outdoor"), mode_frame("hold"), mode_frame("Auto_Outdoor"),
                                        mode_frame("bogus"), mode_frame("fixed_fluor2")});
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --pstore ps");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(occurrences(result.err, "\"Auto_Outdoor\" is not one of its values"), 1) << result.err;
    EXPECT_NE(result.err.find("warning: frames.jsonl:1: awb.ZENTA_WhiteBalance: \"Auto_Outdoor\" is not one of its "
                              "values (auto_indoor, auto_outdoor, hold, manual, fixed_outdoor1, fixed_outdoor2, "
                              "fixed_indoor, fixed_fluor1, fixed_fluor2); the block takes it as auto_indoor\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(occurrences(result.err, "\"bogus\" is not one of its values"), 1) << result.err;
    // Two in total, so neither "hold" nor "fixed_fluor2" raised one.
    EXPECT_EQ(occurrences(result.err, "warning:"), 2) << result.err;

    // The block does with the unknown name what it does with auto_indoor.
    folder.write_lines("frames.jsonl", {mode_frame("Auto_Outdoor")});
    // Each run gets a store folder of its own, since the AWB block leaves gains in the store that
    // a later run could pick up, and the outputs must differ by nothing but the mode name.
    const auto unknown = folder.run("run pipeline.json --frames frames.jsonl --pstore ps1");
    folder.write_lines("frames.jsonl", {mode_frame("auto_indoor")});
    const auto indoor = folder.run("run pipeline.json --frames frames.jsonl --pstore ps2");
    EXPECT_EQ(unknown.out, indoor.out);
}

}  // namespace
