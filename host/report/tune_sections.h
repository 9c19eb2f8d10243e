// The sections of a tune: held-out error per group before and after, and the fitted light
// sources' weights and spreads against colour temperature.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/tune_switch_section.h"
#include "score/score_statistics.h"

namespace host::report {

// The error of one held-out group, scored with the starting and with the fitted tuning.
struct TuneGroupError {
    std::string group;  // the meta value held out
    Summary before;     // angular error, degrees, of the group's lines under the starting tuning
    Summary after;      // the same under the tuning fitted without the group
};

// One light source of the tuning, before and after the fit.
struct TunedLightSource {
    std::string name;
    std::string set;      // "indoor" or "outdoor"
    double kelvin = 0.0;  // its colour temperature
    double weight_before = 0.0;
    double weight_after = 0.0;
    double spread_before = 0.0;  // "std", unit scale
    double spread_after = 0.0;
};

// What a tune hands to the report.
struct TuneReport {
    std::string held_out_key;  // the meta key held out together ("group", "sensor")
    std::vector<TuneGroupError> groups;
    std::vector<TunedLightSource> sources;  // any order; drawn by colour temperature
    std::optional<TunedSwitch> lux_switch;  // when the tune fitted one
};

// The two sections, each with one figure: "tune-errors" and "tune-sources", and "tune-switch"
// when the tune fitted a lux switch.
std::string tune_sections(const TuneReport& tune);

}  // namespace host::report
