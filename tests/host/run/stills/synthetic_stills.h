// Labelled stills of a made-up sensor for the stills and tune tests: a white-point curve, an
// AWB pipeline with sources on it, and scenes of grey blocks under daylight or tungsten with
// a patch of a colour that lies on the curve in between, so that a tuning which trusts
// intermediate temperatures less estimates better.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace host_test {

struct CurveKnot {
    double ct;
    double r_over_g;
    double b_over_g;
};

// A curve far from straight in chromaticity, so that sources at different temperatures are
// far apart.
inline const std::vector<CurveKnot>& synthetic_curve() {
    static const std::vector<CurveKnot> curve = {{2800.0, 0.80, 0.30}, {4000.0, 0.60, 0.48}, {7000.0, 0.40, 0.75}};
    return curve;
}

inline CurveKnot curve_at(double ct) {
    const auto& curve = synthetic_curve();
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        if (ct <= curve[i + 1].ct) {
            const double t = (ct - curve[i].ct) / (curve[i + 1].ct - curve[i].ct);
            return {ct, curve[i].r_over_g + t * (curve[i + 1].r_over_g - curve[i].r_over_g),
                    curve[i].b_over_g + t * (curve[i + 1].b_over_g - curve[i].b_over_g)};
        }
    }
    return curve.back();
}

inline nlohmann::json curve_json() {
    nlohmann::json curve = {{"ct", nlohmann::json::array()},
                            {"r_over_g", nlohmann::json::array()},
                            {"b_over_g", nlohmann::json::array()}};
    for (const auto& knot : synthetic_curve()) {
        curve["ct"].push_back(knot.ct);
        curve["r_over_g"].push_back(knot.r_over_g);
        curve["b_over_g"].push_back(knot.b_over_g);
    }
    return curve;
}

// Unit-scale r and b of grey under light of `ct` kelvin.
inline std::pair<double, double> unit_chromaticity(double ct) {
    const CurveKnot knot = curve_at(ct);
    const double sum = knot.r_over_g + 1.0 + knot.b_over_g;
    return {knot.r_over_g / sum, knot.b_over_g / sum};
}

// A light-source set with one source at each temperature, named as given.
inline nlohmann::json light_set(const std::vector<std::pair<std::string, double>>& sources) {
    nlohmann::json set = {{"std", nlohmann::json::array()},
                          {"weight", nlohmann::json::array()},
                          {"wb_r", nlohmann::json::array()},
                          {"wb_b", nlohmann::json::array()},
                          {"illuminants", nlohmann::json::array()}};
    for (const auto& [name, ct] : sources) {
        const auto [r, b] = unit_chromaticity(ct);
        set["std"].push_back(0.02);
        set["weight"].push_back(1.0);
        set["wb_r"].push_back(r);
        set["wb_b"].push_back(b);
        set["illuminants"].push_back(name);
    }
    return set;
}

// `half_time` above 0 makes the estimate of a sequence depend on the frames before.
inline nlohmann::json synthetic_awb_config(double half_time = 0.0) {
    return {{"indoor", light_set({{"2800K", 2800.0}, {"3400K", 3400.0}, {"4000K", 4000.0}})},
            {"outdoor", light_set({{"D55", 5500.0}, {"D65", 6500.0}, {"3000K", 3000.0}, {"F11", 4000.0},
                                   {"F12", 3000.0}, {"2800K", 2800.0}, {"3500K", 3500.0}, {"4500K", 4500.0},
                                   {"5000K", 5000.0}, {"6000K", 6000.0}, {"7000K", 7000.0}})},
            {"wmap_delta", 0.005},
            {"noise_compensation_factor", 0.0},
            {"max_runs_per_second", 1000.0},
            {"wb_stat_to_file", 0},
            {"average_weight_map", {0.0, 1.0}},
            {"half_time_map", {half_time, half_time}},
            {"imagetool_debug", true}};
}

inline nlohmann::json synthetic_pipeline(double half_time = 0.0) {
    return {{"blocks", {{{"name", "awb"}, {"type", "AWB"}, {"config", synthetic_awb_config(half_time)}}}}};
}

