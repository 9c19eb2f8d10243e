// Tests of reading output lines for the scores: members taken, lines passed over, refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "score/output_lines_reader.h"

namespace {

std::vector<host::ScoredLine> read(const std::string& text, const host::ScoreReading& reading = {}) {
    std::istringstream in(text);
    return host::read_scored_lines(in, "out.jsonl", reading);
}

// Gives the message of the refusal, or "accepted" when there was none, so that a failed
// expectation shows which it was. An exception of another type is not caught and fails the test.
std::string read_error(const std::string& text, const host::ScoreReading& reading = {}) {
    try {
        read(text, reading);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "accepted";
}

// The scene is a number and the array in `where` holds a space, to show how values that are not
// strings turn into text. `debug` and `errors` are members the score has no use for.
const std::string labelled_line =
    R"({"cycle":4,"out":{"awb.awb_gains":{"r":2.0,"g":1.0,"b":1.5}},"debug":{"x":[1,2]},"errors":[],)"
    R"("truth":{"light":"5000K","rgb":[0.5,1.0,0.7]},)"
    R"("meta":{"camera_ct":4000,"camera_rgb":[0.5,1.0,0.7],"group":"g05","lux":12.5,"scene":17,"where":{"a":[1, 2]}},)"
    R"("angular_error_deg":{"awb.awb_gains":1.25},"ct":{"awb.awb_gains":{"kelvin":6250.0,"distance":0.01}}})";

TEST(ReadScoredLines, TakesTheErrorsAndTheMetaValuesOfACycleLine) {
    // The "create" line has no cycle and gives no scored line. The empty port name is enough here
    // because the line has an estimate for one port.
    const auto lines = read(R"({"stage":"create","out":{}})" "\n" + labelled_line + "\n",
                            {{"group", "lux", "where", "missing"}, ""});
    ASSERT_EQ(lines.size(), 1u);
    const host::ScoredLine& line = lines[0];
    EXPECT_EQ(line.cycle, 4u);
    EXPECT_TRUE(line.labelled);
    EXPECT_EQ(line.error_deg, 1.25);
    // 10^6/6250 = 160 mired against 10^6/5000 = 200.
    EXPECT_NEAR(*line.error_mired, 40.0, 1e-12);
    // The camera's colour equals the true one, so its angle is 0; its 4000 K are 250 mired against
    // 200, a difference of 50.
    EXPECT_NEAR(*line.baseline_deg, 0.0, 1e-12);
    EXPECT_NEAR(*line.baseline_mired, 50.0, 1e-12);
    EXPECT_EQ(line.scene, "17");
    // The values stand in the order of the keys asked for. An object keeps the spacing of its
    // source text, and a missing key holds its place with `nullopt`.
    const std::vector<std::optional<std::string>> groups = {"g05", "12.5", R"({"a":[1, 2]})", std::nullopt};
    EXPECT_EQ(line.group_values, groups);
}

TEST(ReadScoredLines, LeavesOutWhatALineDoesNotGive) {
    // The blank line is passed over, and the last line is read although no newline ends it.
    const auto lines = read(
        "{\"cycle\":0,\"out\":{}}\n"
        "\n"
        "{\"cycle\":1,\"truth\":{\"light\":\"office\",\"rgb\":[1,1,1]},\"angular_error_deg\":{\"awb.awb_gains\":null}}\n"
        "{\"cycle\":2,\"truth\":{\"light\":\"D65\",\"rgb\":[1,1,1]},\"angular_error_deg\":{\"awb.awb_gains\":2.0}}",
        {{"group"}, ""});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[0].labelled);
    EXPECT_TRUE(lines[1].labelled);
    // A null error still leaves the line labelled: it has a truth but no estimate to score.
    EXPECT_FALSE(lines[1].error_deg);
    EXPECT_EQ(lines[2].error_deg, 2.0);
    EXPECT_FALSE(lines[2].error_mired);  // no "ct" for the estimate
    EXPECT_FALSE(lines[2].baseline_deg);
    EXPECT_FALSE(lines[2].scene);
    EXPECT_EQ(lines[2].group_values, std::vector<std::optional<std::string>>{std::nullopt});
}

TEST(ReadScoredLines, ScoresTheChosenPortWhateverTheOrderOfTheMembers) {
    // `ct` comes before the truth it is compared with, so the difference can be formed only after
    // the whole line is read. Port b gives 250 - 200 = 50 mired; port a would give 0.
    const std::string line =
        R"({"ct":{"b.awb_gains":{"kelvin":4000},"a.awb_gains":{"kelvin":5000}},"cycle":0,)"
        R"("truth":{"rgb":[1,1,1],"light":"5000K"},"angular_error_deg":{"a.awb_gains":1.0,"b.awb_gains":3.0}})";
    const auto chosen = read(line, {{}, "b.awb_gains"});
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].error_deg, 3.0);
    EXPECT_NEAR(*chosen[0].error_mired, 50.0, 1e-12);
    EXPECT_NE(read_error(line).find("out.jsonl:1: estimates of several ports (\"a.awb_gains\", \"b.awb_gains\"): "
                                    "choose one with --port"),
              std::string::npos);
}

TEST(ReadScoredLines, NamesTheLineOfWhatItRefuses) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"{\"cycle\":0}\n\nnot json\n", "out.jsonl:3: "},
        {"[1, 2]\n", "out.jsonl:1: "},
        {"{\"cycle\":-1}\n", "out.jsonl:1: "},
        {"{\"cycle\":0,\"truth\":7}\n", "out.jsonl:1: "},
        {"{\"cycle\":0} {\"cycle\":1}\n", "out.jsonl:1: text after the line's object"},
        {"{\"cycle\":0,\"meta\":{\"group\":\"g0", "out.jsonl:1: "},
    };
    for (const auto& c : cases) {
        const std::string error = read_error(c.text, {{"group"}, ""});
        // Just the start is compared, which leaves the wording after the position free in most
        // cases.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n" << error;
    }
}

TEST(ReadScoredLines, ReadsLinesLongerThanItsBuffer) {
    // 5 << 20 is 5,242,880 characters. The members that are scored come after this text, and a
    // second line follows, so losing the place in either would show.
    std::string debug(5 << 20, 'x');
    const std::string long_line = R"({"cycle":0,"debug":{"text":")" + debug + R"("},"truth":{"rgb":[1,1,1]},)"
                                  R"("angular_error_deg":{"awb.awb_gains":0.5}})";
    const auto lines = read(long_line + "\n" + labelled_line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].error_deg, 0.5);
    EXPECT_EQ(lines[1].cycle, 4u);
}

TEST(ReadScoredLinesFile, RefusesAMissingFile) {
    EXPECT_THROW(host::read_scored_lines_file("/nonexistent/out.jsonl", {}), std::runtime_error);
}

}  // namespace
