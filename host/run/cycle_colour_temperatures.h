// The colour temperature of the gains each white-balance block wrote in a cycle, for its output line.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "run/colour_temperature.h"
#include "run/stage_recorder.h"

namespace host {

// The current locus of each block's light sources, by block name.
using LociByBlock = std::unordered_map<std::string, ColourTemperatureLocus>;

// "block.port" -> {"kelvin", "distance"} for each awb_gains out-port in `written` whose block
// has a non-empty locus and whose gains are usable; an empty object when there is none.
nlohmann::ordered_json cycle_colour_temperatures(const std::vector<StageRecorder::Written>& written,
                                                 const LociByBlock& loci);

}  // namespace host
