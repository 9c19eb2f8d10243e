// The smoothing spline against a naive refit: leave-one-out predictions, its limits, monotony.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "calibrate/smoothing_spline.h"

namespace {

using host::calibrate::SmoothingSpline;
using host::calibrate::WeightedPoints;

// Noisy samples of a bent rising curve at uneven x, with uneven weights.
WeightedPoints bent_points() {
    // The x values rise strictly and span 0 to 1, so 0.0 and 1.0 are the end points that other
    // tests evaluate at or beyond.
    WeightedPoints points;
    const double x[] = {0.0, 0.07, 0.2, 0.26, 0.41, 0.55, 0.6, 0.78, 0.9, 1.0};
    const double noise[] = {0.004, -0.006, 0.002, 0.007, -0.003, -0.005, 0.006, -0.002, 0.003, -0.004};
    for (int i = 0; i < 10; ++i) {
        points.x.push_back(x[i]);
        points.y.push_back(0.4 + 0.3 * x[i] + 0.2 * x[i] * x[i] + noise[i]);
        // The weights run 1, 2, 3, 1, 2, 3 and so on; index 4 gives 1 + 4 % 3 = 2. Unequal weights
        // make a spline that ignores them fail.
        points.w.push_back(1.0 + i % 3);
    }
    return points;
}

// Copies the points in their order, so the x values still rise and the result can be fitted. An
// index past the end leaves out nothing.
WeightedPoints without(const WeightedPoints& points, std::size_t left_out) {
    WeightedPoints rest;
    for (std::size_t i = 0; i < points.x.size(); ++i) {
        if (i != left_out) {
            rest.x.push_back(points.x[i]);
            rest.y.push_back(points.y[i]);
            rest.w.push_back(points.w[i]);
        }
    }
    return rest;
}

TEST(SmoothingSpline, HeldOutPredictionsAreThoseOfTheSplineRefittedWithoutThePoint) {
    const WeightedPoints points = bent_points();
    for (const double smoothing : {0.0, 1e-6, 1e-3, 1.0}) {
        const SmoothingSpline spline(points, smoothing);
        for (std::size_t i = 0; i < points.x.size(); ++i) {
            const SmoothingSpline refit(without(points, i), smoothing);
            // For the first and last point the refit is evaluated outside its own range: without x
            // = 0 it begins at 0.07. These two cases therefore also depend on the straight
            // continuation beyond the ends.
            EXPECT_NEAR(spline.held_out()[i], refit.value(points.x[i]), 1e-9) << "smoothing " << smoothing << ", point " << i;
        }
    }
}

TEST(SmoothingSpline, LeverageIsHowFarAPointsValueMovesTheSplineThere) {
    const WeightedPoints points = bent_points();
    for (const double smoothing : {1e-6, 1e-3, 1.0}) {
        const SmoothingSpline spline(points, smoothing);
        for (std::size_t i = 0; i < points.x.size(); ++i) {
            WeightedPoints moved = points;
            // The fitted values are linear in the y values, so the difference quotient is the
            // derivative up to rounding, whatever the step. No smaller step is needed.
            moved.y[i] += 1e-3;
            const double change = SmoothingSpline(moved, smoothing).value(points.x[i]) - spline.value(points.x[i]);
            EXPECT_NEAR(spline.leverage()[i], change / 1e-3, 1e-7) << "smoothing " << smoothing << ", point " << i;
        }
    }
}

TEST(SmoothingSpline, NoSmoothingInterpolatesAndMuchSmoothingGivesTheWeightedLine) {
    const WeightedPoints points = bent_points();
    const SmoothingSpline interpolating(points, 0.0);
    for (std::size_t i = 0; i < points.x.size(); ++i) {
        EXPECT_NEAR(interpolating.value(points.x[i]), points.y[i], 1e-12);
    }
    // The weighted least-squares line, worked out here.
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < points.x.size(); ++i) {
        sw += points.w[i];
        sx += points.w[i] * points.x[i];
        sy += points.w[i] * points.y[i];
        sxx += points.w[i] * points.x[i] * points.x[i];
        sxy += points.w[i] * points.x[i] * points.y[i];
    }
    // Slope and offset solve the two normal equations, sw * offset + sx * slope = sy and sx *
    // offset + sxx * slope = sxy.
    const double slope = (sw * sxy - sx * sy) / (sw * sxx - sx * sx);
    const double offset = (sy - slope * sx) / sw;
    const SmoothingSpline stiff(points, 1e9);
    // -0.2 and 1.5 lie outside the points, so the line must hold there as well.
    for (const double x : {-0.2, 0.0, 0.33, 1.0, 1.5}) {
        EXPECT_NEAR(stiff.value(x), offset + slope * x, 1e-6) << x;
        EXPECT_NEAR(stiff.slope(x), slope, 1e-6) << x;
    }
}

TEST(SmoothingSpline, GoesOnStraightBeyondItsEnds) {
    const SmoothingSpline spline(bent_points(), 1e-4);
    const double end_slope = spline.slope(1.0);
    EXPECT_NEAR(spline.value(1.3) - spline.value(1.0), 0.3 * end_slope, 1e-12);
    EXPECT_NEAR(spline.slope(2.0), end_slope, 1e-12);
}

TEST(SmoothingSpline, TellsWhetherItIsMonotone) {
    WeightedPoints points = bent_points();
    EXPECT_TRUE(SmoothingSpline(points, 1e-3).monotone(+1, 0.0));
    EXPECT_FALSE(SmoothingSpline(points, 1e-3).monotone(-1, 0.0));
    // Point 5 at x = 0.55 rises from 0.6205 to 0.7205, while point 6 at x = 0.6 stays at 0.658. A
    // curve through both has to fall by 0.0625 between them.
    points.y[5] += 0.1;  // a bump that an interpolating spline must come down from
    EXPECT_FALSE(SmoothingSpline(points, 0.0).monotone(+1, 0.0));
    // This much smoothing leaves nearly a straight line, which the bump tilts but cannot bend
    // downwards.
    EXPECT_TRUE(SmoothingSpline(points, 1e3).monotone(+1, 0.0));
}

TEST(SmoothingSpline, RefusesPointsItCannotFit) {
    WeightedPoints two{{0.0, 1.0}, {1.0, 2.0}, {1.0, 1.0}};
    EXPECT_THROW(SmoothingSpline(two, 1.0), std::invalid_argument);
    // x = 0.5 occurs twice: equal neighbours are refused too, not just falling ones.
    WeightedPoints unordered{{0.0, 0.5, 0.5}, {1.0, 2.0, 3.0}, {1.0, 1.0, 1.0}};
    EXPECT_THROW(SmoothingSpline(unordered, 1.0), std::invalid_argument);
    WeightedPoints weightless{{0.0, 0.5, 1.0}, {1.0, 2.0, 3.0}, {1.0, 0.0, 1.0}};
    EXPECT_THROW(SmoothingSpline(weightless, 1.0), std::invalid_argument);
    EXPECT_THROW(SmoothingSpline(bent_points(), -1.0), std::invalid_argument);
    // NaN compares false with every number, so a plain test for a negative value would not catch
    // it.
    EXPECT_THROW(SmoothingSpline(bent_points(), NAN), std::invalid_argument);
}

}  // namespace
