// Tests of the tune's sections: bars per held-out group and sources against colour temperature.
#include "report/tune_sections.h"

#include <gtest/gtest.h>

#include "../text_checks.h"
#include "report/html_page.h"

namespace {

using host_test::count_of;

// The sections as the page shows them.
std::string page_of(const host::report::TuneReport& tune) {
    return host::report::html_page({"tune", "", host::report::tune_sections(tune)});
}

host::Summary summary(double median, double p95) {
    host::Summary s;
    s.count = 10;
    s.median = median;
    s.p95 = p95;
    return s;
}

TEST(TuneSections, DrawsBothSectionsWithABarPerGroupAndRunAndAPointPerSource) {
    host::report::TuneReport tune;
    tune.held_out_key = "group";
    tune.groups = {{"g01", summary(3.0, 6.0), summary(2.0, 5.0)}, {"g06", summary(2.5, 4.0), host::Summary{}}};
    tune.sources = {{"D65", "outdoor", 6500, 1.0, 0.8, 0.02, 0.025, "s"}, {"3000K", "indoor", 3000, 1.0, 1.2, 0.02, 0.015, "s"}};
    const std::string html = page_of(tune);
    EXPECT_NE(html.find("<section id=\"tune-errors\">"), std::string::npos);
    EXPECT_NE(html.find("<section id=\"tune-sources\">"), std::string::npos);
    EXPECT_EQ(count_of(html, "class=\"figure tune\""), 2u);
    // A bar and its whisker per group with lines; g06 has none after.
    EXPECT_EQ(count_of(html, "<line class=\"whisker before\""), 2u);
    EXPECT_EQ(count_of(html, "<line class=\"whisker after\""), 1u);
    EXPECT_NE(html.find("<title>g01 after: median 2°, p95 5°, 10 lines</title>"), std::string::npos);
    // Two panels (weight, spread), each with a point per source.
    EXPECT_EQ(count_of(html, "class=\"after tuned-source outdoor\""), 2u);
    EXPECT_EQ(count_of(html, "class=\"after tuned-source indoor\""), 2u);
    EXPECT_NE(html.find("D65 (outdoor, 6500 K): weight 1 to 0.8"), std::string::npos);
    EXPECT_NE(html.find("3000K (indoor, 3000 K): spread (std) 0.02 to 0.015"), std::string::npos);
}

// The colour temperature axis runs from the coolest to the warmest source with 3 % margins:
// 3000 K sits at 70 + 0.03 / 1.06 * 820 pixels.
TEST(TuneSections, PlacesSourcesByColourTemperature) {
    host::report::TuneReport tune;
    tune.held_out_key = "sensor";
    tune.sources = {{"D65", "outdoor", 6500, 1, 1, 0.02, 0.02, "s"}, {"3000K", "indoor", 3000, 1, 1, 0.02, 0.02, "s"}};
    const std::string html = page_of(tune);
    EXPECT_NE(html.find("<circle class=\"after tuned-source indoor\" cx=\"93.2\""), std::string::npos);
    EXPECT_NE(html.find("<circle class=\"after tuned-source outdoor\" cx=\"866.8\""), std::string::npos);
}

// Per sensor a chart naming it, whose legend lists the kinds of marks that chart draws; the
// navigation names the tune's two sections and nothing else.
TEST(TuneSections, DrawsOneChartPerSensorWithALegendOfItsOwnMarks) {
    host::report::TuneReport tune;
    tune.held_out_key = "group";
    tune.sources = {{"D65", "outdoor", 6500, 1, 0.9, 0.02, 0.02, "imx477"},
                    {"3000K", "indoor", 3000, 1, 1.1, 0.02, 0.02, "imx477"},
                    {"D65", "outdoor", 6500, 1, 0.8, 0.02, 0.02, "imx219"}};
    const std::string html = page_of(tune);
    const std::size_t second = html.find("<svg id=\"tune-sources-chart-1\"");
    ASSERT_NE(html.find("<svg id=\"tune-sources-chart-0\""), std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(html.find("<svg id=\"tune-sources-chart-2\""), std::string::npos);
    const std::string first_chart = html.substr(0, second);
    const std::string second_chart = html.substr(second);
    EXPECT_NE(first_chart.find(">sensor imx477</text>"), std::string::npos);
    EXPECT_NE(second_chart.find(">sensor imx219</text>"), std::string::npos);
    EXPECT_NE(first_chart.find("data-mark=\"circle.after.tuned-source.indoor\""), std::string::npos);
    EXPECT_EQ(second_chart.find("data-mark=\"circle.after.tuned-source.indoor\""), std::string::npos);
    EXPECT_NE(second_chart.find("data-mark=\"circle.after.tuned-source.outdoor\""), std::string::npos);
    EXPECT_NE(second_chart.find("data-mark=\"line.change\""), std::string::npos);

    const std::string nav = html.substr(html.find("<nav>"), html.find("</nav>") - html.find("<nav>"));
    EXPECT_EQ(nav, "<nav><a href=\"#tune-errors\">Tune: held-out error per group</a><a href=\"#tune-sources\">Tune: "
                   "fitted light sources</a>");
}

}  // namespace
