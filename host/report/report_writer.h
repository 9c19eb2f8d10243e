// The "report" command's work: one self-contained HTML page of a run from its output lines,
// and optionally its pipeline, frames and white-point curve.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "calibration_section.h"
#include "tune_sections.h"

namespace host::report {

struct ReportOptions {
    std::string output_lines;           // the run's output lines (JSON lines); empty: a tune's or a calibration's page
    std::filesystem::path pipeline;     // its pipeline file; empty: none
    std::string frames;                 // the frame lines it was fed; empty: none
    std::string curve;                  // a white-point curve file; empty: curve.json beside the pipeline, if any
    std::vector<std::string> scenes;    // scenes to draw the frames of (their worst line)
    std::vector<std::uint64_t> cycles;  // cycles to draw the frames of
    std::string by;                     // meta key of the summary's groups; empty: phase or group
    std::string out;                    // the HTML file to write
    std::optional<TuneReport> tune;     // the sections of a tune
    std::optional<CalibrationReport> calibration;  // the section of a calibration
};

// The command line of "report", declared into `options`.
CommandLine report_command_line(ReportOptions& options);

// How many worst scenes have their frames drawn when none is chosen.
constexpr std::size_t default_worst_scenes = 3;

// The options of the report of a run just made: its output lines, pipeline and frames (empty:
// none), with the default choices of everything else.
ReportOptions run_report_options(std::string output_lines, std::filesystem::path pipeline, std::string frames,
                                 std::string out);

// Writes the report to options.out, replacing the file in one step. Throws std::runtime_error
// naming the file, option or value that is wrong.
void write_report(const ReportOptions& options);

}  // namespace host::report
