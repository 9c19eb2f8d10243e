// A starting pipeline for a new sensor: one AWB block whose light sources lie on its curve.
#include "calibrate/starting_pipeline.h"

#include <algorithm>
#include <cmath>

#include "run/colour_temperature.h"
#include "tune/source_model.h"
#include "tune/tuned_configuration.h"

namespace host::calibrate {

namespace {

// The distance of the analyzer (u = r - b, v = 2 (r + b) - 1/3) between two chromaticities.
double analyzer_distance(const Chromaticity& a, const Chromaticity& b) {
    return std::hypot((a.r - a.b) - (b.r - b.b), 2.0 * ((a.r + a.b) - (b.r + b.b)));
}

// The fewest sources evenly in mired from `low` to `high` kelvin that lie at most one spread apart.
std::size_t sources_needed(const WhitePointCurve& curve, double low, double high) {
    const double mired_high = mired_of_kelvin(low);
    const double mired_low = mired_of_kelvin(high);
    for (std::size_t count = 2;; ++count) {
        double widest = 0.0;
        for (std::size_t i = 1; i < count; ++i) {
            const auto at = [&](std::size_t k) {
                return curve.at(1e6 / (mired_high - (mired_high - mired_low) * double(k) / double(count - 1)));
            };
            widest = std::max(widest, analyzer_distance(at(i - 1), at(i)));
        }
        if (widest <= starting_spread) {
            return count;
        }
    }
}

CurveFunctions constant_functions() { return {{0.0}, {starting_weight}, {starting_spread}, {0.0}}; }

LightSourceLists fixed_mode_lists(const WhitePointCurve& curve, std::vector<std::string>& notes) {
    LightSourceLists fixed;
    for (const char* name : fixed_mode_sources) {
        const double kelvin = *kelvin_of_light_name(name);
        if (kelvin < curve.lowest_ct() || kelvin > curve.highest_ct()) {
            const double end = kelvin < curve.lowest_ct() ? curve.lowest_ct() : curve.highest_ct();
            notes.push_back(std::string(name) + " (" + std::to_string(std::lround(kelvin)) +
                            " K) lies beyond the curve: placed at its end, " + std::to_string(std::lround(end)) +
                            " K");
        }
        const Chromaticity at = curve.at(kelvin);
        fixed.std.push_back(starting_spread);
        fixed.weight.push_back(starting_weight);
        fixed.wb_r.push_back(at.r);
        fixed.wb_b.push_back(at.b);
        fixed.illuminants.push_back(name);
    }
    return fixed;
}

}  // namespace

StartingPipeline starting_pipeline(const WhitePointCurve& curve) {
    StartingPipeline start;
    const CurveFunctions functions = constant_functions();
    const double low = curve.lowest_ct();
    const double high = curve.highest_ct();
    const double indoor_high = std::max(std::min(indoor_highest_kelvin, high), low);
    const LightSourceLists outdoor = place_sources(functions, curve, low, high, sources_needed(curve, low, high),
                                                   fixed_mode_lists(curve, start.notes));
    const LightSourceLists indoor =
        place_sources(functions, curve, low, indoor_high, sources_needed(curve, low, indoor_high), {});
    nlohmann::ordered_json config{
        {"indoor", light_set_json(indoor)},
        {"outdoor", light_set_json(outdoor)},
        {"wmap_delta", 0.005},                  // grid step of the likelihood map, unit scale
        {"noise_compensation_factor", 0.0},     // fit it by hand on frames with sensor properties
        {"max_runs_per_second", 1000.0},        // every still is analysed
        {"wb_stat_to_file", 0},                 // no dump files
        {"average_weight_map", {0.0, 1.0}},     // with half-times 0 ...
        {"half_time_map", {0.0, 0.0}},          // ... every still stands on its own
    };
    start.pipeline = {{"blocks", {{{"name", "awb"}, {"type", "AWB"}, {"config", std::move(config)}}}},
                      {"connections", nlohmann::ordered_json::array()}};
    return start;
}

}  // namespace host::calibrate
