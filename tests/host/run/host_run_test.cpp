// End-to-end tests of "lumenta-host run" with the plug-in: cycles, errors, stages, formats.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../host_process.h"
#include "run/light_source_locus.h"

namespace {

using host_test::awb_config;
using host_test::block;
using host_test::HostFolder;
using host_test::json_lines;
using nlohmann::json;

// One element per list, for one exposure. "field4" is left out on purpose: the adapter's output
// shows it as an empty list.
const json raw_properties = {{"noise_slope", {0.5}}, {"noise_floor", {2.0}}, {"white_level", {4095}},
                             {"black_level", {64.0}}};

// In-port values of a frame that the AWB block analyses: statistics of one block near the
// outdoor light "D65" of awb_config and a time stamp.
const json d65_in = {{"awb.stat_in", {{"blocks", {900, 159, 169, 64}}, {"width", 1}, {"height", 1}}},
                     {"awb.frame_time_in", {{"field1", 1000}, {"field2", 1}}}};

// An adapter for `exposures` exposures whose short raw properties feed the AWB block.
json sensor_awb_pipeline(int exposures) {
    // The connection is built with json::array because the library would read a braced pair that
    // starts with a string, inside another brace, as an object member and not as a list of two
    // names.
    return {{"blocks",
             {block("sensor", "SensorOutputAdapter", {{"nbr_exposures", exposures}}), block("awb", "AWB", awb_config())}},
            {"connections", json::array({json::array({"sensor.sensor_raw_properties_short_out", "awb.sensor_raw_properties"})})}};
}

// The output lines of a run over `frames` (one JSON text each); the run must end with `exit_code`.
std::vector<json> run_frames(const HostFolder& folder, const json& pipeline, const std::vector<std::string>& frames,
                             int exit_code = 0, const std::string& options = "") {
    // Both files are rewritten at each call, but the store "ps" stays in the folder, so a second
    // call with the same folder starts from what the first one stored. The options come last so
    // that they can replace an earlier one, as "--pstore other" does.
    folder.write_json("pipeline.json", pipeline);
    std::string text;
    for (const auto& frame : frames) {
        text += frame + "\n";
    }
    folder.write("frames.jsonl", text);
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --pstore ps " + options);
    // This only notes a wrong exit code and goes on, since the fatal checks of the test library
    // can't be used in a function that returns a value. Callers that index the lines should check
    // their number first.
    EXPECT_EQ(result.exit_code, exit_code) << result.err;
    return json_lines(result.out);
}

// The names come out sorted, as nlohmann::json keeps its members by key; the order in the text is
// lost by then.
std::vector<std::string> member_names(const json& object) {
    std::vector<std::string> names;
    for (const auto& member : object.items()) {
        names.push_back(member.key());
    }
    return names;
}

// An empty frame is still a cycle, so two of them give four lines: the creation, cycles 0 and 1,
// and the destruction.
TEST(HostRun, WritesCreateCycleAndDestroyLines) {
    HostFolder folder;
    const auto lines = run_frames(folder, sensor_awb_pipeline(1), {"{}", "{}"});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["stage"], "create");
    EXPECT_EQ(lines[1]["cycle"], 0);
    EXPECT_EQ(lines[2]["cycle"], 1);
    EXPECT_EQ(lines[3]["stage"], "destroy");
    // These members are present even when they are empty, so a reader of the output needs no check
    // for them.
    for (const auto& line : lines) {
        for (const char* member : {"out", "debug", "status", "log", "errors"}) {
            EXPECT_TRUE(line.contains(member)) << line.dump() << " lacks " << member;
        }
    }
    // The AWB block publishes its balance values when it is built.
    EXPECT_EQ(lines[0]["out"], (json{{"awb.red_balance", 50}, {"awb.blue_balance", 50}}));
    // The balance values belong to the creation line alone and are not repeated in a cycle that
    // writes nothing.
    EXPECT_EQ(lines[1]["out"], json::object());
}

