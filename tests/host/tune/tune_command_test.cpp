// Tests of lumenta-host tune on synthetic stills whose best tuning is known: the fit finds it,
// the written pipelines reproduce the reported errors, and the files do not depend on --jobs.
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

// The stills are best judged with the 3910 K knot at its lower bound, as the patch sits there.
const json fixture_parameters = host_test::tune_fixture_parameters();

// Runs the tune command as a process in a scratch folder and judges it by exit code, printed text
// and written files. A set is a folder with a pipeline, a curve and stills; parameters.json lies
// beside the sets and is shared by them. Most tests write a set, change some of its files, tune it
// and then read tune-report.json; some also replay the tuned pipeline with the run command and
// match its errors with the report. Changes to a set must come after this call, which writes its
// files anew.
void write_set(const HostFolder& folder, const std::string& name) {
    std::filesystem::create_directories(folder.path() / name);
    folder.write_json(name + "/pipeline.json", host_test::synthetic_pipeline());
    folder.write_json(name + "/curve.json", host_test::curve_json());
    folder.write_lines(name + "/stills.jsonl", host_test::synthetic_stills(12, 3));
    folder.write_json("parameters.json", fixture_parameters);
}

// Call it only after a tune that succeeded with this output folder, since the text must parse as
// JSON.
json report_of(const HostFolder& folder, const std::string& out) {
    return json::parse(host_test::read_file(folder.path() / out / "tune-report.json"));
}

// Finds the first row with this key and value. The result refers into `report`, which must outlive
// it; a missing row throws and so fails the test instead of yielding an empty value.
const json& row(const json& report, const std::string& key, const std::string& value) {
    for (const json& entry : report["rows"]) {
        if (entry["key"] == key && entry["value"] == value) {
            return entry;
        }
    }
    throw std::runtime_error("no row " + key + " " + value);
}

TEST(TuneCommand, FindsTheKnownBestTuningAndImprovesTheHeldOutError) {
    HostFolder folder;
    write_set(folder, "sensor");
    const auto result = folder.run("tune sensor --params parameters.json --jobs 2 -o out");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const json report = report_of(folder, "out");
    const json& shared = report["curves"]["shared"];
    ASSERT_EQ(shared.size(), 3u);
    // Knots are even in mired: the ends at 6000 K and 2900 K are 166.7 and 344.8 mired, their
    // middle 255.7 mired or about 3910 K.
    EXPECT_NEAR(shared[1]["ct"].get<double>(), 3910.0, 1.0);
    // The grey patch misleads at the middle knot, so the fit should press its weight towards 0
    // while both outer knots stay trusted.
    EXPECT_LT(shared[1]["weight"].get<double>(), 0.05);
    EXPECT_GT(shared[0]["weight"].get<double>(), 0.3);
    EXPECT_GT(shared[2]["weight"].get<double>(), 0.3);
    const json& all = row(report, "all", "all");
    EXPECT_EQ(all["before"]["count"], 12);
    // The after figures come from folds that did not train on the still they judge, so a fit that
    // merely memorised its stills would not halve the mean.
    EXPECT_LT(all["after"]["mean"].get<double>(), 0.5 * all["before"]["mean"].get<double>());
    EXPECT_LT(all["paired_test"]["p_value"].get<double>(), 0.01);
    // Three folds that each held one group out, then the final fit.
    ASSERT_EQ(report["fits"].size(), 4u);
    EXPECT_EQ(report["fits"][0]["name"], "g1");
    // Twelve stills in three groups are four per group; holding one group out leaves 8 for
    // training.
    EXPECT_EQ(report["fits"][0]["training_stills"], 8);
    EXPECT_EQ(report["fits"][3]["name"], "all");
    EXPECT_NE(result.out.find("Held-out angular error"), std::string::npos) << result.out;
}

