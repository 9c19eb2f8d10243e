// The synthetic frame source: reads the "source" object and renders block statistics per cycle.
#include "run/synthetic_scene.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json_input.h"

namespace host {

namespace {

using json = nlohmann::json;

constexpr unsigned max_grid_side = 256;
// Limits each phase, the sum of the phases and the "cycles" member, which also keeps a cycle
// number within the 32 bits that next_frame gives it.
constexpr std::uint64_t max_cycles = 10'000'000;
constexpr double pi = 3.14159265358979323846;

// A number that must lie in [low, high], or in (low, high] when `above_low` is set.
struct Range {
    double low;
    double high;
    bool above_low;
};

// Never returns, which callers rely on: after the test that leads here they use the value as
// checked, without an else, and seed_member ends with this call.
[[noreturn]] void refuse(const std::string& path, const std::string& expected, const json& value) {
    throw std::invalid_argument(path + ": expected " + expected + ", got " + shown(value));
}

std::string describe(const Range& range) {
    const auto text = [](double v) { return json(v).dump(); };
    return (range.above_low ? "a number above " : "a number from ") + text(range.low) +
           (range.above_low ? " and at most " : " to ") + text(range.high);
}

std::string member_path(const std::string& path, const std::string& key) { return path + "." + key; }

// Refuses members outside `known`, so a misspelt name is reported instead of silently leaving its
// default in force.
void check_object(const json& value, const std::string& path, std::initializer_list<const char*> known) {
    if (!value.is_object()) {
        refuse(path, "an object", value);
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        const bool is_known = std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
        if (!is_known) {
            throw std::invalid_argument(path + ": unknown member \"" + it.key() + "\"");
        }
    }
}

// Null means the member is absent. A member present with the JSON value null gives a pointer to
// that value, a difference that "sensor_port" uses. The pointer refers into `object` and lasts no
// longer than it.
const json* find_member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

double number(const json& value, const std::string& path, const Range& range) {
    if (!value.is_number()) {
        refuse(path, describe(range), value);
    }
    const double v = value.get<double>();
    const bool above = range.above_low ? v > range.low : v >= range.low;
    if (!std::isfinite(v) || !above || v > range.high) {
        refuse(path, describe(range), value);
    }
    return v;
}

// The fallback is returned as it is, without the range check, so callers must pass one that is
// valid.
double number_member(const json& object, const std::string& path, const char* key, double fallback,
                     const Range& range) {
    const json* value = find_member(object, key);
    return value == nullptr ? fallback : number(*value, member_path(path, key), range);
}

std::int64_t integer(const json& value, const std::string& path, std::int64_t low, std::int64_t high) {
    // Integers above the signed 64-bit range are unsigned in the JSON value.
    const bool too_large = value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(high);
    // The order matters: too_large is tested before the signed conversions, where
    // 18446744073709551615 would turn into -1. A number written with a fraction, such as 30.0, is
    // refused because it is not stored as an integer.
    if (!value.is_number_integer() || too_large || value.get<std::int64_t>() < low ||
        value.get<std::int64_t>() > high) {
        refuse(path, "an integer from " + std::to_string(low) + " to " + std::to_string(high), value);
    }
    return value.get<std::int64_t>();
}

std::int64_t integer_member(const json& object, const std::string& path, const char* key, std::int64_t fallback,
                            std::int64_t low, std::int64_t high) {
    const json* value = find_member(object, key);
    return value == nullptr ? fallback : integer(*value, member_path(path, key), low, high);
}

std::uint64_t seed_member(const json& object, const std::string& path) {
    const json* value = find_member(object, "seed");
    if (value == nullptr) {
        return 1;
    }
    // The full unsigned 64-bit range is allowed, which integer() with its signed bounds could not
    // give. A non-negative value may also be stored as signed when the JSON was built in code,
    // hence the second test.
    if (value->is_number_unsigned()) {
        return value->get<std::uint64_t>();
    }
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        return std::uint64_t(value->get<std::int64_t>());
    }
    refuse(member_path(path, "seed"), "a non-negative integer", *value);
}

// An in-port named "block.port".
std::string port_name(const json& value, const std::string& path) {
    const std::string expected = "an in-port name \"block.port\"";
    if (!value.is_string()) {
        refuse(path, expected, value);
    }
    const std::string name = value.get<std::string>();
    const std::size_t dot = name.find('.');
    // Both sides of the first dot must be non-empty: ".port" and "block." are refused, while
    // further dots count as part of the port.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        refuse(path, expected, value);
    }
    return name;
}