TEST(HostRun, RunsDownstreamBlocksInTheSameCycleAndClearsTriggersAfterEachRun) {
    HostFolder folder;
    // Values such as 1.5, 2.5 and 0.25 are exact in binary, so they pass through 32-bit floats
    // unchanged and can be compared as JSON with no tolerance.
    const json long_exposure = {{"field1", 1.5}, {"field2", json::array()}};
    const json short_exposure = {{"field1", 2.5}, {"field2", {0.25}}};
    // With two exposures the adapter gives input 0 out as the long one and input 1 as the short
    // one. The second frame sends only input 1, with the other value, so that a leftover of the
    // first cycle would be noticed.
    const auto lines = run_frames(
        folder, sensor_awb_pipeline(2),
        {json{{"in",
               {{"sensor.sensor_exposure0_in", long_exposure},
                {"sensor.sensor_exposure1_in", short_exposure},
                {"sensor.sensor_raw_properties1_in", raw_properties}}}}
             .dump(),
         json{{"in", {{"sensor.sensor_exposure1_in", long_exposure}}}}.dump(), "{}"});
    ASSERT_EQ(lines.size(), 5u);
    const json& first = lines[1]["out"];
    EXPECT_EQ(first["sensor.sensor_exposure_long_out"], long_exposure);
    EXPECT_EQ(first["sensor.sensor_exposure_short_out"], short_exposure);
    EXPECT_EQ(first["sensor.sensor_raw_properties_short_out"]["white_level"], json({4095}));
    // The frame gave no "field4", so the output shows the empty default instead of leaving the
    // member out.
    EXPECT_EQ(first["sensor.sensor_raw_properties_short_out"]["field4"], json::array());
    // The AWB block got the raw properties from the adapter and ran in the same cycle.
    EXPECT_TRUE(first.contains("awb.awb_gains"));
    // Only the exposure that arrived is forwarded again: the other trigger was cleared.
    EXPECT_EQ(member_names(lines[2]["out"]), (std::vector<std::string>{"sensor.sensor_exposure_short_out"}));
    // An empty frame after two full ones writes nothing, which shows that the second cycle's
    // trigger was cleared too.
    EXPECT_EQ(lines[3]["out"], json::object());
}

TEST(HostRun, ListsOutPortsInTheOrderOfTheirFirstWrite) {
    HostFolder folder;
    // The returned lines are ignored because parsing them has already sorted the names; the order
    // has to be read from the raw text.
    run_frames(folder, sensor_awb_pipeline(1),
               {json{{"in", {{"sensor.sensor_raw_properties0_in", raw_properties}}}}.dump()});
    std::istringstream out(host_test::read_file(folder.path() / "host.stdout"));
    std::string create_line;
    std::string cycle_line;
    // The creation line comes first and is read only to step over it.
    std::getline(out, create_line);
    std::getline(out, cycle_line);
    // ordered_json keeps the order of the text. Plain json would put "awb.awb_gains" first
    // whatever the host wrote.
    const auto cycle = nlohmann::ordered_json::parse(cycle_line);
    std::vector<std::string> names;
    for (const auto& member : cycle["out"].items()) {
        names.push_back(member.key());
    }
    // The adapter writes before the block that it feeds. As this is not the alphabetical order, a
    // host that sorted its ports would fail here.
    EXPECT_EQ(names, (std::vector<std::string>{"sensor.sensor_raw_properties_short_out", "awb.awb_gains"}));
}

// The first frame switches on an input that the adapter refuses with one exposure. The run ends
// with exit code 1, yet the second frame is handled normally.
TEST(HostRun, ReportsAFailedRunAndGoesOnWithTheNextCycle) {
    HostFolder folder;
    const json exposure = {{"field1", 1.0}, {"field2", json::array()}};
    const auto lines = run_frames(
        folder, sensor_awb_pipeline(1),
        {json{{"in", {{"sensor.discard_short_in", true}, {"sensor.sensor_exposure0_in", exposure}}}}.dump(),
         json{{"in", {{"sensor.sensor_exposure0_in", exposure}}}}.dump()},
        1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1]["errors"], json::array({{{"block", "sensor"},
                                               {"operation", "run"},
                                               {"error", "The InPort discard_short should never be connected in "
                                                         "single exposure"}}}));
    // The exposure that came with the refused input is not forwarded either: a failed run leaves
    // no output here.
    EXPECT_EQ(lines[1]["out"], json::object());
    EXPECT_EQ(lines[2]["errors"], json::array());
    // The same exposure sent again goes through, so the failure left nothing behind in the
    // adapter. With a single exposure, input 0 comes out as the short one.
    EXPECT_EQ(lines[2]["out"]["sensor.sensor_exposure_short_out"], exposure);
}

