// The colour-temperature locus of a white-balance configuration's light sources, and the colour temperature of gains on it.
#include "run/light_source_locus.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_input.h"
#include "run/angular_error.h"

namespace host {

namespace {

using nlohmann::json;

// Each element of "ct": a temperature, or empty to take the name's.
std::vector<std::optional<double>> read_ct_list(const json& ct, std::size_t sources, const std::string& set) {
    // Throws whenever it is called, so the code after each call sees only input that passed the
    // check. The message shows the whole list, not just the element that failed.
    const auto refuse = [&] {
        throw std::invalid_argument("\"" + set + ".ct\": expected a list of " + std::to_string(sources) +
                                    " colour temperatures (kelvin above 0, or null for the name's), got " + shown(ct));
    };
    if (!ct.is_array() || ct.size() != sources) {
        refuse();
    }
    std::vector<std::optional<double>> kelvins;
    for (const json& element : ct) {
        if (element.is_null()) {
            // An empty entry keeps its place, so that index i still means light source i in the
            // other lists.
            kelvins.emplace_back();
        } else if (element.is_number() && std::isfinite(element.get<double>()) && element.get<double>() > 0.0) {
            kelvins.emplace_back(element.get<double>());
        } else {
            refuse();
        }
    }
    return kelvins;
}

// `kind` is the json member function that each element must satisfy, such as is_string. A missing
// key, another type or another length gives false, and so a caller that got true may index the
// list up to `size`.
bool is_list_of(const json& set, const char* key, bool (json::*kind)() const, std::size_t size) {
    const auto found = set.find(key);
    if (found == set.end() || !found->is_array() || found->size() != size) {
        return false;
    }
    for (const json& element : *found) {
        if (!(element.*kind)()) {
            return false;
        }
    }
    return true;
}

void add_set_sources(json& set, const std::string& name, std::vector<LocusPoint>& points) {
    const auto illuminants = set.find("illuminants");
    // Without a list of illuminants the count is 0, and a "ct" is then accepted only as an empty
    // list.
    const std::size_t sources = illuminants != set.end() && illuminants->is_array() ? illuminants->size() : 0;
    std::vector<std::optional<double>> kelvins(sources);
    const auto ct = set.find("ct");
    if (ct != set.end()) {
        // The list is read before erase() makes the iterator invalid. Both steps come before the
        // checks below, so a set that adds no points loses its "ct" as well.
        kelvins = read_ct_list(*ct, sources, name);
        set.erase(ct);
    }
    if (!is_list_of(set, "illuminants", &json::is_string, sources) ||
        !is_list_of(set, "wb_r", &json::is_number, sources) || !is_list_of(set, "wb_b", &json::is_number, sources)) {
        return;
    }
    for (std::size_t i = 0; i < sources; ++i) {
        // A given temperature goes before the one of the name. With "ct" as [null, 5000], source 0
        // takes its name's temperature, if it has one, and source 1 takes 5000 K.
        const auto kelvin = kelvins[i] ? kelvins[i] : kelvin_of_light_name(set["illuminants"][i].get<std::string>());
        if (kelvin) {
            points.push_back({set["wb_r"][i].get<double>(), set["wb_b"][i].get<double>(), *kelvin});
        }
    }
}

}  // namespace

// Changes `config` in place, so it has to run before the block is given the configuration. A set
// that is missing or no object adds no points, and the locus may end up empty.
ColourTemperatureLocus take_light_source_locus(json& config) {
    std::vector<LocusPoint> points;
    for (const char* name : {"indoor", "outdoor"}) {
        const auto set = config.find(name);
        if (set != config.end() && set->is_object()) {
            add_set_sources(*set, name, points);
        }
    }
    return ColourTemperatureLocus(std::move(points));
}

std::optional<ColourTemperatureEstimate> gains_colour_temperature(const awb_gains& gains,
                                                                  const ColourTemperatureLocus& locus) {
    // Must stay ahead of the divisions, which need gains other than zero.
    if (!usable_gains(gains)) {
        return std::nullopt;
    }
    // Gains of 2, 1, 1 give 0.5, 1, 1 with the sum 2.5, hence the shares 0.2 for red and 0.4 for
    // blue. Dividing by the sum cancels a factor common to all gains: 4, 2, 2 gives the same
    // point.
    const double r = 1.0 / gains.r;
    const double g = 1.0 / gains.g;
    const double b = 1.0 / gains.b;
    const double sum = r + g + b;
    return locus.estimate(r / sum, b / sum);
}

}  // namespace host