// "grid": [width, height], 32 x 24 by default.
std::pair<unsigned, unsigned> grid_member(const json& source) {
    const json* grid = find_member(source, "grid");
    if (grid == nullptr) {
        return {32, 24};
    }
    if (!grid->is_array() || grid->size() != 2) {
        refuse("source.grid", "[width, height], two integers from 1 to " + std::to_string(max_grid_side), *grid);
    }
    return {unsigned(integer((*grid)[0], "source.grid[0]", 1, max_grid_side)),
            unsigned(integer((*grid)[1], "source.grid[1]", 1, max_grid_side))};
}

// "noise": the sensor model, each member defaulting to the camera's own sensor.
SensorModel noise_member(const json& source) {
    SensorModel sensor = default_sensor;
    const json* noise = find_member(source, "noise");
    if (noise == nullptr) {
        return sensor;
    }
    const std::string path = "source.noise";
    check_object(*noise, path, {"slope", "floor", "black_level", "white_level"});
    sensor.noise_slope = number_member(*noise, path, "slope", sensor.noise_slope, {0.0, 1000.0, true});
    sensor.noise_floor = number_member(*noise, path, "floor", sensor.noise_floor, {0.0, 1000.0, false});
    sensor.black_level = number_member(*noise, path, "black_level", sensor.black_level, {0.0, 65535.0, false});
    sensor.white_level = std::int32_t(integer_member(*noise, path, "white_level", sensor.white_level, 1,
                                                     std::numeric_limits<std::int32_t>::max()));
    // Tested once both levels are known, since a given black level may clash with the default
    // white level. The difference is the signal range that block_statistics divides by, so it must
    // not reach zero.
    if (sensor.white_level - sensor.black_level < 1.0) {
        throw std::invalid_argument("source.noise.white_level: must lie at least 1 above black_level");
    }
    return sensor;
}

// The control inputs a schedule may set, and the in-ports they go to by default.
const json& default_control_ports() {
    static const json ports{{"white_balance", "awb.ZENTA_WhiteBalance"}, {"red_balance", "awb.ZENTA_RedBalance"},
                            {"blue_balance", "awb.ZENTA_BlueBalance"},   {"spot_x", "awb.ZENTA_CoordX"},
                            {"spot_y", "awb.ZENTA_CoordY"},              {"rotation", "awb.Rotation"}};
    return ports;
}

