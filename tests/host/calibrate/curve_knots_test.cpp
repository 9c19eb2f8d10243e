// The knots of curve.json: at the measured temperatures and evenly between, an extension
// marked and straight in mired, and one that would leave the ratios refused.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "calibrate/curve_knots.h"
#include "synthetic_shots.h"

namespace {

using host::calibrate::curve_knots;
using host::calibrate::CurveFit;
using host::calibrate::CurveKnots;

// Checks how a fitted curve is turned into knots, with and without an extension past the measured
// temperatures. Each test fits the same synthetic shots, passes the fit to curve_knots() and
// compares the parallel lists it returns with the fit or with each other. Spacing and
// extrapolation are judged in mired, which falls as kelvin rises, so differences are taken from
// the lower temperature to the higher one to come out positive.
double mired(double kelvin) { return 1e6 / kelvin; }

TEST(CurveKnots, LieAtTheMeasuredTemperaturesAndAtMostAStepApartBetween) {
    const CurveFit fit(calibrate_test::curve_shots(2, 5));
    const CurveKnots knots = curve_knots(fit, std::nullopt);
    EXPECT_EQ(knots.kelvin.front(), 2300.0);
    EXPECT_EQ(knots.kelvin.back(), 7500.0);
    for (const double measured : fit.measured_kelvin()) {
        // The search compares doubles exactly: a knot merely close to a measured temperature does
        // not count.
        EXPECT_NE(std::find(knots.kelvin.begin(), knots.kelvin.end(), measured), knots.kelvin.end()) << measured;
    }
    for (std::size_t i = 0; i < knots.kelvin.size(); ++i) {
        EXPECT_FALSE(knots.extrapolated[i]);
        // The margin is half a unit in the sixth decimal, so ratios rounded to six decimals still
        // pass.
        EXPECT_NEAR(knots.r_over_g[i], fit.r_over_g(knots.kelvin[i]), 5e-7);
        EXPECT_NEAR(knots.b_over_g[i], fit.b_over_g(knots.kelvin[i]), 5e-7);
        if (i > 0) {
            EXPECT_GT(knots.kelvin[i], knots.kelvin[i - 1]);
            EXPECT_LE(mired(knots.kelvin[i - 1]) - mired(knots.kelvin[i]), host::calibrate::knot_step_mired);
        }
    }
    // Straight lines in kelvin between the knots stay on the smooth curve.
    for (std::size_t i = 1; i < knots.kelvin.size(); ++i) {
        // Readers of the curve interpolate linearly in kelvin, and halfway between two knots is
        // where such a line tends to stray most from a smooth curve.
        const double middle = (knots.kelvin[i - 1] + knots.kelvin[i]) / 2;
        EXPECT_NEAR((knots.r_over_g[i - 1] + knots.r_over_g[i]) / 2, fit.r_over_g(middle), 1e-3) << middle;
        EXPECT_NEAR((knots.b_over_g[i - 1] + knots.b_over_g[i]) / 2, fit.b_over_g(middle), 1e-3) << middle;
    }
}

TEST(CurveKnots, AnExtensionIsMarkedAndStraightInMired) {
    const CurveFit fit(calibrate_test::curve_shots(2, 5));
    const CurveKnots knots = curve_knots(fit, host::calibrate::CurveSpan{2000.0, 10000.0});
    EXPECT_EQ(knots.kelvin.front(), 2000.0);
    EXPECT_EQ(knots.kelvin.back(), 10000.0);
    std::size_t extrapolated = 0;
    for (std::size_t i = 0; i < knots.kelvin.size(); ++i) {
        // The comparisons are strict, so the knots at 2300 K and 7500 K count as measured and not
        // as extrapolated.
        const bool beyond = knots.kelvin[i] < 2300.0 || knots.kelvin[i] > 7500.0;
        EXPECT_EQ(knots.extrapolated[i], beyond) << knots.kelvin[i];
        extrapolated += beyond ? 1 : 0;
    }
    EXPECT_GT(extrapolated, 4u);
    // The last three knots lie on one straight line in mired.
    const std::size_t n = knots.kelvin.size();
    // Equal slopes per mired mean the three points are collinear. Both denominators are negative,
    // which does not matter as only the two quotients are compared.
    const double slope_outer = (knots.r_over_g[n - 1] - knots.r_over_g[n - 2]) /
                               (mired(knots.kelvin[n - 1]) - mired(knots.kelvin[n - 2]));
    const double slope_inner = (knots.r_over_g[n - 2] - knots.r_over_g[n - 3]) /
                               (mired(knots.kelvin[n - 2]) - mired(knots.kelvin[n - 3]));
    EXPECT_NEAR(slope_outer, slope_inner, 1e-5);
}

TEST(CurveKnots, RefusesAnExtensionThatTakesARatioToZero) {
    const CurveFit fit(calibrate_test::curve_shots(2, 5));
    try {
        // 800 K is 1250 mired, some 815 past the warmest shot at 2300 K (about 435 mired), and
        // blue keeps falling along that line. The upper end is the measured 7500 K, so only the
        // warm side can cause the refusal.
        curve_knots(fit, host::calibrate::CurveSpan{800.0, 7500.0});
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("falls to 0 or below: extend it less far"), std::string::npos)
            << error.what();
    }
}

}  // namespace
