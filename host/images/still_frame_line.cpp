// The frame line of one still image, in the replay format of lumenta-host run.
#include "images/still_frame_line.h"

#include <cmath>
#include <numeric>

namespace host::images {

namespace {

using ordered_json = nlohmann::ordered_json;

// Still 3 therefore gets 3'000'000 as "field1" and 3 as "field2".
constexpr std::int64_t microseconds_between_stills = 1'000'000;

// The mean over the quad positions of a mosaic, or over the channels of an RGB image.
double mean_black(const RawImage& image) {
    // A mosaic averages four entries and an RGB image the first three: blacks of 64, 64, 66 and 66
    // give 65. The 0.0 start value makes the sum run in double.
    const std::ptrdiff_t levels = image.layout == Layout::bayer ? 4 : 3;
    return std::accumulate(image.black.begin(), image.black.begin() + levels, 0.0) / double(levels);
}

// Each number is wrapped in a one-element list. White is rounded to an integer, while the mean
// black may keep a fraction.
ordered_json sensor_properties(const RawImage& image, const SensorNoise& noise) {
    const double black = mean_black(image);
    return {{"noise_slope", {noise.slope}}, {"noise_floor", {noise.floor}},
            {"white_level", {std::lround(image.white)}}, {"field4", ordered_json::array()},
            {"field5", ordered_json::array()},      {"black_level", {black}},
            {"field7", ordered_json::array()},      {"field8", ordered_json::array()}};
}

}  // namespace

ordered_json still_frame_line(const StillFrame& still, const RawImage& image) {
    ordered_json line;
    // ordered_json keeps its members in a vector, so adding "truth" or "meta" to `line` can
    // invalidate this reference. Everything under "in" must be filled before then.
    ordered_json& in = line["in"];
    in[still.block + ".stat_in"] = {
        {"blocks", block_stat_values(still.means)}, {"width", still.means.width}, {"height", still.means.height}};
    in[still.block + ".frame_time_in"] = {
        {"field1", std::int64_t(still.index) * microseconds_between_stills}, {"field2", std::int64_t(still.index)}};
    if (still.noise) {
        in[still.block + ".sensor_raw_properties"] = sensor_properties(image, *still.noise);
    }
    ordered_json meta{{"scene", still.scene}, {"image", still.image}};
    if (still.label) {
        ordered_json& truth = line["truth"];
        if (still.label->light) {
            truth["light"] = *still.label->light;
        }
        truth["rgb"] = still.label->rgb;
        // update() overwrites equal keys, so label metadata named "scene" or "image" would replace
        // the values set above.
        meta.update(still.label->meta);
    }
    line["meta"] = std::move(meta);
    return line;
}

}  // namespace host::images
