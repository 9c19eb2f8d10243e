// Angular error of white-balance gains against the true illuminant of a frame.
#pragma once

#include <array>
#include <optional>

#include "lumenta/well_known_types.h"

namespace host {

// True when every gain is finite and above 0.
bool usable_gains(const awb_gains& gains);

// The angle in degrees between the illuminant that `gains` neutralise, (1/r, 1/g, 1/b), and
// `truth_rgb`. Empty when it is undefined: a gain that is not finite and above 0, or a true
// colour that is not finite, negative somewhere or zero.
std::optional<double> angular_error_deg(const awb_gains& gains, const std::array<double, 3>& truth_rgb);

// The angle in degrees between two colours; empty when either is not finite, negative
// somewhere or zero.
std::optional<double> colour_angle_deg(const std::array<double, 3>& estimate, const std::array<double, 3>& truth);

}  // namespace host
