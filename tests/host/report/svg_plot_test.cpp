// Tests of the figures' building blocks: scales, ticks, number texts, escaping, colour ramps.
#include "report/svg_plot.h"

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
