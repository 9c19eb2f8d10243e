// Asking the real AWB block, built through the plug-in, for its likelihood maps and for its
// view of chosen frames, so that nothing of its arithmetic is repeated here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run/pipeline_file.h"
#include "run_figures.h"

namespace host::report {

// One fresh AWB block, fed one frame: the mode it is given and, optionally, the statistics.
struct ProbeRequest {
    std::string mode;                          // a white balance mode name; "" for none
    std::optional<nlohmann::json> statistics;  // a "stat_in" value; none: one neutral block
};

// What the block published on its first analysed frame.
struct ProbeAnswer {
    LikelihoodMap map;
    std::vector<BlockDot> blocks;  // the frame's blocks, likelihood = the block's weighted count
};

// Builds one AWB block per request from the configuration of `awb` (with debug data on and
// no dump files) in the plug-ins of `pipeline`, as a pipeline in memory with an empty store,
// runs one cycle and reads what each block published. Throws std::runtime_error naming the
// block when it cannot be built or a block operation fails.
std::vector<ProbeAnswer> probe_awb(const PipelineLayout& pipeline, const BlockEntry& awb,
                                   const std::vector<ProbeRequest>& requests);

}  // namespace host::report
