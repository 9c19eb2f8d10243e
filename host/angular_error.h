// Angular error of white-balance gains against the true illuminant of a frame.
#pragma once

#include <array>
#include <optional>

#include "lumenta/well_known_types.h"

namespace host {

// The angle in degrees between the illuminant that `gains` neutralise, (1/r, 1/g, 1/b), and
// `truth_rgb`. Empty when it is undefined: a gain that is not finite and above 0, or a true
// colour that is not finite, negative somewhere or zero.
std::optional<double> angular_error_deg(const awb_gains& gains, const std::array<double, 3>& truth_rgb);

}  // namespace host
