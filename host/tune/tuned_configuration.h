// The tuned configuration of an AWB block: its starting configuration with the light-source
// sets that the fitted functions give along the sensor's curve.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "base/light_set.h"
#include "base/white_point_curve.h"
#include "tune/source_model.h"
#include "tune/tune_parameters.h"

namespace host {

// The names the fixed white-balance modes look up in the outdoor set.
constexpr const char* fixed_mode_sources[] = {"D55", "D65", "3000K", "F11", "F12"};

// One light-source set as the "indoor" or "outdoor" object of an AWB configuration.
nlohmann::json light_set_json(const LightSourceLists& lists);

// `start` (the block's configuration object) with its fitted sets replaced, everything else
// as it was. The outdoor set keeps its first source of each fixed-mode name where it was and
// then holds `parameters.sources` sources over the whole curve and the first extent of
// `parameters.extend_mired` past its ends; the indoor set, when fitted,
// spans the temperatures its starting sources are named by (the curve where they name none)
// with a share of the sources in proportion. Throws std::invalid_argument naming the set when
// the starting configuration lacks it or a fixed-mode source.
nlohmann::json tuned_configuration(const nlohmann::json& start, const CurveFunctions& functions,
                                   const WhitePointCurve& curve, const TuneParameters& parameters);

// The mode that judges with `set`: "auto_indoor" or "auto_outdoor".
const char* auto_mode_of(LightSet set);

// `config` (the block's configuration object) with the set `set` replaced by
// `parameters.sources` sources over the whole curve that reach `extend_mired` past its ends,
// the outdoor set's fixed-mode sources first, as tuned_configuration keeps them.
void replace_light_set(nlohmann::json& config, LightSet set, const CurveFunctions& functions,
                       const WhitePointCurve& curve, const TuneParameters& parameters, double extend_mired);

}  // namespace host
