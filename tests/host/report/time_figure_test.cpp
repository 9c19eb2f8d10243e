// Tests of the figure over time: thinning long runs without losing spikes, and its marks.
#include "report/time_figure.h"

#include <sstream>

#include <gtest/gtest.h>

namespace {

using host::report::CycleRecord;

std::vector<CycleRecord> run(std::size_t cycles) {
    std::vector<CycleRecord> records(cycles);
    for (std::size_t i = 0; i < cycles; ++i) {
        records[i].cycle = i;
        records[i].error_deg = 1.0;
        records[i].gains = std::array<double, 3>{2.0, 1.0, 1.5};
        records[i].mode = i < cycles / 2 ? "auto_outdoor" : "manual";
    }
    return records;
}

// The "d" of the series path of `css_class` (std::regex overflows on texts this long).
std::string path_of(const std::string& svg, const std::string& css_class) {
    const std::string start = "<path class=\"series " + css_class + "\" d=\"";
    const auto at = svg.find(start);
    if (at == std::string::npos) {
        return "";
    }
    const auto from = at + start.size();
    return svg.substr(from, svg.find('"', from) - from);
}

// The y of every vertex of a path "M x y L x y ...".
std::vector<double> vertex_ys(const std::string& d) {
    std::vector<double> ys;
    std::istringstream in(d);
    char command = 0;
    double x = 0.0;
    double y = 0.0;
    while (in >> command >> x >> y) {
        ys.push_back(y);
    }
    return ys;
}

// The error path of a long run holds one vertex per pixel column (first, lowest, highest,
// last), and a spike of one cycle in 10,000 still reaches its height.
TEST(TimeFigure, ThinsLongRunsPerPixelColumnAndKeepsASpike) {
    auto records = run(10000);
    records[6789].error_deg = 30.0;
    const std::string svg = host::report::time_figure(records);
    const std::string error = path_of(svg, "error");
    ASSERT_FALSE(error.empty());
    const auto vertices = std::count(error.begin(), error.end(), 'L') + 1;
    EXPECT_LE(vertices, 3 * 961 + 1);
    EXPECT_GT(vertices, 900);
    // The error panel spans 1 to 30 degrees with its padding; its top holds the spike only.
    const std::vector<double> ys = vertex_ys(error);
    ASSERT_EQ(ys.size(), static_cast<std::size_t>(vertices));
    const double top = *std::min_element(ys.begin(), ys.end());
    EXPECT_EQ(std::count(ys.begin(), ys.end(), top), 1);
    EXPECT_LT(svg.size(), 200000u);
}

TEST(TimeFigure, BreaksTheLineWhereACycleHasNoValue) {
    auto records = run(100);
    records[50].error_deg.reset();
    const std::string error = path_of(host::report::time_figure(records), "error");
    EXPECT_EQ(std::count(error.begin(), error.end(), 'M'), 2);
}

TEST(TimeFigure, MarksModesReconfigurationsErrorsAndStatusTexts) {
    auto records = run(40);
    records[10].reconfigured = true;
    records[20].errors = {"awb run: <bad>"};
    records[30].status_texts = {"DYNAMIC_TEXT/DYNAMIC_TEXT_IS1: gains"};
    const std::string svg = host::report::time_figure(records);
    EXPECT_NE(svg.find("><title>cycles 0-19: auto_outdoor</title></rect>"), std::string::npos);
    EXPECT_NE(svg.find("><title>cycles 20-39: manual</title></rect>"), std::string::npos);
    EXPECT_NE(svg.find("<title>cycle 10: blocks reconfigured</title>"), std::string::npos);
    EXPECT_NE(svg.find("<title>cycle 20: awb run: &lt;bad&gt;</title>"), std::string::npos);
    EXPECT_NE(svg.find("<title>cycle 30: DYNAMIC_TEXT/DYNAMIC_TEXT_IS1: gains</title>"), std::string::npos);
}

}  // namespace
