// The knots of a fitted white-point curve as curve.json holds them, and that file's content.
#pragma once

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "calibrate/curve_fit.h"

namespace host::calibrate {

// Knots lie at most this far apart, so that the readers' straight lines in kelvin between
// them follow the smooth curve closely (well under 0.001 in R/G and B/G).
inline constexpr double knot_step_mired = 5.0;

struct CurveKnots {
    std::vector<double> kelvin;  // ascending
    std::vector<double> r_over_g;
    std::vector<double> b_over_g;
    std::vector<bool> extrapolated;  // beyond the measured temperatures
};

// Knots at the measured temperatures and at even steps in mired between them, at most
// knot_step_mired apart; with `extend`, on beyond the measured ends to its temperatures (the
// curve continued as a straight line in mired). Ratios are rounded to six decimals, the knots
// between measured temperatures to 0.01 K. Throws std::invalid_argument when an
// extension would take a ratio to 0 or below.
CurveKnots curve_knots(const CurveFit& fit, const std::optional<CurveSpan>& extend);

// curve.json: "ct", "r_over_g", "b_over_g" (what every curve reader reads), then
// "extrapolated" (per knot), "measured_ct" (the lowest and the highest measured temperature)
// and "fit" (how it was made).
nlohmann::ordered_json curve_json(const CurveKnots& knots, const CurveFit& fit);

}  // namespace host::calibrate
