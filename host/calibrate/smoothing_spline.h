// A natural cubic smoothing spline of one variable, with its leave-one-out predictions.
#pragma once

#include <vector>

namespace host::calibrate {

// Points of one variable: strictly ascending x, each with a value and a weight above 0.
struct WeightedPoints {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> w;
};

// The natural cubic spline f with knots at the points' x that minimises
// sum w_i (y_i - f(x_i))^2 + smoothing * integral of f''^2: a smoothing of 0 interpolates,
// a large one tends to the weighted straight line. Linear beyond the end knots.
class SmoothingSpline {
public:
    // Throws std::invalid_argument unless there are at least three points, x strictly
    // ascending and finite, y finite, w finite and above 0, and smoothing finite and >= 0.
    SmoothingSpline(const WeightedPoints& points, double smoothing);

    double value(double x) const;
    double slope(double x) const;

    // For each point, the value at its x of the spline fitted to the other points with the
    // same smoothing (exact, from the fit's hat matrix).
    const std::vector<double>& held_out() const { return held_out_; }
    // For each point, how much its value moves the spline there (the hat matrix's diagonal).
    const std::vector<double>& leverage() const { return leverage_; }

    // Whether the slope never has the opposite sign of `direction` (+1 rising, -1 falling)
    // between the first and the last knot; a slope within `tolerance` of 0 counts as either.
    bool monotone(int direction, double tolerance) const;

private:
    std::vector<double> x_;
    std::vector<double> values_;  // the spline at each knot
    std::vector<double> second_;  // its second derivative at each knot, 0 at both ends
    std::vector<double> held_out_;
    std::vector<double> leverage_;
};

}  // namespace host::calibrate
