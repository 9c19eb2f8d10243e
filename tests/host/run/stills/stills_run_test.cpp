// Tests of run --stills: each labelled line judged as a fresh pipeline judges it after the
// prefix, the prefix as in any run, the store read but never written.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../../host_process.h"
#include "synthetic_stills.h"

namespace {

using host_test::HostFolder;
using nlohmann::json;

// Collects the text before each newline, so a last piece without one is dropped and an empty text
// gives an empty list: "a\nb\n" gives "a" and "b". The raw text is kept because the tests below
// compare output lines character by character.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The line without its leading "cycle" member, which is the line's index in a stills run.
std::string after_cycle(const std::string& line) { return line.substr(line.find(',')); }

// The prefix: a mode, then a line that changes the block's configuration and runs a frame.
std::vector<json> prefix() {
    json unlabelled = host_test::synthetic_still(0, 5000.0, 4000.0, 10, "p");
    // A line with a truth would be judged as a still. Without it this one stays in the prefix, and
    // its frame leaves an estimate that the half time of 0.5 carries into the next frame.
    unlabelled.erase("truth");
    unlabelled["reconfigure"] = {{"awb", host_test::synthetic_awb_config(0.5)}};
    return {host_test::mode_line(), unlabelled};
}

// Compares three kinds of run: all stills in one --stills run, the same frames as a plain
// sequence, and one plain run per still of the prefix followed by that still alone.
TEST(StillsRun, GivesEachStillTheLineOfAFreshRunOfThePrefixAndThatStillAlone) {
    HostFolder folder;
    folder.write_json("pipeline.json", host_test::synthetic_pipeline(0.5));
    std::vector<json> frames = prefix();
    const std::vector<json> stills = {host_test::synthetic_still(1, 6200.0, 4000.0, 14, "a"),
                                      host_test::synthetic_still(2, 2900.0, 4000.0, 0, "a"),
                                      host_test::synthetic_still(3, 6000.0, 3400.0, 20, "b")};
    frames.insert(frames.end(), stills.begin(), stills.end());
    folder.write_lines("frames.jsonl", frames);
    // The store folder named here is never created by the test, so its absence at the end shows
    // that the run did not make it.
    ASSERT_EQ(folder.run("run pipeline.json --frames frames.jsonl --stills --out stills.jsonl --pstore unwritten").exit_code, 0);
    ASSERT_EQ(folder.run("run pipeline.json --frames frames.jsonl --out sequence.jsonl --pstore none").exit_code, 0);
    const auto judged = text_lines(host_test::read_file(folder.path() / "stills.jsonl"));
    const auto sequence = text_lines(host_test::read_file(folder.path() / "sequence.jsonl"));
    // Five frames, two of the prefix and three stills, plus the create line and the destroy line
    // make seven.
    ASSERT_EQ(judged.size(), frames.size() + 2);
    for (std::size_t i = 0; i < stills.size(); ++i) {
        std::vector<json> alone = prefix();
        alone.push_back(stills[i]);
        folder.write_lines("alone.jsonl", alone);
        ASSERT_EQ(folder.run("run pipeline.json --frames alone.jsonl --out alone-out.jsonl --pstore none").exit_code, 0);
        const auto fresh = text_lines(host_test::read_file(folder.path() / "alone-out.jsonl"));
        const std::size_t line = 1 + prefix().size() + i;  // after the create line and the prefix
        EXPECT_EQ(judged[line].rfind("{\"cycle\":" + std::to_string(prefix().size() + i) + ",", 0), 0u);
        // The run of a single still ends with that still's line and then the destroy line, hence
        // size() - 2. The cycles are cut off because that still has cycle 2 in its own run but 2,
        // 3 or 4 in the stills run.
        EXPECT_EQ(after_cycle(judged[line]), after_cycle(fresh[fresh.size() - 2])) << "still " << i;
        // In a sequence the estimate carries over from the lines before, so it differs.
        if (i > 0) {
            // Still 0 is left out because it follows the prefix directly in the sequence too, so
            // nothing but the prefix could have shaped its estimate there.
            EXPECT_NE(after_cycle(judged[line]), after_cycle(sequence[line])) << "still " << i;
        }
    }
    // The create line, the prefix and the destroy line are those of a run.
    for (const std::size_t line : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
        // These lines are compared whole, cycle included, since a stills run numbers the prefix as
        // a plain run does.
        EXPECT_EQ(judged[line], sequence[line]);
    }
    EXPECT_EQ(json::parse(judged.back())["stage"], "destroy");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "unwritten"));
}

TEST(StillsRun, EveryStillSeesTheStoreAsItWasAndNothingIsWrittenToIt) {
    HostFolder folder;
    folder.write_json("pipeline.json", host_test::synthetic_pipeline());
    std::filesystem::create_directory(folder.path() / "store");
    const std::string hold = R"({"gains":[1.5,1.0,2.25]})";
    folder.write("store/wb_hold.json", hold);
    // The two stills have very different lights, 6000 K and 2900 K, so gains worked out from their
    // statistics would differ. Equal gains on both lines therefore come from the stored hold.
    folder.write_lines("frames.jsonl", {host_test::mode_line("hold"), host_test::synthetic_still(0, 6000.0, 4000.0, 0, "a"),
                                        host_test::synthetic_still(1, 2900.0, 4000.0, 0, "a")});
    ASSERT_EQ(folder.run("run pipeline.json --frames frames.jsonl --stills --out out.jsonl --pstore store").exit_code, 0);
    const auto lines = host_test::json_lines(host_test::read_file(folder.path() / "out.jsonl"));
    ASSERT_EQ(lines.size(), 5u);
    for (const std::size_t still : {std::size_t{2}, std::size_t{3}}) {
        const json& gains = lines[still]["out"]["awb.awb_gains"];
        // The three gains are exact in binary floating point, so they can be compared for equality
        // after passing through the file and the pipeline.
        EXPECT_EQ(gains, (json{{"r", 1.5}, {"g", 1.0}, {"b", 2.25}})) << lines[still].dump();
    }
    EXPECT_EQ(host_test::read_file(folder.path() / "store/wb_hold.json"), hold);
    // The unchanged text above rules out a rewritten hold file; a single entry in the folder rules
    // out an additional one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() / "store"), {}), 1);
}

