// Reading what the report needs from the frame lines a run was fed.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_figures.h"

namespace host::report {

struct FramesRead {
    std::map<std::uint64_t, std::string> mode_from;    // cycle -> white balance mode delivered then
    std::map<std::uint64_t, double> red_balance_from;  // cycle -> red balance delivered then
    std::map<std::uint64_t, double> blue_balance_from;
    std::set<std::uint64_t> reconfigured;                // cycles whose line reconfigured blocks
    std::map<std::uint64_t, nlohmann::json> statistics;  // wanted cycle -> its "stat_in" value
};

// The blocks of a "stat_in" value (blocks of I, r, b, count; width; height) as dots.
std::vector<BlockDot> block_dots(const nlohmann::json& statistics);

// Reads the frames file (lines as "run --frames" takes them, one a cycle). Only lines that
// deliver a control (mode, red or blue balance), reconfigure or are `wanted` are parsed. Throws std::runtime_error
// naming the file and line of a line it cannot parse.
FramesRead read_frame_lines(const std::string& path, const std::string& awb_block,
                            const std::set<std::uint64_t>& wanted);

}  // namespace host::report
