// The "tune" command: fits the AWB's light sources to labelled sets, cross-validated by
// group, and writes the tuned pipelines, the fitted parameters and the report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "run/input_from_meta.h"

namespace host {

struct TuneOptions {
    std::vector<std::string> sets;  // folders, or PIPELINE FRAMES [CURVE] paths
    std::string block = "awb";
    bool cross_validate = true;     // leave one meta.group out
    std::size_t jobs = 0;           // 0: all hardware threads
    std::optional<std::size_t> evaluations;  // per fit; overrides the parameter file
    std::optional<double> seconds;           // per fit, instead of a number of evaluations
    std::uint64_t seed = 1;
    std::optional<std::filesystem::path> parameters;  // the parameter file
    bool per_sensor = false;        // refine each set alone, pulled towards the shared fit
    std::filesystem::path out_dir;
    std::optional<std::filesystem::path> report;  // the HTML report of the tune
    bool lux_switch = false;        // fit both sets and a threshold of meta[lux_key] between them
    std::string lux_key = "lux";
    std::vector<InputFromMeta> inputs_from_meta;  // in-port values from the stills' meta
};

// The command line of "tune", declared into `options`.
CommandLine tune_command_line(TuneOptions& options);

// Runs the tune; the report goes to `out`, diagnostics and progress to `diagnostics`. Throws
// for any failure, which main reports as the tune's.
void run_tune(const TuneOptions& options, std::ostream& out, std::ostream& diagnostics);

}  // namespace host
