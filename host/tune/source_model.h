// The fitted light sources as functions of colour temperature: the parameter vector, the
// functions it gives, and the sources placed along a sensor's white-point curve.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/white_point_curve.h"
#include "tune/tune_parameters.h"

namespace host {

// Weight, spread and offset at each knot; piecewise linear in mired between the knots and
// constant beyond the first and the last.
struct CurveFunctions {
    std::vector<double> knot_mired;  // ascending
    std::vector<double> weight;
    std::vector<double> spread;
    std::vector<double> offset;

    double weight_at(double mired) const;
    double spread_at(double mired) const;
    double offset_at(double mired) const;
};

// The parameters an optimiser sees: each fitted value scaled to 0..1 between its bounds, the
// weights first, then the spreads, then the offsets.
class ParameterLayout {
public:
    explicit ParameterLayout(const TuneParameters& parameters);

    std::size_t size() const { return weight_count_ + spread_count_ + offset_count_; }
    // The start values, scaled.
    std::vector<double> start() const;
    CurveFunctions functions(const std::vector<double>& scaled) const;
    // The sum of squared second differences over the knots of every function fitted per knot.
    double roughness(const std::vector<double>& scaled) const;

private:
    std::vector<double> values(const FittedFunction& function, const std::vector<double>& scaled,
                               std::size_t first, std::size_t count) const;

    TuneParameters parameters_;
    std::size_t weight_count_;
    std::size_t spread_count_;
    std::size_t offset_count_;
};

// One light-source set as the AWB's configuration holds it.
struct LightSourceLists {
    std::vector<double> std;
    std::vector<double> weight;
    std::vector<double> wb_r;
    std::vector<double> wb_b;
    std::vector<std::string> illuminants;
};

// `kept` (sources that keep their chromaticity, each named by a colour temperature),
// followed by `count` sources evenly in mired from `ct_low` to `ct_high` kelvin, reaching
// `extend_mired` further at both ends (on the curve extrapolated in mired), across the curve
// by the offset and named by their temperature ("4350K"); every source takes its weight and
// spread from `functions` at its temperature. Throws std::invalid_argument when a kept
// source's name gives no colour temperature.
LightSourceLists place_sources(const CurveFunctions& functions, const WhitePointCurve& curve, double ct_low,
                               double ct_high, std::size_t count, const LightSourceLists& kept,
                               double extend_mired = 0.0);

}  // namespace host