json control_value(const std::string& control, const json& value, const std::string& path) {
    if (control == "white_balance") {
        if (!value.is_string()) {
            refuse(path, "a mode name (string)", value);
        }
        return value;
    }
    return integer(value, path, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

// An unnamed phase is counted from 1, so the entry at index 0 becomes "phase 1", while error paths
// show the index itself.
std::string phase_name(const json& entry, const std::string& path, std::size_t index) {
    const json* name = find_member(entry, "name");
    if (name == nullptr) {
        return "phase " + std::to_string(index + 1);
    }
    if (!name->is_string()) {
        refuse(member_path(path, "name"), "a string", *name);
    }
    return name->get<std::string>();
}

// The caller keeps the address of the result in the phase, so it must refer to a light source that
// outlives the scene.
const LightSource& phase_light(const json& entry, const std::string& path) {
    const json* light = find_member(entry, "light");
    if (light == nullptr || !light->is_string()) {
        refuse(member_path(path, "light"), "a light-source name", light == nullptr ? json() : *light);
    }
    try {
        return find_light_source(light->get<std::string>());
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(member_path(path, "light") + ": " + error.what());
    }
}

// "reconfigure": block name -> configuration object, or null when the phase has none.
json reconfigure_member(const json& entry, const std::string& path) {
    const json* reconfigure = find_member(entry, "reconfigure");
    if (reconfigure == nullptr) {
        return nullptr;
    }
    // is_object comes first so that a list of objects is refused too. An empty object passes, as
    // there is nothing in it to fail the test.
    const bool all_objects =
        reconfigure->is_object() &&
        std::all_of(reconfigure->begin(), reconfigure->end(), [](const json& config) { return config.is_object(); });
    if (!all_objects) {
        refuse(member_path(path, "reconfigure"), "an object of block name -> configuration object", *reconfigure);
    }
    return *reconfigure;
}

// The phase a source object gets when it has no "schedule".
const json& default_schedule() {
    // 300 cycles last 10 seconds at the default 30 frames per second. read_schedule binds a
    // reference to this value, so it has to be static.
    static const json schedule = json::array({{{"name", "daylight"}, {"light", "D65"}, {"cycles", 300}}});
    return schedule;
}

// Uses erfc rather than 1 + erf, which would lose its digits far below the mean, where the result
// is close to zero.
double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

double normal_pdf(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * pi); }

// Mean of a normally distributed pixel value with mean `signal` and spread `sigma` after it
// has been clipped to [0, range]; clipping at black lifts dark means, at white lowers bright ones.
double clipped_mean(double signal, double sigma, double range) {
    // A spread of zero, as from signal 0 with a noise floor of 0, would divide by zero below;
    // without spread, clipping the signal is the exact answer.
    if (sigma <= 0.0) {
        return std::clamp(signal, 0.0, range);
    }
    const double low = -signal / sigma;
    const double high = (range - signal) / sigma;
    // Adds the share of values between the limits, the shift from cutting the tails unevenly, and
    // the mass clipped to `range`; the mass clipped to 0 adds nothing. With signal 0, sigma 10 and
    // range 1000 the first and last terms vanish and the mean is 10 x 0.399, about 3.99.
    return signal * (normal_cdf(high) - normal_cdf(low)) + sigma * (normal_pdf(low) - normal_pdf(high)) +
           range * (1.0 - normal_cdf(high));
}

std::uint32_t rounded(double value) { return std::uint32_t(std::lround(value)); }

}  // namespace

// The order of the steps matters. The seed and the grid are set before compose_scene draws from
// the generator, the ports are read before the schedule, whose controls are looked up in them, and
// the schedule's total is known before "cycles" may replace it.
SyntheticScene::SyntheticScene(const json& source) {
    const std::string path = "source";
    check_object(source, path,
                 {"type", "seed", "cycles", "grid", "frame_rate", "pixels_per_block", "brightness", "noise",
                  "stats_port", "time_ports", "sensor_port", "control_ports", "schedule"});
    const json* type = find_member(source, "type");
    if (type == nullptr || *type != "synthetic") {
        refuse(member_path(path, "type"), "\"synthetic\"", type == nullptr ? json() : *type);
    }
    random_state_ = seed_member(source, path);

    std::tie(width_, height_) = grid_member(source);
    frame_rate_ = number_member(source, path, "frame_rate", 30.0, {0.0, 1000.0, true});
    pixels_per_block_ = std::uint32_t(integer_member(source, path, "pixels_per_block", 1024, 1, 1'000'000));
    const double brightness = number_member(source, path, "brightness", 0.8, {0.0, 4.0, true});

    sensor_ = noise_member(source);
    sensor_properties_ = {{"noise_slope", {sensor_.noise_slope}}, {"noise_floor", {sensor_.noise_floor}},
                          {"white_level", {sensor_.white_level}}, {"field4", json::array()},
                          {"field5", json::array()},             {"black_level", {sensor_.black_level}},
                          {"field7", json::array()},             {"field8", json::array()}};

    read_ports(source);
    read_schedule(source, brightness);
    // Defaults to the sum of the phases. For phases of 100 and 200 cycles, 120 ends the run 20
    // cycles into the second, 500 stretches the second to 400, and 0 gives no frame.
    total_cycles_ = std::uint64_t(integer_member(source, path, "cycles", std::int64_t(total_cycles_), 0, max_cycles));
    compose_scene();
    // Four numbers per block, 3072 for the default grid; block_statistics overwrites them every
    // cycle.
    blocks_.resize(std::size_t(4) * width_ * height_);
}

