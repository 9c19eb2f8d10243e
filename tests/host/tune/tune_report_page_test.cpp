// Test of tune --report: the HTML page holds the tune's sections, one row per held-out group
// and one marker per light source of the tuned pipeline.
#include <cstddef>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../host_process.h"
#include "../run/stills/synthetic_stills.h"
#include "../text_checks.h"

namespace {

using host_test::HostFolder;
using nlohmann::json;

using host_test::count_of;

TEST(TuneReportPage, HoldsTheHeldOutGroupsAndTheTunedSources) {
    HostFolder folder;
    std::filesystem::create_directories(folder.path() / "sensor");
    folder.write_json("sensor/pipeline.json", host_test::synthetic_pipeline());
    folder.write_json("sensor/curve.json", host_test::curve_json());
    folder.write_lines("sensor/stills.jsonl", host_test::synthetic_stills(12, 3));
    folder.write_json("parameters.json", {{"sources", 8},
                                          {"knots", 3},
                                          {"ct_range", {2900.0, 6000.0}},
                                          {"spread", {{"fit", "none"}, {"start", 0.01}}},
                                          {"optimiser", {{"evaluations", 20}, {"starts", 1}}}});
    const auto result = folder.run("tune sensor --params parameters.json --jobs 2 -o out --report tune.html");
    ASSERT_EQ(result.exit_code, 0) << result.err;

    const std::string html = host_test::read_file(folder.path() / "tune.html");
    EXPECT_NE(html.find("<section id=\"tune-errors\">"), std::string::npos);
    EXPECT_NE(html.find("<section id=\"tune-sources\">"), std::string::npos);
    EXPECT_EQ(count_of(html, "class=\"figure tune\""), 2u);
    // Three groups, each with its error before and held out.
    EXPECT_EQ(count_of(html, "<line class=\"whisker before\""), 3u);
    EXPECT_EQ(count_of(html, "<line class=\"whisker after\""), 3u);
    for (const char* group : {"g1", "g2", "g3"}) {
        EXPECT_NE(html.find(std::string("<title>") + group + " after: median "), std::string::npos) << group;
    }

    // The set's curve beside its tuned pipeline, for the report of a run of it.
    EXPECT_EQ(json::parse(host_test::read_file(folder.path() / "out/sensor/curve.json")), host_test::curve_json());
    EXPECT_NE(html.find(">sensor sensor</text>"), std::string::npos);

    const json config =
        json::parse(host_test::read_file(folder.path() / "out/sensor/pipeline.json"))["blocks"][0]["config"];
    // Every source of the tuned pipeline once in the weight panel and once in the spread panel.
    for (const char* set : {"indoor", "outdoor"}) {
        const std::size_t sources = config[set]["illuminants"].size();
        ASSERT_GT(sources, 0u) << set;
        EXPECT_EQ(count_of(html, std::string("class=\"after tuned-source ") + set + "\""), 2 * sources) << set;
    }
}

}  // namespace
