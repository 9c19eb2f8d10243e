// Deterministic synthetic inputs of the benchmarks: light sources, block statistics, weight maps.
#include "synthetic_statistics.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace bench {

namespace {

// The lights of the camera model along the locus; a weight of 0 means "not in that set".
struct ModelLight {
    const char* name;
    float r;
    float b;
    float std_dev;
    // The two weights are the columns that light_set chooses between. D50 has 0.6 and 1.0 and so
    // lands in both sets, D55 with 0.0 and 1.0 only in the outdoor one.
    float indoor_weight;
    float outdoor_weight;
};

// The order of the rows matters: light_sources interpolates between neighbours, and next_surface
// picks rows 2, 6 and 8 by index. A row inserted before those changes the generated statistics.
constexpr ModelLight model_lights[] = {
    {"2300K", 0.4356f, 0.1200f, 0.010f, 0.8f, 0.0f}, {"2700K", 0.3927f, 0.1507f, 0.010f, 1.0f, 0.0f},
    {"3000K", 0.3611f, 0.1759f, 0.010f, 1.0f, 0.6f}, {"F12", 0.3495f, 0.1650f, 0.010f, 0.8f, 0.4f},
    {"F11", 0.3010f, 0.2136f, 0.010f, 1.0f, 0.4f},   {"4000K", 0.3084f, 0.2243f, 0.010f, 0.8f, 0.0f},
    {"D50", 0.2752f, 0.2661f, 0.012f, 0.6f, 1.0f},   {"D55", 0.2591f, 0.2864f, 0.012f, 0.0f, 1.0f},
    {"D65", 0.2332f, 0.3184f, 0.012f, 0.0f, 1.0f},   {"D75", 0.2133f, 0.3422f, 0.012f, 0.0f, 0.8f},
};
constexpr std::size_t model_light_count = std::size(model_lights);

constexpr double frame_width = 1920.0;
constexpr double frame_height = 1080.0;
constexpr double off_map_share = 1.0 / 6.0;

float mix(float a, float b, float t) { return a + (b - a) * t; }

// Uniform and normal numbers from the standard's fully specified Mersenne Twister, so the
// data do not depend on the standard library's distributions.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // Keeps the upper 24 of 32 bits and divides by 2^24, so the result lies in [0, 1) and is exact
    // in a double.
    double uniform() { return static_cast<double>(engine_() >> 8) / 16777216.0; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Box-Muller transform of two uniform draws. 1 - uniform() lies in (0, 1], so the logarithm is
    // never taken of 0.
    double normal() { return std::sqrt(-2.0 * std::log(1.0 - uniform())) * std::cos(6.283185307179586 * uniform()); }

private:
    std::mt19937 engine_;
};

// A surface seen by a run of blocks: its unit-scale chromaticity and brightness.
struct Surface {
    double r;
    double b;
    double intensity;
};

Surface next_surface(Random& random) {
    static const ModelLight& warm = model_lights[2];
    static const ModelLight& daylight = model_lights[6];
    static const ModelLight& cool = model_lights[8];
    const double intensity = random.uniform(150.0, 1800.0);
    // The number of draws differs between the branches, so a change to one shifts the random
    // sequence for all blocks that follow.
    if (random.uniform() < off_map_share) {
        // Saturated red or blue paint: well outside the chromaticities of any light.
        if (random.uniform() < 0.5) {
            // The ranges keep r + b at 0.82 or less here and at 0.80 or less below, which leaves a
            // share for green.
            return {random.uniform(0.55, 0.70), random.uniform(0.05, 0.12), intensity};
        }
        return {random.uniform(0.08, 0.15), random.uniform(0.50, 0.65), intensity};
    }
    const double pick = random.uniform();
    // Of the surfaces near a light, about 50% take the warm one, 30% daylight and 20% the cool
    // one.
    const ModelLight& light = pick < 0.5 ? warm : (pick < 0.8 ? daylight : cool);
    return {light.r + 0.006 * random.normal(), light.b + 0.006 * random.normal(), intensity};
}

std::uint32_t to_stat_scale(double unit) {
    // Unit 1.0 maps to 512, so 0.3611 becomes 185. The clamp comes before the cast because noise
    // could push a value below 0, which would wrap to a huge unsigned number.
    return static_cast<std::uint32_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 512.0));
}

