// The synthetic camera's tables: light sources, chart patches, natural surfaces, chart layout.
#include "run/camera_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "run/srgb_curve.h"

namespace host {

namespace {

// Chromaticities in the tuning are written with four decimals, as a tuning engineer would.
double four_decimals(double value) { return std::round(value * 1e4) / 1e4; }

// Linear reflectance of an 8-bit sRGB-encoded chart value.
double srgb_to_linear(int encoded) { return srgb_decode(encoded / 255.0); }

// Chart values are sRGB-encoded, while the scene works with linear reflectance, so each channel is
// scaled to 0..1 and decoded here: 243 enters the curve as 0.953.
Surface chart_patch(const char* name, int r, int g, int b) {
    return {name, {srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b)}};
}

}  // namespace

// Dividing by the sum removes brightness, and green is implied as 1 - r - b. D50's raw (0.60, 1.0,
// 0.58) sums to 2.18 and gives about (0.275, 0.266). The sum must not be zero.
Chromaticity chromaticity(const Rgb& rgb) {
    const double sum = rgb.r + rgb.g + rgb.b;
    return {rgb.r / sum, rgb.b / sum};
}

// The table is built on the first call and lives until the program ends, so references to its
// entries stay valid. The last two numbers of a row are the indoor and outdoor weights; 3000K,
// F12, F11 and D50 have both and so appear in both sets.
const std::vector<LightSource>& light_sources() {
    // Fluorescent tubes (F11, F12) sit off the blackbody line, on its green side. Daylight
    // varies more with weather and haze than lamps do, so it has the wider spread.
    static const std::vector<LightSource> table{
        {"2300K", {0.98, 1.0, 0.27}, 0.010, 0.8, 0.0},  // candle-like warm LED
        {"2700K", {0.86, 1.0, 0.33}, 0.010, 1.0, 0.0},  // incandescent
        {"3000K", {0.78, 1.0, 0.38}, 0.010, 1.0, 0.6},  // halogen, warm white LED
        {"F12", {0.72, 1.0, 0.34}, 0.010, 0.8, 0.4},    // warm white fluorescent
        {"F11", {0.62, 1.0, 0.44}, 0.010, 1.0, 0.4},    // narrow-band office fluorescent
        {"4000K", {0.66, 1.0, 0.48}, 0.010, 0.8, 0.0},  // neutral white LED
        {"D50", {0.60, 1.0, 0.58}, 0.012, 0.6, 1.0},    // horizon daylight
        {"D55", {0.57, 1.0, 0.63}, 0.012, 0.0, 1.0},    // mid-morning daylight
        {"D65", {0.52, 1.0, 0.71}, 0.012, 0.0, 1.0},    // overcast noon daylight
        {"D75", {0.48, 1.0, 0.77}, 0.012, 0.0, 0.8},    // north sky, shade
    };
    return table;
}

// Names must match exactly, including case. The names passed over are collected during the search,
// so the exception can list the whole table without a second loop.
const LightSource& find_light_source(const std::string& name) {
    std::string known;
    for (const LightSource& light : light_sources()) {
        if (light.name == name) {
            return light;
        }
        known += (known.empty() ? "" : ", ") + light.name;
    }
    throw std::invalid_argument("unknown light source \"" + name + "\" (known: " + known + ")");
}

// The five arrays are parallel: index i describes the same light in each. Lights keep the table's
// order, warmest first.
nlohmann::ordered_json awb_light_set(LightSet set) {
    nlohmann::ordered_json subtree;
    // Creating the arrays up front fixes the key order, which ordered_json preserves, and leaves
    // every key present even if no light is selected.
    for (const char* key : {"illuminants", "wb_r", "wb_b", "std", "weight"}) {
        subtree[key] = nlohmann::ordered_json::array();
    }
    for (const LightSource& light : light_sources()) {
        const double weight = set == LightSet::indoor ? light.indoor_weight : light.outdoor_weight;
        // Skipping the light before any push keeps the arrays equally long.
        if (weight <= 0.0) {
            continue;
        }
        // Only the chromaticity is rounded: 2300K sums to 2.25, so it is written as 0.4356 and
        // 0.12.
        const Chromaticity c = chromaticity(light.raw);
        subtree["illuminants"].push_back(light.name);
        subtree["wb_r"].push_back(four_decimals(c.r));
        subtree["wb_b"].push_back(four_decimals(c.b));
        subtree["std"].push_back(light.spread);
        subtree["weight"].push_back(weight);
    }
    return subtree;
}

