// Tests of lumenta-host tune --lux-switch on synthetic stills whose dim and bright scenes need
// different priors: the fit finds a threshold between them and beats one prior, and the
// written pipelines switch by lux and replay to the reported errors.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../host_process.h"
#include "../run/stills/synthetic_stills.h"

namespace {

using host_test::HostFolder;
using nlohmann::json;

// Thresholds below, between and above the scenes' lux.
const json lux_fixture_parameters = [] {
    json parameters = host_test::tune_fixture_parameters();
    // At 1 all scenes count as outdoor and at 20000 all as indoor; only 100 parts the dim from the
    // bright ones, so just one choice can win.
    parameters["lux_thresholds"] = {1.0, 100.0, 20000.0};
    return parameters;
}();

// Writes the one set these tests tune, with stills that carry a lux value in their meta, and the
// parameters beside it. The tests then tune with and without the switch, or replay the switched
// pipeline, and compare the reports; the refusals swap in stills or parameters of their own.
void write_set(const HostFolder& folder) {
    std::filesystem::create_directories(folder.path() / "sensor");
    folder.write_json("sensor/pipeline.json", host_test::synthetic_pipeline());
    folder.write_json("sensor/curve.json", host_test::curve_json());
    folder.write_lines("sensor/stills.jsonl", host_test::synthetic_lux_stills(12, 3));
    folder.write_json("parameters.json", lux_fixture_parameters);
}

json read_json(const HostFolder& folder, const std::string& file) {
    return json::parse(host_test::read_file(folder.path() / file));
}

// Returns a reference into `report`. Given a temporary report, the value must be copied out within
// the same expression, as get<double>() does below.
const json& all_row(const json& report) {
    for (const json& row : report["rows"]) {
        if (row["key"] == "all") {
            return row;
        }
    }
    throw std::runtime_error("no row all");
}

TEST(TuneLuxSwitch, FindsAThresholdBetweenDimAndBrightScenesAndBeatsOnePrior) {
    HostFolder folder;
    write_set(folder);
    // The baseline uses the same parameters file: a list of lux thresholds is accepted without the
    // switch and then has no effect on the choice of one prior.
    const auto single = folder.run("tune sensor --params parameters.json --jobs 2 -o single");
    ASSERT_EQ(single.exit_code, 0) << single.err;
    const auto switched =
        folder.run("tune sensor --params parameters.json --jobs 2 --lux-switch -o switched --report tune.html");
    ASSERT_EQ(switched.exit_code, 0) << switched.err;
    // The hint on stderr names the option a later run needs, because the written pipeline takes
    // its lux from an in-port.
    EXPECT_NE(switched.err.find("--input-from-meta lux.lux_in=lux"), std::string::npos) << switched.err;
    EXPECT_NE(switched.out.find("indoor below 100 lux"), std::string::npos) << switched.out;

    const json report = read_json(folder, "switched/tune-report.json");
    // Three folds and the final fit each choose a threshold of their own, and all four must agree
    // on 100.
    ASSERT_EQ(report["fits"].size(), 4u);
    for (const json& fit : report["fits"]) {
        EXPECT_EQ(fit["lux_threshold"], 100.0) << fit["name"];
    }
    // Indoor trusts tungsten (the last knot, 2900 K) and not daylight (the first, 6000 K),
    // outdoor the other way round.
    const json& indoor = report["curves"]["indoor"];
    // The outdoor functions are listed as "shared", the name a tune without the switch also uses;
    // only the indoor ones get a new entry.
    const json& outdoor = report["curves"]["shared"];
    // A factor of 3 asks for a clear preference without fixing the fitted weights themselves.
    EXPECT_GT(indoor[2]["weight"].get<double>(), 3.0 * indoor[0]["weight"].get<double>()) << indoor.dump();
    EXPECT_GT(outdoor[0]["weight"].get<double>(), 3.0 * outdoor[2]["weight"].get<double>()) << outdoor.dump();
    // Held out, the switch beats the single prior clearly.
    const double single_mean = all_row(read_json(folder, "single/tune-report.json"))["after"]["mean"].get<double>();
    const double switched_mean = all_row(report)["after"]["mean"].get<double>();
    // Both means are held-out figures over the same stills, so the second prior cannot win merely
    // by having more parameters to fit.
    EXPECT_LT(switched_mean, 0.5 * single_mean) << switched_mean << " against " << single_mean;

    // The page shows the threshold and both sets' functions, one row per knot.
    const std::string html = host_test::read_file(folder.path() / "tune.html");
    EXPECT_NE(html.find("<span id=\"lux-threshold\">100</span>"), std::string::npos);
    const std::size_t table = html.find("<table class=\"switch-functions\">");
    ASSERT_NE(table, std::string::npos);
    std::size_t rows = 0;
    // Counts from the start of this table to the end of the page, so a later table with the same
    // row markup would raise the number.
    for (std::size_t at = html.find("<tr><td>", table); at != std::string::npos; at = html.find("<tr><td>", at + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 3u);

    const json parameters = read_json(folder, "switched/parameters.json");
    EXPECT_EQ(parameters["lux_switch"]["threshold_lux"], 100.0);
    EXPECT_EQ(parameters["lux_switch"]["lux_key"], "lux");
    // The indoor functions must be equal in both files, not just close.
    EXPECT_EQ(parameters["fitted"]["indoor"], indoor);
}

TEST(TuneLuxSwitch, TheSwitchedPipelineReplaysToTheReportedErrorsBitForBit) {
    HostFolder folder;
    write_set(folder);
    ASSERT_EQ(folder.run("tune sensor --params parameters.json --lux-switch --jobs 3 -o out").exit_code, 0);
    const json report = read_json(folder, "out/tune-report.json");
    const json pipeline = read_json(folder, "out/sensor/pipeline.json");
    // The tuned block stays first and the switch is appended after it.
    ASSERT_EQ(pipeline["blocks"].size(), 2u);
    const json& lux = pipeline["blocks"][1];
    EXPECT_EQ(lux["name"], "lux");
    EXPECT_EQ(lux["type"], "LuxModeSwitch");
    // Both limits are the chosen threshold, so no band lies between them in which the earlier mode
    // would be kept.
    EXPECT_EQ(lux["config"],
              (json{{"indoor_below_lux", 100.0}, {"outdoor_above_lux", 100.0}, {"initial", "auto_outdoor"}}));
    // json::array is spelt out because a braced list of two strings inside another list would be
    // read as an object with one key.
    EXPECT_EQ(pipeline["connections"], json::array({json::array({"lux.mode_out", "awb.ZENTA_WhiteBalance"})}));
    ASSERT_EQ(pipeline["plugins"].size(), 2u);
    // Compares the file name alone, as the folder of the plugin differs between builds.
    EXPECT_EQ(std::filesystem::path(pipeline["plugins"][1].get<std::string>()).filename(), "libscene-algos.so");
    // Both sets tuned over the whole curve, the outdoor set keeping its fixed-mode sources first.
    const json& config = pipeline["blocks"][0]["config"];
    // The indoor set is replaced whole and holds just the eight placed sources; the outdoor set
    // keeps five in front of its eight.
    EXPECT_EQ(config["indoor"]["illuminants"].size(), 8u);
    EXPECT_EQ(config["outdoor"]["illuminants"].size(), 5u + 8u);
    EXPECT_EQ(config["outdoor"]["illuminants"][0], "D55");

    // The stills after the written prefix, their lux from their meta.
    const std::string prefix = host_test::read_file(folder.path() / "out/sensor/stills-prefix.jsonl");
    // The prefix asks the switch for "auto"; the white balance mode itself now arrives over the
    // connection from lux.mode_out.
    EXPECT_EQ(prefix, "{\"in\":{\"lux.mode_in\":\"auto\"}}\n");
    std::vector<json> lines = host_test::synthetic_lux_stills(12, 3);
    // Takes the place of the old mode line, so the number of lines stays the same and the report's
    // cycles still match.
    lines[0] = json::parse(prefix);
    folder.write_lines("lux-stills.jsonl", lines);
    // The lux reaches the switch only through this option, which copies meta.lux of each still to
    // the in-port.
    const auto replay = folder.run(
        "run out/sensor/pipeline.json --frames lux-stills.jsonl --stills "
        "--input-from-meta lux.lux_in=lux --out replay.jsonl");
    ASSERT_EQ(replay.exit_code, 0) << replay.err;
    const auto replayed = host_test::json_lines(host_test::read_file(folder.path() / "replay.jsonl"));
    std::size_t compared = 0;
    for (const json& scene : report["scenes"]) {
        const json& line = replayed.at(scene["cycle"].get<std::size_t>() + 1);
        EXPECT_EQ(line["meta"]["scene"], scene["scene"]);
        // Equality to the last bit also shows that the pipeline picks the same prior for each
        // scene as the tune did.
        EXPECT_EQ(line["angular_error_deg"]["awb.awb_gains"].get<double>(), scene["final"].get<double>())
            << scene["scene"];
        ++compared;
    }
    // Shows that the loop really ran over all twelve stills.
    EXPECT_EQ(compared, 12u);

    // The same files for one thread.
    ASSERT_EQ(folder.run("tune sensor --params parameters.json --lux-switch --jobs 1 -o one").exit_code, 0);
    // The first tune ran with three jobs, so equal files mean that the order in which threads
    // finish leaves no trace.
    for (const char* file : {"tune-report.json", "parameters.json", "sensor/pipeline.json"}) {
        EXPECT_EQ(host_test::read_file(folder.path() / "one" / file),
                  host_test::read_file(folder.path() / "out" / file))
            << file;
    }
}

TEST(TuneLuxSwitch, RefusesWhatItCannotSwitch) {
    HostFolder folder;
    write_set(folder);
    std::vector<json> stills = host_test::synthetic_lux_stills(12, 3);
    // Index 3 is the fourth line of the file, hence no-lux.jsonl:4 in the expected message.
    stills[3]["meta"].erase("lux");
    folder.write_lines("no-lux.jsonl", stills);
    // Starting at index 4 drops the mode line and also the still that lost its lux, so the missing
    // mode is what gets reported.
    folder.write_lines("no-mode.jsonl", std::vector<json>(stills.begin() + 4, stills.end()));
    json listed = lux_fixture_parameters;
    // A list of values to choose from is refused here because that case runs without --lux-switch.
    listed["extend_mired"] = {0.0, 20.0};
    folder.write_json("listed.json", listed);
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"tune sensor/pipeline.json no-lux.jsonl -o out --lux-switch", "no-lux.jsonl:4: a lux switch needs"},
        {"tune sensor -o out --lux-switch --lux-key brightness", "meta.brightness"},
        {"tune sensor/pipeline.json no-mode.jsonl -o out --lux-switch --params parameters.json",
         "ask \"awb.ZENTA_WhiteBalance\" for no mode"},
        {"tune sensor -o out --lux-switch --per-sensor", "--per-sensor cannot be combined with --lux-switch"},
        {"tune sensor -o out --params listed.json", "only a lux switch chooses from"},
    };
    for (const auto& test : cases) {
        const auto result = folder.run(test.arguments);
        EXPECT_EQ(result.exit_code, 1) << test.arguments << "\n" << result.err;
        EXPECT_NE(result.err.find(test.message), std::string::npos) << test.arguments << "\n" << result.err;
    }
}

}  // namespace
