// The white-point curve fitted to grey-card shots: r/g and b/g as smooth functions of mired,
// with each shot's distance from it and the outliers left out of it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "calibrate/smoothing_spline.h"

namespace host::calibrate {

// One shot of a grey card: the light's colour temperature and the card's R/G and B/G.
struct Shot {
    double kelvin = 0.0;
    double r_over_g = 0.0;
    double b_over_g = 0.0;
    std::string where;  // "file:line", for the messages and the table
};

// How far a shot lies from the curve at its colour temperature.
struct ShotDistance {
    double fit_r_over_g = 0.0;  // the curve at the shot's temperature
    double fit_b_over_g = 0.0;
    // The shot minus the curve fitted without it (for a shot alone at the warmest or the
    // coolest temperature, where that would be extrapolated, minus the curve).
    double held_out_r = 0.0;
    double held_out_b = 0.0;
    double deviations = 0.0;    // the larger of the two held-out residuals, in robust deviations
    bool outlier = false;       // more than outlier_deviations: left out of the fit
};

// A shot is an outlier beyond this many robust deviations (1.4826 times the median absolute
// deviation of the held-out residuals, per ratio) ...
inline constexpr double outlier_deviations = 3.0;
// ... where a robust deviation is at least this much of R/G or B/G: shots that lie exactly on
// a curve with kinks would otherwise make its kinks outliers.
inline constexpr double least_robust_deviation = 0.005;
// Outliers are looked for among at least this many shots.
inline constexpr std::size_t least_shots_for_outliers = 5;

// The colour temperatures of lights, from candle flame to clear blue sky and beyond; a shot
// or an extension outside them is refused.
inline constexpr double lowest_light_kelvin = 1000.0;
inline constexpr double highest_light_kelvin = 100000.0;

// A usable curve reaches below this temperature (tungsten) ...
inline constexpr double usable_below_kelvin = 3500.0;
// ... and above this one (daylight).
inline constexpr double usable_above_kelvin = 5500.0;

// The kelvin range the curve will span: the measured one, widened by an extension.
struct CurveSpan {
    double low_kelvin;
    double high_kelvin;
};

// Throws std::invalid_argument saying what is missing when `kelvins` (the temperatures of the
// shots, any order, repeats allowed) hold fewer than three distinct temperatures, or when
// `span` reaches neither below usable_below_kelvin nor above usable_above_kelvin.
void check_coverage(const std::vector<double>& kelvins, const CurveSpan& span);

class CurveFit {
public:
    // Fits both ratios to the shots (a natural cubic smoothing spline in mired each, its
    // smoothing chosen by leave-one-temperature-out over the inner temperatures and raised
    // until the spline is monotone over the measured range), leaving out outliers until they
    // no longer change. Throws std::invalid_argument (check_coverage's text) when the shots, or
    // those that are not outliers, give fewer than three distinct temperatures.
    explicit CurveFit(const std::vector<Shot>& shots);

    double r_over_g(double kelvin) const;
    double b_over_g(double kelvin) const;

    // The distinct temperatures of the shots in the fit, ascending.
    const std::vector<double>& measured_kelvin() const { return measured_kelvin_; }
    const std::vector<ShotDistance>& distances() const { return distances_; }
    // The smoothing of each ratio's spline, with mired scaled to 0..1 over the measured range.
    double r_smoothing() const { return r_smoothing_; }
    double b_smoothing() const { return b_smoothing_; }
    std::size_t outliers() const;

private:
    double scaled(double kelvin) const;
    void fit(const std::vector<Shot>& shots, const std::vector<bool>& left_out);
    std::vector<ShotDistance> distances_of(const std::vector<Shot>& shots, const std::vector<bool>& left_out) const;

    std::vector<double> measured_kelvin_;
    double mired_low_ = 0.0;
    double mired_span_ = 1.0;
    std::vector<SmoothingSpline> splines_;  // r/g, then b/g
    double r_smoothing_ = 0.0;
    double b_smoothing_ = 0.0;
    std::vector<double> shots_at_;  // shots in the fit at each measured temperature
    std::vector<ShotDistance> distances_;
};

}  // namespace host::calibrate
