// Angular error of white-balance gains against the true illuminant of a frame.
#include "run/angular_error.h"

#include <cmath>

namespace host {

namespace {

constexpr double pi = 3.14159265358979323846;

bool usable_gain(float gain) { return std::isfinite(gain) && gain > 0.0f; }

bool usable_colour(const std::array<double, 3>& colour) {
    for (const double component : colour) {
        if (!std::isfinite(component) || component < 0.0) {
            return false;
        }
    }
    return colour[0] != 0.0 || colour[1] != 0.0 || colour[2] != 0.0;
}

}  // namespace

bool usable_gains(const awb_gains& gains) { return usable_gain(gains.r) && usable_gain(gains.g) && usable_gain(gains.b); }

std::optional<double> angular_error_deg(const awb_gains& gains, const std::array<double, 3>& truth_rgb) {
    if (!usable_gains(gains)) {
        return std::nullopt;
    }
    return colour_angle_deg({1.0 / gains.r, 1.0 / gains.g, 1.0 / gains.b}, truth_rgb);
}

std::optional<double> colour_angle_deg(const std::array<double, 3>& estimate, const std::array<double, 3>& truth) {
    if (!usable_colour(estimate) || !usable_colour(truth)) {
        return std::nullopt;
    }
    // atan2 of |a x b| and a . b stays accurate for small angles, where acos does not.
    const double cross_x = estimate[1] * truth[2] - estimate[2] * truth[1];
    const double cross_y = estimate[2] * truth[0] - estimate[0] * truth[2];
    const double cross_z = estimate[0] * truth[1] - estimate[1] * truth[0];
    const double dot = estimate[0] * truth[0] + estimate[1] * truth[1] + estimate[2] * truth[2];
    const double cross = std::sqrt(cross_x * cross_x + cross_y * cross_y + cross_z * cross_z);
    return std::atan2(cross, dot) * 180.0 / pi;
}

}  // namespace host