// An in-port may have one feed only. `use` claims a name and throws when it is already taken, and
// defaults are claimed like given names, so a time port that equals the default statistics port is
// refused while that default is in force.
void SyntheticScene::read_ports(const json& source) {
    std::set<std::string> used;
    const auto use = [&used](std::string port, const std::string& path) {
        if (!used.insert(port).second) {
            throw std::invalid_argument(path + ": the in-port \"" + port + "\" is already fed by another member");
        }
        return port;
    };
    const json* stats = find_member(source, "stats_port");
    stats_port_ = use(stats == nullptr ? "awb.stat_in" : port_name(*stats, "source.stats_port"), "source.stats_port");

    const json* times = find_member(source, "time_ports");
    const json time_ports = times == nullptr ? json{"awb.frame_time_in", "overlay.frame_timestamp_in"} : *times;
    if (!time_ports.is_array()) {
        refuse("source.time_ports", "a list of in-port names", time_ports);
    }
    for (std::size_t i = 0; i < time_ports.size(); ++i) {
        const std::string item = "source.time_ports[" + std::to_string(i) + "]";
        time_ports_.push_back(use(port_name(time_ports[i], item), item));
    }

    const json* sensor = find_member(source, "sensor_port");
    // Absent takes the default port, while an explicit null leaves sensor_port_ empty, and
    // next_frame then sends no sensor properties.
    if (sensor == nullptr) {
        sensor_port_ = use("sensor.sensor_raw_properties0_in", "source.sensor_port");
    } else if (!sensor->is_null()) {
        sensor_port_ = use(port_name(*sensor, "source.sensor_port"), "source.sensor_port");
    }

    // Overrides are applied first and the ports claimed afterwards, defaults included. This lets
    // "spot_x" and "spot_y" swap their default ports without being reported as duplicates halfway.
    control_ports_ = default_control_ports();
    if (const json* controls = find_member(source, "control_ports")) {
        if (!controls->is_object()) {
            refuse("source.control_ports", "an object of control name -> in-port name", *controls);
        }
        for (auto it = controls->begin(); it != controls->end(); ++it) {
            const std::string item = "source.control_ports." + it.key();
            if (!control_ports_.contains(it.key())) {
                throw std::invalid_argument("source.control_ports: unknown control \"" + it.key() + "\"");
            }
            control_ports_[it.key()] = port_name(it.value(), item);
        }
    }
    for (auto it = control_ports_.begin(); it != control_ports_.end(); ++it) {
        use(it.value().get<std::string>(), "source.control_ports." + it.key());
    }
}

void SyntheticScene::read_schedule(const json& source, double default_brightness) {
    const json* given = find_member(source, "schedule");
    const json& schedule = given == nullptr ? default_schedule() : *given;
    if (!schedule.is_array() || schedule.empty()) {
        refuse("source.schedule", "a non-empty list of phases", schedule);
    }
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        const std::string path = "source.schedule[" + std::to_string(i) + "]";
        const json& entry = schedule[i];
        check_object(entry, path, {"name", "light", "cycles", "brightness", "controls", "reconfigure"});
        Phase phase;
        phase.name = phase_name(entry, path, i);
        phase.light = &phase_light(entry, path);
        const json* cycles = find_member(entry, "cycles");
        if (cycles == nullptr) {
            refuse(member_path(path, "cycles"), "an integer from 1", json());
        }
        // At least one cycle per phase, so that no phase is passed over without its first cycle,
        // where next_frame sends its inputs.
        const std::uint64_t count = std::uint64_t(integer(*cycles, member_path(path, "cycles"), 1, max_cycles));
        if (total_cycles_ + count > max_cycles) {
            throw std::invalid_argument("source.schedule: more than " + std::to_string(max_cycles) + " cycles");
        }
        // The running sum before this phase is its start: phases of 100, 200 and 50 cycles start
        // at 0, 100 and 300.
        phase.first_cycle = total_cycles_;
        total_cycles_ += count;
        phase.brightness = number_member(entry, path, "brightness", default_brightness, {0.0, 4.0, true});
        // Run before "white_balance" is read below: it has by then refused controls that are not
        // an object and a mode that is not a string.
        phase.inputs = phase_inputs(entry, path);
        phase.reconfigure = reconfigure_member(entry, path);
        const json* controls = find_member(entry, "controls");
        if (controls != nullptr && controls->contains("white_balance")) {
            phase.mode = controls->at("white_balance").get<std::string>();
        }
        phases_.push_back(std::move(phase));
    }
}

