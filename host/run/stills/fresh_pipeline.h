// A pipeline built afresh for one still: the blocks of a recipe in a platform context of its
// own whose persistent store is the run's snapshot, after the replay of the prefix.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumenta/block_configuration.h"
#include "lumenta/pipeline.h"
#include "lumenta/platform_context.h"
#include "lumenta/pstore.h"
#include "lumenta/registry.h"
#include "run/cycle_colour_temperatures.h"
#include "run/frame.h"
#include "run/pipeline_file.h"
#include "run/stage_recorder.h"

namespace host {

// The blocks and connections of a pipeline with their configurations already made, so that
// building a pipeline parses nothing.
struct PipelineRecipe {
    struct Block {
        std::string name;
        std::string type;
        Lumenta::BlockConfiguration config;
        ColourTemperatureLocus locus;
    };
    std::vector<Block> blocks;
    std::vector<ConnectionEntry> connections;
};

PipelineRecipe recipe_of(const PipelineLayout& layout);

// Creates the recipe's blocks in `pipeline` and makes its connections. Throws
// std::runtime_error naming the block or the connection that fails.
void build_recipe(const PipelineRecipe& recipe, Lumenta::Pipeline& pipeline);

// A snapshot store without entries, which keeps its writes in memory.
Lumenta::PStore empty_store();

// What every fresh pipeline of a run starts from.
struct FreshStart {
    const Lumenta::Registry& registry;
    const std::vector<Frame>& prefix;
    const Lumenta::PStore& store;  // a snapshot store; each pipeline writes only to its copy
    bool debug_data = true;        // the debug-data store's switch
    int log_level = 2;             // highest log level printed on standard error
    bool lines = true;             // false: only the out-ports written are wanted, no output lines
};

class FreshPipeline {
public:
    // Builds the pipeline and replays the prefix; the output lines of both are dropped.
    // Throws std::runtime_error naming the block when a block cannot be created or connected.
    FreshPipeline(const FreshStart& start, const PipelineRecipe& recipe);
    // Destroys the blocks; what they store then is dropped with this pipeline's copy of the store.
    ~FreshPipeline();
    FreshPipeline(const FreshPipeline&) = delete;
    FreshPipeline& operator=(const FreshPipeline&) = delete;

    // Runs `frame` as cycle `cycle` and returns its output line.
    nlohmann::ordered_json run_line(const Frame& frame, std::size_t cycle);
    // Runs `frame` (without its wait); the out-ports it wrote are then in recorder().written().
    void run(const Frame& frame);
    const StageRecorder& recorder() const { return recorder_; }
    // The built pipeline, whose ports frame lines are decoded against.
    const Lumenta::Pipeline& pipeline() const { return pipeline_; }

private:
    // From now on, the out-ports the blocks write go to the recorder.
    void record_writes();
    // Forgets what the stage so far produced; its line is only made when lines are wanted.
    void drop_stage(const FreshStart& start);

    Lumenta::PlatformContext context_;
    StageRecorder recorder_;
    LociByBlock loci_;
    Lumenta::Pipeline pipeline_;
};

}  // namespace host