TEST(HostRun, ReconfiguresBlocksAndReportsRefusedConfigurations) {
    HostFolder folder;
    // Without the outdoor set the block refuses the configuration, and its error names the first
    // thing missed, "outdoor.std".
    json without_outdoor = awb_config();
    without_outdoor.erase("outdoor");
    // Configurations given later are taken as they are, without the defaults of construction.
    json half_time = awb_config();
    half_time["half_time_map"] = {1.0, 1.0};
    half_time["imagetool_debug"] = false;
    // The first frame has two refused configurations, the second a good one together with in-port
    // values. Gains in that second cycle show that the new configuration was taken and that the
    // earlier refusal did not make the block unusable.
    const auto lines = run_frames(
        folder, sensor_awb_pipeline(1),
        {json{{"reconfigure", {{"sensor", {{"nbr_exposures", 3}}}, {"awb", without_outdoor}}}}.dump(),
         json{{"reconfigure", {{"awb", half_time}}}, {"in", d65_in}}.dump()},
        1);
    ASSERT_EQ(lines.size(), 4u);
    const json& errors = lines[1]["errors"];
    // Two entries, as the refusal by the first block does not keep the second from being tried.
    ASSERT_EQ(errors.size(), 2u) << errors.dump();
    // In pipeline order, whatever the order in the line.
    EXPECT_EQ(errors[0], (json{{"block", "sensor"}, {"operation", "reconfigure"},
                               {"error", "Only supporting 1 or 2 exposures"}}));
    EXPECT_EQ(errors[1]["block"], "awb");
    EXPECT_NE(errors[1]["error"].get<std::string>().find("outdoor.std"), std::string::npos) << errors[1];
    EXPECT_EQ(lines[2]["errors"], json::array());
    EXPECT_TRUE(lines[2]["out"].contains("awb.awb_gains"));
}

// Reads the number as a double and narrows it, so that two decimal spellings of the same float,
// such as 0.1 and 0.100000001, compare equal.
float as_float(const json& value) { return static_cast<float>(value.get<double>()); }

// Three runs share one folder: the first fills the store, the second holds what is in it, and the
// third is pointed at an empty store as a cross-check.
TEST(HostRun, StoresTheLastGainsAtDestroyAndAHoldRestoresThemInTheNextRun) {
    HostFolder folder;
    const json frame = {{"in", d65_in}};
    const auto first = run_frames(folder, sensor_awb_pipeline(1), {frame.dump()});
    const json gains = first[1]["out"]["awb.awb_gains"];
    // The entry is written when the block is destroyed, so the file is complete only once the run
    // has ended.
    const json stored = json::parse(host_test::read_file(folder.path() / "ps" / "wb_hold.json"));
    ASSERT_EQ(stored["gains"].size(), 3u);
    EXPECT_EQ(as_float(stored["gains"][0]), as_float(gains["r"]));
    EXPECT_EQ(as_float(stored["gains"][1]), as_float(gains["g"]));
    EXPECT_EQ(as_float(stored["gains"][2]), as_float(gains["b"]));

    const json hold = {{"in", {{"awb.ZENTA_WhiteBalance", "hold"}}}};
    // The frame has no statistics, so the gains it gives can't come from a new analysis and have
    // to come from the store.
    const auto second = run_frames(folder, sensor_awb_pipeline(1), {hold.dump()});
    EXPECT_EQ(second[1]["out"]["awb.awb_gains"], gains);
    // Without the store's entry the hold starts from other gains, so the match above is no accident.
    const auto fresh = run_frames(folder, sensor_awb_pipeline(1), {hold.dump()}, 0, "--pstore other");
    EXPECT_NE(fresh[1]["out"]["awb.awb_gains"], gains);
}

// The second text is only a part of the expected message. The location in front of it is checked
// apart, from the position of the case in the list.
struct MalformedLine {
    std::string line;
    std::string error;
};