TEST(TuneCommand, ReportsTheClampedLabelsApartFromTheOthers) {
    HostFolder folder;
    write_set(folder, "sensor");
    std::vector<json> lines = host_test::synthetic_stills(12, 3);
    std::size_t clamped = 0;
    std::size_t stills = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The counter moves on for each line with a truth, marked or not, and skips the mode line.
        // Stills 0, 4 and 8 are marked, which gives 3 clamped and 9 others.
        if (lines[i].contains("truth") && stills++ % 4 == 0) {
            lines[i]["meta"]["truth_clamped"] = true;
            ++clamped;
        } else if (lines[i].contains("truth")) {
            lines[i]["meta"]["truth_clamped"] = false;
        }
    }
    // The row counts below rest on this number, so a change in the synthetic stills stops the test
    // here.
    ASSERT_EQ(stills, 12u);
    folder.write_lines("sensor/stills.jsonl", lines);
    const auto result = folder.run("tune sensor --params parameters.json -o out");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const json report = report_of(folder, "out");
    EXPECT_EQ(row(report, "clamped", "true")["after"]["count"], clamped);
    EXPECT_EQ(row(report, "clamped", "false")["before"]["count"], stills - clamped);
    // The row over all stills closes the report, after the rows of the single keys.
    EXPECT_EQ(report["rows"].back()["key"], "all");
    // The leading newline and the exact run of spaces tie this to a table row and its column
    // widths; a change of the layout must change both texts.
    EXPECT_NE(result.out.find("\nclamped   false                     9  "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nclamped   true                      3  "), std::string::npos) << result.out;
}

TEST(TuneCommand, TheTunedPipelineReplaysToTheReportedErrorsBitForBit) {
    HostFolder folder;
    write_set(folder, "sensor");
    ASSERT_EQ(folder.run("tune sensor --params parameters.json -o out").exit_code, 0);
    const json report = report_of(folder, "out");
    // The replay reads the same stills file the tune read, so each cycle number in the report
    // points at the same still in both.
    const auto replay = folder.run("run out/sensor/pipeline.json --frames sensor/stills.jsonl --stills --out replay.jsonl");
    ASSERT_EQ(replay.exit_code, 0) << replay.err;
    const auto lines = host_test::json_lines(host_test::read_file(folder.path() / "replay.jsonl"));
    std::size_t compared = 0;
    for (const json& scene : report["scenes"]) {
        // The replay has one line ahead of cycle 0, so cycle n is found at n + 1. The scene name
        // on the next line confirms the pairing, and at() throws when the replay is too short.
        const json& line = lines.at(scene["cycle"].get<std::size_t>() + 1);
        EXPECT_EQ(line["meta"]["scene"], scene["scene"]);
        // Exact equality of doubles asks that the tune and the run compute alike and that both
        // files write enough digits to read a number back unchanged.
        EXPECT_EQ(line["angular_error_deg"]["awb.awb_gains"].get<double>(), scene["final"].get<double>());
        ++compared;
    }
    // Without this count an empty scene list would pass the loop unnoticed.
    EXPECT_EQ(compared, 12u);
    // The tuned block keeps the fixed modes' sources and the rest of its configuration.
    const json config = json::parse(host_test::read_file(folder.path() / "out/sensor/pipeline.json"))["blocks"][0]["config"];
    const json start = host_test::synthetic_awb_config();
    const json& names = config["outdoor"]["illuminants"];
    EXPECT_EQ(std::vector<json>(names.begin(), names.begin() + 5), (std::vector<json>{"D55", "D65", "3000K", "F11", "F12"}));
    EXPECT_EQ(config["outdoor"]["wb_r"][0], start["outdoor"]["wb_r"][0]);
    // Five kept sources come first and eight placed along the curve follow.
    EXPECT_EQ(names.size(), 5u + 8u);
    // Without a lux switch only the outdoor set is tuned.
    EXPECT_EQ(config["indoor"], start["indoor"]);
    EXPECT_EQ(config["half_time_map"], start["half_time_map"]);
    EXPECT_EQ(config["imagetool_debug"], true);
}

TEST(TuneCommand, WritesTheSameFilesForAnyNumberOfJobs) {
    HostFolder folder;
    write_set(folder, "sensor");
    ASSERT_EQ(folder.run("tune sensor --params parameters.json --jobs 1 -o one").exit_code, 0);
    ASSERT_EQ(folder.run("tune sensor --params parameters.json --jobs 3 -o three").exit_code, 0);
    for (const char* file : {"tune-report.json", "parameters.json", "sensor/pipeline.json"}) {
        const std::string one = host_test::read_file(folder.path() / "one" / file);
        // Two empty texts would also be equal, so the comparison alone would not show that the
        // file has content.
        EXPECT_FALSE(one.empty()) << file;
        EXPECT_EQ(one, host_test::read_file(folder.path() / "three" / file)) << file;
    }
}

TEST(TuneCommand, RefinesEachSetAlonePulledTowardsTheSharedFit) {
    HostFolder folder;
    write_set(folder, "first");
    write_set(folder, "second");
    // The second set's patch sits at 3400 K, nearer to tungsten.
    std::vector<json> stills = host_test::synthetic_stills(12, 3);
    // Starts at 1 to pass over the mode line, which has no truth. Only the statistics are
    // replaced, each for the still's own light, so the truths remain those of the first set.
    for (std::size_t i = 1; i < stills.size(); ++i) {
        const json& truth = stills[i]["truth"];
        const double light = std::stod(truth["light"].get<std::string>());
        stills[i]["in"]["awb.stat_in"] = host_test::synthetic_statistics(light, 3400.0, 16);
    }
    folder.write_lines("second/stills.jsonl", stills);
    // With --cv none there are no folds, and the curves compared below come from fits on all
    // stills.
    const auto result = folder.run("tune first second --params parameters.json --per-sensor --cv none -o out");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const json report = report_of(folder, "out");
    ASSERT_TRUE(report["curves"].contains("first")) << report["curves"].dump();
    ASSERT_TRUE(report["curves"].contains("second"));
    // Both sets start from the same parameters, so a difference can only come from their own
    // stills.
    EXPECT_NE(report["curves"]["first"], report["curves"]["second"]);
    const json parameters = json::parse(host_test::read_file(folder.path() / "out/parameters.json"));
    EXPECT_EQ(parameters["fitted"], report["curves"]);
    // A strong pull keeps each set at the shared fit.
    json pulled = fixture_parameters;
    // Replaces the whole regularisation object. At 1e6, leaving the shared fit costs far more than
    // a set's own stills can gain, so the weights may differ by no more than 1e-4.
    pulled["regularisation"] = {{"pull_to_shared", 1e6}};
    folder.write_json("pulled.json", pulled);
    ASSERT_EQ(folder.run("tune first second --params pulled.json --per-sensor --cv none -o held").exit_code, 0);
    const json held = report_of(folder, "held");
    for (const char* set : {"first", "second"}) {
        for (std::size_t knot = 0; knot < 3; ++knot) {
            EXPECT_NEAR(held["curves"][set][knot]["weight"].get<double>(),
                        held["curves"]["shared"][knot]["weight"].get<double>(), 1e-4);
        }
    }
    // Each set's pipeline holds its own refinement: its replay gives its reported errors.
    for (const char* set : {"first", "second"}) {
        // Both passes write the same replay.jsonl, so each must read it before the next run
        // overwrites it.
        ASSERT_EQ(folder.run(std::string("run out/") + set + "/pipeline.json --frames " + set +
                             "/stills.jsonl --stills --out replay.jsonl")
                      .exit_code,
                  0);
        const auto lines = host_test::json_lines(host_test::read_file(folder.path() / "replay.jsonl"));
        for (const json& scene : report["scenes"]) {
            // One report lists the scenes of both sets, and cycles count within a set, so the
            // other set's scenes must be passed over.
            if (scene["set"] == set) {
                EXPECT_EQ(lines.at(scene["cycle"].get<std::size_t>() + 1)["angular_error_deg"]["awb.awb_gains"],
                          scene["final"]);
            }
        }
    }
}

// Each case pairs a command line with its exit code and a part of its message. Code 2 goes with a
// missing -o or a bad value for --evaluations or --cv; code 1 goes with arguments that read well
// but do not fit the files or the pipeline.
TEST(TuneCommand, RefusesWhatItCannotTune) {
    HostFolder folder;
    write_set(folder, "sensor");
    const struct {
        std::string arguments;
        int exit_code;
        std::string message;
    } cases[] = {
        {"tune sensor -o out --block other", 1, "no block \"other\" to tune"},
        {"tune sensor -o out --cv none --evaluations 0", 2, "--evaluations must be at least 1"},
        {"tune sensor/pipeline.json -o out", 1, "needs its frames file"},
        {"tune sensor", 2, "-o TUNED_DIR"},
        {"tune sensor -o out --cv folds", 2, "--cv expects group or none"},
        {"tune sensor -o . --params parameters.json", 1, "the tuned file ./sensor/pipeline.json is the pipeline file sensor/pipeline.json"},
        // The stills are read as run reads them: a meta without the option's key is an error of its line.
        {"tune sensor -o out --cv none --input-from-meta awb.ZENTA_RedBalance=red", 1,
         "stills.jsonl:2: \"meta\" has no \"red\" for the in-port awb.ZENTA_RedBalance"},
        {"tune sensor -o out --input-from-meta awb.nothing=red", 1, "--input-from-meta awb.nothing=red: "},
    };
    for (const auto& test : cases) {
        const auto result = folder.run(test.arguments);
        EXPECT_EQ(result.exit_code, test.exit_code) << test.arguments << "\n" << result.err;
        // Only a part of the message is matched, so the wording around it may change freely.
        EXPECT_NE(result.err.find(test.message), std::string::npos) << test.arguments << "\n" << result.err;
    }
    // Grouped folds are the default. With a single group, holding it out would leave nothing to
    // train on.
    folder.write_lines("one-group.jsonl", {host_test::mode_line(), host_test::synthetic_still(0, 6000.0, 4000.0, 0, "g")});
    const auto single = folder.run("tune sensor/pipeline.json one-group.jsonl -o out");
    EXPECT_EQ(single.exit_code, 1);
    EXPECT_NE(single.err.find("at least two groups"), std::string::npos) << single.err;
}

}  // namespace

