// End-to-end tests of "lumenta-host compare" on small output files of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../host_process.h"

namespace {

using host_test::HostFolder;
using nlohmann::json;

// An empty `scene` leaves `meta.scene` out altogether, which is what makes compare pair by cycle
// instead.
json scene_line(int cycle, const std::string& scene, const std::string& group, double error) {
    json line = {{"cycle", cycle},
                 {"truth", {{"rgb", {0.5, 1.0, 0.7}}}},
                 {"meta", {{"group", group}}},
                 {"angular_error_deg", {{"awb.awb_gains", error}}}};
    if (!scene.empty()) {
        line["meta"]["scene"] = scene;
    }
    return line;
}

// Eight scenes; B is better by 0.1 to 0.8 degrees on each, and its lines come in reverse order.
void write_runs(const HostFolder& folder, bool with_scenes) {
    std::vector<json> a;
    std::vector<json> b;
    for (int i = 0; i < 8; ++i) {
        const std::string scene = with_scenes ? "s" + std::to_string(i) : "";
        const std::string group = i < 4 ? "g01" : "g02";
        a.push_back(scene_line(i, scene, group, 2.0 + i));
        // With scenes, B's cycles run backwards: "s0" is cycle 0 in A and cycle 7 in B, so pairing
        // by cycle would match the wrong lines and change the differences. Without scenes the
        // cycle is the pairing key and must be the same in both. Inserting at the front reverses
        // the order of the lines, so pairing by position would fail too.
        b.insert(b.begin(), scene_line(with_scenes ? 7 - i : i, scene, group, 2.0 + i - 0.1 * (i + 1)));
    }
    // Cycle 9 and its scene do not occur in A, so this line stays without a partner in both modes
    // and must not enter the figures.
    b.insert(b.begin(), scene_line(9, with_scenes ? "only-in-b" : "", "g01", 1.0));
    folder.write_lines("a.jsonl", a);
    folder.write_lines("b.jsonl", b);
}

TEST(CompareCommand, PairsBySceneAndSaysWhichRunIsBetterAndHowSure) {
    HostFolder folder;
    write_runs(folder, true);
    const auto result = folder.run("compare a.jsonl b.jsonl --by group --json");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const json comparison = json::parse(result.out);
    EXPECT_EQ(comparison["paired_by"], "scene");
    EXPECT_EQ(comparison["pairs"], 8);
    EXPECT_EQ(comparison["only_a"], 0);
    EXPECT_EQ(comparison["only_b"], 1);
    ASSERT_EQ(comparison["rows"].size(), 3u);
    // The rows are g01, g02 and then the one of all pairs.
    const json& all = comparison["rows"][2];
    EXPECT_EQ(all["better"], "B");
    // A's errors are 2 to 9, so the median is (5 + 6) / 2 = 5.5.
    EXPECT_DOUBLE_EQ(all["a"]["median"].get<double>(), 5.5);
    // The differences B - A run from -0.1 to -0.8; the middle two give (-0.4 - 0.5) / 2 = -0.45.
    EXPECT_NEAR(all["median_difference"].get<double>(), -0.45, 1e-12);
    EXPECT_EQ(all["test"]["b_better"], 8);
    // All eight differences negative: 2 of 256 sign patterns are as extreme.
    EXPECT_NEAR(all["test"]["p_value"].get<double>(), 2.0 / 256.0, 1e-12);
    // Four pairs in a group: at best 2 of 16.
    EXPECT_NEAR(comparison["rows"][0]["test"]["p_value"].get<double>(), 2.0 / 16.0, 1e-12);
    EXPECT_EQ(comparison["rows"][0]["value"], "g01");
}

TEST(CompareCommand, PairsByCycleWithoutScenesAndPrintsAVerdict) {
    HostFolder folder;
    write_runs(folder, false);
    const auto result = folder.run("compare a.jsonl b.jsonl");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("paired by cycle: 8 pairs (0 only in A, 1 only in B)"), std::string::npos) << result.out;
    // B's paired errors are 1.9, 2.8, 3.7, 4.6, 5.5, 6.4, 7.3 and 8.2, with the median (4.6 + 5.5)
    // / 2 = 5.05. Had the unpaired 1.0 been counted, it would be 4.60. The p-value is 2 / 256 =
    // 0.0078, rounded.
    EXPECT_NE(result.out.find("overall: B is better: median 5.05 degrees against 5.50; B's error is smaller on 8 of 8 "
                              "lines, larger on 0; p = 0.008 (Wilcoxon signed-rank): very unlikely to be noise"),
              std::string::npos)
        << result.out;
}