TEST(HostRun, ReportsMalformedFrameLinesWithTheirLineAndGoesOn) {
    std::string deep;
    // Each turn wraps the text in one more pair of brackets, so the result is 200 levels deep,
    // twice what the host accepts.
    for (int i = 0; i < 200; ++i) {
        deep = "[" + deep + "]";
    }
    const json exposure = {{"field1", 1.0}, {"field2", json::array()}};
    // Case i becomes line i + 1 of the frame file and also output line i + 1, behind the creation
    // line, so cases can be added without renumbering. Numbers just past a limit check the ranges:
    // 2147483648 is 2^31 and 60001 is one above the longest sleep. In the NUL case the valid
    // object fills columns 1 to 42, so the NUL is at 43; the length 55 keeps the text behind it,
    // which the host must not ignore.
    const std::vector<MalformedLine> cases = {
        {"not json", "parse error at column 2: syntax error"},
        {R"({"in": {"awb.ZENTA_RedBalance": 1,}})", "parse error at column 35: syntax error"},
        {"[1, 2]", "expected an object, got [1,2]"},
        {R"({"input": {}})", "unknown member \"input\""},
        {R"({"in": {"awb.nothing": 1}})", "\"in\" of \"awb.nothing\": block 'awb' has no in-port 'nothing'"},
        {R"({"in": {"nobody.stat_in": 1}})", "there is no block named 'nobody'"},
        {R"({"in": {"awbstat_in": 1}})", "expected \"block.port\", got \"awbstat_in\""},
        {R"({"in": {"awb.ZENTA_RedBalance": "50"}})", "expected an integer from -2147483648 to 2147483647, got \"50\""},
        {R"({"in": {"awb.ZENTA_RedBalance": 2.5}})", "expected an integer from -2147483648 to 2147483647, got 2.5"},
        {R"({"in": {"awb.ZENTA_RedBalance": 2147483648}})", "to 2147483647, got 2147483648"},
        {R"({"in": {"awb.ZENTA_WhiteBalance": 3}})", "expected a string, got 3"},
        {R"({"in": {"sensor.discard_short_in": 1}})", "expected true or false, got 1"},
        {R"({"in": {"awb.stat_in": {"blocks": [1, -2], "width": 1, "height": 1}}})",
         "member \"blocks\": element 1: expected an integer from 0 to 4294967295, got -2"},
        {R"({"in": {"awb.stat_in": {"blocks": [], "width": 1}}})", "missing member \"height\""},
        {R"({"in": {"awb.stat_in": {"blocks": [], "width": 1, "height": 1, "size": 0}}})", "unknown member \"size\""},
        {R"({"in": {"awb.stat_in": {"blocks": [], "width": 1, "height": 1, "field2": [1, 2]}}})",
         "member \"field2\": expected an array of 10 elements"},
        {R"({"in": {"awb.block_stat_w_map": {"stride": 1, "map": [256]}}})",
         "member \"map\": element 0: expected an integer from 0 to 255, got 256"},
        {R"({"in": {"sensor.sensor_exposure0_in": {"field1": 1e39, "field2": []}}})",
         "member \"field1\": expected a 32-bit float, got 1e+39, beyond its range"},
        {R"({"in": {"sensor.sensor_exposure0_in": {"field1": "1", "field2": []}}})", "expected a 32-bit float"},
        {R"({"in": {"awb.frame_time_in": {"field1": 9223372036854775808, "field2": 0}}})",
         "expected an integer from -9223372036854775808 to 9223372036854775807"},
        {R"({"in": {"sensor.sensor_raw_properties0_in": {"white_level": [1.5]}}})",
         "member \"white_level\": element 0: expected an integer"},
        {R"({"sleep_ms": -1})", "\"sleep_ms\": expected a number of milliseconds, 0 or more"},
        {R"({"sleep_ms": 2147483647})", "\"sleep_ms\": expected a number of milliseconds, 0 or more and at most 60000"},
        {R"({"sleep_ms": 60001})", "\"sleep_ms\": expected a number of milliseconds, 0 or more and at most 60000"},
        {std::string("{\"in\":{\"awb.ZENTA_WhiteBalance\":\"manual\"}}\0{{{{ garbage", 55),
         "parse error at column 43: a NUL byte"},
        {R"({"reconfigure": {"nobody": {}}})", "\"reconfigure\": there is no block named \"nobody\""},
        {R"({"reconfigure": {"awb": [1]}})", "expected a configuration object"},
        {R"({"truth": {"rgb": [1, 2]}})", "expected \"rgb\" to be three numbers"},
        {R"({"truth": {"rgb": [0, 0, 0]}})", "expected \"rgb\" to be three numbers"},
        {R"({"truth": {"rgb": [0.5, 1, 0.7], "x": )" + deep + "}}", "nested deeper than 100 levels"},
        {R"({"meta": ["g01"]})", "\"meta\": expected an object, got [\"g01\"]"},
        {R"({"meta": "g01"})", "\"meta\": expected an object, got \"g01\""},
        // Nothing of a malformed line is applied, not even its valid entries.
        {json{{"in", {{"sensor.sensor_exposure0_in", exposure}, {"sensor.discard_short_in", "yes"}}}}.dump(),
         "expected true or false"},
    };
    std::vector<std::string> frames;
    for (const auto& c : cases) {
        frames.push_back(c.line);
    }
    frames.push_back("");  // a blank line is no cycle, but counts as a line
    // A valid frame at the end shows that the host still works after the whole row of refusals.
    frames.push_back(json{{"in", {{"sensor.sensor_exposure0_in", exposure}}}}.dump());
    HostFolder folder;
    const auto lines = run_frames(folder, sensor_awb_pipeline(1), frames, 1);
    // One line for each case, and three more for the creation, the valid frame and the
    // destruction. The blank line adds none.
    ASSERT_EQ(lines.size(), cases.size() + 3);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const json& errors = lines[i + 1]["errors"];
        ASSERT_EQ(errors.size(), 1u) << cases[i].line;
        // The block is null because the line failed before a block was involved.
        EXPECT_EQ(errors[0]["block"], nullptr);
        EXPECT_EQ(errors[0]["operation"], "frame");
        const std::string error = errors[0]["error"];
        EXPECT_EQ(error.rfind("frames.jsonl:" + std::to_string(i + 1) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(cases[i].error), std::string::npos) << cases[i].line << "\n" << error;
        // No case may leave output, including the last one, whose exposure alone would have been
        // forwarded.
        EXPECT_EQ(lines[i + 1]["out"], json::object()) << cases[i].line;
    }
    const json& last = lines[cases.size() + 1];
    // Cycles count from 0 and a malformed line uses one up, so the valid frame has the number of
    // the cases as its cycle, although it stands two lines below the last case in the file.
    EXPECT_EQ(last["cycle"], cases.size());
    EXPECT_EQ(last["errors"], json::array());
    EXPECT_EQ(last["out"]["sensor.sensor_exposure_short_out"], exposure);
    // The errors also go to standard error; the last malformed line stands for the others here.
    const auto stderr_text = host_test::read_file(folder.path() / "host.stderr");
    EXPECT_NE(stderr_text.find("frames.jsonl:" + std::to_string(cases.size()) + ": "), std::string::npos);
}

