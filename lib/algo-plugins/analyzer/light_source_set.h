// A set of light sources: the model the analyzer's likelihood map is built from.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace algos::common {

// Position i of the five lists describes one light source.
struct LightSourceSet {
    std::vector<float> wb_r;               // r chromaticity of each source, unit scale
    std::vector<float> wb_b;               // b chromaticity of each source, unit scale
    std::vector<float> std_dev;            // spread of each source, unit scale
    std::vector<float> weight;             // peak likelihood of each source
    std::vector<std::string> illuminants;  // name of each source; none selects grey-world mode
    std::string name;                      // name of the set, the analyzer's wb_mode
};

// The set named `name` of light sources given one by one as records with the fields r, b,
// std_dev, weight and name, in their order.
template <typename Sources>
LightSourceSet light_source_set(const Sources& sources, std::string name) {
    LightSourceSet set;
    set.name = std::move(name);
    for (const auto& source : sources) {
        set.wb_r.push_back(source.r);
        set.wb_b.push_back(source.b);
        set.std_dev.push_back(source.std_dev);
        set.weight.push_back(source.weight);
        set.illuminants.push_back(source.name);
    }
    return set;
}

}  // namespace algos::common
