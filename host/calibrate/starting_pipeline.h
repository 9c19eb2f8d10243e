// A starting pipeline for a new sensor: one AWB block whose light sources lie on its curve.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/white_point_curve.h"

namespace host::calibrate {

// Every source's spread ("std", unit scale) and weight in the starting tuning.
inline constexpr double starting_spread = 0.02;
inline constexpr double starting_weight = 1.0;
// The indoor set reaches from the warm end of the curve up to this temperature.
inline constexpr double indoor_highest_kelvin = 4500.0;

struct StartingPipeline {
    nlohmann::ordered_json pipeline;  // {"blocks": [the AWB block "awb"], "connections": []}
    std::vector<std::string> notes;   // fixed-mode sources placed at an end of a shorter curve
};

// The outdoor set holds the five fixed-mode sources on the curve at their temperatures, then
// sources evenly in mired over the whole curve; the indoor set the same from the warm end to
// indoor_highest_kelvin. Each set has as few sources as keep neighbours at most one spread
// apart in the analyzer's distance plane. Every other key has the value of the shared
// starting tunings: stills stand on their own (half-times 0), no noise compensation.
StartingPipeline starting_pipeline(const WhitePointCurve& curve);

}  // namespace host::calibrate