TEST(HostRun, WritesFloatsAsTheShortestTextThatReadsBackTheSameFloat) {
    HostFolder folder;
    // Written as text and not through json, so that the host reads exactly these digits. 16777217
    // is 2^24 + 1, which a 32-bit float can't hold, and becomes 16777216. 3.4028234e38 is nearest
    // to the largest float, whose shortest text ends in 5, and 1e-45 is nearest to the smallest
    // one above zero. NaN and the infinities are strings, as JSON has no numbers for them.
    const std::string field2 = R"([0.1, 16777217, 3.4028234e38, 1e-45, -0.0, 0.333333343, "NaN", "Infinity", "-Infinity"])";
    run_frames(folder, sensor_awb_pipeline(1),
               {R"({"in": {"sensor.sensor_exposure0_in": {"field1": 0.2, "field2": )" + field2 + "}}}"});
    // The raw text is compared, because parsing it would hide how the numbers were spelled and the
    // sign of the zero could pass unnoticed.
    const auto text = host_test::read_file(folder.path() / "host.stdout");
    EXPECT_NE(text.find(R"("sensor.sensor_exposure_short_out":{"field1":0.2,"field2":[0.1,16777216.0,)"
                        R"(3.4028235e+38,1e-45,-0.0,0.33333334,"NaN","Infinity","-Infinity"]})"),
              std::string::npos)
        << text;
}

// The angle between two vectors, the textbook way.
double naive_angle_deg(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    // Dividing by both lengths makes the result independent of scale, so neither vector needs to
    // be normalised. For (1, 0, 0) and (1, 1, 0) the quotient is 1 / 1.414, which is 45 degrees. A
    // zero vector has no angle and must not be passed.
    const double norms = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    return std::acos(dot / norms) * 180.0 / M_PI;
}

TEST(HostRun, CopiesTheTruthAndMeasuresTheAngularErrorOfTheGainsWritten) {
    HostFolder folder;
    const json truth = {{"light", "D65"}, {"rgb", {0.52, 1.0, 0.71}}};
    // The three frames differ in what can be measured: gains with a true colour, a true colour
    // without gains, and a truth that names only the light.
    const auto lines = run_frames(folder, sensor_awb_pipeline(1),
                                  {json{{"in", d65_in}, {"truth", truth}}.dump(),
                                   json{{"truth", truth}}.dump(), json{{"truth", {{"light", "D65"}}}}.dump()});
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1]["truth"], truth);
    const json& gains = lines[1]["out"]["awb.awb_gains"];
    // A gain makes up for the light, so the light's colour is estimated as its reciprocal: a red
    // gain of 2 stands for a red share of 0.5. The reference is worked out here apart from the
    // host's own code.
    const double expected =
        naive_angle_deg({1.0 / as_float(gains["r"]), 1.0 / as_float(gains["g"]), 1.0 / as_float(gains["b"])},
                        {0.52, 1.0, 0.71});
    // The tolerance allows for another way of computing the angle in double precision, not for a
    // difference in the gains.
    EXPECT_NEAR(lines[1]["angular_error_deg"]["awb.awb_gains"].get<double>(), expected, 1e-9);
    // No gains written in that cycle: nothing to measure.
    EXPECT_EQ(lines[2]["angular_error_deg"], json::object());
    // Without a true colour there is no measure at all.
    EXPECT_EQ(lines[3]["truth"], (json{{"light", "D65"}}));
    EXPECT_FALSE(lines[3].contains("angular_error_deg"));
}

