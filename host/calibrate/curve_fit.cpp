// The white-point curve fitted to grey-card shots: a smoothing spline in mired per ratio, its
// smoothing by leave-one-temperature-out, monotone over the measured range, outliers left out.
#include "calibrate/curve_fit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "base/statistics.h"
#include "run/colour_temperature.h"

namespace host::calibrate {

namespace {

// Smoothings tried, on mired scaled to 0..1: quarter decades over a range from practically
// interpolating to practically a straight line.
constexpr double smoothing_lowest = 1e-10;
constexpr int smoothing_steps = 69;
constexpr double smoothing_step = 1.7782794100389228;  // 10^(1/4)
// A better leave-one-out error must be better by this share to choose more smoothing, so
// that ties (three temperatures, where it cannot tell) keep the least.
constexpr double meaningful_improvement = 1e-9;
constexpr double robust_deviation_of_mad = 1.4826;
constexpr int most_outlier_rounds = 10;

std::string kelvin_text(double kelvin) { return std::to_string(std::lround(kelvin)) + " K"; }

// The shots of one ratio gathered per temperature, in ascending mired.
struct Gathered {
    std::vector<double> kelvin;
    WeightedPoints r_over_g;
    WeightedPoints b_over_g;
};

Gathered gather(const std::vector<Shot>& shots, const std::vector<bool>& left_out,
                const std::function<double(double)>& scaled) {
    std::map<double, std::vector<const Shot*>, std::greater<>> by_kelvin;  // descending kelvin: ascending mired
    for (std::size_t i = 0; i < shots.size(); ++i) {
        if (!left_out[i]) {
            by_kelvin[shots[i].kelvin].push_back(&shots[i]);
        }
    }
    Gathered gathered;
    for (const auto& [kelvin, at] : by_kelvin) {
        double r = 0.0;
        double b = 0.0;
        for (const Shot* shot : at) {
            r += shot->r_over_g;
            b += shot->b_over_g;
        }
        const double count = static_cast<double>(at.size());
        gathered.kelvin.push_back(kelvin);
        for (auto [points, sum] : {std::pair{&gathered.r_over_g, r}, std::pair{&gathered.b_over_g, b}}) {
            points->x.push_back(scaled(kelvin));
            points->y.push_back(sum / count);
            points->w.push_back(count);
        }
    }
    return gathered;
}

// +1 when the weighted straight line through the points rises, else -1.
int direction_of(const WeightedPoints& points) {
    double sw = 0.0, sx = 0.0, sy = 0.0;
    for (std::size_t i = 0; i < points.x.size(); ++i) {
        sw += points.w[i];
        sx += points.w[i] * points.x[i];
        sy += points.w[i] * points.y[i];
    }
    double sxy = 0.0;
    for (std::size_t i = 0; i < points.x.size(); ++i) {
        sxy += points.w[i] * (points.x[i] - sx / sw) * (points.y[i] - sy / sw);
    }
    return sxy >= 0.0 ? 1 : -1;
}

// The sum of weighted squared leave-one-out errors at the inner points: the curve is only used
// between its ends, so what decides is how well it predicts a temperature between two others.
double inner_held_out_error(const SmoothingSpline& spline, const WeightedPoints& points) {
    double error = 0.0;
    for (std::size_t i = 1; i + 1 < points.x.size(); ++i) {
        const double e = points.y[i] - spline.held_out()[i];
        error += points.w[i] * e * e;
    }
    return error;
}

// The spline of least leave-one-out error, smoothed further until it is monotone.
std::pair<SmoothingSpline, double> fit_ratio(const WeightedPoints& points) {
    std::vector<SmoothingSpline> tried;
    std::vector<double> smoothings;
    std::size_t best = 0;
    double best_error = INFINITY;
    double smoothing = smoothing_lowest;
    for (int step = 0; step < smoothing_steps; ++step, smoothing *= smoothing_step) {
        tried.emplace_back(points, smoothing);
        smoothings.push_back(smoothing);
        const double error = inner_held_out_error(tried.back(), points);
        if (error < best_error * (1.0 - meaningful_improvement)) {
            best_error = error;
            best = tried.size() - 1;
        }
    }
    const int direction = direction_of(points);
    const auto [low, high] = std::minmax_element(points.y.begin(), points.y.end());
    const double tolerance = 1e-9 * (*high - *low);
    for (std::size_t i = best; i < tried.size(); ++i) {
        if (tried[i].monotone(direction, tolerance)) {
            return {tried[i], smoothings[i]};
        }
    }
    return {tried.back(), smoothings.back()};
}

// Each shot's held-out residuals in robust deviations, the larger of the two ratios.
void mark_outliers(std::vector<ShotDistance>& distances) {
    if (distances.size() < least_shots_for_outliers) {
        return;
    }
    for (double ShotDistance::*residual : {&ShotDistance::held_out_r, &ShotDistance::held_out_b}) {
        std::vector<double> values;
        for (const ShotDistance& d : distances) {
            values.push_back(d.*residual);
        }
        const double centre = median(values);
        for (double& v : values) {
            v = std::abs(v - centre);
        }
        const double deviation = std::max(robust_deviation_of_mad * median(values), least_robust_deviation);
        for (ShotDistance& d : distances) {
            d.deviations = std::max(d.deviations, std::abs(d.*residual - centre) / deviation);
        }
    }
    for (ShotDistance& d : distances) {
        d.outlier = d.deviations > outlier_deviations;
    }
}

}  // namespace

void check_coverage(const std::vector<double>& kelvins, const CurveSpan& span) {
    const std::set<double> distinct(kelvins.begin(), kelvins.end());
    std::vector<std::string> missing;
    if (distinct.size() < 3) {
        missing.push_back("at least three distinct temperatures");
    }
    if (!(span.low_kelvin < usable_below_kelvin)) {
        missing.push_back("a shot below " + kelvin_text(usable_below_kelvin) + " (tungsten, halogen)");
    }
    if (!(span.high_kelvin > usable_above_kelvin)) {
        missing.push_back("a shot above " + kelvin_text(usable_above_kelvin) + " (daylight, shade)");
    }
    if (missing.empty()) {
        return;
    }
    std::string measured;
    for (const double kelvin : distinct) {
        measured += (measured.empty() ? "" : ", ") + kelvin_text(kelvin);
    }
    std::string text = "the shots give " + std::to_string(distinct.size()) + " distinct colour temperature" +
                       (distinct.size() == 1 ? "" : "s") + (measured.empty() ? "" : " (" + measured + ")") +
                       "; a usable curve needs ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    throw std::invalid_argument(text);
}

CurveFit::CurveFit(const std::vector<Shot>& shots) {
    std::vector<bool> left_out(shots.size(), false);
    for (int round = 0; round < most_outlier_rounds; ++round) {
        try {
            fit(shots, left_out);
        } catch (const std::invalid_argument& error) {
            if (round == 0) {
                throw;
            }
            const auto count = std::count(left_out.begin(), left_out.end(), true);
            throw std::invalid_argument("without its " + std::to_string(count) + " outlier" + (count == 1 ? "" : "s") +
                                        ", " + error.what());
        }
        distances_ = distances_of(shots, left_out);
        mark_outliers(distances_);
        std::vector<bool> outliers;
        for (const ShotDistance& d : distances_) {
            outliers.push_back(d.outlier);
        }
        if (outliers == left_out) {
            return;
        }
        left_out = outliers;
    }
    // The outliers still change: the last fit stands, with what it left out marked.
    for (std::size_t i = 0; i < shots.size(); ++i) {
        distances_[i].outlier = left_out[i];
    }
}

void CurveFit::fit(const std::vector<Shot>& shots, const std::vector<bool>& left_out) {
    std::vector<double> kept;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        if (!left_out[i]) {
            kept.push_back(shots[i].kelvin);
        }
    }
    check_coverage(kept, {0.0, INFINITY});
    const auto [low, high] = std::minmax_element(kept.begin(), kept.end());
    mired_low_ = mired_of_kelvin(*high);
    mired_span_ = mired_of_kelvin(*low) - mired_low_;
    const Gathered gathered = gather(shots, left_out, [this](double kelvin) { return scaled(kelvin); });
    measured_kelvin_.assign(gathered.kelvin.rbegin(), gathered.kelvin.rend());
    shots_at_.assign(gathered.r_over_g.w.rbegin(), gathered.r_over_g.w.rend());
    splines_.clear();
    auto [r_spline, r_smoothing] = fit_ratio(gathered.r_over_g);
    auto [b_spline, b_smoothing] = fit_ratio(gathered.b_over_g);
    splines_.push_back(std::move(r_spline));
    splines_.push_back(std::move(b_spline));
    r_smoothing_ = r_smoothing;
    b_smoothing_ = b_smoothing;
}

