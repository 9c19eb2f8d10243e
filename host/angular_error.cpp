// Angular error of white-balance gains against the true illuminant of a frame.
#include "angular_error.h"

#include <cmath>

namespace host {

namespace {

constexpr double pi = 3.14159265358979323846;

bool usable_gain(float gain) { return std::isfinite(gain) && gain > 0.0f; }

}  // namespace

std::optional<double> angular_error_deg(const awb_gains& gains, const std::array<double, 3>& truth_rgb) {
    if (!usable_gain(gains.r) || !usable_gain(gains.g) || !usable_gain(gains.b)) {
        return std::nullopt;
    }
    for (const double component : truth_rgb) {
        if (!std::isfinite(component) || component < 0.0) {
            return std::nullopt;
        }
    }
    if (truth_rgb[0] == 0.0 && truth_rgb[1] == 0.0 && truth_rgb[2] == 0.0) {
        return std::nullopt;
    }
    const std::array<double, 3> neutralised = {1.0 / gains.r, 1.0 / gains.g, 1.0 / gains.b};
    const std::array<double, 3>& truth = truth_rgb;
    // atan2 of |a x b| and a . b stays accurate for small angles, where acos does not.
    const double cross_x = neutralised[1] * truth[2] - neutralised[2] * truth[1];
    const double cross_y = neutralised[2] * truth[0] - neutralised[0] * truth[2];
    const double cross_z = neutralised[0] * truth[1] - neutralised[1] * truth[0];
    const double dot = neutralised[0] * truth[0] + neutralised[1] * truth[1] + neutralised[2] * truth[2];
    const double cross = std::sqrt(cross_x * cross_x + cross_y * cross_y + cross_z * cross_z);
    return std::atan2(cross, dot) * 180.0 / pi;
}

}  // namespace host