// The phase's control values by the in-ports they go to.
json SyntheticScene::phase_inputs(const json& entry, const std::string& path) const {
    // An object even without controls, because next_frame passes it to update(), which throws on
    // null.
    json inputs = json::object();
    const json* controls = find_member(entry, "controls");
    if (controls == nullptr) {
        return inputs;
    }
    const std::string controls_path = member_path(path, "controls");
    if (!controls->is_object()) {
        refuse(controls_path, "an object of control name -> value", *controls);
    }
    for (auto it = controls->begin(); it != controls->end(); ++it) {
        const auto port = control_ports_.find(it.key());
        if (port == control_ports_.end()) {
            throw std::invalid_argument(controls_path + ": unknown control \"" + it.key() + "\"");
        }
        inputs[port->get<std::string>()] = control_value(it.key(), it.value(), member_path(controls_path, it.key()));
    }
    return inputs;
}

// Regions of 4 x 4 blocks each show one natural surface under its own shading; every block
// varies a little in colour and brightness. The chart is lit evenly and shows exact patches.
void SyntheticScene::compose_scene() {
    constexpr unsigned region_side = 4;
    // Rounds up, so that a partial region covers the edge: 30 columns give 33 / 4 = 8 regions, the
    // last one 2 blocks wide.
    const unsigned regions_x = (width_ + region_side - 1) / region_side;
    const unsigned regions_y = (height_ + region_side - 1) / region_side;
    struct Region {
        const Surface* surface;
        double shading;
    };
    const std::vector<Surface>& surfaces = natural_surfaces();
    std::vector<Region> regions;
    for (unsigned i = 0; i < regions_x * regions_y; ++i) {
        // uniform() stays below 1, so the index stays below the number of surfaces.
        const Surface* surface = &surfaces[std::size_t(uniform() * double(surfaces.size()))];
        regions.push_back({surface, 0.4 + 0.6 * uniform()});
    }
    scene_.clear();
    for (unsigned row = 0; row < height_; ++row) {
        for (unsigned column = 0; column < width_; ++column) {
            if (const std::optional<std::size_t> patch = chart_patch_at(column, row, width_, height_)) {
                scene_.push_back(chart_patches()[*patch].reflectance);
                continue;
            }
            const Region& region = regions[(row / region_side) * regions_x + column / region_side];
            const double shading = region.shading * (0.9 + 0.2 * uniform());
            const Rgb& base = region.surface->reflectance;
            // Each draw has its own statement, which fixes the order of the draws, so that a seed
            // gives the same scene again. The factors run from 0.94 to 1.06.
            const double r = base.r * (0.94 + 0.12 * uniform());
            const double g = base.g * (0.94 + 0.12 * uniform());
            const double b = base.b * (0.94 + 0.12 * uniform());
            scene_.push_back({r * shading, g * shading, b * shading});
        }
    }
}