std::vector<ShotDistance> CurveFit::distances_of(const std::vector<Shot>& shots,
                                                 const std::vector<bool>& left_out) const {
    // measured_kelvin_ ascends, the splines' knots ascend in mired: knot k is temperature n - 1 - k.
    const std::size_t n = measured_kelvin_.size();
    std::vector<ShotDistance> distances;
    for (std::size_t s = 0; s < shots.size(); ++s) {
        const Shot& shot = shots[s];
        ShotDistance d;
        d.fit_r_over_g = r_over_g(shot.kelvin);
        d.fit_b_over_g = b_over_g(shot.kelvin);
        d.held_out_r = shot.r_over_g - d.fit_r_over_g;  // a shot the fit left out: the curve is fitted without it
        d.held_out_b = shot.b_over_g - d.fit_b_over_g;
        const auto found = std::lower_bound(measured_kelvin_.begin(), measured_kelvin_.end(), shot.kelvin);
        const auto index = static_cast<std::size_t>(found - measured_kelvin_.begin());
        if (!left_out[s] && found != measured_kelvin_.end() && *found == shot.kelvin) {
            const std::size_t knot = n - 1 - index;
            const double count = shots_at_[index];
            if (count > 1.0) {
                // One of several shots there: its share of the leverage of their mean.
                d.held_out_r /= 1.0 - splines_[0].leverage()[knot] / count;
                d.held_out_b /= 1.0 - splines_[1].leverage()[knot] / count;
            } else if (index > 0 && index + 1 < n) {
                // Alone at its temperature: the curve through the others there.
                d.held_out_r = shot.r_over_g - splines_[0].held_out()[knot];
                d.held_out_b = shot.b_over_g - splines_[1].held_out()[knot];
            }
        }
        distances.push_back(d);
    }
    return distances;
}

double CurveFit::scaled(double kelvin) const { return (mired_of_kelvin(kelvin) - mired_low_) / mired_span_; }

double CurveFit::r_over_g(double kelvin) const { return splines_[0].value(scaled(kelvin)); }
double CurveFit::b_over_g(double kelvin) const { return splines_[1].value(scaled(kelvin)); }

std::size_t CurveFit::outliers() const {
    return static_cast<std::size_t>(
        std::count_if(distances_.begin(), distances_.end(), [](const ShotDistance& d) { return d.outlier; }));
}

}  // namespace host::calibrate
