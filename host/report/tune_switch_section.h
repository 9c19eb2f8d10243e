// The section of a tune that fitted a lux switch: the threshold, the extent past the curve's
// ends, and the indoor and outdoor sets' functions at each knot.
#pragma once

#include <string>
#include <vector>

namespace host::report {

// The fitted functions at one knot.
struct KnotValues {
    double kelvin = 0.0;
    double weight = 0.0;
    double spread = 0.0;
    double offset = 0.0;
};

struct TunedSwitch {
    double threshold_lux = 0.0;  // indoor below it, outdoor from it on
    double extend_mired = 0.0;
    std::vector<KnotValues> indoor;
    std::vector<KnotValues> outdoor;  // at the same knots
};

// The body of the section "tune-switch": the threshold, the extent and one table of both sets' functions.
std::string tune_switch_section(const TunedSwitch& tuned);

}  // namespace host::report
