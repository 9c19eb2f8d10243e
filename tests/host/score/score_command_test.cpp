// End-to-end tests of "lumenta-host score" on small output files of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../host_process.h"

namespace {

using host_test::HostFolder;
using nlohmann::json;

// A cycle line with a labelled estimate of `error` degrees at `kelvin`, truth 5000 K, in `group`.
json cycle_line(int cycle, double error, double kelvin, const std::string& group) {
    // The camera's colour equals the truth, so the baseline angle is 0. There is no `camera_ct`,
    // so the baseline in mired has no values.
    return {{"cycle", cycle},
            {"out", json::object()},
            {"truth", {{"light", "5000K"}, {"rgb", {0.5, 1.0, 0.7}}}},
            {"meta", {{"group", group}, {"scene", "s" + std::to_string(cycle)}, {"camera_rgb", {0.5, 1.0, 0.7}}}},
            {"angular_error_deg", {{"awb.awb_gains", error}}},
            {"ct", {{"awb.awb_gains", {{"kelvin", kelvin}, {"distance", 0.0}}}}}};
}

std::vector<json> run_lines() {
    // The two stage lines have no cycle and are not counted, which leaves five lines; cycle 3 has
    // no truth and is the unlabelled one.
    return {{{"stage", "create"}},
            cycle_line(0, 1.5, 4000.0, "g01"),  // 250 - 200 = 50 mired
            cycle_line(1, 0.5, 5000.0, "g01"),
            cycle_line(2, 4.0, 6250.0, "g02"),  // 200 - 160 = 40 mired
            {{"cycle", 3}, {"out", json::object()}},
            cycle_line(4, 2.5, 5000.0, "g02"),
            {{"stage", "destroy"}}};
}

TEST(ScoreCommand, GivesTheFiguresPerGroupAndOfAllLinesAsJson) {
    HostFolder folder;
    folder.write_lines("out.jsonl", run_lines());
    const auto result = folder.run("score out.jsonl --by group --json");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const json score = json::parse(result.out);
    EXPECT_EQ(score["lines"], 5);
    EXPECT_EQ(score["unlabelled"], 1);
    ASSERT_EQ(score["rows"].size(), 3u);
    const json& g01 = score["rows"][0];
    EXPECT_EQ(g01["key"], "group");
    EXPECT_EQ(g01["value"], "g01");
    EXPECT_EQ(g01["angular_error_deg"]["count"], 2);
    // The errors of g01 are 1.5 and 0.5 degrees, and 50 and 0 mired.
    EXPECT_DOUBLE_EQ(g01["angular_error_deg"]["median"].get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(g01["mired"]["worst"].get<double>(), 50.0);
    const json& all = score["rows"][2];
    // The row of all lines has a null key, which tells it from a group whose value happens to be
    // "all".
    EXPECT_EQ(all["key"], nullptr);
    EXPECT_EQ(all["value"], "all");
    // The errors are 0.5, 1.5, 2.5 and 4.0: the median is (1.5 + 2.5) / 2 = 2.0 and the mean 8.5 /
    // 4 = 2.125. One of the four is under 1 degree and three are under 3.
    EXPECT_DOUBLE_EQ(all["angular_error_deg"]["median"].get<double>(), 2.0);
    EXPECT_DOUBLE_EQ(all["angular_error_deg"]["mean"].get<double>(), 2.125);
    EXPECT_DOUBLE_EQ(all["angular_error_deg"]["share_under"]["1"].get<double>(), 0.25);
    EXPECT_DOUBLE_EQ(all["angular_error_deg"]["share_under"]["3"].get<double>(), 0.75);
    // The differences 0, 0, 40 and 50 mired have the median (0 + 40) / 2 = 20.
    EXPECT_DOUBLE_EQ(all["mired"]["median"].get<double>(), 20.0);
    EXPECT_DOUBLE_EQ(all["baseline_deg"]["worst"].get<double>(), 0.0);
    EXPECT_EQ(all["baseline_mired"]["count"], 0);
    // Without values the figures are null, not 0, which would read as a perfect baseline.
    EXPECT_EQ(all["baseline_mired"]["median"], nullptr);
}

TEST(ScoreCommand, PrintsATableWithTheCamerasBaselineBelowEachRow) {
    HostFolder folder;
    folder.write_lines("out.jsonl", run_lines());
    const auto result = folder.run("score out.jsonl --by group");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("5 lines: 4 labelled, 1 without truth, skipped"), std::string::npos) << result.out;
    // For the errors 0.5 and 1.5, the 1.40 and 1.45 lie 90 and 95 hundredths of the way from the
    // smaller to the larger, and 1.50 is the worst. The spacing is part of the expected text, so a
    // change of column widths breaks this test.
    EXPECT_NE(result.out.find("group=g01      2  estimate    1.00    1.00    1.40    1.45    1.50   50%  100%  100%"),
              std::string::npos)
        << result.out;
    // The camera's line leaves the group column blank and repeats the count.
    EXPECT_NE(result.out.find("\n               2  camera      0.00"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("colour temperature error, mired"), std::string::npos) << result.out;
}

TEST(ScoreCommand, RefusesWrongUsageAndUnreadableFiles) {
    HostFolder folder;
    folder.write("bad.jsonl", "{\"cycle\":0}\n{\"cycle\":1,\n");
    // Exit code 2 stands for wrong arguments and 1 for files that cannot be read. `a.jsonl` is
    // never written here, so the usage errors must be found before a file is opened.
    const struct {
        const char* arguments;
        int exit_code;
        const char* error;
    } cases[] = {
        {"score", 2, "score: the output file is missing"},
        {"score a.jsonl b.jsonl", 2, "unknown argument \"b.jsonl\""},
        {"score a.jsonl --by", 2, "--by needs a value"},
        {"score a.jsonl --by camera_rgb", 2, "--by camera_rgb: the camera's baseline is no group key"},
        {"score a.jsonl --by group --by group", 2, "--by group is given twice"},
        {"score missing.jsonl", 1, "cannot open missing.jsonl"},
        {"score bad.jsonl", 1, "bad.jsonl:2: "},
    };
    for (const auto& c : cases) {
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << "\n" << result.err;
        EXPECT_EQ(result.out, "") << c.arguments;
    }
}

}  // namespace

namespace {

// A result that rests on nothing, or on values no measurement gives, is refused naming why.
TEST(ScoreCommand, RefusesToScoreNothingAndAbsurdValuesNamingTheLine) {
    HostFolder folder;
    // The stage line is not counted, hence "1 lines" in the message.
    folder.write_lines("unlabelled.jsonl", {{{"stage", "create"}}, {{"cycle", 0}, {"out", json::object()}}});
    // 1e300 is a valid JSON number and a finite double, so parsing accepts it; the refusal comes
    // from the range of 0 to 180 degrees.
    json huge = cycle_line(1, 1e300, 5000.0, "g01");
    json negative = cycle_line(1, -1e300, 5000.0, "g01");
    json colour = cycle_line(1, 1.0, 5000.0, "g01");
    // The square of 1e308 overflows a double, so the length of this colour vector, and with it an
    // angle, could not be computed plainly.
    colour["truth"]["rgb"] = {1e308, 1.0, 1.0};
    // A good line comes first in these files, so the expected ":2:" shows that the bad line itself
    // is named.
    folder.write_lines("huge.jsonl", {cycle_line(0, 1.0, 5000.0, "g01"), huge});
    folder.write_lines("negative.jsonl", {cycle_line(0, 1.0, 5000.0, "g01"), negative});
    folder.write_lines("colour.jsonl", {cycle_line(0, 1.0, 5000.0, "g01"), colour});
    const struct {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"score unlabelled.jsonl", "unlabelled.jsonl: nothing to score: 1 lines, 0 labelled"},
        {"score huge.jsonl", "huge.jsonl:2: angular_error_deg of \"awb.awb_gains\" is 1e+300: not an angle of 0 to "
                             "180 degrees"},
        {"score negative.jsonl", "negative.jsonl:2: angular_error_deg of \"awb.awb_gains\" is -1e+300"},
        {"score colour.jsonl", "colour.jsonl:2: truth.rgb holds 1e+308: not a colour component"},
    };
    for (const auto& c : cases) {
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, 1) << c.arguments;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << "\n" << result.err;
        EXPECT_EQ(result.out, "") << c.arguments;
    }
}

// A figure of hundreds of digits would push the table apart: large ones are written with an exponent.
TEST(ScoreCommand, TablesWriteLargeFiguresWithAnExponent) {
    HostFolder folder;
    json line = cycle_line(0, 1.0, 5000.0, "g01");
    // 10^6 / 1e-300 = 1e306. Unlike an absurd angle, this value is not refused, so the table has
    // to cope with it.
    line["meta"]["camera_ct"] = 1e-300;  // a baseline of 1e306 mired
    folder.write_lines("out.jsonl", {line});
    const auto result = folder.run("score out.jsonl");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("1.00e+306"), std::string::npos) << result.out;
    // Written out in full, the figure would hold a long run of zeros, which this search would
    // find.
    EXPECT_EQ(result.out.find("00000000000"), std::string::npos) << result.out;
}

}  // namespace
