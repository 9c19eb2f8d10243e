// End-to-end tests of writing the report of a small real run.
#include "report/report_writer.h"

#include <cstdio>
#include <regex>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../text_checks.h"
#include "report_fixture.h"
#include "score/output_lines_reader.h"
#include "score/run_score.h"

namespace {

using nlohmann::json;
using report_test::ReportFolder;
using report_test::uniform_frame;

using host_test::count_of;

// Three scenes of two lines each under D65; the further the blocks lie from it, the larger
// the error. The output lines get the scenes as "meta", as the host copies it from frames.
class ScenesRun : public ::testing::Test {
protected:
    void SetUp() override {
        const int offsets[] = {0, 0, 6, 6, 20, 20};
        std::vector<json> frames;
        for (int cycle = 0; cycle < 6; ++cycle) {
            json frame = uniform_frame(159 + offsets[cycle], 169 - offsets[cycle], cycle);
            frame["truth"] = {{"light", "D65"}, {"rgb", {0.31 / 0.36, 1.0, 0.33 / 0.36}}};
            frames.push_back(frame);
        }
        ASSERT_EQ(folder_.run_frames(frames), 0);
        std::vector<json> lines = host_test::json_lines(host_test::read_file(folder_.file("out.jsonl")));
        for (json& line : lines) {
            if (line.contains("cycle")) {
                const int cycle = line["cycle"];
                line["meta"] = {{"scene", "s" + std::to_string(cycle / 2)}, {"group", cycle < 4 ? "g1" : "g2"}};
            }
        }
        folder_.write_lines("out.jsonl", lines);
    }

    host::report::ReportOptions options() const {
        host::report::ReportOptions options;
        options.output_lines = folder_.file("out.jsonl");
        options.pipeline = folder_.file("pipeline.json");
        options.frames = folder_.file("frames.jsonl");
        options.out = folder_.file("report.html");
        return options;
    }

    std::string report(const host::report::ReportOptions& options) const {
        host::report::write_report(options);
        return host_test::read_file(options.out);
    }

    std::vector<std::string> chosen_frames(const std::string& html) const {
        std::vector<std::string> cycles;
        const std::string start = "<figure class=\"frame-view\" data-cycle=\"";
        for (auto at = html.find(start); at != std::string::npos; at = html.find(start, at + 1)) {
            const auto from = at + start.size();
            cycles.push_back(html.substr(from, html.find('"', from) - from));
        }
        return cycles;
    }

