// The tuned configuration of an AWB block: its starting configuration with the light-source
// sets that the fitted functions give along the sensor's curve.
#include "tune/tuned_configuration.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "run/colour_temperature.h"

namespace host {

namespace {

using nlohmann::json;

// Returns a reference into `start`, so the configuration must outlive it and the set must not be
// replaced while it is in use. The checks run from the outside in, each making the next lookup
// valid; afterwards callers can read "illuminants" as an array without testing it again.
const json& light_set(const json& start, const char* name) {
    const auto set = start.find(name);
    if (set == start.end() || !set->is_object() || !set->contains("illuminants") || !(*set)["illuminants"].is_array()) {
        throw std::invalid_argument(std::string("the configuration has no \"") + name + "\" light-source set");
    }
    return *set;
}

// `i` is a position in "illuminants", and the other lists run parallel to it. A list that is too
// short is refused like a missing one: position 3 in a list of three entries throws.
double number_at(const json& set, const char* list, std::size_t i, const char* set_name) {
    const auto member = set.find(list);
    if (member == set.end() || !member->is_array() || i >= member->size() || !(*member)[i].is_number()) {
        throw std::invalid_argument(std::string("\"") + set_name + "." + list + "\" must hold a number for each source");
    }
    return (*member)[i].get<double>();
}

// The first source of each fixed-mode name, in the order of the names.
LightSourceLists fixed_sources(const json& outdoor) {
    const json& names = outdoor["illuminants"];
    LightSourceLists kept;
    for (const char* fixed : fixed_mode_sources) {
        // The search stops at the first match, so a later source of the same name is not kept.
        const auto found = std::find(names.begin(), names.end(), fixed);
        if (found == names.end()) {
            throw std::invalid_argument(std::string("the outdoor set has no source named \"") + fixed +
                                        "\", which a fixed mode needs");
        }
        const auto i = static_cast<std::size_t>(found - names.begin());
        // The five lists grow together so that one index describes one source. Spread and weight
        // are set to zero whatever the starting set holds; only the two gains are carried over.
        kept.std.push_back(0.0);
        kept.weight.push_back(0.0);
        kept.wb_r.push_back(number_at(outdoor, "wb_r", i, "outdoor"));
        kept.wb_b.push_back(number_at(outdoor, "wb_b", i, "outdoor"));
        kept.illuminants.push_back(fixed);
    }
    return kept;
}

// The temperatures the indoor set's sources are named by; the curve's where none is.
std::pair<double, double> indoor_range(const json& indoor, const WhitePointCurve& curve) {
    // Starting from reversed infinities, the first temperature found sets both ends, and finding
    // none leaves low above high.
    double low = INFINITY;
    double high = -INFINITY;
    for (const auto& name : indoor["illuminants"]) {
        const auto kelvin = name.is_string() ? kelvin_of_light_name(name.get<std::string>()) : std::nullopt;
        if (kelvin) {
            low = std::min(low, *kelvin);
            high = std::max(high, *kelvin);
        }
    }
    // Also true when the names give just one temperature, since low then equals high. Both cases
    // fall back to the whole curve, which avoids a range without width.
    if (!(low < high)) {
        return {curve.lowest_ct(), curve.highest_ct()};
    }
    // Cuts the range to the curve: names from 2700 to 5000 K on a curve from 2850 to 7500 K give
    // 2850 to 5000 K.
    return {std::max(low, curve.lowest_ct()), std::min(high, curve.highest_ct())};
}

}  // namespace

json light_set_json(const LightSourceLists& lists) {
    return {{"std", lists.std}, {"weight", lists.weight}, {"wb_r", lists.wb_r}, {"wb_b", lists.wb_b},
            {"illuminants", lists.illuminants}};
}

const char* auto_mode_of(LightSet set) { return set == LightSet::indoor ? "auto_indoor" : "auto_outdoor"; }

void replace_light_set(json& config, LightSet set, const CurveFunctions& functions, const WhitePointCurve& curve,
                       const TuneParameters& parameters, double extend_mired) {
    const char* name = set == LightSet::indoor ? "indoor" : "outdoor";
    // Taken from the old set before it is overwritten below; fixed_sources returns lists of its
    // own, so the assignment cannot disturb them.
    const LightSourceLists kept =
        set == LightSet::outdoor ? fixed_sources(light_set(config, name)) : LightSourceLists{};
    light_set(config, name);  // refuses a configuration without the set, as tuned_configuration does
    config[name] = light_set_json(place_sources(functions, curve, curve.lowest_ct(), curve.highest_ct(),
                                                parameters.sources, kept, extend_mired));
}

json tuned_configuration(const json& start, const CurveFunctions& functions, const WhitePointCurve& curve,
                         const TuneParameters& parameters) {
    // Works on a copy and reads the old sets from `start`, so a set that is not fitted passes
    // through unchanged.
    json tuned = start;
    if (parameters.fit_outdoor) {
        const LightSourceLists kept = fixed_sources(light_set(start, "outdoor"));
        // Takes the first extent, so extend_mired must not be empty when the outdoor set is
        // fitted.
        tuned["outdoor"] = light_set_json(place_sources(functions, curve, curve.lowest_ct(), curve.highest_ct(),
                                                        parameters.sources, kept, parameters.extend_mired.front()));
    }
    if (parameters.fit_indoor) {
        const auto [low, high] = indoor_range(light_set(start, "indoor"), curve);
        // The share is measured in mired. On a curve from 2500 to 10000 K (400 to 100 mired), an
        // indoor range of 2500 to 5000 K covers 200 of 300 mired, so 30 sources become 20.
        const double share = (mired_of_kelvin(low) - mired_of_kelvin(high)) /
                             (mired_of_kelvin(curve.lowest_ct()) - mired_of_kelvin(curve.highest_ct()));
        // A narrow range could round to one source or none, so the count is kept at two or more: a
        // share of 0.03 of 30 sources rounds to 1 and is raised to 2.
        const auto count = std::max<std::size_t>(
            2, static_cast<std::size_t>(std::lround(share * static_cast<double>(parameters.sources))));
        // The empty list means no fixed-mode sources are kept here; those belong to the outdoor
        // set.
        tuned["indoor"] = light_set_json(place_sources(functions, curve, low, high, count, {}));
    }
    return tuned;
}

}  // namespace host
