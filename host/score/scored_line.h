// What the scores need of one cycle's output line: its errors and the meta values it is grouped by.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct ScoredLine {
    std::size_t cycle = 0;
    bool labelled = false;           // the frame had a true colour ("truth" with "rgb")
    std::optional<double> error_deg; // angular error of the estimate; empty when not measured
    std::optional<double> error_mired;     // |10^6/CT of the estimate - 10^6/CT of the truth|
    std::optional<double> baseline_deg;    // angular error of meta.camera_rgb
    std::optional<double> baseline_mired;  // the same in mired, of meta.camera_ct
    std::optional<std::string> scene;      // meta.scene as text
    // The meta value of each grouping key, in the order the keys were asked for, as text
    // (a string as it is, any other value as JSON); empty when the line has no such key.
    std::vector<std::optional<std::string>> group_values;
};

}  // namespace host