namespace {

TEST(TuneCommand, RefusesAMisspeltModeAndNamesAMissingSet) {
    HostFolder folder;
    write_set(folder, "sensor");
    std::vector<json> stills = host_test::synthetic_stills(12, 3);
    // The mode line comes first in the file, hence the :1 in the expected message.
    stills[0] = host_test::mode_line("auto_outdor");
    folder.write_lines("sensor/stills.jsonl", stills);
    const auto typo = folder.run("tune sensor --params parameters.json -o out");
    EXPECT_EQ(typo.exit_code, 1);
    EXPECT_NE(typo.err.find("sensor/stills.jsonl:1: awb.ZENTA_WhiteBalance: \"auto_outdor\" is not one of its values"),
              std::string::npos)
        << typo.err;
    // A refused tune must not leave an output folder behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out"));
    const auto missing = folder.run("tune no-such-set -o out");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("no-such-set: no such set folder or pipeline file"), std::string::npos) << missing.err;
}

// The -o folder is swapped in whole at the end: an earlier tune's set folders do not stay
// beside the new files, and a folder that holds no tune is never replaced.
TEST(TuneCommand, ReplacesAnEarlierTuneWholeAndNoOtherFolder) {
    HostFolder folder;
    write_set(folder, "sensor");
    // Dresses up the folder as an earlier tune, with a parameters.json and a set folder that the
    // new tune does not write.
    std::filesystem::create_directories(folder.path() / "out" / "old-set");
    folder.write("out/old-set/pipeline.json", "{}");
    folder.write("out/parameters.json", "{}");
    std::filesystem::create_directories(folder.path() / "mine");
    folder.write("mine/notes.txt", "keep");
    const auto tuned = folder.run("tune sensor --params parameters.json --cv none -o out");
    ASSERT_EQ(tuned.exit_code, 0) << tuned.err;
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "out" / "sensor" / "pipeline.json"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out" / "old-set"));
    // The folder holds only a note, so nothing marks it as an earlier tune and the command must
    // refuse it.
    const auto foreign = folder.run("tune sensor --params parameters.json --cv none -o mine");
    EXPECT_EQ(foreign.exit_code, 1);
    EXPECT_NE(foreign.err.find("mine: a folder that holds no earlier output of this command"), std::string::npos)
        << foreign.err;
    EXPECT_EQ(host_test::read_file(folder.path() / "mine" / "notes.txt"), "keep");
    // Looks only at the top level, where the output folders stand, and covers both the tune that
    // succeeded and the one refused.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary is left: " << entry.path();
    }
}

}  // namespace
