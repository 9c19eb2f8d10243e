// Tests of the source model: scaled parameters to functions of temperature, their roughness,
// and sources placed evenly in mired along a curve.
#include "tune/source_model.h"

#include <cmath>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using host::KnotFit;
using host::ParameterLayout;
using host::TuneParameters;
using testing::DoubleNear;
using testing::Pointwise;

// Checks the path from scaled parameters to light sources: ParameterLayout turns a flat vector of
// values from 0 to 1 into weight, spread and offset as functions of mired, and place_sources
// samples these along a white-point curve. The tests build on this one setup, so a change to its
// bounds moves the expected numbers below. Each function is given as its kind of fit, lower bound,
// upper bound and start; the three kinds take one value per knot, one value for all knots, or
// none.
TuneParameters three_knots() {
    TuneParameters parameters;
    parameters.knots = 3;
    parameters.ct_low = 2500.0;   // 400 mired
    parameters.ct_high = 10000.0;  // 100 mired
    parameters.weight = {KnotFit::per_knot, 0.0, 1.0, 1.0};
    parameters.spread = {KnotFit::shared, 0.01, 0.03, 0.02};
    parameters.offset = {KnotFit::none, -0.01, 0.01, 0.002};
    return parameters;
}

TEST(ParameterLayout, MapsScaledValuesToTheFunctionsAtEvenlySpacedKnots) {
    const ParameterLayout layout(three_knots());
    // Three weights and one shared spread make four values; the offset is not fitted and takes no
    // place in the vector.
    ASSERT_EQ(layout.size(), 4u);
    EXPECT_THAT(layout.start(), Pointwise(DoubleNear(1e-12), std::vector<double>{1.0, 1.0, 1.0, 0.5}));
    const host::CurveFunctions functions = layout.functions({0.25, 0.5, 1.0, 0.75});
    // The knots run upwards in mired, so the first value belongs to the coolest light: 100 to 400
    // in two steps of 150.
    EXPECT_THAT(functions.knot_mired, Pointwise(DoubleNear(1e-12), std::vector<double>{100.0, 250.0, 400.0}));
    EXPECT_EQ(functions.weight, (std::vector<double>{0.25, 0.5, 1.0}));
    // The spread is scaled between its bounds: 0.01 + 0.75 * (0.03 - 0.01) = 0.025, the same at
    // each knot.
    EXPECT_THAT(functions.spread, Pointwise(DoubleNear(1e-12), std::vector<double>{0.025, 0.025, 0.025}));
    EXPECT_EQ(functions.offset, (std::vector<double>{0.002, 0.002, 0.002}));
    // Piecewise linear in mired between the knots, constant beyond them.
    EXPECT_DOUBLE_EQ(functions.weight_at(175.0), 0.375);
    // 325 is halfway between the knots at 250 and 400, so the weight is (0.5 + 1.0) / 2 = 0.75.
    EXPECT_DOUBLE_EQ(functions.weight_at(325.0), 0.75);
    EXPECT_EQ(functions.weight_at(50.0), 0.25);
    EXPECT_EQ(functions.weight_at(500.0), 1.0);
    // Values beyond the scale are held at the bounds.
    EXPECT_EQ(layout.functions({-1.0, 2.0, 0.0, 0.0}).weight, (std::vector<double>{0.0, 1.0, 0.0}));
}

TEST(ParameterLayout, RoughnessIsTheSumOfSquaredSecondDifferencesOfPerKnotValues) {
    TuneParameters parameters = three_knots();
    parameters.knots = 4;
    const ParameterLayout layout(parameters);
    // Weights 0, 1, 0, 0: second differences -2 and 1; the shared spread adds nothing.
    EXPECT_DOUBLE_EQ(layout.roughness({0.0, 1.0, 0.0, 0.0, 0.3}), 5.0);
    // Evenly rising weights have no second difference; the tolerance covers the rounding of
    // decimals such as 0.1.
    EXPECT_NEAR(layout.roughness({0.1, 0.2, 0.3, 0.4, 0.9}), 0.0, 1e-24);
}

