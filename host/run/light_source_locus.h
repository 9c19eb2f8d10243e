// The colour-temperature locus of a white-balance configuration's light sources, and the colour temperature of gains on it.
#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "lumenta/well_known_types.h"
#include "run/colour_temperature.h"

namespace host {

// The light-source sets "indoor" and "outdoor" of `config` (objects with "illuminants",
// "wb_r", "wb_b") together as one locus: each source with the colour temperature of its
// "ct" entry, or of its name (kelvin_of_light_name); sources with neither are left out.
// Removes each set's "ct", which is the host's and not the block's. "ct", when given, is a
// list as long as "illuminants" of numbers above 0 (kelvin) or null (the name's). Throws
// std::invalid_argument naming "<set>.ct" when it is not. Sets or lists of other kinds are
// left for the block to refuse.
ColourTemperatureLocus take_light_source_locus(nlohmann::json& config);

// The colour temperature of the illuminant that `gains` neutralise, (1/r, 1/g, 1/b); empty
// when a gain is not finite and above 0 or the locus is empty.
std::optional<ColourTemperatureEstimate> gains_colour_temperature(const awb_gains& gains,
                                                                  const ColourTemperatureLocus& locus);

}  // namespace host
