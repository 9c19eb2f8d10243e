// Block "AWB": configuration of the indoor and outdoor light-source sets and loading them into the analyzer.
#include "awb/awb.h"

#include <algorithm>
#include <stdexcept>
#include <string>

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

}  // namespace

void AWB::reconfigure(const Lumenta::BlockConfiguration& new_config,
                      const Lumenta::BlockConfiguration& previous_config) {
    read_light_set(new_config, "indoor", conf_indoor);
    if (!same_lengths(conf_indoor)) {
        throw std::invalid_argument("AWB: conf_indoor: All vectors must be of same length!");
    }
    read_light_set(new_config, "outdoor", conf_outdoor);
    if (!same_lengths(conf_outdoor)) {
        throw std::invalid_argument("AWB: conf_outdoor: All vectors must be of same length!");
    }
    check_fixed_illuminants();

    const std::size_t k = position_of(conf_outdoor, fixed_illuminants.at(reference_mode));
    const float r_ref = conf_outdoor.wb_r[k] * 512.0f;
    const float b_ref = conf_outdoor.wb_b[k] * 512.0f;
    reference_gains = SpectralAnalyzer::get_gains(r_ref, b_ref);
    if (!has_run) {
        r_coord = r_ref;
        b_coord = b_ref;
    }

    if (const std::string* requested = white_balance_in->get_data()) {
        set_white_balance_mode(*requested);
    } else {
        copy_light_set(conf_outdoor);  // the analyzer's reconfigure rebuilds the map
    }
    SpectralAnalyzer::reconfigure(new_config, previous_config);
    // The analyzer has built the map of the set it holds; the other set's map must fit the
    // bounds too, or the change to its mode would fail at every frame from then on.
    require_map_fits(conf_indoor);
    require_map_fits(conf_outdoor);
}

void AWB::require_map_fits(const LightSourceSet& set) const {
    if (set.illuminants.empty()) {
        return;  // grey world: one cell
    }
    try {
        map_geometry(set.wb_r, set.wb_b, set.std_dev, set.weight, set.illuminants.size());
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument("AWB: " + set.name + ": " + error.what());
    }
}

void AWB::read_light_set(const Lumenta::BlockConfiguration& config, const std::string& prefix,
                         LightSourceSet& set) {
    set.std_dev = config.getFloatVector(prefix + ".std");
    set.weight = config.getFloatVector(prefix + ".weight");
    set.wb_r = config.getFloatVector(prefix + ".wb_r");
    set.wb_b = config.getFloatVector(prefix + ".wb_b");
    set.illuminants = config.getStringVector(prefix + ".illuminants");
    set.name = prefix;
}

void AWB::check_fixed_illuminants() const {
    for (const auto& entry : fixed_illuminants) {
        if (position_of(conf_outdoor, entry.second) == conf_outdoor.illuminants.size()) {
            throw std::invalid_argument("AWB: " + entry.second + " must be included in outdoor config!");
        }
    }
}

void AWB::load_light_set(const LightSourceSet& set) {
    copy_light_set(set);
    rebuild_weight_map();
}

void AWB::copy_light_set(const LightSourceSet& set) {
    wb_r_light = set.wb_r;
    wb_b_light = set.wb_b;
    std_dev = set.std_dev;
    weight = set.weight;
    names = set.illuminants;
    wb_mode = set.name;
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
        wb_r_light = {conf_outdoor.wb_r.at(k)};
        wb_b_light = {conf_outdoor.wb_b.at(k)};
        std_dev = {conf_outdoor.std_dev.at(k)};
        weight = {conf_outdoor.weight.at(k)};
        names = {conf_outdoor.illuminants.at(k)};
        wb_mode = mode_name;
        rebuild_weight_map();
        return true;
    } catch (const std::out_of_range&) {
        return false;
    }
}

}  // namespace algos::common
