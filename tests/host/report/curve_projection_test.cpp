// Tests of positions along and across a white-point curve: the mired of the nearest point,
// the signed distance across (positive towards green), and beyond the curve's ends.
#include "report/curve_projection.h"

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using host::report::CurveKnot;
using host::report::CurveProjection;
using host::report::Point;

// A straight curve: r falls and b rises by the same amount, so that u = r - b changes along it
// and v = 2 (r + b) - 1/3 stays at 1/3; across it is then v alone.
const std::vector<CurveKnot> straight = {{2500.0, {200.0, 120.0}}, {5000.0, {160.0, 160.0}}};

Point moved(const Point& p, double dv_unit) {  // dv in the distance plane: r and b up by dv / 4 each
    return {p.r + 512.0 * dv_unit / 4, p.b + 512.0 * dv_unit / 4};
}

TEST(CurveProjection, PlacesPointsByTheMiredOfTheNearestPointAndTheirDistanceAcross) {
    const CurveProjection curve(straight);
    EXPECT_NEAR(curve.highest_mired(), 400.0, 1e-9);
    EXPECT_NEAR(curve.lowest_mired(), 200.0, 1e-9);
    const struct {
        Point at;
        double mired;
        double offset;
    } cases[] = {
        {{200.0, 120.0}, 400.0, 0.0},              // the warm end
        {{160.0, 160.0}, 200.0, 0.0},              // the cool end
        {moved({200.0, 120.0}, 0.01), 400.0, -0.01},   // more r + b: away from green
        {moved({160.0, 160.0}, -0.02), 200.0, 0.02},   // less r + b: towards green
    };
    for (const auto& c : cases) {
        const auto at = curve(c.at);
        EXPECT_NEAR(at.offset, c.offset, 1e-9) << c.at.r << "," << c.at.b;
        EXPECT_NEAR(at.mired, c.mired, 1e-6) << c.at.r << "," << c.at.b;
    }
    // Halfway in temperature (3750 K, linear in temperature between the knots) lies halfway.
    const auto middle = curve({180.0, 140.0});
    EXPECT_NEAR(middle.mired, 1e6 / 3750.0, 1e-6);
    // Beyond the warm end the curve goes on straight: warmer still, and on it.
    const auto beyond = curve({220.0, 100.0});
    EXPECT_GT(beyond.mired, 450.0);
    EXPECT_NEAR(beyond.offset, 0.0, 1e-9);
    // Linear in temperature, the mired change fastest along the warm end.
    EXPECT_GT(curve.mired_per_unit(390.0), 2.0 * curve.mired_per_unit(210.0));
    EXPECT_GT(curve.mired_per_unit(210.0), 0.0);
}

TEST(CurveProjection, RefusesCurvesOfOneKnotOrUnorderedTemperatures) {
    const std::vector<CurveKnot> one = {{3000.0, {170.0, 170.0}}};
    const std::vector<CurveKnot> descending = {{5000.0, {170.0, 170.0}}, {3000.0, {180.0, 160.0}}};
    EXPECT_THROW(CurveProjection{one}, std::invalid_argument);
    EXPECT_THROW(CurveProjection{descending}, std::invalid_argument);
}

}  // namespace