// 8 x 6 blocks: `patch` of them of the colour on the curve at `patch_ct`, the rest grey
// under light of `light_ct`, brightness varying a little from block to block.
inline nlohmann::json synthetic_statistics(double light_ct, double patch_ct, int patch) {
    nlohmann::json blocks = nlohmann::json::array();
    for (int i = 0; i < 48; ++i) {
        const auto [r, b] = unit_chromaticity(i < patch ? patch_ct : light_ct);
        blocks.push_back(300 + 17 * (i % 7));
        blocks.push_back(static_cast<int>(std::lround(512.0 * r)));
        blocks.push_back(static_cast<int>(std::lround(512.0 * b)));
        blocks.push_back(1024);
    }
    return {{"blocks", blocks}, {"width", 8}, {"height", 6}};
}

// A labelled still: the light's temperature, its colour as truth, meta with group and scene.
inline nlohmann::json synthetic_still(int index, double light_ct, double patch_ct, int patch,
                                      const std::string& group) {
    const CurveKnot light = curve_at(light_ct);
    return {{"in",
             {{"awb.stat_in", synthetic_statistics(light_ct, patch_ct, patch)},
              {"awb.frame_time_in", {{"field1", 1000000 * (index + 1)}, {"field2", 1}}}}},
            {"truth",
             {{"light", std::to_string(static_cast<int>(light_ct)) + "K"},
              {"rgb", {light.r_over_g, 1.0, light.b_over_g}}}},
            {"meta", {{"group", group}, {"scene", group + "-" + std::to_string(index)}}}};
}

inline nlohmann::json mode_line(const std::string& mode = "auto_outdoor") {
    return {{"in", {{"awb.ZENTA_WhiteBalance", mode}}}};
}

// The mode line, then scenes under daylight and tungsten alternately, each with a patch of
// the colour at 4000 K, in `groups` groups.
inline std::vector<nlohmann::json> synthetic_stills(int count, int groups) {
    std::vector<nlohmann::json> lines = {mode_line()};
    for (int i = 0; i < count; ++i) {
        const double light = i % 2 == 0 ? 6000.0 + 100.0 * (i % 5) : 2900.0 + 50.0 * (i % 3);
        lines.push_back(synthetic_still(i, light, 4000.0, 12 + 2 * (i % 4), "g" + std::to_string(i % groups + 1)));
    }
    return lines;
}

// Tune parameters for these stills: weights at three knots (2900, 3910 and 6000 K), one fixed
// narrow spread, few evaluations.
inline nlohmann::json tune_fixture_parameters() {
    return {{"sources", 8},
            {"knots", 3},
            {"ct_range", {2900.0, 6000.0}},
            {"weight", {{"bounds", {0.01, 1.0}}}},
            {"spread", {{"fit", "none"}, {"start", 0.01}}},
            {"optimiser", {{"evaluations", 60}, {"starts", 2}}}};
}

// The mode line, then dim scenes under tungsten with a patch of the colour at 5800 K and
// bright scenes under daylight with a patch of the colour at 3000 K, alternately, each with
// its lux in meta.lux, in `groups` groups: one prior must trust both ends of the curve and is
// misled by the patches, while a set per lux range can distrust the end it never sees.
inline std::vector<nlohmann::json> synthetic_lux_stills(int count, int groups) {
    std::vector<nlohmann::json> lines = {mode_line()};
    for (int i = 0; i < count; ++i) {
        const bool dim = i % 2 == 0;
        const double light = dim ? 2900.0 + 50.0 * (i % 3) : 6000.0 + 100.0 * (i % 5);
        nlohmann::json still = synthetic_still(i, light, dim ? 5800.0 : 3000.0, 14 + 2 * (i % 3),
                                               "g" + std::to_string(i % groups + 1));
        still["meta"]["lux"] = dim ? 10.0 + 5.0 * (i % 4) : 3000.0 + 500.0 * (i % 4);
        lines.push_back(std::move(still));
    }
    return lines;
}

}  // namespace host_test
