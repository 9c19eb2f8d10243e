// The "calibrate" command: a sensor's white-point curve from grey-card shots, and a starting
// pipeline whose light sources lie on it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "calibrate/curve_fit.h"

namespace host::calibrate {

struct CalibrateOptions {
    std::vector<std::string> inputs;  // frame lines or CSV files (read_shots)
    std::string curve_out;            // curve.json
    std::string pipeline_out;         // the starting pipeline; "" for none
    std::string ct_key = "ct";        // meta key of a frame line's colour temperature
    std::string report;               // the HTML page; "" for none
    std::optional<CurveSpan> extend;  // extrapolate the curve to these temperatures
};

// Reads the shots, fits the curve, prints each shot's distance from it and writes the files
// (each replaced in one step). Returns 0; throws std::runtime_error or std::invalid_argument
// saying what is wrong or missing (shots that are refused leave every file as it was).
int run_calibrate(const CalibrateOptions& options, std::ostream& out);

// The command line of "calibrate", declared into `options`.
CommandLine calibrate_command_line(CalibrateOptions& options);

}  // namespace host::calibrate