    ReportFolder folder_;
};

TEST_F(ScenesRun, DrawsTheWorstScenesFramesWorstFirstAndListsEveryScene) {
    const std::string html = report(options());
    EXPECT_EQ(chosen_frames(html), (std::vector<std::string>{"4", "2", "0"}));
    const auto s2 = html.find("<tr><td>s2</td><td>g2</td>");
    const auto s1 = html.find("<tr><td>s1</td><td>g1</td>");
    const auto s0 = html.find("<tr><td>s0</td><td>g1</td>");
    ASSERT_NE(s0, std::string::npos);
    EXPECT_LT(s2, s1);
    EXPECT_LT(s1, s0);
    EXPECT_EQ(count_of(html, "<svg class=\"thumbnail\""), 3u);
    // Summary by group: g1, g2 and all.
    EXPECT_NE(html.find("<tr><th>group=g1</th>"), std::string::npos);
    EXPECT_NE(html.find("<tr><th>group=g2</th>"), std::string::npos);
    EXPECT_NE(html.find("<tr><th>all</th>"), std::string::npos);
    EXPECT_EQ(count_of(html, "class=\"source "), 7u);  // 2 indoor and 5 outdoor sources
    EXPECT_FALSE(std::filesystem::exists(folder_.file("report.html.tmp")));
    // Scenes of two lines each are a sequence: drawn over time, in the r, b plane alone (no curve).
    EXPECT_NE(html.find("<section id=\"time\">"), std::string::npos);
    EXPECT_EQ(html.find("<section id=\"stills\">"), std::string::npos);
    EXPECT_EQ(html.find("id=\"curve-plane\""), std::string::npos);
}

// Each line its own scene, with the camera's white, and a curve beside the pipeline: stills,
// drawn sorted instead of over time, the plane along the curve first, and the summary's
// tables grouped into this run and the camera, with score's figures.
TEST_F(ScenesRun, DrawsStillsSortedAlongTheCurveBesideThePipeline) {
    std::vector<json> lines = host_test::json_lines(host_test::read_file(folder_.file("out.jsonl")));
    for (json& line : lines) {
        if (line.contains("cycle")) {
            const int cycle = line["cycle"];
            line["meta"] = {{"scene", "still-" + std::to_string(cycle)},
                            {"group", "a-group-name-longer-than-the-table-shows"},
                            {"camera_rgb", {0.9, 1.0, 0.9}},
                            {"lux", 100 * (cycle + 1)}};
        }
    }
    folder_.write_lines("out.jsonl", lines);
    folder_.write_json("curve.json", {{"ct", {2800.0, 6500.0}}, {"r_over_g", {0.8, 0.45}}, {"b_over_g", {0.35, 0.8}}});
    const std::string html = report(options());
    EXPECT_EQ(html.find("<section id=\"time\">"), std::string::npos);
    EXPECT_NE(html.find("<section id=\"stills\"><h2>Error per still</h2>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"#stills\">Error per still</a>"), std::string::npos);
    EXPECT_EQ(html.find("<a href=\"#time\">"), std::string::npos);
    EXPECT_EQ(count_of(html, "<circle class=\"still-error\""), 6u * 2);  // sorted, and against lux
    const auto curve = html.find("<svg id=\"curve-plane\"");
    ASSERT_NE(curve, std::string::npos);
    EXPECT_LT(curve, html.find("<svg id=\"plane\""));
    EXPECT_EQ(count_of(html, "<ellipse class=\"spread "), 7u);

    EXPECT_NE(html.find("<th class=\"group-start\" colspan=\"9\">this run</th><th class=\"group-start\" "
                        "colspan=\"9\">camera</th>"),
              std::string::npos);
    EXPECT_NE(html.find("<th title=\"group=a-group-name-longer-than-the-table-shows\">group=a-group-name-lo…</th>"),
              std::string::npos);
    // The medians of all lines as score prints them: two decimals.
    const host::RunScore score =
        host::score_run(host::read_scored_lines_file(folder_.file("out.jsonl"), {{}, "awb.awb_gains"}), {});
    const host::MeasureSummaries& all = score.rows.back().summaries;
    for (const double median : {all.error_deg.median, all.baseline_deg.median}) {
        char text[32];
        std::snprintf(text, sizeof text, "<td>%.2f</td>", median);
        EXPECT_NE(html.find(text), std::string::npos) << text;
    }
}

TEST_F(ScenesRun, DrawsTheChosenScenesAndCycles) {
    auto chosen = options();
    chosen.scenes = {"s1"};
    chosen.cycles = {5, 3};
    // Scene s1's two lines have the same error; the first of them is its worst.
    EXPECT_EQ(chosen_frames(report(chosen)), (std::vector<std::string>{"2", "5", "3"}));
}

TEST_F(ScenesRun, RefusesAnUnknownSceneOrCycle) {
    const struct {
        std::vector<std::string> scenes;
        std::vector<std::uint64_t> cycles;
        const char* error;
    } cases[] = {{{"s9"}, {}, "--scene s9: no labelled line has this scene"},
                 {{}, {6}, "--cycle 6: the output lines have no such cycle"}};
    for (const auto& c : cases) {
        auto chosen = options();
        chosen.scenes = c.scenes;
        chosen.cycles = c.cycles;
        try {
            host::report::write_report(chosen);
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
}

TEST_F(ScenesRun, ChosenFramesBlocksCarryTheBlocksLikelihood) {
    auto chosen = options();
    chosen.cycles = {0};
    const std::string html = report(chosen);
    const auto frame = html.find("id=\"frame-0\"");
    ASSERT_NE(frame, std::string::npos);
    const std::string svg = html.substr(frame, html.find("</svg>", frame) - frame);
    // All twelve blocks sit on D65, the peak of the map: every one is drawn at the dark end.
    EXPECT_EQ(count_of(svg, "class=\"block\""), 12u);
    const std::regex dark_block("<circle class=\"block\"[^>]*fill=\"#780a1e\"");
    EXPECT_EQ(std::distance(std::sregex_iterator(svg.begin(), svg.end(), dark_block), std::sregex_iterator()), 12);
}

TEST_F(ScenesRun, PageIsSelfContained) {
    const std::string html = report(options());
    EXPECT_EQ(count_of(html, "http:"), count_of(html, "http://www.w3.org/2000/svg"));  // the SVG namespace only
    EXPECT_EQ(count_of(html, "https:"), 0u);
    EXPECT_EQ(count_of(html, "src="), 0u);
    EXPECT_EQ(count_of(html, "<link"), 1u);  // the empty icon, so that no icon is fetched
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
}

TEST_F(ScenesRun, NamesTheReportThatCannotBeWritten) {
    auto options = this->options();
    options.out = folder_.file("no-such-folder/report.html");
    try {
        host::report::write_report(options);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot write " + options.out), std::string::npos)
            << error.what();
    }
}

// The heat map of a run without debug data comes from the block itself and equals that of a
// run with them, cell for cell as drawn.
TEST(ReportWriter, HeatMapOfARunWithoutDebugDataEqualsThePublishedOne) {
    std::string heat_maps[2];
    for (const bool debug : {true, false}) {
        ReportFolder folder(debug);
        ASSERT_EQ(folder.run_frames({uniform_frame(159, 169), uniform_frame(159, 169, 1)}), 0);
        host::report::ReportOptions options;
        options.output_lines = folder.file("out.jsonl");
        options.pipeline = folder.file("pipeline.json");
        options.out = folder.file("report.html");
        host::report::write_report(options);
        const std::string html = host_test::read_file(options.out);
        const auto start = html.find("<g class=\"heat-map\"");
        ASSERT_NE(start, std::string::npos);
        heat_maps[debug] = html.substr(start, html.find("</g>", start) - start);
    }
    EXPECT_GT(count_of(heat_maps[0], "<rect "), 50u);
    EXPECT_EQ(heat_maps[0], heat_maps[1]);
}

}  // namespace
