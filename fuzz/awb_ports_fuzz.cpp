// Fuzz target: an "AWB" block with a valid configuration fed an arbitrary sequence of port
// values and runs, with the steady clock driven by the input.
//
// Input: one byte choosing the configuration variant, then operations until the input ends:
// an operation byte and its value (see apply). Statistics, weight maps and raw properties
// come with any sizes and contents, time stamps may go backwards, and every mode name and
// any integer reach the control in-ports. The only failure a run may report is the
// std::out_of_range of an empty per-exposure list in the raw properties; anything else that
// leaves a run, and any crash, is a finding.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include "awb/awb.h"
#include "block_harness.h"
#include "fuzz_support.h"
#include "lumenta_algo_tools/debug_data.h"
#include "lumenta_algo_tools/steady_clock.h"
#include "lumenta_util/atomic_file.h"

namespace {

using nlohmann::json;

// Largest list delivered; enough for grids far beyond a real camera's.
constexpr std::size_t max_list_length = 1 << 16;

const std::vector<std::string> mode_names = {
    "auto_indoor", "auto_outdoor", "hold", "manual", "fixed_outdoor1", "fixed_outdoor2",
    "fixed_indoor", "fixed_fluor1", "fixed_fluor2", "", "Manual", "unknown",
};

// A camera's tuning: seven light sources indoors and outdoors, a fine grid.
json camera_config() {
    return json::parse(R"({
        "indoor": {"illuminants": ["2300K", "2700K", "3000K", "F12", "F11", "4000K", "D50"],
                   "wb_r": [0.4356, 0.3927, 0.3611, 0.3495, 0.301, 0.3084, 0.2752],
                   "wb_b": [0.12, 0.1507, 0.1759, 0.165, 0.2136, 0.2243, 0.2661],
                   "std": [0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.012],
                   "weight": [0.8, 1.0, 1.0, 0.8, 1.0, 0.8, 0.6]},
        "outdoor": {"illuminants": ["3000K", "F12", "F11", "D50", "D55", "D65", "D75"],
                    "wb_r": [0.3611, 0.3495, 0.301, 0.2752, 0.2591, 0.2332, 0.2133],
                    "wb_b": [0.1759, 0.165, 0.2136, 0.2661, 0.2864, 0.3184, 0.3422],
                    "std": [0.01, 0.01, 0.01, 0.012, 0.012, 0.012, 0.012],
                    "weight": [0.6, 0.4, 0.4, 1.0, 1.0, 1.0, 0.8]},
        "wmap_delta": 0.005, "noise_compensation_factor": 0.05, "max_runs_per_second": 30.0,
        "wb_stat_to_file": 0, "average_weight_map": [0.0, 0.2, 0.5], "half_time_map": [1.0, 0.3, 0.2]})");
}

// Variant bits: 1 debug data, 2 an empty indoor set (grey world), 4 dump files, 8 no rate limit.
json config_variant(std::uint8_t variant) {
    json config = camera_config();
    config["imagetool_debug"] = (variant & 1) != 0;
    if ((variant & 2) != 0) {
        for (const char* list : {"illuminants", "wb_r", "wb_b", "std", "weight"}) {
            config["indoor"][list] = json::array();
        }
    }
    config["wb_stat_to_file"] = (variant & 4) != 0 ? 1 : 0;
    if ((variant & 8) != 0) {
        config["max_runs_per_second"] = 1e39;
    }
    return config;
}

// Dump files go to "/tmp/" + block name: one name per process, the files removed at exit.
// The name outlives the static destructors, which run before the exit handler.
const std::string& block_name() {
    static const std::string* const name = [] {
        std::atexit([] {
            std::error_code ignored;
            for (const char* suffix : {"_stat", "_names"}) {
                std::filesystem::remove("/tmp/" + block_name() + suffix, ignored);
                std::filesystem::remove(util::temporary_path_for("/tmp/" + block_name() + suffix), ignored);
            }
        });
        return new std::string("lumenta_fuzz_awb_" + std::to_string(getpid()));
    }();
    return *name;
}

std::chrono::steady_clock::time_point clock_now;

template <typename T>
T value_of(FuzzedDataProvider& input) {
    return input.ConsumeIntegral<T>();
}

template <>
float value_of<float>(FuzzedDataProvider& input) {
    return input.ConsumeFloatingPoint<float>();
}

// A list of any length up to the limit; long lists are cheap to ask for.
template <typename T>
std::vector<T> list_of(FuzzedDataProvider& input, std::size_t limit = max_list_length) {
    const std::size_t length = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(0, 4)
                                                   : input.ConsumeIntegralInRange<std::size_t>(0, limit);
    std::vector<T> values(length);
    for (T& value : values) {
        value = value_of<T>(input);
    }
    return values;
}

// A grid side: mostly small, sometimes any 32-bit value.
std::uint32_t grid_side(FuzzedDataProvider& input) {
    return input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 64) : value_of<std::uint32_t>(input);
}

