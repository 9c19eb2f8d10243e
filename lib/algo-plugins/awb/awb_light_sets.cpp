// Block "AWB": configuration of the indoor and outdoor light-source sets and loading them into the analyzer.
#include "awb/awb.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace algos::common {

namespace {

// Mode whose illuminant is the reference light source of the balance scale.
const char* const reference_mode = "fixed_outdoor1";

bool same_lengths(const LightSourceSet& set) {
    const std::size_t n = set.illuminants.size();
    return set.wb_r.size() == n && set.wb_b.size() == n && set.std_dev.size() == n && set.weight.size() == n;
}

// Position of the first light source called `illuminant`, or the list length when there is none.
std::size_t position_of(const LightSourceSet& set, const std::string& illuminant) {
    return static_cast<std::size_t>(std::find(set.illuminants.begin(), set.illuminants.end(), illuminant) -
                                    set.illuminants.begin());
}

// The name of a set and its five configuration keys, made once rather than at every read.
struct LightSetKeys {
    explicit LightSetKeys(const std::string& set)
        : name(set),
          std_dev(set + ".std"),
          weight(set + ".weight"),
          wb_r(set + ".wb_r"),
          wb_b(set + ".wb_b"),
          illuminants(set + ".illuminants") {}

    std::string name;
    std::string std_dev;
    std::string weight;
    std::string wb_r;
    std::string wb_b;
    std::string illuminants;
};

// Made when the library is loaded.
const LightSetKeys indoor_keys("indoor");
const LightSetKeys outdoor_keys("outdoor");

// Each list replaces its field as soon as it has been read.
void read_light_set(const Lumenta::BlockConfiguration& config, const LightSetKeys& keys, LightSourceSet& set) {
    set.std_dev = config.getFloatVector(keys.std_dev);
    set.weight = config.getFloatVector(keys.weight);
    set.wb_r = config.getFloatVector(keys.wb_r);
    set.wb_b = config.getFloatVector(keys.wb_b);
    set.illuminants = config.getStringVector(keys.illuminants);
    set.name = keys.name;
}

}  // namespace

void AWB::reconfigure(const Lumenta::BlockConfiguration& new_config,
                      const Lumenta::BlockConfiguration& /*previous_config*/) {
    read_light_set(new_config, indoor_keys, conf_indoor);
    if (!same_lengths(conf_indoor)) {
        throw std::invalid_argument("AWB: conf_indoor: All vectors must be of same length!");
    }
    read_light_set(new_config, outdoor_keys, conf_outdoor);
    if (!same_lengths(conf_outdoor)) {
        throw std::invalid_argument("AWB: conf_outdoor: All vectors must be of same length!");
    }
    check_fixed_illuminants();
    // The analyzer's keys and the maps of both sets (a change of mode builds the other set's)
    // are checked before the reference gains, the estimate or the analyzer change, so that
    // nothing that could only fail at every frame is applied.
    Settings settings = read_settings(new_config);
    require_set_fits(conf_indoor, settings.wmap_delta);
    require_set_fits(conf_outdoor, settings.wmap_delta);

    const std::size_t k = position_of(conf_outdoor, fixed_illuminants.at(reference_mode));
    const float r_ref = conf_outdoor.wb_r[k] * 512.0f;
    const float b_ref = conf_outdoor.wb_b[k] * 512.0f;
    reference_gains = SpectralAnalyzer::get_gains(r_ref, b_ref);
    if (!has_run) {
        seed_estimate(r_ref, b_ref);
    }

    if (const std::string* requested = white_balance_in->get_data()) {
        set_white_balance_mode(*requested);
    } else {
        copy_light_sources(conf_outdoor);  // applying the settings rebuilds the map
    }
    apply_settings(std::move(settings));
}

void AWB::require_set_fits(const LightSourceSet& set, float delta) {
    try {
        require_map_fits(set, delta);
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument("AWB: " + set.name + ": " + error.what());
    }
}

void AWB::check_fixed_illuminants() const {
    for (const auto& entry : fixed_illuminants) {
        if (position_of(conf_outdoor, entry.second) == conf_outdoor.illuminants.size()) {
            throw std::invalid_argument("AWB: " + entry.second + " must be included in outdoor config!");
        }
    }
}

bool AWB::select_fixed_light_source(const std::string& mode_name) {
    const auto illuminant = fixed_illuminants.find(mode_name);
    if (illuminant == fixed_illuminants.end()) {
        return false;
    }
    // After a reconfigure that failed part-way the outdoor set may lack the illuminant, or its
    // lists may differ in length: such a selection fails.
    const std::size_t k = position_of(conf_outdoor, illuminant->second);
    if (k == conf_outdoor.illuminants.size()) {
        return false;
    }
    try {
        set_light_sources({{conf_outdoor.wb_r.at(k)},
                           {conf_outdoor.wb_b.at(k)},
                           {conf_outdoor.std_dev.at(k)},
                           {conf_outdoor.weight.at(k)},
                           {conf_outdoor.illuminants.at(k)},
                           mode_name});
        return true;
    } catch (const std::out_of_range&) {
        return false;
    }
}

}  // namespace algos::common
