// A set of light sources: the model the analyzer's likelihood map is built from.
#pragma once

#include <string>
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

}  // namespace algos::common
