// The synthetic camera: its light sources, the surfaces of its scenes and its sensor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/chromaticity.h"
#include "base/light_set.h"

namespace host {

// A linear value per raw channel of the camera.
struct Rgb {
    double r;
    double g;
    double b;
};

Chromaticity chromaticity(const Rgb& rgb);

// One light source as this camera sees it, and its place in the white balance tuning.
struct LightSource {
    std::string name;
    Rgb raw;                // raw response of the camera to the light, green 1
    double spread;          // spread ("std") of the light source in the tuning, unit scale
    double indoor_weight;   // peak likelihood in the indoor set; 0: not in the set
    double outdoor_weight;  // peak likelihood in the outdoor set; 0: not in the set
};

// The camera's light-source table, from the warmest to the coolest light.
const std::vector<LightSource>& light_sources();

// The light source named `name`; throws std::invalid_argument listing the known names.
const LightSource& find_light_source(const std::string& name);

// One light-source set of the white balance tuning, as the "indoor" or "outdoor" subtree of
// an AWB configuration: "illuminants", "wb_r", "wb_b", "std" and "weight".
nlohmann::ordered_json awb_light_set(LightSet set);

// A surface and its reflectance per raw channel.
struct Surface {
    std::string name;
    Rgb reflectance;
};

// The 24 patches of the colour chart, row by row (6 columns, 4 rows); the last row is the
// neutral series from white to black.
const std::vector<Surface>& chart_patches();

// Reflectances of natural and man-made surfaces that fill the scene around the chart.
const std::vector<Surface>& natural_surfaces();

// The chart patch that block (column, row) of a width x height statistics grid shows, or none.
// The chart sits in the middle of the grid; each patch covers width/16 x height/12 blocks (at
// least one), and a grid smaller than 6 x 4 blocks has no chart.
std::optional<std::size_t> chart_patch_at(unsigned column, unsigned row, unsigned width, unsigned height);

// The raw sensor: noise variance (in raw units squared) = noise_slope * signal + noise_floor^2,
// with the signal in raw units above black_level; pixel values are clipped to
// [black_level, white_level].
struct SensorModel {
    double noise_slope;
    double noise_floor;
    double black_level;
    std::int32_t white_level;
};

// A 12-bit sensor with a black level of 256 and a full well of about 9600 electrons.
inline constexpr SensorModel default_sensor{0.4, 2.5, 256.0, 4095};

}  // namespace host
