// The tuning of the AWB and overlay benchmarks, and a scratch directory for their files.
#include "bench_tuning.h"

#include <unistd.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "lumenta_algo_tools/debug_data.h"
#include "synthetic_statistics.h"

namespace bench {

namespace {

// Builds the JSON configuration and overlay inputs that the benchmarks share, and owns the
// temporary directory their files go to. Each light set is turned from a list of structs into
// parallel arrays, which awb_configuration nests under the indoor and outdoor keys. The directory
// lives in a function-local static, so it exists only once scratch_directory has been called.
nlohmann::json light_set_configuration(const std::vector<LightSource>& set) {
    nlohmann::json config = {{"illuminants", nlohmann::json::array()},
                             {"wb_r", nlohmann::json::array()},
                             {"wb_b", nlohmann::json::array()},
                             {"std", nlohmann::json::array()},
                             {"weight", nlohmann::json::array()}};
    // One entry goes to every array per light, so index i describes the same light in all five. An
    // empty set still yields five empty arrays, because they are created above.
    for (const LightSource& light : set) {
        config["illuminants"].push_back(light.name);
        config["wb_r"].push_back(light.r);
        config["wb_b"].push_back(light.b);
        config["std"].push_back(light.std_dev);
        config["weight"].push_back(light.weight);
    }
    return config;
}

// Creates the directory on first use and removes it with everything in it at exit.
class ScratchDirectory {
public:
    // The process id in the name keeps benchmark processes running at the same time apart. A
    // directory that already exists is accepted.
    ScratchDirectory()
        : path_(std::filesystem::temp_directory_path() / ("lumenta-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        // The error_code overload reports a failed removal through its argument, so no filesystem
        // error is thrown from the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the directory in its own destructor while the original still used it.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

nlohmann::json awb_configuration() {
    // In nlohmann::json a brace list of pairs that each start with a string becomes an object,
    // while the lists of numbers become arrays.
    return {{"indoor", light_set_configuration(indoor_light_set())},
            {"outdoor", light_set_configuration(outdoor_light_set())},
            {"wmap_delta", 0.005},
            {"noise_compensation_factor", 0.05},
            {"max_runs_per_second", 1e39},
            {"wb_stat_to_file", 0},
            {"average_weight_map", {0.0, 0.2, 0.5}},
            {"half_time_map", {1.0, 0.3, 0.2}},
            {"imagetool_debug", false}};
}

// The doubled backslash puts a backslash followed by the letter n into the template, not a line
// break character.
const char* const overlay_template =
    "AWB {awb_gain_r:5.2}/{awb_gain_g:5.2}/{awb_gain_b:5.2} rb {awb_rb:5.3}\\n"
    "est {awb_r_coord:6.1},{awb_b_coord:6.1} lux {lux:6.0} cct {cct:5}\\n"
    "{exposure_info} {iris_info}";

void store_overlay_values() {
    DebugData& store = debug_data();
    store.set_value("awb_gain_r", 1.84f);
    store.set_value("awb_gain_g", 1.0f);
    store.set_value("awb_gain_b", 1.52f);
    store.set_value("awb_rb", 1.21f);
    store.set_value("awb_r_coord", 140.9f);
    store.set_value("awb_b_coord", 136.2f);
    store.set_value("lux", 412.0f);
    // Stored as an int, unlike the float readings around it; the template gives it a width without
    // a precision.
    store.set_value("cct", 5003);
    store.set_value("dual_exposure", false);
    store.set_value("exposure0_time", 8000.0f);
    store.set_value("exposure0_gain", 2.5f);
    store.set_value("override_exposure_enabled", false);
    store.set_value("f_number", 1.8f);
}

const std::filesystem::path& scratch_directory() {
    // Initialised once even with concurrent first calls, and destroyed at normal program exit.
    static const ScratchDirectory directory;
    return directory.path();
}

}  // namespace bench
