// End-to-end tests of the lux mode switch of libscene-algos.so driving the AWB in lumenta-host.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../host_process.h"

namespace {

using host_test::awb_config;
using host_test::block;
using host_test::HostFolder;
using host_test::json_lines;
using nlohmann::json;

// Statistics of one block near the outdoor light "D65" of awb_config, at time `cycle`.
json awb_frame(int cycle) {
    // The time starts at 1000 and grows by 1000 a cycle, in step with the counter in the second
    // field.
    return {{"awb.stat_in", {{"blocks", {900, 159, 169, 64}}, {"width", 1}, {"height", 1}}},
            {"awb.frame_time_in", {{"field1", 1000 * (cycle + 1)}, {"field2", cycle}}}};
}

// Below 100 lux the switch chooses indoor, above 1000 outdoor, and in between it keeps its choice.
// The connection is built with explicit json::array calls because nested braces around two strings
// would become an object with one key.
json lux_pipeline() {
    return {{"plugins", {LUMENTA_PLUGIN_PATH, LUMENTA_SCENE_PLUGIN_PATH}},
            {"blocks",
             {block("lux", "LuxModeSwitch", {{"indoor_below_lux", 100.0}, {"outdoor_above_lux", 1000.0}}),
              block("awb", "AWB", awb_config())}},
            {"connections", json::array({json::array({"lux.mode_out", "awb.ZENTA_WhiteBalance"})})}};
}

// Runs the host on the given pipeline and frames and returns its output lines. Both files are
// overwritten on each call, so one folder can serve several runs in turn. A wrong exit code is
// reported but does not stop the test, so callers check the number of lines before they index
// them.
std::vector<json> run_lines(const HostFolder& folder, const json& pipeline, const std::vector<json>& frames,
                            int exit_code, const std::string& options = "") {
    folder.write_json("pipeline.json", pipeline);
    folder.write_lines("frames.jsonl", frames);
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --temp-pstore " + options);
    EXPECT_EQ(result.exit_code, exit_code) << result.err;
    return json_lines(result.out);
}

TEST(LuxModeSwitchRun, SwitchesTheAwbExactlyWhenTheLuxCrossesAThreshold) {
    const std::vector<double> lux = {50, 500, 5000, 500, 20, -1};
    // What the switch should write for each lux: 50 gives indoor, 500 lies between the thresholds
    // and writes nothing, 5000 gives outdoor, 500 again writes nothing, 20 gives indoor, and -1 is
    // refused.
    const std::vector<std::optional<std::string>> switched = {"auto_indoor", std::nullopt,  "auto_outdoor",
                                                              std::nullopt,  "auto_indoor", std::nullopt};
    std::vector<json> with_switch;
    std::vector<json> with_modes;  // the same modes sent to the AWB directly
    for (std::size_t i = 0; i < lux.size(); ++i) {
        json in = awb_frame(static_cast<int>(i));
        json direct = in;
        // The mode is sent only on the cycles where the switch should write, so the AWB sees the
        // same inputs at the same moments in both runs.
        if (switched[i]) {
            direct["awb.ZENTA_WhiteBalance"] = *switched[i];
        }
        with_modes.push_back({{"in", direct}});
        in["lux.lux_in"] = lux[i];
        with_switch.push_back({{"in", in}});
    }
    HostFolder folder;
    // Exit code 1 comes from the last frame, whose lux of -1 is an error; the run still writes a
    // line for every frame.
    const auto lines = run_lines(folder, lux_pipeline(), with_switch, 1);
    json reference_pipeline = lux_pipeline();
    // Takes out the lux block, the first in the list. The connections must go with it, since they
    // name one of its ports.
    reference_pipeline["blocks"].erase(0);
    reference_pipeline["connections"] = json::array();
    const auto reference = run_lines(folder, reference_pipeline, with_modes, 0);
    // One line comes before the cycles and one after them, so six frames give eight lines and
    // cycle i is at index i + 1.
    ASSERT_EQ(lines.size(), lux.size() + 2);
    ASSERT_EQ(reference.size(), lux.size() + 2);
    for (std::size_t i = 0; i < lux.size(); ++i) {
        const json& out = lines[i + 1]["out"];
        EXPECT_EQ(out.contains("lux.mode_out"), switched[i].has_value()) << "cycle " << i << ": " << out;
        if (switched[i]) {
            EXPECT_EQ(out["lux.mode_out"], *switched[i]) << "cycle " << i;
        }
        // This includes the cycle with the refused lux: the AWB must still give the gains it would
        // give without the switch.
        EXPECT_EQ(out["awb.awb_gains"], reference[i + 1]["out"]["awb.awb_gains"]) << "cycle " << i;
    }
    // Index 1 is cycle 0 (indoor) and index 3 is cycle 2 (outdoor).
    EXPECT_NE(reference[1]["out"]["awb.awb_gains"], reference[3]["out"]["awb.awb_gains"])
        << "the two sets must give different gains for this test to show the switch";
    const json& refused = lines[lux.size()]["errors"];
    ASSERT_EQ(refused.size(), 1u) << refused;
    EXPECT_EQ(refused[0]["block"], "lux");
    EXPECT_NE(refused[0]["error"].get<std::string>().find("lux_in must be finite and 0 or more"), std::string::npos);
}

// A labelled set as the tuner writes it: the prefix asks for "auto", each still carries the
// camera's lux in its meta; the one without it is an error of its line.
std::vector<json> labelled_stills() {
    std::vector<json> lines = {{{"in", {{"lux.mode_in", "auto"}}}}};
    const json truth = {{"rgb", {0.52, 1.0, 0.71}}};
    // The lux is given both as whole and as floating-point numbers, since a float in-port takes
    // either.
    const json metas[] = {{{"lux", 50}}, {{"lux", 5000.0}}, {{"lux", 500}}, {{"group", "g1"}}};
    for (std::size_t i = 0; i < std::size(metas); ++i) {
        lines.push_back({{"in", awb_frame(static_cast<int>(i))}, {"truth", truth}, {"meta", metas[i]}});
    }
    return lines;
}

TEST(LuxModeSwitchRun, TakesTheLuxFromTheMetaOfEachLineInARunAndInAStillsRun) {
    HostFolder folder;
    const std::string option = "--input-from-meta lux.lux_in=lux";
    const auto cycles = run_lines(folder, lux_pipeline(), labelled_stills(), 1, option);
    const auto stills = run_lines(folder, lux_pipeline(), labelled_stills(), 1, option + " --stills");
    // The five input lines plus one line before and one after them.
    ASSERT_EQ(cycles.size(), 7u);
    ASSERT_EQ(stills.size(), 7u);
    EXPECT_EQ(stills[1]["out"]["lux.mode_out"], "auto_indoor") << "the prefix";
    // One pipeline for all lines: the prefix writes the initial choice, then only changes.
    const std::vector<json> cycle_modes = {"auto_indoor", nullptr, "auto_outdoor", nullptr};
    // A fresh pipeline per still, whose prefix wrote the initial choice: only a still whose own
    // lux changes it writes (500 lux keeps it).
    const std::vector<json> still_modes = {nullptr, "auto_outdoor", nullptr};
    for (std::size_t i = 0; i < cycle_modes.size(); ++i) {
        // A missing key reads as null here, so a null in the expected list means that the switch
        // wrote nothing.
        EXPECT_EQ(cycles[i + 1]["out"].value("lux.mode_out", json()), cycle_modes[i]) << "cycle " << i;
    }
    for (std::size_t i = 0; i < still_modes.size(); ++i) {
        // The stills start at index 2, after the opening line and the prefix.
        EXPECT_EQ(stills[i + 2]["out"].value("lux.mode_out", json()), still_modes[i]) << "still " << i;
    }
    // The stills at 50 and 500 lux both use the indoor set, because 500 keeps the prefix's choice
    // in a fresh pipeline. In the run of cycles the same 500 lux follows 5000 and stays outdoor.
    EXPECT_EQ(stills[2]["out"]["awb.awb_gains"], stills[4]["out"]["awb.awb_gains"]);
    EXPECT_NE(stills[2]["out"]["awb.awb_gains"], stills[3]["out"]["awb.awb_gains"]);
    for (const auto& lines : {cycles, stills}) {
        // Index 5 is the last labelled line, the one whose meta has only a group.
        const json& errors = lines[5]["errors"];
        ASSERT_EQ(errors.size(), 1u) << lines[5];
        EXPECT_NE(errors[0]["error"].get<std::string>().find("\"meta\" has no \"lux\" for the in-port lux.lux_in"),
                  std::string::npos)
            << errors;
    }
    folder.write_lines("frames.jsonl", labelled_stills());
    // The AWB has no port named "lux". This run reuses the pipeline.json that run_lines left in
    // the folder, and the refusal appears on the error output, naming the option as given.
    const auto unknown =
        folder.run("run pipeline.json --frames frames.jsonl --temp-pstore --input-from-meta awb.lux=lux");
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_NE(unknown.err.find("--input-from-meta awb.lux=lux: "), std::string::npos) << unknown.err;
}

}  // namespace
