// The "demo" command: the example pipeline over the synthetic scene and a readable summary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/command_line.h"

namespace host {

// The demo pipeline: a sensor output adapter feeding the AWB's sensor properties, the AWB, a
// debug overlay showing gains and estimate, and a runtime file writer whose file lies in
// `out_dir`; its "source" is the synthetic scene with the demo schedule.
nlohmann::ordered_json demo_pipeline(const std::filesystem::path& out_dir);

// The demo pipeline without its source, for replaying recorded frames with --frames.
nlohmann::ordered_json replay_pipeline(const std::filesystem::path& out_dir);

// What one phase of the schedule came to, from the output lines of its cycles.
struct PhaseSummary {
    std::string name;
    std::string light;
    std::string mode;  // the white balance mode last set by the schedule, "" before any
    std::uint64_t first_cycle = 0;
    std::uint64_t cycles = 0;
    std::optional<std::vector<double>> gains;  // the last "awb.awb_gains" (r, g, b) of the phase
    std::optional<double> settled_error_deg;   // median angular error over the phase's second half
    std::string overlay;                       // the last overlay text up to the end of the phase
};

// The "cycle" lines of a run's output (one JSON object a line), in order. Throws
// std::runtime_error for a line that is no JSON object.
std::vector<nlohmann::json> read_cycle_lines(std::istream& output_lines);

// Summarises the cycle lines per phase of the schedule of the synthetic `source`.
std::vector<PhaseSummary> summarize_phases(const nlohmann::json& source, const std::vector<nlohmann::json>& cycles);

// Writes the demo pipelines into `out_dir`, runs the demo pipeline there (output.jsonl,
// frames.jsonl, a fresh pstore/), writes the overlay texts to overlay.txt and prints a table
// per phase on `out`, then writes the HTML report to `report_path` (empty: report.html in
// `out_dir`) and prints its path. Returns the exit status of the run; throws when a file
// cannot be written or read or the report cannot be made.
int run_demo(const std::filesystem::path& out_dir, std::ostream& out, std::ostream& diagnostics,
             const std::filesystem::path& report_path = {});

struct DemoOptions {
    std::filesystem::path out_dir = "demo-out";  // where the files go
    std::filesystem::path report_file;           // the HTML report; empty: report.html in out_dir
};

// The command line of "demo", declared into `options`.
CommandLine demo_command_line(DemoOptions& options);

}  // namespace host
