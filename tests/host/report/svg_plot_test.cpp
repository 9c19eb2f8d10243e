// Tests of the figures' building blocks: scales, ticks, number texts, escaping, colour ramps.
#include "report/svg_plot.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace {

TEST(SvgPlot, ScalesMapDataOntoPixelsAndYGrowsUpwards) {
    const host::report::PlotArea area{10, 20, 100, 50};
    EXPECT_DOUBLE_EQ(area.x(0, 10)(2.5), 35.0);
    EXPECT_DOUBLE_EQ(area.y(0, 10)(0), 70.0);
    EXPECT_DOUBLE_EQ(area.y(0, 10)(10), 20.0);
    EXPECT_DOUBLE_EQ(area.x(5, 5)(7), 10.0);  // an empty range maps everything to its start
}

TEST(SvgPlot, NiceTicksAreRoundValuesInsideTheRange) {
    const struct {
        double lo, hi;
        int count;
        std::vector<double> ticks;
    } cases[] = {{0, 10, 5, {0, 2, 4, 6, 8, 10}},
                 {0.13, 0.52, 4, {0.2, 0.3, 0.4, 0.5}},
                 {-3, 3, 3, {-2, 0, 2}},
                 {100, 360, 6, {100, 150, 200, 250, 300, 350}},
                 {5, 5, 4, {5}}};
    for (const auto& c : cases) {
        const auto ticks = host::report::nice_ticks(c.lo, c.hi, c.count);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.lo << " " << c.hi;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12);
        }
    }
}

// A step below the precision of the values (cycles near 2^64) ends after a few ticks.
TEST(SvgPlot, NiceTicksEndWhenTheStepIsBelowThePrecision) {
    const auto ticks = host::report::nice_ticks(1e19, 1e19 + 4096, 6);
    EXPECT_GE(ticks.size(), 1u);
    EXPECT_LE(ticks.size(), 51u);
    EXPECT_TRUE(host::report::nice_ticks(-1e308, 1e308, 6).size() <= 51u);
}

TEST(SvgPlot, NumberTextsAreShortAndTextIsEscaped) {
    EXPECT_EQ(host::report::label_number(2.50, 2), "2.5");
    EXPECT_EQ(host::report::label_number(3.0, 2), "3");
    EXPECT_EQ(host::report::label_number(-0.0001, 2), "0");
    EXPECT_EQ(host::report::label_number(1.0 / 0.0, 2), "-");
    EXPECT_EQ(host::report::px(215.24), "215.2");
    EXPECT_EQ(host::report::escape("<a href=\"x\">R&D's</a>"), "&lt;a href=&quot;x&quot;&gt;R&amp;D&#39;s&lt;/a&gt;");
}

// A coordinate from an absurd value (a colour of 1e308) stays a number, far outside the figure.
TEST(SvgPlot, CoordinatesOfAbsurdValuesStayNumbersOutsideTheFigure) {
    const host::report::LinearScale scale(0.0, 1.0, 0.0, 100.0);
    EXPECT_EQ(host::report::px(scale(1e308)), "1000000");
    EXPECT_EQ(host::report::px(scale(-1e308)), "-1000000");
    EXPECT_EQ(host::report::px(0.0 / 0.0), "-1000000");
    EXPECT_EQ(host::report::px(1.0 / 0.0), "1000000");
    EXPECT_EQ(host::report::label_number(1e300, 1), "1e+300");
}

TEST(SvgPlot, RampsRunFromTheirFirstToTheirLastStopAndClamp) {
    EXPECT_EQ(host::report::likelihood_colour(0.0), "#fff7dc");
    EXPECT_EQ(host::report::likelihood_colour(1.0), "#780a1e");
    EXPECT_EQ(host::report::likelihood_colour(7.0), "#780a1e");
    EXPECT_EQ(host::report::likelihood_colour(0.0 / 0.0), "#fff7dc");
    EXPECT_EQ(host::report::time_colour(0.0), "#96dcc8");
    EXPECT_NE(host::report::category_colour(0), host::report::category_colour(1));
}

}  // namespace

namespace {

// Labels crowded on one point: each placed one keeps clear of the others and of the edges,
// the rest are dropped; a long name that fits nowhere is dropped too.
TEST(SvgPlot, LabelPlacerNeverOverlapsLabelsNorLeavesTheArea) {
    const host::report::PlotArea area{0, 0, 200, 100};
    host::report::LabelPlacer placer(area);
    std::vector<std::string> placed;
    for (int i = 0; i < 8; ++i) {
        const std::string text = placer.place(100, 50, "4000K", "name", 10);
        if (!text.empty()) {
            placed.push_back(text);
        }
    }
    // Right, left, above and below of the point, then no room.
    ASSERT_EQ(placed.size(), 4u);
    double x[4];
    double y[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(std::sscanf(placed[i].c_str(), "<text class=\"name\" x=\"%lf\" y=\"%lf\">4000K</text>", &x[i], &y[i]), 2)
            << placed[i];
    }
    const double width = 0.62 * 10 * 5;  // the placer's estimate of the text's width
    EXPECT_GT(x[0], 100.0);
    EXPECT_LT(x[1] + width, 100.0);
    // A label's box reaches 0.95 em above its baseline and 0.3 em below (pixel texts round to 0.1).
    EXPECT_LE(y[2] + 3.0, y[0] - 9.5 + 0.1);  // above: its box ends where the side labels' begin
    EXPECT_GE(y[3] - 9.5, y[0] + 3.0 - 0.1);  // below: its box begins where theirs end
    EXPECT_EQ(y[0], y[1]);
    EXPECT_EQ(x[2], x[3]);
    EXPECT_EQ(placer.place(2, 2, "a name far too long for the area", "name", 10), "");
}

TEST(SvgPlot, DrawsFindsMarksByTagAndLeadingClassesAndNamesAreCutWithTheirHover) {
    const std::string svg = "<g class=\"heat-map\"><rect x=\"1\"/></g><circle class=\"source outdoor\" r=\"4\"/>";
    EXPECT_TRUE(host::report::draws(svg, "circle.source.outdoor"));
    EXPECT_TRUE(host::report::draws(svg, "circle.source"));
    EXPECT_TRUE(host::report::draws(svg, ".heat-map rect"));
    EXPECT_FALSE(host::report::draws(svg, "circle.source.indoor"));
    EXPECT_FALSE(host::report::draws(svg, "rect.source"));

    EXPECT_EQ(host::report::shortened("g05", 8), "g05");
    EXPECT_EQ(host::report::shortened("g08-indoor", 8), "g08-ind…");
    EXPECT_EQ(host::report::shortened("ab\xc3\xa9\xc3\xa9\xc3\xa9", 4), "ab…");  // never inside a character
    EXPECT_EQ(host::report::short_name_svg("g08-indoor", 8), "g08-ind…<title>g08-indoor</title>");
    EXPECT_EQ(host::report::short_name_svg("a<b", 8), "a&lt;b");
}

}  // namespace
