// End-to-end tests of the lux mode switch of libscene-algos.so driving the AWB in lumenta-host.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host_process.h"

namespace {

using host_test::awb_config;
using host_test::block;
using host_test::HostFolder;
using host_test::json_lines;
using nlohmann::json;

// Statistics of one block near the outdoor light "D65" of awb_config, at time `cycle`.
json awb_frame(int cycle) {
    // One block of four numbers, the last its pixel count. The time starts at 1000 and grows by
    // 1000 a cycle, so no two frames share one.
    return {{"awb.stat_in", {{"blocks", {900, 159, 169, 64}}, {"width", 1}, {"height", 1}}},
            {"awb.frame_time_in", {{"field1", 1000 * (cycle + 1)}, {"field2", cycle}}}};
}

// The lux block must stay first, because the test removes it by index to get its reference. The
// connections are spelled with json::array because a braced list holding one pair of strings would
// become an object, not a list of pairs.
json lux_pipeline() {
    return {{"plugins", {LUMENTA_PLUGIN_PATH, LUMENTA_SCENE_PLUGIN_PATH}},
            {"blocks",
             {block("lux", "LuxModeSwitch", {{"indoor_below_lux", 100.0}, {"outdoor_above_lux", 1000.0}}),
              block("awb", "AWB", awb_config())}},
            {"connections", json::array({json::array({"lux.mode_out", "awb.ZENTA_WhiteBalance"})})}};
}

// Runs `frames` through `pipeline` and returns the output lines. The input files are overwritten
// on each call, so one folder serves several runs, and the temporary store keeps one run's stored
// state from the next. A wrong exit code is reported but the lines still come back.
std::vector<json> run_lines(const HostFolder& folder, const json& pipeline, const std::vector<json>& frames,
                            int exit_code) {
    folder.write_json("pipeline.json", pipeline);
    folder.write_lines("frames.jsonl", frames);
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --temp-pstore");
    EXPECT_EQ(result.exit_code, exit_code) << result.err;
    return json_lines(result.out);
}

TEST(LuxModeSwitchRun, SwitchesTheAwbExactlyWhenTheLuxCrossesAThreshold) {
    // With limits of 100 and 1000, 50 selects indoor, 500 lies between them and changes nothing,
    // 5000 selects outdoor, 500 again changes nothing and 20 returns to indoor. The final -1 is
    // refused and sends no mode.
    const std::vector<double> lux = {50, 500, 5000, 500, 20, -1};
    const std::vector<std::optional<std::string>> switched = {"auto_indoor", std::nullopt,  "auto_outdoor",
                                                              std::nullopt,  "auto_indoor", std::nullopt};
    std::vector<json> with_switch;
    std::vector<json> with_modes;  // the same modes sent to the AWB directly
    for (std::size_t i = 0; i < lux.size(); ++i) {
        json in = awb_frame(static_cast<int>(i));
        json direct = in;
        // In a cycle without a switch the key is left out, so the reference AWB gets no mode
        // input, just like the one behind the lux block.
        if (switched[i]) {
            direct["awb.ZENTA_WhiteBalance"] = *switched[i];
        }
        with_modes.push_back({{"in", direct}});
        in["lux.lux_in"] = lux[i];
        with_switch.push_back({{"in", in}});
    }
    HostFolder folder;
    // The refused -1 makes the host exit with 1, yet it must still write a line for each cycle.
    // The reference run never sees a lux value and ends with 0.
    const auto lines = run_lines(folder, lux_pipeline(), with_switch, 1);
    json reference_pipeline = lux_pipeline();
    reference_pipeline["blocks"].erase(0);
    reference_pipeline["connections"] = json::array();
    const auto reference = run_lines(folder, reference_pipeline, with_modes, 0);
    // One line comes before the cycles and one after them, so cycle i is at index i + 1.
    ASSERT_EQ(lines.size(), lux.size() + 2);
    ASSERT_EQ(reference.size(), lux.size() + 2);
    for (std::size_t i = 0; i < lux.size(); ++i) {
        const json& out = lines[i + 1]["out"];
        EXPECT_EQ(out.contains("lux.mode_out"), switched[i].has_value()) << "cycle " << i << ": " << out;
        if (switched[i]) {
            EXPECT_EQ(out["lux.mode_out"], *switched[i]) << "cycle " << i;
        }
        // This includes the refused cycle: an error in the lux block must not disturb the AWB's
        // gains.
        EXPECT_EQ(out["awb.awb_gains"], reference[i + 1]["out"]["awb.awb_gains"]) << "cycle " << i;
    }
    // Indices 1 and 3 are cycles 0 and 2, the first indoor and the first outdoor one.
    EXPECT_NE(reference[1]["out"]["awb.awb_gains"], reference[3]["out"]["awb.awb_gains"])
        << "the two sets must give different gains for this test to show the switch";
    // Index 6 is cycle 5, the one with the lux of -1.
    const json& refused = lines[lux.size()]["errors"];
    ASSERT_EQ(refused.size(), 1u) << refused;
    EXPECT_EQ(refused[0]["block"], "lux");
    EXPECT_NE(refused[0]["error"].get<std::string>().find("lux_in must be finite and 0 or more"), std::string::npos);
}

}  // namespace
