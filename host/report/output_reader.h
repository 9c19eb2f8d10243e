// Reading a run's output lines into the records the report draws.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "run_figures.h"

namespace host::report {

// The output lines of a run, reduced; the per-block debug lists of the full publications are
// kept by cycle, for frames drawn without a frames file.
struct OutputRead {
    std::string awb_block;
    std::vector<CycleRecord> cycles;
    std::vector<LightSourceMark> debug_sources;   // the light sources last published
    std::vector<LikelihoodMap> maps;              // every distinct published map
    std::map<std::uint64_t, std::string> map_at;  // cycle -> names of the map published then
    std::map<std::uint64_t, std::vector<BlockDot>> debug_blocks;
};

// The chromaticity of a colour [R, G, B] on the 1/512 scale.
Point chromaticity_512(double red, double green, double blue);

// Reads the file of output lines. `awb_block` names the AWB block; empty: the first block
// seen writing "awb_gains", "red_balance" or "blue_balance". Throws std::runtime_error naming the file and line of a
// line that is no JSON object.
OutputRead read_output_lines(const std::string& path, std::string awb_block);

// The same for output lines already in memory, each a JSON object.
OutputRead read_output_values(const std::vector<nlohmann::json>& lines, std::string awb_block);

}  // namespace host::report
