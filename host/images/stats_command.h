// The "stats" command: images to frame lines of block statistics, one still a line.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "images/block_statistics.h"
#include "images/grey_card.h"
#include "images/still_frame_line.h"

namespace host::images {

struct StatsOptions {
    std::vector<std::string> inputs;     // image files and folders of them
    std::string out = "-";               // frame lines: a path (replaced whole) or "-"
    std::string block = "awb";           // the AWB block's name in the pipeline
    StatisticsOptions statistics;        // grid, levels; its shading is set from `shading_file`
    std::string shading_file;            // lens-shading table, "" for none
    std::optional<GreyRectangle> grey;   // the grey card of every image
    std::string labels_file;             // labels CSV, "" for none
    std::string curve_file;              // white-point curve for labels by colour temperature
    std::optional<SensorNoise> noise;    // with it, sensor properties in every line
    unsigned jobs = 0;                   // threads; 0: one per core
};

// The command line of "stats", declared into `options`.
CommandLine stats_command_line(StatsOptions& options);

// Writes one frame line per image, in the order of the inputs. Names on `diagnostics` every
// image that could not be read or labelled, then throws how many failed (nothing is written then).
void run_stats(const StatsOptions& options, std::ostream& diagnostics);

}  // namespace host::images
