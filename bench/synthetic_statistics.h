// Deterministic synthetic inputs of the benchmarks: light sources, block statistics, weight maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lumenta/well_known_types.h"

namespace bench {

// One light source on the unit scale (r = R/(R+G+B), b = B/(R+G+B)).
struct LightSource {
    std::string name;
    float r;
    float b;
    float std_dev;
    float weight;
};

// `count` light sources spread evenly along the locus from 2300K to D75 (through the
// fluorescent tubes), interpolated between the lights of the camera model; 10 gives the
// model's own lights. One source is the middle of the locus.
std::vector<LightSource> light_sources(std::size_t count);

// The indoor and outdoor sets of the example tuning (the outdoor one holds every light a
// fixed mode names).
std::vector<LightSource> indoor_light_set();
std::vector<LightSource> outdoor_light_set();

// Statistics of a 1920 x 1080 frame on a width x height grid; the same seed gives the same
// frame. Runs of neighbouring blocks show one surface: most lie near the chromaticity of one
// of three lights (3000K, D50, D65) of the camera model, about one in six is a strongly
// coloured surface far off any light-source map. Pixel counts are the pixels of a block less
// a few clipped ones.
block_stat synthetic_statistics(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

// A centre-weighted weight map for the grid, with rows padded to a stride of width + 8 bytes,
// so that the analysis crops it row by row.
weight_map synthetic_weight_map(std::uint32_t width, std::uint32_t height);

// Sensor levels and noise of a 12-bit raw sensor, one exposure.
sensor_raw_properties synthetic_sensor();

}  // namespace bench
