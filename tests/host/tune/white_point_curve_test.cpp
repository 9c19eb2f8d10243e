// Tests of the white-point curve: interpolation in temperature, clamping, offsets across it.
#include "tune/white_point_curve.h"

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using host::Chromaticity;
using host::WhitePointCurve;

// Builds small curves from knots of temperature, red-over-green and blue-over-green, and compares
// the points they return with values worked out by hand. The points come back as chromaticities
// normalised to a sum of 1, so the tests convert the expected ratios before comparing. With these
// two knots the ratios add up to 1.1 at every temperature, which makes the curve a straight line
// in the plane of uv, and the test of offsets relies on that.
WhitePointCurve two_knots() { return WhitePointCurve({3000.0, 6000.0}, {0.8, 0.4}, {0.3, 0.7}); }

struct Uv {
    double u;
    double v;
};
Uv uv(const Chromaticity& c) { return {c.r - c.b, 2.0 * (c.r + c.b) - 1.0 / 3.0}; }

TEST(WhitePointCurve, InterpolatesTheRatiosLinearlyInTemperatureAndClampsAtTheEnds) {
    const WhitePointCurve curve = two_knots();
    // 4500 K is halfway, so 0.8 falls to 0.6; 5250 K is three quarters of the way, giving 0.5. The
    // last two lie outside the knots and take the end values.
    const struct {
        double ct;
        double r_over_g;
        double b_over_g;
    } cases[] = {{3000.0, 0.8, 0.3}, {4500.0, 0.6, 0.5}, {5250.0, 0.5, 0.6}, {2000.0, 0.8, 0.3}, {9000.0, 0.4, 0.7}};
    for (const auto& test : cases) {
        const Chromaticity at = curve.at(test.ct);
        // Green is 1 in these ratios, so r = 0.6 / (0.6 + 1 + 0.5) = 0.286 at 4500 K.
        const double sum = test.r_over_g + 1.0 + test.b_over_g;
        EXPECT_NEAR(at.r, test.r_over_g / sum, 1e-12) << test.ct;
        EXPECT_NEAR(at.b, test.b_over_g / sum, 1e-12) << test.ct;
    }
}

TEST(WhitePointCurve, ExtrapolatedEndsGoOnAlongTheEndSegmentsLinearlyInMired) {
    // Knots at 200, 250 and 400 mired; 20 mired past each end along its own segment.
    const WhitePointCurve curve({2500.0, 4000.0, 5000.0}, {0.9, 0.6, 0.5}, {0.2, 0.5, 0.6});
    // At 420 mired red gains 0.3 x 20 / 150 = 0.04 and reaches 0.94. The last case lies between
    // knots, where the ratios stay linear in temperature: 300 mired is 3333 K, which gives 0.733
    // for red.
    const struct {
        double mired;
        double r_over_g;
        double b_over_g;
    } cases[] = {{420.0, 0.9 + 0.3 * 20.0 / 150.0, 0.2 - 0.3 * 20.0 / 150.0},
                 {180.0, 0.5 - 0.1 * 20.0 / 50.0, 0.6 + 0.1 * 20.0 / 50.0},
                 {300.0, 0.6 + 0.3 * (4000.0 - 1e6 / 300.0) / 1500.0, 0.5 - 0.3 * (4000.0 - 1e6 / 300.0) / 1500.0}};
    for (const auto& test : cases) {
        const Chromaticity at = curve.at(1e6 / test.mired, WhitePointCurve::Ends::extrapolated);
        const double sum = test.r_over_g + 1.0 + test.b_over_g;
        EXPECT_NEAR(at.r, test.r_over_g / sum, 1e-12) << test.mired;
        EXPECT_NEAR(at.b, test.b_over_g / sum, 1e-12) << test.mired;
    }
    // Clamped stays the default, and a curve extrapolated out of the positive ratios is refused.
    EXPECT_EQ(curve.at(2000.0).r, curve.at(2500.0).r);
    // 1000 K is 1000 mired, 600 past the end, so blue would be 0.2 - 0.3 x 600 / 150 = -1.
    EXPECT_THROW(curve.at(1000.0, WhitePointCurve::Ends::extrapolated), std::invalid_argument);
}

TEST(WhitePointCurve, AnOffsetMovesAcrossTheCurveByItsLengthTowardsGreen) {
    const WhitePointCurve curve = two_knots();
    const Uv centre = uv(curve.at(4500.0));
    // A second point 100 K further on gives the direction of the curve. Since this curve is
    // straight in u and v, the chord is the exact tangent and the tight tolerance below holds.
    const Uv along = uv(curve.at(4600.0));
    for (const double offset : {0.004, -0.004}) {
        const Uv moved = uv(curve.across(4500.0, offset));
        const double du = moved.u - centre.u;
        const double dv = moved.v - centre.v;
        EXPECT_NEAR(std::hypot(du, dv), std::abs(offset), 1e-12);
        // Perpendicular to the curve, and a positive offset lowers r + b (more green).
        EXPECT_NEAR(du * (along.u - centre.u) + dv * (along.v - centre.v), 0.0, 1e-12);
        EXPECT_EQ(dv < 0.0, offset > 0.0) << offset;
    }
    // A zero offset has to return the very same point, hence the exact comparison.
    const Chromaticity unmoved = curve.across(4500.0, 0.0);
    EXPECT_EQ(unmoved.r, curve.at(4500.0).r);
    EXPECT_EQ(unmoved.b, curve.at(4500.0).b);
}

TEST(WhitePointCurve, RefusesCurvesThatAreNotOneAscendingPositiveLine) {
    // In order: a single knot, lists of unequal length, descending and repeated temperatures, a
    // negative ratio, and NaN, which a plain "not above 0" comparison would let through.
    const struct {
        std::vector<double> ct;
        std::vector<double> r_over_g;
        std::vector<double> b_over_g;
    } cases[] = {
        {{3000.0}, {0.8}, {0.3}},
        {{3000.0, 6000.0}, {0.8}, {0.3, 0.7}},
        {{6000.0, 3000.0}, {0.8, 0.4}, {0.3, 0.7}},
        {{3000.0, 3000.0}, {0.8, 0.4}, {0.3, 0.7}},
        {{3000.0, 6000.0}, {0.8, -0.4}, {0.3, 0.7}},
        {{3000.0, 6000.0}, {0.8, 0.4}, {0.3, NAN}},
    };
    for (const auto& test : cases) {
        EXPECT_THROW(WhitePointCurve(test.ct, test.r_over_g, test.b_over_g), std::invalid_argument);
    }
}

}  // namespace