block_stat statistics(FuzzedDataProvider& input) {
    block_stat stats;
    stats.width = grid_side(input);
    stats.height = grid_side(input);
    // The claimed size: what the grid needs, empty, or anything.
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            stats.blocks.size = 4 * stats.width * stats.height;
            break;
        case 1:
            stats.blocks.size = 0;
            break;
        default:
            stats.blocks.size = value_of<std::uint32_t>(input);
            break;
    }
    // Values delivered: as many as claimed (within the limit), or a list of any length.
    const std::size_t delivered = input.ConsumeBool() ? std::min<std::size_t>(stats.blocks.size, max_list_length)
                                                      : input.ConsumeIntegralInRange<std::size_t>(0, max_list_length);
    stats.blocks.data.resize(delivered);
    // Blocks are (intensity, r, b, count); the input's values are spread over them, repeating.
    std::vector<std::uint32_t> pattern = list_of<std::uint32_t>(input, 256);
    for (std::size_t i = 0; i < delivered && !pattern.empty(); ++i) {
        stats.blocks.data[i] = pattern[i % pattern.size()];
    }
    return stats;
}

weight_map weights(FuzzedDataProvider& input) {
    weight_map map;
    map.stride = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 128)
                                     : value_of<std::uint32_t>(input);
    map.map = list_of<std::uint8_t>(input);
    return map;
}

sensor_raw_properties raw_properties(FuzzedDataProvider& input) {
    sensor_raw_properties properties;
    properties.noise_slope = list_of<float>(input, 64);
    properties.noise_floor = list_of<float>(input, 64);
    properties.white_level = list_of<std::int32_t>(input, 64);
    properties.field4 = list_of<float>(input, 64);
    properties.field5 = list_of<float>(input, 64);
    properties.black_level = list_of<float>(input, 64);
    properties.field7 = list_of<float>(input, 64);
    properties.field8 = list_of<float>(input, 64);
    return properties;
}

// A coordinate or balance value: mostly within its range, sometimes any 32-bit value.
std::int32_t control_value(FuzzedDataProvider& input, std::int32_t full_scale) {
    return input.ConsumeBool() ? input.ConsumeIntegralInRange<std::int32_t>(0, full_scale)
                               : value_of<std::int32_t>(input);
}

void run(algos::common::AWB& awb) {
    try {
        lumenta_test::run(awb);
    } catch (const std::out_of_range&) {
        // Raw properties with an empty per-exposure list: the run reports it.
    }
}

void apply(FuzzedDataProvider& input, algos::common::AWB& awb) {
    using lumenta_test::push;
    switch (input.ConsumeIntegralInRange<int>(0, 12)) {
        case 0:
            push(awb, "stat_in", statistics(input));
            break;
        case 1:
            push(awb, "block_stat_w_map", weights(input));
            break;
        case 2:
            push(awb, "sensor_raw_properties", raw_properties(input));
            break;
        case 3:
            push(awb, "frame_time_in", frame_timestamp{value_of<std::int64_t>(input), value_of<std::int32_t>(input)});
            break;
        case 4:
            push(awb, "ZENTA_WhiteBalance", input.ConsumeBool() ? mode_names[input.ConsumeIntegralInRange<std::size_t>(
                                                                      0, mode_names.size() - 1)]
                                                                : input.ConsumeRandomLengthString(64));
            break;
        case 5:
            push(awb, "ZENTA_RedBalance", control_value(input, 100));
            break;
        case 6:
            push(awb, "ZENTA_BlueBalance", control_value(input, 100));
            break;
        case 7:
            push(awb, "ZENTA_CoordX", control_value(input, 9999));
            break;
        case 8:
            push(awb, "ZENTA_CoordY", control_value(input, 9999));
            break;
        case 9:
            push(awb, "Rotation", input.ConsumeBool() ? 180 * input.ConsumeIntegralInRange<std::int32_t>(0, 2)
                                                      : value_of<std::int32_t>(input));
            break;
        case 10:
            clock_now += std::chrono::microseconds(input.ConsumeIntegralInRange<std::int64_t>(0, 4000000));
            break;
        default:
            run(awb);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    AlgoHelpers::SteadyClock::set_source([] { return clock_now; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    fuzz::reset_store();
    DebugDataInternal::get_instance().clear();
    clock_now = {};
    const Lumenta::BlockConfiguration config(config_variant(input.ConsumeIntegral<std::uint8_t>()));
    try {
        algos::common::AWB awb(block_name(), config);
        while (input.remaining_bytes() > 0) {
            apply(input, awb);
        }
        run(awb);
    } catch (const std::exception& error) {
        fuzz::finding(std::string("AWB with a valid configuration failed: ") + error.what());
    } catch (...) {
        fuzz::non_standard_exception("the AWB block");
    }
    return 0;
}
