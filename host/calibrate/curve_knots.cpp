// The knots of a fitted white-point curve as curve.json holds them, and that file's content.
#include "calibrate/curve_knots.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "run/colour_temperature.h"

namespace host::calibrate {

namespace {

// Samples a fitted curve at chosen temperatures and lays the result out as JSON. curve_knots goes
// from low to high kelvin: an optional extension below, the measured temperatures with
// steps_between filling each gap, then an optional extension above. Each temperature passes
// through add_knot, which evaluates the fit, refuses ratios that are not positive and rounds. The
// four vectors of CurveKnots grow together, so one index means the same knot in all of them.
double six_decimals(double value) { return std::round(value * 1e6) / 1e6; }

void add_knot(CurveKnots& knots, const CurveFit& fit, double kelvin, bool extrapolated) {
    const double r = fit.r_over_g(kelvin);
    const double b = fit.b_over_g(kelvin);
    // Negated so that a NaN ratio is refused as well as a zero or negative one.
    if (!(r > 0.0 && b > 0.0)) {
        throw std::invalid_argument("extended to " + std::to_string(std::lround(kelvin)) +
                                    " K the curve's R/G or B/G falls to 0 or below: extend it less far");
    }
    knots.kelvin.push_back(kelvin);
    knots.r_over_g.push_back(six_decimals(r));
    knots.b_over_g.push_back(six_decimals(b));
    knots.extrapolated.push_back(extrapolated);
}

// Knots strictly between `from` and `to` kelvin, evenly in mired, rounded to 0.01 K and still at
// most knot_step_mired apart (the rounding moves a knot by less than 0.01 mired above 700 K).
std::vector<double> steps_between(double from, double to) {
    // Two neighbouring knots may each move by up to 0.01 mired, so the steps are planned at 4.98
    // mired. From 5000 K to 4000 K (200 to 250 mired) the span is 50, which gives 11 steps and 10
    // knots between.
    constexpr double rounding_margin = 0.02;
    const double span = std::abs(mired_of_kelvin(from) - mired_of_kelvin(to));
    const auto steps = static_cast<int>(std::ceil(span / (knot_step_mired - rounding_margin)));
    std::vector<double> between;
    for (int i = 1; i < steps; ++i) {
        const double mired = mired_of_kelvin(from) + (mired_of_kelvin(to) - mired_of_kelvin(from)) * i / steps;
        const double kelvin = std::round(1e8 / mired) / 100.0;
        // The product is positive only strictly between the ends, whether `to` is above or below
        // `from`. Knots that rounding puts on an end or on the previous knot are dropped, so no
        // temperature repeats.
        if ((kelvin - from) * (to - kelvin) > 0.0 && (between.empty() || kelvin != between.back())) {
            between.push_back(kelvin);
        }
    }
    return between;
}

// From `from` (a measured end, not included) on to `to`, included.
void add_extension(CurveKnots& knots, const CurveFit& fit, double from, double to) {
    for (const double kelvin : steps_between(from, to)) {
        add_knot(knots, fit, kelvin, true);
    }
    add_knot(knots, fit, to, true);
}

}  // namespace

CurveKnots curve_knots(const CurveFit& fit, const std::optional<CurveSpan>& extend) {
    const std::vector<double>& measured = fit.measured_kelvin();
    CurveKnots knots;
    if (extend && extend->low_kelvin < measured.front()) {
        // This extension runs downwards from the lowest measured temperature, so it is collected
        // apart and copied in reverse to keep `knots` ascending.
        CurveKnots below;
        add_extension(below, fit, measured.front(), extend->low_kelvin);
        for (std::size_t i = below.kelvin.size(); i-- > 0;) {
            knots.kelvin.push_back(below.kelvin[i]);
            knots.r_over_g.push_back(below.r_over_g[i]);
            knots.b_over_g.push_back(below.b_over_g[i]);
            knots.extrapolated.push_back(true);
        }
    }
    for (std::size_t i = 0; i < measured.size(); ++i) {
        if (i > 0) {
            for (const double kelvin : steps_between(measured[i - 1], measured[i])) {
                add_knot(knots, fit, kelvin, false);
            }
        }
        add_knot(knots, fit, measured[i], false);
    }
    if (extend && extend->high_kelvin > measured.back()) {
        add_extension(knots, fit, measured.back(), extend->high_kelvin);
    }
    return knots;
}

nlohmann::ordered_json curve_json(const CurveKnots& knots, const CurveFit& fit) {
    // ordered_json keeps the keys in the order written here. The two bare numbers of "measured_ct"
    // become an array, since only lists of string-keyed pairs become objects.
    return {{"ct", knots.kelvin},
            {"r_over_g", knots.r_over_g},
            {"b_over_g", knots.b_over_g},
            {"extrapolated", knots.extrapolated},
            {"measured_ct", {fit.measured_kelvin().front(), fit.measured_kelvin().back()}},
            {"fit",
             {{"method", "natural cubic smoothing spline of each ratio in mired, smoothing by leave-one-out"},
              {"smoothing", {{"r_over_g", fit.r_smoothing()}, {"b_over_g", fit.b_smoothing()}}},
              {"shots", fit.distances().size()},
              {"outliers", fit.outliers()}}}};
}

}  // namespace host::calibrate