TEST(HostRun, PassesMetaThroughToTheOutputLineAndKeepsItInTheRecord) {
    HostFolder folder;
    // Mixes a string, an integer, a fraction, nesting and a null, as the host should hand the
    // object on without reading meaning into it.
    const json meta = {{"group", "g05"}, {"scene", 17}, {"lux", 312.5}, {"nested", {{"list", {1, "two", nullptr}}}}};
    const std::vector<std::string> frames = {json{{"in", d65_in}, {"meta", meta}}.dump(),
                                             json{{"meta", json::object()}}.dump(), "{}"};
    const auto lines = run_frames(folder, sensor_awb_pipeline(1), frames, 0, "--record record.jsonl");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1]["meta"], meta);
    EXPECT_TRUE(lines[1]["out"].contains("awb.awb_gains")) << lines[1];
    // An empty "meta" is still written, while a frame without one gets no member at all, so the
    // two cases stay apart in the output.
    EXPECT_EQ(lines[2]["meta"], json::object());
    EXPECT_FALSE(lines[3].contains("meta"));
    // Compared as whole files: the record must keep the text of each line as it was fed, not a new
    // rendering of the parsed values.
    EXPECT_EQ(host_test::read_file(folder.path() / "record.jsonl"), host_test::read_file(folder.path() / "frames.jsonl"));
}

// The outdoor set of awb_config with colour temperatures: "D55" and "D65" by name, the rest
// from a "ct" list; the indoor set's names "A" and "3000K" give theirs.
json awb_config_with_ct() {
    json config = awb_config();
    // One entry for each light source in order; null leaves the temperature to the name, so "D65"
    // still counts as 6500.
    config["outdoor"]["ct"] = {nullptr, nullptr, 3000, 4000, 3000};
    return config;
}

TEST(HostRun, GivesTheColourTemperatureOfTheGainsOnTheLightSources) {
    HostFolder folder;
    // No adapter is needed, as the frame feeds the AWB block's ports directly.
    const json pipeline = {{"blocks", {block("awb", "AWB", awb_config_with_ct())}}};
    const auto lines = run_frames(folder, pipeline, {json{{"in", d65_in}}.dump(), "{}"});
    ASSERT_EQ(lines.size(), 4u);
    const json& gains = lines[1]["out"]["awb.awb_gains"];
    // The reciprocals turn the gains into the colour of the light, and dividing by the sum removes
    // the brightness. Gains of 2, 1 and 2.5 give 0.5, 1 and 0.4, so the shares of red and blue are
    // 0.263 and 0.211.
    const double r = 1.0 / as_float(gains["r"]), g = 1.0 / as_float(gains["g"]), b = 1.0 / as_float(gains["b"]);
    json config = awb_config_with_ct();
    // The expected value comes from the host's own locus code. The test therefore checks that the
    // host hands it the right configuration and colour, not the mathematics of the estimate.
    const auto expected = host::take_light_source_locus(config).estimate(r / (r + g + b), b / (r + g + b));
    // Has to stop the test here, since the estimate can be empty and is dereferenced below.
    ASSERT_TRUE(expected);
    const json& ct = lines[1]["ct"]["awb.awb_gains"];
    EXPECT_NEAR(ct["kelvin"].get<double>(), expected->kelvin, 1e-6);
    EXPECT_NEAR(ct["distance"].get<double>(), expected->distance, 1e-12);
    // Near D65 of the statistics, between D55 and D65.
    EXPECT_GT(ct["kelvin"].get<double>(), 5500.0);
    EXPECT_LE(ct["kelvin"].get<double>(), 6500.0);
    // The second cycle writes no gains, so there is nothing to estimate from.
    EXPECT_FALSE(lines[2].contains("ct"));
}