// The member pointer selects the weight column, which both filters the lights and becomes their
// weight; the table's order is kept.
std::vector<LightSource> light_set(float ModelLight::*set_weight) {
    std::vector<LightSource> set;
    for (const ModelLight& light : model_lights) {
        if (light.*set_weight > 0.0f) {
            set.push_back({light.name, light.r, light.b, light.std_dev, light.*set_weight});
        }
    }
    return set;
}

}  // namespace

std::vector<LightSource> light_sources(std::size_t count) {
    std::vector<LightSource> sources;
    const float last = static_cast<float>(model_light_count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const float position =
            count == 1 ? last / 2.0f : last * static_cast<float>(i) / static_cast<float>(count - 1);
        // The last source has position 9; limiting the segment to 8 makes t = 1 there, so row 9 is
        // reached as the upper neighbour and segment + 1 stays inside the table.
        const auto segment = std::min(static_cast<std::size_t>(position), model_light_count - 2);
        const float t = position - static_cast<float>(segment);
        const ModelLight& a = model_lights[segment];
        const ModelLight& b = model_lights[segment + 1];
        sources.push_back({"light" + std::to_string(i), mix(a.r, b.r, t), mix(a.b, b.b, t),
                           mix(a.std_dev, b.std_dev, t),
                           mix(std::max(a.indoor_weight, a.outdoor_weight),
                               std::max(b.indoor_weight, b.outdoor_weight), t)});
    }
    return sources;
}

std::vector<LightSource> indoor_light_set() { return light_set(&ModelLight::indoor_weight); }
std::vector<LightSource> outdoor_light_set() { return light_set(&ModelLight::outdoor_weight); }

block_stat synthetic_statistics(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    Random random(seed);
    // Nominal pixels per block: a 32 x 32 grid gives 60 * 33.75 = 2025. Both grid sides must be
    // non-zero.
    const auto pixels = static_cast<double>(std::lround((frame_width / width) * (frame_height / height)));
    block_stat stats;
    stats.width = width;
    stats.height = height;
    const std::size_t block_count = std::size_t{width} * height;
    stats.blocks.data.reserve(4 * block_count);
    Surface surface{};
    std::size_t run_left = 0;
    for (std::size_t k = 0; k < block_count; ++k) {
        if (run_left == 0) {
            surface = next_surface(random);
            // The draw is cut to 0 to 5, so a run has 1 to 6 blocks. Runs are not restarted at the
            // end of a row.
            run_left = 1 + static_cast<std::size_t>(random.uniform(0.0, 6.0));
        }
        --run_left;
        const double intensity = std::min(2047.0, surface.intensity * random.uniform(0.9, 1.1));
        // The four values of a block go in this order: intensity, r, b, pixel count.
        stats.blocks.data.push_back(static_cast<std::uint32_t>(intensity));
        stats.blocks.data.push_back(to_stat_scale(surface.r + 0.003 * random.normal()));
        stats.blocks.data.push_back(to_stat_scale(surface.b + 0.003 * random.normal()));
        stats.blocks.data.push_back(static_cast<std::uint32_t>(pixels * (1.0 - 0.05 * random.uniform())));
    }
    // Counts values, not blocks: 4096 for a 32 x 32 grid.
    stats.blocks.size = static_cast<std::uint32_t>(stats.blocks.data.size());
    return stats;
}

weight_map synthetic_weight_map(std::uint32_t width, std::uint32_t height) {
    weight_map map;
    map.stride = width + 8;
    // The 8 padding bytes at the end of a row keep this 0, as the loop below stops at width.
    map.map.assign(std::size_t{map.stride} * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const double dx = (x + 0.5) / width * 2.0 - 1.0;
            const double dy = (y + 0.5) / height * 2.0 - 1.0;
            const double centrality = 1.0 - (dx * dx + dy * dy) / 2.0;
            // Centrality goes from 1 in the middle towards 0 in the corners, so weights stay
            // within 64 to 255 and fit a byte. The corner cell of a 32 x 32 grid gets 76.
            map.map[std::size_t{y} * map.stride + x] = static_cast<std::uint8_t>(std::lround(64.0 + 191.0 * centrality));
        }
    }
    return map;
}

sensor_raw_properties synthetic_sensor() {
    sensor_raw_properties sensor;
    sensor.noise_slope = {0.4f};
    sensor.noise_floor = {2.5f};
    sensor.white_level = {4095};
    sensor.black_level = {256.0f};
    return sensor;
}

}  // namespace bench