TEST(StillsRun, SkipsUnlabelledLinesAfterThePrefixAndReportsMalformedOnes) {
    HostFolder folder;
    folder.write_json("pipeline.json", host_test::synthetic_pipeline());
    std::vector<json> frames = {host_test::mode_line(), host_test::synthetic_still(0, 6000.0, 4000.0, 0, "a"),
                                host_test::mode_line("auto_indoor")};
    folder.write_lines("frames.jsonl", frames);
    // Appends a fourth line that parses as JSON but whose "in" is a number instead of an object of
    // ports.
    folder.write("frames.jsonl", host_test::read_file(folder.path() / "frames.jsonl") + "{\"in\": 3}\n");
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --stills --out out.jsonl --pstore none");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("frames.jsonl:4"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("1 line(s) without a \"truth\""), std::string::npos) << result.err;
    const auto lines = host_test::json_lines(host_test::read_file(folder.path() / "out.jsonl"));
    // Create, mode line, still, malformed line and destroy make five. The unlabelled third line
    // gets no output line, yet it keeps its index, so the cycles go from 1 to 3.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2]["cycle"], 1);
    EXPECT_TRUE(lines[2].contains("angular_error_deg"));
    EXPECT_EQ(lines[3]["cycle"], 3);
    EXPECT_EQ(lines[3]["errors"][0]["operation"], "frame");
}

}  // namespace

namespace {

// Stills each of which reconfigures the block with a grid step it refuses.
std::vector<json> refused_stills() {
    std::vector<json> frames = {host_test::mode_line()};
    for (int i = 0; i < 2; ++i) {
        json still = host_test::synthetic_still(i, 6000.0, 4000.0, 0, "a");
        // The step of 0 is set on a configuration that is otherwise the usual one, so the refusal
        // comes from this member alone.
        json config = host_test::synthetic_awb_config(0.0);
        config["wmap_delta"] = 0.0;
        still["reconfigure"] = {{"awb", config}};
        frames.push_back(still);
    }
    return frames;
}

// Each still has a pipeline of its own, so the summary has to add up errors across pipelines: one
// refusal from each of two stills gives 2. The mode line is cycle 0, which puts the first error in
// cycle 1.
TEST(StillsRun, CountsEveryStillsErrorsAndEndsWithTheSummaryLikeAnyRun) {
    HostFolder folder;
    folder.write_json("pipeline.json", host_test::synthetic_pipeline());
    folder.write_lines("frames.jsonl", refused_stills());
    const auto plain = folder.run("run pipeline.json --frames frames.jsonl --out plain.jsonl --pstore none");
    const auto stills = folder.run("run pipeline.json --frames frames.jsonl --stills --out out.jsonl --pstore none");
    EXPECT_EQ(plain.exit_code, 1);
    EXPECT_EQ(stills.exit_code, 1) << stills.err;
    EXPECT_NE(stills.err.find("lumenta-host: the run had 2 errors:"), std::string::npos) << stills.err;
    EXPECT_NE(stills.err.find("awb reconfigure: 2 errors, the first in cycle 1"), std::string::npos) << stills.err;
}

TEST(StillsRun, WarnsAboutAnUnknownModeAndWithStrictJudgesNoStill) {
    HostFolder folder;
    folder.write_json("pipeline.json", host_test::synthetic_pipeline());
    std::vector<json> frames = host_test::synthetic_stills(2, 1);
    // Replaces the valid mode line that synthetic_stills() puts first, leaving its two stills as
    // they are.
    frames[0] = host_test::mode_line("auto_outdor");
    folder.write_lines("frames.jsonl", frames);
    const std::string warning = "frames.jsonl:1: awb.ZENTA_WhiteBalance: \"auto_outdor\" is not one of its values";
    const auto warned = folder.run("run pipeline.json --frames frames.jsonl --stills --out out.jsonl --pstore none");
    EXPECT_EQ(warned.exit_code, 0) << warned.err;
    EXPECT_NE(warned.err.find("warning: " + warning), std::string::npos) << warned.err;
    const auto strict =
        folder.run("run pipeline.json --frames frames.jsonl --stills --strict --out strict.jsonl --pstore none");
    EXPECT_EQ(strict.exit_code, 1);
    // Looks for the message without the "warning: " in front, as under --strict the same finding
    // ends the run with exit code 1.
    EXPECT_NE(strict.err.find(warning), std::string::npos) << strict.err;
    EXPECT_NE(strict.err.find("--stills --strict: 1 unknown in-port value(s); no still was judged"), std::string::npos)
        << strict.err;
}

}  // namespace