TEST(HostRun, RefusesAColourTemperatureListOfTheWrongLength) {
    HostFolder folder;
    json config = awb_config();
    // One value where the outdoor set has five light sources. The frame file is valid, so the
    // refusal can only come from the pipeline file.
    config["outdoor"]["ct"] = {5000};
    folder.write_json("pipeline.json", {{"blocks", {block("awb", "AWB", config)}}});
    folder.write("frames.jsonl", "{}\n");
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --pstore ps");
    EXPECT_EQ(result.exit_code, 1);
    // The message gives the file, the place of the block and the member, so that a user can find
    // the entry in a long pipeline.
    EXPECT_NE(result.err.find("pipeline.json:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("blocks[0]: \"config\": \"outdoor.ct\": expected a list of 5 colour temperatures"),
              std::string::npos)
        << result.err;
}

TEST(HostRun, TakesTheColourTemperaturesOfAReconfiguration) {
    HostFolder folder;
    json warmer = awb_config();
    // With 2000 for each light source the estimate must be 2000 wherever the gains lie, so the
    // test needs no knowledge of the interpolation. The start configuration would give a value
    // above 5500 for the same statistics.
    warmer["outdoor"]["ct"] = {2000, 2000, 2000, 2000, 2000};
    warmer["indoor"]["ct"] = {2000, 2000};
    warmer["imagetool_debug"] = false;
    json bad = awb_config();
    // Three values for the two light sources of the indoor set, so this list is refused.
    bad["indoor"]["ct"] = {1, 2, 3};
    const json pipeline = {{"blocks", {block("awb", "AWB", awb_config_with_ct())}}};
    // The first frame carries its statistics along with the new configuration, so the temperatures
    // have to be in use within the same cycle. The second only brings the refused list, which
    // accounts for the exit code 1.
    const auto lines = run_frames(folder, pipeline,
                                  {json{{"reconfigure", {{"awb", warmer}}}, {"in", d65_in}}.dump(),
                                   json{{"reconfigure", {{"awb", bad}}}}.dump()},
                                  1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1]["errors"], json::array());
    EXPECT_NEAR(lines[1]["ct"]["awb.awb_gains"]["kelvin"].get<double>(), 2000.0, 1e-9);
    EXPECT_NE(lines[2]["errors"][0]["error"].get<std::string>().find(
                  "\"reconfigure\" of \"awb\": \"indoor.ct\": expected a list of 2"),
              std::string::npos)
        << lines[2];
}

TEST(HostRun, RecordsTheFedLinesSoThatAReplayGivesTheSameOutput) {
    HostFolder folder;
    folder.write_json("pipeline.json", sensor_awb_pipeline(1));
    // Four lines, of which the third is malformed; it is kept in the record as well, so that the
    // replay meets the same error in the same cycle.
    const std::string fed = json{{"in", d65_in}}.dump() + "\n" + "{\"sleep_ms\": 1}\n" +
                            "not json\n" + json{{"in", {{"awb.ZENTA_WhiteBalance", "auto_outdoor"}}}}.dump() + "\n";
    // Blank lines are put around the fed ones. They are no cycles and are left out of the record,
    // which is compared with the four lines alone.
    folder.write("frames.jsonl", "\n" + fed + "\n\n");
    const auto recorded = folder.run("run pipeline.json --frames frames.jsonl --pstore ps --record record.jsonl");
    EXPECT_EQ(recorded.exit_code, 1);
    EXPECT_EQ(host_test::read_file(folder.path() / "record.jsonl"), fed);
    folder.write("original.out", recorded.out);
    // A dash reads the frames from standard input, which the shell connects to the record.
    const auto replayed = folder.run("run pipeline.json --frames - --pstore ps < record.jsonl");
    EXPECT_EQ(replayed.exit_code, 1);
    // Only the location of the malformed line names another source.
    std::string expected = recorded.out;
    const std::string original_location = "frames.jsonl:4";
    expected.replace(expected.find(original_location), original_location.size(), "<stdin>:3");
    EXPECT_EQ(replayed.out, expected);
}