std::optional<json> SyntheticScene::next_frame() {
    if (cycle_ >= total_cycles_) {
        return std::nullopt;
    }
    // The last phase has no successor and goes on for as long as total_cycles_ allows.
    while (phase_ + 1 < phases_.size() && cycle_ >= phases_[phase_ + 1].first_cycle) {
        ++phase_;
    }
    const Phase& phase = phases_[phase_];
    json frame;
    json& in = frame["in"];
    in[stats_port_] = block_statistics(phase);
    // Computed from the cycle number instead of adding up steps, so rounding errors do not grow:
    // at 30 frames per second cycle 1 gives 33333 and cycle 3 gives 100000.
    const json stamp{{"field1", std::llround(double(cycle_) * 1e6 / frame_rate_)},
                     {"field2", std::int32_t(cycle_)}};
    for (const std::string& port : time_ports_) {
        in[port] = stamp;
    }
    if (!sensor_port_.empty()) {
        in[sensor_port_] = sensor_properties_;
    }
    if (cycle_ == phase.first_cycle) {
        in.update(phase.inputs);
        // A phase without a mode keeps the one before it, so the meta goes on naming the mode last
        // set.
        mode_ = phase.mode ? phase.mode : mode_;
        if (!phase.reconfigure.is_null()) {
            frame["reconfigure"] = phase.reconfigure;
        }
    }
    const Rgb& light = phase.light->raw;
    frame["truth"] = {{"light", phase.light->name}, {"rgb", {light.r, light.g, light.b}}};
    frame["meta"] = {{"phase", phase.name}};
    if (mode_) {
        frame["meta"]["mode"] = *mode_;
    }
    ++cycle_;
    return frame;
}

// Per block: raw signal = reflectance x light x exposure, the block mean of the clipped noisy
// pixels, then intensity (full scale 2047), r and b chromaticity (x 512) and the pixel count.
json SyntheticScene::block_statistics(const Phase& phase) {
    const double range = double(sensor_.white_level) - sensor_.black_level;
    // Brightness 1 puts a surface of reflectance 1 under a light of raw value 1 exactly at the
    // white level; signals count from black.
    const double exposure = range * phase.brightness;
    const Rgb& light = phase.light->raw;
    for (std::size_t k = 0; k < scene_.size(); ++k) {
        const Rgb& surface = scene_[k];
        const double r = block_channel_mean(exposure * surface.r * light.r);
        const double g = block_channel_mean(exposure * surface.g * light.g);
        const double b = block_channel_mean(exposure * surface.b * light.b);
        const double sum = r + g + b;
        // A block with all three means at half the range gives 2047 x 0.5 = 1023.5, rounded to
        // 1024, and 512 / 3, rounded to 171, for r and b.
        blocks_[4 * k] = std::min<std::uint32_t>(2047, rounded(2047.0 * sum / (3.0 * range)));
        // A fully black block has no chromaticity; 0 avoids dividing 0 by 0.
        blocks_[4 * k + 1] = sum > 0.0 ? rounded(512.0 * r / sum) : 0;
        blocks_[4 * k + 2] = sum > 0.0 ? rounded(512.0 * b / sum) : 0;
        blocks_[4 * k + 3] = pixels_per_block_;
    }
    return {{"blocks", blocks_}, {"width", width_}, {"height", height_}};
}

// Mean over the block's pixels of one channel: shot noise and read noise per pixel, clipping
// to the raw range, and the residual noise of averaging pixels_per_block values.
double SyntheticScene::block_channel_mean(double signal) {
    const double range = double(sensor_.white_level) - sensor_.black_level;
    const double floor = sensor_.noise_floor;
    // The shot noise stops growing at saturation. With slope 1, floor 3 and signal 16, sigma is
    // the root of 16 + 9, that is 5, and averaging 1024 pixels leaves 5 / 32, about 0.16.
    const double sigma = std::sqrt(sensor_.noise_slope * std::min(signal, range) + floor * floor);
    const double mean = clipped_mean(signal, sigma, range) + sigma / std::sqrt(double(pixels_per_block_)) * normal();
    // The averaging noise is added after clipping and can push the mean outside the range again.
    return std::clamp(mean, 0.0, range);
}

// splitmix64: a small generator whose output is the same on every platform.
double SyntheticScene::uniform() {
    std::uint64_t z = (random_state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits fit a double exactly, so the result is at least 0 and at most 1 - 2^-53,
    // never 1.
    return double(z >> 11) * 0x1.0p-53;
}

// Box-Muller; 1 - uniform() lies in (0, 1], so the logarithm is finite.
double SyntheticScene::normal() {
    // Takes two draws per call, the radius first; separate statements fix that order, and with it
    // the sequence a seed yields. Six draws go into each block per cycle.
    const double radius = std::sqrt(-2.0 * std::log(1.0 - uniform()));
    return radius * std::cos(2.0 * pi * uniform());
}

}  // namespace host