// The order is part of the contract: chart_patch_at returns row * 6 + column as an index into this
// list, so index 18 must remain the first neutral, "white 9.5".
const std::vector<Surface>& chart_patches() {
    static const std::vector<Surface> patches{
        chart_patch("dark skin", 115, 82, 68),       chart_patch("light skin", 194, 150, 130),
        chart_patch("blue sky", 98, 122, 157),       chart_patch("foliage", 87, 108, 67),
        chart_patch("blue flower", 133, 128, 177),   chart_patch("bluish green", 103, 189, 170),
        chart_patch("orange", 214, 126, 44),         chart_patch("purplish blue", 80, 91, 166),
        chart_patch("moderate red", 193, 90, 99),    chart_patch("purple", 94, 60, 108),
        chart_patch("yellow green", 157, 188, 64),   chart_patch("orange yellow", 224, 163, 46),
        chart_patch("blue", 56, 61, 150),            chart_patch("green", 70, 148, 73),
        chart_patch("red", 175, 54, 60),             chart_patch("yellow", 231, 199, 31),
        chart_patch("magenta", 187, 86, 149),        chart_patch("cyan", 8, 133, 161),
        chart_patch("white 9.5", 243, 243, 243),     chart_patch("neutral 8", 200, 200, 200),
        chart_patch("neutral 6.5", 160, 160, 160),   chart_patch("neutral 5", 122, 122, 122),
        chart_patch("neutral 3.5", 85, 85, 85),      chart_patch("black 2", 52, 52, 52),
    };
    return patches;
}

// These reflectances are already linear and go in as written, unlike the encoded chart values
// above.
const std::vector<Surface>& natural_surfaces() {
    static const std::vector<Surface> surfaces{
        {"foliage", {0.05, 0.09, 0.03}},      {"grass", {0.07, 0.13, 0.04}},
        {"dry grass", {0.24, 0.21, 0.12}},    {"soil", {0.14, 0.11, 0.08}},
        {"sand", {0.38, 0.33, 0.25}},         {"bark", {0.09, 0.07, 0.05}},
        {"concrete", {0.32, 0.31, 0.29}},     {"asphalt", {0.07, 0.07, 0.07}},
        {"white paint", {0.78, 0.78, 0.76}},  {"brick", {0.30, 0.13, 0.08}},
        {"skin", {0.45, 0.31, 0.24}},         {"water", {0.04, 0.07, 0.09}},
        {"granite", {0.21, 0.20, 0.19}},      {"wood", {0.34, 0.21, 0.11}},
        {"blue paint", {0.07, 0.11, 0.32}},   {"red paint", {0.42, 0.06, 0.05}},
        {"grey cloth", {0.12, 0.12, 0.12}},
    };
    return surfaces;
}

// Works out the centred chart rectangle, then divides the block's offset in it by the patch size.
// In a 32 x 24 grid patches are 2 x 2 and the chart starts at (10, 8), so block (13, 10) falls in
// column 1, row 1: index 7, "purplish blue".
std::optional<std::size_t> chart_patch_at(unsigned column, unsigned row, unsigned width, unsigned height) {
    constexpr unsigned chart_columns = 6;
    constexpr unsigned chart_rows = 4;
    // With patches at least one block wide, a smaller grid would make the unsigned margins below
    // wrap around.
    if (width < chart_columns || height < chart_rows) {
        return std::nullopt;
    }
    const unsigned patch_width = std::max(1u, width / 16);
    const unsigned patch_height = std::max(1u, height / 12);
    const unsigned left = (width - chart_columns * patch_width) / 2;
    const unsigned top = (height - chart_rows * patch_height) / 2;
    // Blocks left of or above the chart must leave before the subtractions, which are unsigned
    // too.
    if (column < left || row < top) {
        return std::nullopt;
    }
    const unsigned patch_column = (column - left) / patch_width;
    const unsigned patch_row = (row - top) / patch_height;
    // Blocks right of or below the chart give a column of 6 or more or a row of 4 or more.
    if (patch_column >= chart_columns || patch_row >= chart_rows) {
        return std::nullopt;
    }
    return patch_row * chart_columns + patch_column;
}

}  // namespace host
