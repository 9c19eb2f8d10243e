// Tests of the report command line and of --report on run and demo.
#include <gtest/gtest.h>

#include "report_fixture.h"

namespace {

using report_test::ReportFolder;

TEST(ReportCli, RunWritesItsReportAndSaysWhere) {
    ReportFolder folder;
    folder.write_lines("frames.jsonl", {report_test::uniform_frame(159, 169), report_test::uniform_frame(159, 169, 1)});
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --out out.jsonl --report r.html");
    // Stop here on failure, since the report read below would not exist.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // The output lines go to out.jsonl, so the report's path is all that standard output may
    // contain. It is printed just as it was given, relative to the folder.
    EXPECT_EQ(result.out, "Report: r.html\n");
    const std::string html = host_test::read_file(folder.path() / "r.html");
    EXPECT_NE(html.find("<section id=\"plane\">"), std::string::npos);
    EXPECT_NE(html.find("<g class=\"heat-map\""), std::string::npos);
}

TEST(ReportCli, ReportsOfOddOutputsAreWrittenOrRefusedNeverCrash) {
    ReportFolder folder;
    // A run with stage lines only has no cycles to draw, yet its report is still written.
    folder.write("stages.jsonl", "{\"stage\":\"create\",\"out\":{}}\n{\"stage\":\"destroy\",\"out\":{}}\n");
    // Cycle 1 comes before cycle 0 and is the only one with a label, so the report can rely
    // neither on ascending cycles nor on a truth in each line.
    folder.write("shuffled.jsonl",
                 "{\"cycle\":1,\"out\":{\"awb.awb_gains\":{\"r\":2,\"g\":1,\"b\":1.5}},\"truth\":{\"rgb\":[0.5,1,0.5]},"
                 "\"angular_error_deg\":{\"awb.awb_gains\":3.5}}\n"
                 "{\"cycle\":0,\"out\":{\"awb.awb_gains\":{\"r\":2,\"g\":1,\"b\":1.5}}}\n");
    folder.write("broken.jsonl", "{\"cycle\":\"zero\"}\n");
    // Input that cannot be read ends with status 1 and an error naming the file; wrong usage,
    // tested below, ends with status 2.
    const struct {
        const char* arguments;
        int exit_code;
        const char* error;
    } cases[] = {{"report stages.jsonl -o a.html", 0, ""},
                 {"report shuffled.jsonl -o b.html", 0, ""},
                 {"report broken.jsonl -o c.html", 1, "broken.jsonl:1: "},
                 {"report missing.jsonl -o d.html", 1, "cannot read the output lines missing.jsonl"},
                 {"report stages.jsonl --pipeline nowhere.json -o e.html", 1, "nowhere.json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // Both shuffled cycles have gains but no estimate, and the trail is drawn from estimates
    // alone, so it has no points.
    EXPECT_NE(host_test::read_file(folder.path() / "b.html").find("data-drawn-cycles=\"0\""), std::string::npos);
}

TEST(ReportCli, RefusesWrongUsage) {
    ReportFolder folder;
    // None of the output lines files named here exist. Status 2 instead of 1 therefore shows that
    // the arguments are checked before a file is opened. A cycle number has to be digits
    // throughout: "-3" fails on its sign and "1x" on what follows the digit.
    const struct {
        const char* arguments;
        const char* error;
    } cases[] = {{"report", "report: the output lines file is missing"},
                 {"report out.jsonl", "report: -o FILE is missing"},
                 {"report out.jsonl -o", "-o needs a value"},
                 {"report out.jsonl --cycle -3 -o r.html", "--cycle expects a cycle number, got \"-3\""},
                 {"report out.jsonl --cycle 1x -o r.html", "--cycle expects a cycle number, got \"1x\""},
                 {"report a.jsonl b.jsonl -o r.html", "report: unknown argument \"b.jsonl\""},
                 {"report out.jsonl --bogus -o r.html", "report: unknown argument \"--bogus\""},
                 {"run pipeline.json --report r.html", "run: --report needs the output lines in a file"},
                 {"demo --report", "--report needs a value"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // Help that was asked for is no error: it goes to standard output with status 0, while the
    // usage errors above go to the error stream.
    const auto help = folder.run("report --help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("usage: lumenta-host report OUT.jsonl"), std::string::npos);
}

}  // namespace