TEST(HostRun, RecordsASyntheticRunForAnExactReplay) {
    HostFolder folder;
    json pipeline = sensor_awb_pipeline(1);
    // With a fixed seed and number of cycles the source can take the place of a frame file, which
    // is why the first command has no "--frames".
    pipeline["source"] = {{"type", "synthetic"}, {"seed", 5}, {"cycles", 6}, {"grid", {4, 3}},
                          {"time_ports", {"awb.frame_time_in"}}};
    folder.write_json("pipeline.json", pipeline);
    const auto synthetic = folder.run("run pipeline.json --pstore ps1 --record record.jsonl");
    ASSERT_EQ(synthetic.exit_code, 0) << synthetic.err;
    // Six cycles with the creation and destruction lines make eight, while the record holds only
    // the six frames that were fed.
    EXPECT_EQ(json_lines(synthetic.out).size(), 8u);
    EXPECT_EQ(json_lines(host_test::read_file(folder.path() / "record.jsonl")).size(), 6u);
    // The pipeline file still names the synthetic source, but the frames given on the command line
    // are used. Each run has a store of its own, so gains stored by the first can't change the
    // second.
    const auto replayed = folder.run("run pipeline.json --pstore ps2 --frames record.jsonl");
    EXPECT_EQ(replayed.exit_code, 0) << replayed.err;
    EXPECT_EQ(replayed.out, synthetic.out);
}

TEST(HostRun, LeavesDebugDataOutWhenSwitchedOff) {
    HostFolder folder;
    const std::string frame = json{{"in", d65_in}}.dump();
    // The run with debug data comes first to show that this frame does produce some; otherwise the
    // empty objects below would prove nothing.
    const auto with_debug = run_frames(folder, sensor_awb_pipeline(1), {frame});
    EXPECT_TRUE(with_debug[1]["debug"].contains("awb_gain_r")) << with_debug[1];
    const auto without = run_frames(folder, sensor_awb_pipeline(1), {frame}, 0, "--no-debug-data");
    for (const auto& line : without) {
        EXPECT_EQ(line["debug"], json::object()) << line;
    }
    // The switch may only change what is reported: the gains have to be the same with and without
    // debug data.
    EXPECT_EQ(without[1]["out"], with_debug[1]["out"]);
}

TEST(HostRun, ReportsLogLinesAndStatusEntriesOfTheCycle) {
    HostFolder folder;
    json awb = awb_config();
    // The lists are emptied with json::array because a bare pair of braces would become null. With
    // no indoor light sources, choosing the indoor mode makes the block log its message.
    awb["indoor"] = {{"std", json::array()}, {"weight", json::array()}, {"wb_r", json::array()},
                     {"wb_b", json::array()}, {"illuminants", json::array()}};
    const json pipeline = {{"blocks",
                            {block("awb", "AWB", awb),
                             block("overlay", "DebugOverlayCommon", {{"channel", 0}, {"overlay_fmt", "overlay text"}})}}};
    // One frame for each block: the first makes the AWB block log, the second gives the overlay
    // the time stamp on which it writes its text. Log and status can so be checked in separate
    // cycles.
    const std::vector<std::string> frames = {
        json{{"in", {{"awb.ZENTA_WhiteBalance", "auto_indoor"}}}}.dump(),
        json{{"in", {{"overlay.frame_timestamp_in", {{"field1", 1000}, {"field2", 1}}}}}}.dump()};
    const auto lines = run_frames(folder, pipeline, frames);
    ASSERT_EQ(lines.size(), 4u);
    // A log entry is a pair of level and text, and it stands in the line of the cycle that caused
    // it.
    EXPECT_EQ(lines[1]["log"], json::array({{2, "No light sources specified, will run in \"grayworld\" mode."}}));
    EXPECT_EQ(lines[2]["status"], (json{{"DYNAMIC_TEXT/DYNAMIC_TEXT_IS1", "overlay text"}}));
    EXPECT_EQ(lines[2]["debug"]["finalized_debug_overlay"], "overlay text");
    // Level 2 is printed on standard error by default, and not below it.
    EXPECT_NE(host_test::read_file(folder.path() / "host.stderr").find("[2] No light sources"), std::string::npos);
    // The same run with a lower limit: level 2 is now above it, so standard error stays empty. The
    // file holds the output of the latest run alone.
    run_frames(folder, pipeline, frames, 0, "--log-level 1");
    EXPECT_EQ(host_test::read_file(folder.path() / "host.stderr"), "");
}

TEST(HostRun, WritesTheOutputLinesToTheOutFile) {
    HostFolder folder;
    folder.write_json("pipeline.json", sensor_awb_pipeline(1));
    folder.write("frames.jsonl", "{}\n");
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --pstore ps --out lines.jsonl");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The lines go to the file instead of standard output, not to both.
    EXPECT_EQ(result.out, "");
    // One empty frame gives three lines: the creation, the cycle and the destruction.
    EXPECT_EQ(json_lines(host_test::read_file(folder.path() / "lines.jsonl")).size(), 3u);
}

}  // namespace