TEST(CompareCommand, RefusesWrongUsageAndRepeatedScenes) {
    HostFolder folder;
    write_runs(folder, true);
    // The cycles differ here, so the repeated scene alone causes the refusal; in the next file the
    // scene is missing and the cycle repeats.
    folder.write_lines("twice.jsonl", {scene_line(0, "s0", "g01", 1.0), scene_line(1, "s0", "g01", 2.0)});
    folder.write_lines("cycle-twice.jsonl", {scene_line(3, "", "g01", 1.0), scene_line(3, "", "g01", 2.0)});
    // Exit code 2 stands for wrong arguments, 1 for files that cannot be opened or paired. The
    // run's letter follows the position of the argument: the second file is B, the first A.
    const struct {
        const char* arguments;
        int exit_code;
        const char* error;
    } cases[] = {
        {"compare a.jsonl", 2, "compare: two output files are needed"},
        {"compare a.jsonl b.jsonl c.jsonl", 2, "unknown argument \"c.jsonl\""},
        {"compare a.jsonl twice.jsonl", 1, "run B: scene \"s0\" occurs twice"},
        {"compare cycle-twice.jsonl a.jsonl", 1, "run A: cycle 3 occurs twice"},
        {"compare a.jsonl missing.jsonl", 1, "cannot open missing.jsonl"},
    };
    for (const auto& c : cases) {
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << "\n" << result.err;
    }
}

}  // namespace

namespace {

// Runs of different data sets share few scenes (or cycles): pairing them would crown a winner
// on a sliver of either.
TEST(CompareCommand, RefusesRunsThatShareFewerThanHalfTheirLinesUnlessAllowed) {
    HostFolder folder;
    std::vector<json> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back(scene_line(i, "s" + std::to_string(i), "g01", 2.0 + 0.1 * i));
    }
    folder.write_lines("many.jsonl", many);
    // All three scenes also occur in the long run, yet 3 of its 20 is under half: covering the
    // shorter run completely is not enough.
    folder.write_lines("few.jsonl", {scene_line(0, "s0", "g01", 1.0), scene_line(1, "s1", "g01", 1.5),
                                     scene_line(2, "s2", "g01", 1.2)});
    folder.write_lines("other.jsonl", {scene_line(0, "x0", "g01", 1.0), scene_line(1, "x1", "g01", 1.5)});
    const auto partial = folder.run("compare many.jsonl few.jsonl");
    EXPECT_EQ(partial.exit_code, 1);
    EXPECT_NE(partial.err.find("the runs share fewer than half of their scenes (3 scenes in common, 17 only in "
                               "many.jsonl, 0 only in few.jsonl): not runs of one data set; --allow-partial"),
              std::string::npos)
        << partial.err;
    // A refusal leaves standard output empty, so no figures can be taken from it by mistake.
    EXPECT_EQ(partial.out, "");
    const auto allowed = folder.run("compare many.jsonl few.jsonl --allow-partial");
    EXPECT_EQ(allowed.exit_code, 0) << allowed.err;
    EXPECT_NE(allowed.out.find("3 pairs"), std::string::npos) << allowed.out;
    // With no scene in common there is nothing to pair, so `--allow-partial` does not help and
    // both calls end in the same message.
    for (const char* arguments : {"compare many.jsonl other.jsonl", "compare many.jsonl other.jsonl --allow-partial"}) {
        const auto none = folder.run(arguments);
        EXPECT_EQ(none.exit_code, 1) << arguments;
        EXPECT_NE(none.err.find("nothing to compare: no measured labelled line pairs (0 scenes in common, 20 only in "
                                "many.jsonl, 2 only in other.jsonl)"),
                  std::string::npos)
            << none.err;
    }
}

}  // namespace
