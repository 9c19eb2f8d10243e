// The sections of a tune: held-out error per group before and after, and the fitted light
// sources' weights and spreads against colour temperature.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "html_page.h"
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
    std::string sensor;  // the labelled set (sensor) whose tuning it belongs to
};

// What a tune hands to the report.
struct TuneReport {
    std::string held_out_key;  // the meta key held out together ("group", "sensor")
    std::vector<TuneGroupError> groups;
    std::vector<TunedLightSource> sources;  // any order; drawn by colour temperature, one panel per sensor
    std::optional<TunedSwitch> lux_switch;  // when the tune fitted one
};

// The tune's sections, in order: "tune-errors" (one figure), "tune-sources" (one figure per
// sensor, named in its title) and "tune-switch" when the tune fitted a lux switch.
std::vector<PageSection> tune_sections(const TuneReport& tune);

}  // namespace host::report
