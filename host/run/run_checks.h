// What a run is given but no block uses: configuration keys a block never read and unknown values of documented string in-ports.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lumenta/block_configuration.h"
#include "lumenta/datatype.h"
#include "run/frame.h"
#include "run/frame_source.h"
#include "run/pipeline_file.h"
#include "run/run_messages.h"

namespace host {

// The messages about the values of `frame` on documented string in-ports that their block does
// not document, one per delivery: "awb.ZENTA_WhiteBalance: \"auto_outdor\" is not one of its
// values (auto, ...); <what the block does then>". `block_types` maps block names to types.
struct UnknownValue {
    std::string port;  // "block.port"
    std::string value;
    std::string message;
};
std::vector<UnknownValue> unknown_values(const Frame& frame, const std::map<std::string, std::string>& block_types);

// The block types of a layout by block name.
std::map<std::string, std::string> block_types_of(const PipelineLayout& layout);

class RunChecks {
public:
    // With `strict`, unread configuration keys are errors instead of warnings.
    RunChecks(const PipelineLayout& layout, bool strict, RunMessages& messages);

    // After `block` was built or reconfigured with `given`; `where` locates the configuration
    // ("pipeline.json:4"). Warns about every key the block did not read and returns nothing,
    // or, when strict, returns those messages as errors.
    std::vector<std::string> check_keys(const std::string& block, const Lumenta::BlockConfiguration& given,
                                        const std::string& where);
    // Warns, once per port and value in the run, about a value that the block's documented
    // values of that in-port do not hold, at the frame line `frames` gave last, and returns
    // nothing; when strict, reports those messages as errors and returns them. What the block
    // does with the value is unchanged.
    std::vector<std::string> check_values(const Frame& frame, const FrameSource& frames);

private:
    bool strict_;
    RunMessages& messages_;
    std::map<std::string, std::string> block_types_;
    std::set<std::pair<std::string, std::string>> warned_values_;  // "block.port", value
};

}  // namespace host
