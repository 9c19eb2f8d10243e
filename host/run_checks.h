// What a run is given but no block uses: configuration keys a block never read and unknown values of documented string in-ports.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame.h"
#include "frame_source.h"
#include "lumenta/block_configuration.h"
#include "lumenta/datatype.h"
#include "pipeline_file.h"
#include "run_messages.h"

namespace host {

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
    // values of that in-port do not hold, at the frame line `frames` gave last. What the block
    // does with it is unchanged.
    void check_values(const Frame& frame, const FrameSource& frames);

private:
    bool strict_;
    RunMessages& messages_;
    Lumenta::Datatype string_type_;
    std::map<std::string, std::string> block_types_;
    std::set<std::pair<std::string, std::string>> warned_values_;  // "block.port", value
};

}  // namespace host