TEST(PlaceSources, KeepsTheGivenSourcesFirstAndSpacesTheRestEvenlyInMired) {
    const ParameterLayout layout(three_knots());
    const host::CurveFunctions functions = layout.functions({0.0, 0.5, 1.0, 0.5});
    const host::WhitePointCurve curve({2500.0, 10000.0}, {0.8, 0.4}, {0.3, 0.7});
    host::LightSourceLists kept;
    kept.std = {0.0};
    kept.weight = {0.0};
    kept.wb_r = {0.3};
    kept.wb_b = {0.31};
    kept.illuminants = {"D65"};
    // Four sources from 400 down to 100 mired lie 100 apart: 400, 300, 200 and 100 mired are 2500,
    // 3333, 5000 and 10000 K.
    const host::LightSourceLists placed = host::place_sources(functions, curve, 2500.0, 10000.0, 4, kept);
    ASSERT_EQ(placed.illuminants.size(), 5u);
    EXPECT_EQ(placed.illuminants, (std::vector<std::string>{"D65", "2500K", "3333K", "5000K", "10000K"}));
    // A kept source retains its own colour, while its weight and std, both given as 0, are filled
    // in from the functions.
    EXPECT_EQ(placed.wb_r[0], 0.3);
    EXPECT_EQ(placed.wb_b[0], 0.31);
    // D65 at 6500 K is 153.8 mired: its weight from the knots at 100 and 250 mired.
    EXPECT_NEAR(placed.weight[0], 0.5 * (1e6 / 6500.0 - 100.0) / 150.0, 1e-12);
    // Index 1 is the 2500 K source at the 400 mired knot, index 4 the 10000 K source at 100 mired.
    EXPECT_EQ(placed.weight[1], 1.0);
    EXPECT_EQ(placed.weight[4], 0.0);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(placed.std[i], 0.02, 1e-15);
    }
    // Placed sources sit across the curve by the offset.
    const host::Chromaticity moved = curve.across(5000.0, 0.002);
    // Index 3 is the 5000 K source, as the kept D65 takes index 0.
    EXPECT_EQ(placed.wb_r[3], moved.r);
    EXPECT_EQ(placed.wb_b[3], moved.b);
}

TEST(PlaceSources, AnExtentReachesPastBothEndsOnTheExtrapolatedCurve) {
    const ParameterLayout layout(three_knots());
    const host::WhitePointCurve curve({2500.0, 10000.0}, {0.8, 0.4}, {0.3, 0.7});
    // 100 to 400 mired, 50 further at each end: 450 down to 50 mired in three even steps.
    const host::CurveFunctions functions = layout.functions(layout.start());
    // The span of 400 mired in three steps gives 450, 316.7, 183.3 and 50 mired; names carry the
    // rounded kelvin.
    const host::LightSourceLists placed = host::place_sources(functions, curve, 2500.0, 10000.0, 4, {}, 50.0);
    EXPECT_EQ(placed.illuminants, (std::vector<std::string>{"2222K", "3158K", "5455K", "20000K"}));
    const host::Chromaticity warm =
        curve.across(1e6 / 450.0, functions.offset_at(450.0), host::WhitePointCurve::Ends::extrapolated);
    EXPECT_EQ(placed.wb_r[0], warm.r);
    EXPECT_EQ(placed.wb_b[0], warm.b);
    // Red rises towards warm light, from 0.4 at 10000 K to 0.8 at 2500 K, so a source placed past
    // the warm end must exceed the red of that end.
    EXPECT_GT(placed.wb_r[0], curve.at(2500.0).r);
}

TEST(PlaceSources, RefusesAKeptSourceWithoutAColourTemperature) {
    const ParameterLayout layout(three_knots());
    host::LightSourceLists kept;
    kept.std = {0.0};
    kept.weight = {0.0};
    kept.wb_r = {0.3};
    kept.wb_b = {0.3};
    // The functions are read at a source's mired, and this name yields no temperature to derive it
    // from.
    kept.illuminants = {"office"};
    EXPECT_THROW(host::place_sources(layout.functions(layout.start()),
                                     host::WhitePointCurve({2500.0, 10000.0}, {0.8, 0.4}, {0.3, 0.7}), 2500.0,
                                     10000.0, 3, kept),
                 std::invalid_argument);
}

}  // namespace
